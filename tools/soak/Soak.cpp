// Offline soak of both stored networks on the device test backend.
//
//   ovt_soak [--minutes M] [--seed S] [--max-growth-mb G] [--build serial|asio|both]
//            [--clear-list]
//
// Each network gets M minutes of audio (default 60), fed as fast as the
// machine carries it: random notes with five overtones across all 88 keys,
// silences, key changes, and every control of the window changed at random
// between stretches (the radio buttons of the delay, noise-reduction,
// input-amplification and frequency-cutoff groups, and the four gain
// sliders). The input stays on "Instrument": "From File" plays WAV files at
// the player's own pace, which leaves nothing to count against the feed.
//
// Checks, for each network:
//   - frames: after every batch of device periods, the input selector's last
//     sink and the network's output have seen exactly the frames fed (the
//     delays shift the sound, not the count; the mixers produce on the
//     thread that brings their last input, so they hold nothing back);
//   - memory: the resident set (/proc/self/statm) after the first minute of
//     audio (or the first third of a shorter run) and at the end; it may grow
//     by at most G MB (default 8). Under AddressSanitizer the figures are
//     printed but not held against the limit: its quarantine keeps freed
//     blocks resident (its leak check covers that build instead);
//   - device errors: none may be reported.
// --clear-list empties the window's frequency list after every stretch, to
// tell the list's own growth from any other.
// Exits with 1 when a check fails, 2 on bad arguments.
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ALLowPass.h"
#include "app/FrameCounter.h"
#include "MainFormDescriptions.h"
#include "TALAudioBuffer.h"
#include "TALAudioDeviceError.h"
#include "TALTestAudioBackend.h"
#include "TApplication.h"
#include "TComponent.h"
#include "TMemo.h"
#include "TOWLock.h"
#include "TOWPins.h"
#include "TThread.h"
#include "uMainForm6_serial_PP2.h"
#include "uMusicControls.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryIsMeasurable = false;
#else
constexpr bool MemoryIsMeasurable = true;
#endif

struct TOptions {
  double Minutes = 60;
  uint32_t Seed = 1;
  double MaxGrowthMb = 8;
  bool Serial = true;
  bool Asio = true;
  bool ClearList = false;
};

double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

