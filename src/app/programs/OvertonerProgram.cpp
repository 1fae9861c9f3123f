#include "OvertonerProgram.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TALASIOAudioDevice.h"
#include "TALAudioBackend.h"
#include "TALAudioDeviceError.h"
#include "TALDSAudioIn.h"
#include "TALDSAudioOut.h"
#include "TApplication.h"
#include "TMemo.h"
#include "TThread.h"
#include "uMainForm6_serial_PP2.h"
#include "uMusicControls.h"

namespace {

const char* ProgramLabel = ProductName;
TProgramSound ProgramSound = TProgramSound::Desktop;

// ---------------------------------------------------------------- display

// Messages Qt gives while it looks for a display. They are kept back: when
// no display can be opened Qt ends the process with a fatal message, and the
// user should see one sentence instead of the platform plugins' details.
std::vector<std::string>& StartupMessages() {
  static std::vector<std::string> messages;
  return messages;
}

void StartupMessageHandler(QtMsgType Type, const QMessageLogContext&, const QString& Message) {
  const std::string text = Message.toStdString();
  if (Type != QtFatalMsg) {
    StartupMessages().push_back(text);
    return;
  }
  std::string reason;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == 0) && (wayland == nullptr || *wayland == 0)) {
    reason = "no graphical display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  } else {
    reason = "the graphical display could not be opened";
    for (const std::string& m : StartupMessages())
      if (m.find("display") != std::string::npos) {
        reason += " (" + m + ")";
        break;
      }
  }
  std::fprintf(stderr, "%s cannot show its window: %s. Start it from a desktop session.\n",
               ProgramLabel, reason.c_str());
  std::fflush(stderr);
  // Qt would abort next; this is an ordinary failure to start, not a crash.
  _exit(1);
}

void FlushStartupMessages() {
  for (const std::string& m : StartupMessages()) std::fprintf(stderr, "%s\n", m.c_str());
  StartupMessages().clear();
}

// ---------------------------------------------------------------- audio errors

// What the program needs to make sound, and how the user gets it going.
std::string SoundNeed() {
  if (ProgramSound == TProgramSound::Jack)
    return "It needs a running JACK server (jackd, or PipeWire with its JACK service, "
           "pipewire-jack).";
  return "It needs a sound server (PulseAudio, or PipeWire with its PulseAudio service, "
         "pipewire-pulse) or a sound card that ALSA can open.";
}

std::string SoundAction(bool Again) {
  if (ProgramSound == TProgramSound::Jack)
    return std::string(Again ? "Start the JACK server again" : "Start the JACK server") +
           " (for example with QjackCtl, or \"jackd -d alsa\" in a terminal), then start " +
           ProgramLabel + " again.";
  return std::string(Again ? "Start the sound server again" : "Start the sound server") +
         " (\"systemctl --user start pipewire-pulse\" or \"pulseaudio --start\") or connect a "
         "sound card, then start " +
         ProgramLabel + " again.";
}

std::string DeviceFailureMessage(const std::vector<std::string>& Errors) {
  std::string text = std::string(ProgramLabel) +
                     " cannot open its audio device, so it can neither hear the instrument nor "
                     "play anything. " +
                     SoundNeed() + " " + SoundAction(false);
  for (const std::string& e : Errors) text += "\n" + e;
  return text;
}

std::string DeviceLossMessage(const std::string& Error) {
  return std::string(ProgramLabel) +
         " has lost its audio device: it hears and plays nothing from now on. " +
         SoundAction(true) + "\n" + Error;
}

// Device errors arrive on the main thread while the window loads (the
// devices open in their after-loading step) and on device threads later.
// The ones found while loading are shown together, once the window is up;
// later ones go to the application's error handler on the main thread.
class TDeviceErrors {
 public:
  void Install() {
    SetAudioDeviceErrorHandler([this](const EAudioDeviceError& E) { Report(E.what()); });
  }
  void Uninstall() {
    SetAudioDeviceErrorHandler({});
    std::lock_guard<std::mutex> lock(FMutex);
    FClosed = true;
  }
  // Main thread: the window is up; from now on errors are shown one by one.
  std::vector<std::string> TakeStartupErrors() {
    std::lock_guard<std::mutex> lock(FMutex);
    FStarted = true;
    return std::move(FStartup);
  }