// Runs queued Synchronize calls until Ready holds; false after Timeout.
bool PumpUntil(const std::function<bool()>& Ready, std::chrono::seconds Timeout) {
  const auto end = std::chrono::steady_clock::now() + Timeout;
  while (!Ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    CheckSynchronize(std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
  }
  return true;
}

struct TResult {
  bool Ok = true;
  std::vector<std::string> Faults;
  void Fail(const std::string& Why) {
    Ok = false;
    Faults.push_back(Why);
  }
};

class TSoak {
 public:
  TSoak(bool Asio, const TOptions& Options)
      : FAsio(Asio),
        FOptions(Options),
        FRate(Asio ? 44100 : 11025),
        FPeriod(Asio ? 1024 : 200),
        FRandom(Options.Seed) {}

  TResult Run() {
    TResult result;
    const char* name = FAsio ? "Overtoner7_serial_asio" : "Overtoner7_serial";
    auto system = TALTestAudioSystem::Install();
    std::mutex errorMutex;
    std::vector<std::string> errors;
    SetAudioDeviceErrorHandler([&](const EAudioDeviceError& e) {
      std::lock_guard<std::mutex> lock(errorMutex);
      errors.push_back(e.what());
    });
    if (FAsio)
      system->AddDevice({"ASIO4ALL v2", 2, 2, {FRate}, FRate, true, true});
    else
      system->AddDevice({"Card", 2, 2, {FRate}, FRate, true, true});
    {
      TComponentPtr<TMainForm> window(
          CreateMainForm(nullptr, FAsio ? MainFormSerialAsioText() : MainFormSerialText()));
      FWindow = window.get();
      TComponentPtr<TComponent> probes(new TComponent(nullptr));
      Drive(*system, *probes, result, name);
      FWindow = nullptr;
      window.reset();
      probes.reset();
    }
    SetAudioDeviceErrorHandler({});
    TALTestAudioSystem::Uninstall();
    for (const std::string& e : errors) result.Fail(std::string("device error: ") + e);
    return result;
  }

 private:
  void Drive(TALTestAudioSystem& System, TComponent& Probes, TResult& Result, const char* Name) {
    if (!System.WaitForStream(FAsio ? 0 : 1)) {
      Result.Fail("the devices did not open their streams");
      return;
    }
    std::shared_ptr<TALTestStreamPort> capture, render;
    for (const auto& port : System.Streams()) {
      if (port->InputChannels() > 0 && !capture) capture = port;
      if (port->OutputChannels() > 0 && !render) render = port;
    }
    if (!capture || !render) {
      Result.Fail("no capture or render stream");
      return;
    }
    // Linked last to the selector's output: sees each buffer after both
    // branches have returned from it.
    auto* carried = new TFrameCounter(&Probes);
    FWindow->ALChannelSelector1->OutputPin()->Connect(carried->InputPin());
    auto* output = new TFrameCounter(&Probes);
    FWindow->ALLowPass13->OutputPin()->Connect(output->InputPin());

    const uint64_t total = static_cast<uint64_t>(FOptions.Minutes * 60 * FRate);
    const uint64_t baselineAt =
        std::min<uint64_t>(60ull * FRate, std::max<uint64_t>(total / 3, FPeriod));
    const uint32_t channels = capture->InputChannels();
    constexpr uint32_t Batch = 8;  // periods fed before waiting
    std::vector<float> input(static_cast<size_t>(FPeriod) * channels);
    double baselineMb = -1;
    uint64_t fed = 0;
    uint64_t nextReport = 0;
    const auto started = std::chrono::steady_clock::now();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> keys(0, 87);

    while (fed < total && Result.Ok) {
      // One stretch: a note or silence, after a few random control changes.
      const int changes = static_cast<int>(unit(FRandom) * 4);
      for (int i = 0; i < changes; ++i) ChangeAControl();
      const bool silence = unit(FRandom) < 0.15;
      const int key = keys(FRandom);
      const double f = 440.0 * std::pow(2.0, (key - 48) / 12.0);
      const double level = 0.05 + 1.2 * unit(FRandom);
      const auto periods = static_cast<uint64_t>((0.1 + 1.4 * unit(FRandom)) * FRate / FPeriod) + 1;
      static constexpr double Amplitudes[] = {0.2, 0.1, 0.05, 0.03, 0.02, 0.01};
      for (uint64_t p = 0; p < periods && fed < total && Result.Ok;) {
        uint32_t batch = 0;
        for (; batch < Batch && p < periods && fed < total; ++batch, ++p) {
          for (uint32_t i = 0; i < FPeriod; ++i) {
            double v = 0;
            if (!silence) {
              const double t = static_cast<double>(fed + i) / FRate;
              for (int h = 0; h < 6; ++h)
                v += level * Amplitudes[h] * std::sin(2 * std::numbers::pi * (h + 1) * f * t);
            }
            for (uint32_t c = 0; c < channels; ++c) input[i * channels + c] = static_cast<float>(v);
          }
          capture->Process(input, FPeriod);  // duplex: plays while it captures
          if (render != capture) render->Process({}, FPeriod);
          fed += FPeriod;
        }
        if (!PumpUntil([&] { return carried->Frames() >= fed; }, std::chrono::seconds(60))) {
          Result.Fail("the network stopped carrying sound after " + std::to_string(fed) +
                      " frames (" + std::to_string(carried->Frames()) + " carried)");
          break;
        }
        if (carried->Frames() != fed || output->Frames() != fed) {
          Result.Fail("after " + std::to_string(fed) + " frames fed the selector passed " +
                      std::to_string(carried->Frames()) + " and the output " +
                      std::to_string(output->Frames()) + " (lost or duplicated frames)");
          break;
        }
      }
      if (FOptions.ClearList) FWindow->Memo1->Lines().Clear();
      if (baselineMb < 0 && fed >= baselineAt) {
        baselineMb = ResidentMb();
        std::printf("%s: resident %.1f MB after %.0f s of audio\n", Name, baselineMb,
                    static_cast<double>(fed) / FRate);
        std::fflush(stdout);
      }
      if (fed >= nextReport) {
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%s: %.0f of %.0f s of audio in %.0f s, resident %.1f MB, %d lines listed\n",
                    Name, static_cast<double>(fed) / FRate, static_cast<double>(total) / FRate,
                    wall, ResidentMb(), FWindow->Memo1->Lines().Count());
        std::fflush(stdout);
        nextReport += 600ull * FRate;
      }
    }
    const double endMb = ResidentMb();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "%s: %.1f s of audio in %.1f s (%.1fx real time), %llu frames fed, %llu out, "
        "resident %.1f MB at the end (%+.1f MB since the first minute), %d lines listed\n",
        Name, static_cast<double>(fed) / FRate, wall, static_cast<double>(fed) / FRate / wall,
        static_cast<unsigned long long>(fed), static_cast<unsigned long long>(output->Frames()),
        endMb, baselineMb < 0 ? 0.0 : endMb - baselineMb, FWindow->Memo1->Lines().Count());
    if (MemoryIsMeasurable && baselineMb >= 0 && endMb - baselineMb > FOptions.MaxGrowthMb)
      Result.Fail("resident memory grew by " + std::to_string(endMb - baselineMb) +
                  " MB (allowed " + std::to_string(FOptions.MaxGrowthMb) + ")");
  }

  // Checks a random radio button of a random group, or moves a random gain
  // slider to a random position.
  void ChangeAControl() {
    TMainForm& w = *FWindow;
    const std::vector<std::vector<TGateRadioButton*>> groups = {
        {w.GateRadioButton3, w.GateRadioButton4, w.GateRadioButton5, w.GateRadioButton6},
        {w.GateRadioButton7, w.GateRadioButton8, w.GateRadioButton9, w.GateRadioButton10,
         w.GateRadioButton11},
        {w.GateRadioButton13, w.GateRadioButton14},
        {w.GateRadioButton15, w.GateRadioButton16, w.GateRadioButton17, w.GateRadioButton18}};
    const std::vector<TALVisualAmplifier*> sliders = {
        w.ALVisualAmplifier1, w.ALVisualAmplifier7, w.ALVisualAmplifier197, w.ALVisualAmplifier198};
    std::uniform_int_distribution<size_t> pick(0, groups.size() + sliders.size() - 1);
    const size_t which = pick(FRandom);
    if (which < groups.size()) {
      const auto& group = groups[which];
      std::uniform_int_distribution<size_t> button(0, group.size() - 1);
      group[button(FRandom)]->SetChecked(true);
    } else {
      TALVisualAmplifier* slider = sliders[which - groups.size()];
      std::uniform_int_distribution<int32_t> position(slider->Min(), slider->Max());
      slider->SetPosition(position(FRandom));
    }
  }

  bool FAsio;
  TOptions FOptions;
  uint32_t FRate;
  uint32_t FPeriod;
  std::mt19937 FRandom;
  TMainForm* FWindow = nullptr;
};