 private:
  void Report(const std::string& Message) {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FClosed) {
      std::fprintf(stderr, "%s\n", Message.c_str());
      return;
    }
    if (!FStarted && TThread::IsMainThread()) {
      FStartup.push_back(Message);
      return;
    }
    // A device that fails while the program runs stays stopped: the first
    // such error tells the user what to do; the devices that follow it down
    // (capture and playback lose the same server) only go to the log.
    if (FToldLoss) {
      std::fprintf(stderr, "%s\n", Message.c_str());
      return;
    }
    FToldLoss = true;
    // The main thread's queue runs the call in the message loop; it hands the
    // text over under its own lock (a Qt event would carry it past the
    // thread checker unseen).
    TThread::ForceQueue(nullptr, [Message] {
      if (Application != nullptr) Application->ShowException(DeviceLossMessage(Message));
    });
  }

  std::mutex FMutex;
  std::vector<std::string> FStartup;
  bool FStarted = false;
  bool FClosed = false;
  bool FToldLoss = false;
};

// The ALSA library writes its own diagnostics to standard error while the
// device library probes devices ("Invalid CTL default" and the like). Every
// failure that matters reaches the user as a device error; the rest is noise.
extern "C" void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// ---------------------------------------------------------------- signals

int SignalPipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
  const char byte = 1;
  // Only async-signal-safe work here: the loop reads the pipe.
  [[maybe_unused]] ssize_t n = write(SignalPipe[1], &byte, 1);
}

// Closes the main window when SIGINT or SIGTERM arrives.
class TSignalCloser {
 public:
  TSignalCloser() {
    if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    FNotifier = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [] {
      char buffer[16];
      while (read(SignalPipe[0], buffer, sizeof buffer) > 0) {
      }
      if (Application == nullptr) return;
      if (TForm* form = Application->MainForm())
        form->Close();
      else
        Application->Terminate();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
  }
  ~TSignalCloser() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    FNotifier.reset();
    for (int& fd : SignalPipe)
      if (fd >= 0) {
        close(fd);
        fd = -1;
      }
  }

 private:
  std::unique_ptr<QSocketNotifier> FNotifier;
};

// ---------------------------------------------------------------- trace

// Writes the window's caption changes and the lines added to its frequency
// list to standard output (OVT_TRACE_WINDOW=1), and the devices' dropout
// counters whenever they change.
class TWindowTrace : public QObject {
 public:
  explicit TWindowTrace(TMainForm* Form) : FForm(Form) {
    if (Form->Widget() != nullptr) Form->Widget()->installEventFilter(this);
    FCounterTimer.setInterval(500);
    QObject::connect(&FCounterTimer, &QTimer::timeout, this, [this] { PrintCounters(); });
    FCounterTimer.start();
  }