bool ParseOptions(int argc, char** argv, TOptions& Options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    try {
      if (arg == "--minutes" && hasValue) {
        Options.Minutes = std::stod(argv[++i]);
        if (!(Options.Minutes > 0)) return false;
      } else if (arg == "--seed" && hasValue) {
        Options.Seed = static_cast<uint32_t>(std::stoul(argv[++i]));
      } else if (arg == "--max-growth-mb" && hasValue) {
        Options.MaxGrowthMb = std::stod(argv[++i]);
      } else if (arg == "--clear-list") {
        Options.ClearList = true;
      } else if (arg == "--build" && hasValue) {
        const std::string b = argv[++i];
        Options.Serial = b == "serial" || b == "both";
        Options.Asio = b == "asio" || b == "both";
        if (!Options.Serial && !Options.Asio) return false;
      } else {
        return false;
      }
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--minutes M] [--seed S] [--max-growth-mb G] "
                 "[--build serial|asio|both] [--clear-list]\n",
                 argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  TApplication application;
  application.SetErrorDialog(
      [](const std::string& Message) { std::fprintf(stderr, "error: %s\n", Message.c_str()); });
  bool ok = true;
  for (const bool asio : {false, true}) {
    if (asio ? !options.Asio : !options.Serial) continue;
    TResult result = TSoak(asio, options).Run();
    for (const std::string& fault : result.Faults)
      std::fprintf(stderr, "%s: %s\n", asio ? "Overtoner7_serial_asio" : "Overtoner7_serial",
                   fault.c_str());
    ok = ok && result.Ok;
  }
  std::printf(ok ? "soak passed\n" : "soak FAILED\n");
  return ok ? 0 : 1;
}