  void Ready() {
    std::printf("ready\n");
    std::fflush(stdout);
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::WindowTitleChange) {
      std::printf("caption %s\n", FForm->Caption().c_str());
      std::fflush(stdout);
      // The frequency handler appends its line right after it sets the
      // caption; look at the list once it has returned.
      QMetaObject::invokeMethod(
          this, [this] { PrintNewLines(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  void PrintNewLines() {
    if (FForm->Memo1 == nullptr) return;
    TMemoLines& lines = FForm->Memo1->Lines();
    for (; FPrinted < lines.Count(); ++FPrinted)
      std::printf("memo %s\n", lines.Strings(FPrinted).c_str());
    std::fflush(stdout);
  }

  TMainForm* FForm;
  // "counters underruns U silent F server D capture-lost L cushion C": the
  // playback underruns a listener hears and the frames of silence they
  // played, the gaps the sound server reported, captured frames lost, and
  // the largest playback cushion now (frames at the device's rate). A
  // device's outputs run dry together when their common source is late, so
  // each device counts as its output that ran dry most, not as their sum.
  void PrintCounters() {
    uint64_t underruns = 0, silent = 0, server = 0, captureLost = 0;
    uint32_t cushion = 0;
    // One device's: the most of any of its outputs.
    uint64_t deviceUnderruns = 0, deviceSilent = 0;
    auto feed = [&](const TALPlaybackFeed* Feed) {
      if (Feed == nullptr) return;
      deviceUnderruns = std::max(deviceUnderruns, Feed->Underruns());
      deviceSilent = std::max(deviceSilent, Feed->UnderrunFrames());
      cushion = std::max(cushion, Feed->CushionFrames());
    };
    auto endDevice = [&] {
      underruns += deviceUnderruns;
      silent += deviceSilent;
      deviceUnderruns = deviceSilent = 0;
    };
    for (int i = 0; i < FForm->ComponentCount(); ++i) {
      TComponent* c = FForm->Components(i);
      if (auto* host = dynamic_cast<TALAudioDeviceHost*>(c)) server += host->ServerDropouts();
      if (auto* out = dynamic_cast<TALDSAudioOut*>(c)) feed(&out->Playback());
      if (auto* in = dynamic_cast<TALDSAudioIn*>(c)) captureLost += in->OverrunFrames();
      if (auto* device = dynamic_cast<TALASIOAudioDevice*>(c)) {
        captureLost += device->CaptureOverrunFrames();
        for (int o = 0; o < device->OutputChannels()->Count(); ++o) feed(device->Playback(o));
      }
      endDevice();
    }
    const std::string line = "counters underruns " + std::to_string(underruns) + " silent " +
                             std::to_string(silent) + " server " + std::to_string(server) +
                             " capture-lost " + std::to_string(captureLost) + " cushion " +
                             std::to_string(cushion);
    if (line == FLastCounters) return;
    FLastCounters = line;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  int FPrinted = 0;
  QTimer FCounterTimer;
  std::string FLastCounters;
};

}  // namespace

int RunOvertonerProgram(const char* ProgramName, const std::string& Description,
                        TProgramSound Sound, uint32_t Rate, char* Argv0) {
  ProgramLabel = ProgramName;
  ProgramSound = Sound;

  // Qt reads options from the command line; the program has none, so Qt is
  // shown the program name only.
  int argc = 1;
  char* argv[] = {Argv0, nullptr};
  qInstallMessageHandler(StartupMessageHandler);
  TComponentPtr<TApplication> app(new TApplication(argc, argv));
  qInstallMessageHandler(nullptr);
  FlushStartupMessages();
  app->Initialize();

  snd_lib_error_set_handler(QuietAlsa);
  TDeviceErrors deviceErrors;
  deviceErrors.Install();
  TSignalCloser signalCloser;
  int status = 0;
  try {
    TMainForm* form = CreateMainForm(app.get(), Description);
    app->SetMainForm(form);
    if (form->ALRandomWavPlayer1 != nullptr) form->ALRandomWavPlayer1->SetExpectedRate(Rate);

    std::unique_ptr<TWindowTrace> trace;
    const char* traceSetting = std::getenv("OVT_TRACE_WINDOW");
    if (traceSetting != nullptr && std::string(traceSetting) == "1")
      trace = std::make_unique<TWindowTrace>(form);

    // Runs once the loop has shown the window.
    QTimer::singleShot(0, [&deviceErrors, &trace] {
      if (trace) trace->Ready();
      std::vector<std::string> errors = deviceErrors.TakeStartupErrors();
      if (!errors.empty() && Application != nullptr)
        Application->ShowException(DeviceFailureMessage(errors));
    });
    app->Run();

    // Freeing the window stops the devices and joins their threads before
    // anything else goes.
    trace.reset();
    if (app->MainForm() != nullptr) app->MainForm()->Free();
  } catch (const std::exception& e) {
    app->ShowException(std::string(ProgramName) + " cannot create its window: " + e.what());
    status = 1;
  }
  deviceErrors.Uninstall();
  app.reset();
  return status;
}
