// The whole network of each program, created from its compiled-in
// description and run on the device test backend at real-time pace, in three
// cases: no note (silence), key 57 (F#5) and the heaviest key of the loaded
// network (the key whose enabled stages hold the most filter taps).
//
// What counts is the CPU time of the network's own threads (the device
// delivery threads and the mixers' clock threads: every thread that appears
// once the devices exist), read from each thread's CPU clock, per second of
// audio. The harness's thread (feeding the test streams, serving the main
// thread's queue) and the tone generation (done before the run) are not
// counted. Reported per case, measured in the same run:
//   net_ms_per_s     network-thread CPU milliseconds per second of audio;
//   x_realtime       seconds of audio per second of network-thread CPU;
//   vs_passthrough   net_ms_per_s over the same devices joined input to
//                    output directly (the floor that devices and backend cost;
//                    the median of the pass-through runs so far);
//   key, taps        the key the case plays and the taps its stages hold;
//   detected_hz      the frequency the window showed last.
// Before each network case a line lists the key-switched stages that were
// enabled at the end of the run, so a case that played the wrong key shows.
// A case fails when its input device dropped frames.
//
// Each case runs five times by default (--benchmark_repetitions=N sets
// another count) and the median line is the figure: on a shared or virtual
// machine a load that sleeps between buffers costs more CPU, and more
// unevenly, than the same work run back to back.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ALCommonFIRFilter.h"
#include "ALCommonFilter.h"
#include "TALASIOAudioDevice.h"
#include "TALDSAudioIn.h"
#include "TALDSAudioOut.h"
#include "TALTestAudioBackend.h"
#include "TApplication.h"
#include "TOWPins.h"
#include "uKeyFoundry.h"
#include "uMainForm6_serial_PP2.h"
#include "uMusicControls.h"

extern const char EmbeddedMainFormSerial[];
extern const std::size_t EmbeddedMainFormSerialSize;
extern const char EmbeddedMainFormSerialAsio[];
extern const std::size_t EmbeddedMainFormSerialAsioSize;

namespace {

constexpr double WarmUpSeconds = 2.0;  // the detector finds the note, the stages switch
constexpr double AudioSeconds = 5.0;   // measured
constexpr double ChunkSeconds = 0.1;

// ---------------------------------------------------------------------------
// Per-thread CPU clocks of this process.

using TTid = int;

std::vector<TTid> ThreadIds() {
  std::vector<TTid> ids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ids.push_back(std::atoi(e->d_name));
    closedir(dir);
  }
  return ids;
}

std::string ThreadName(TTid Tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(Tid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// The CPU clock of another thread of this process, as pthread_getcpuclockid
// builds it from the thread id (the kernel's per-thread scheduler clock).
double ThreadCpuSeconds(TTid Tid) {
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(Tid) << 3) | 6u);
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return 0;  // the thread has ended
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU time of the threads that did not exist when it was made (the network's
// threads), over the window between Start and Stop.
class TNetworkThreadClock {
 public:
  TNetworkThreadClock() {
    for (TTid id : ThreadIds()) FHarness.insert(id);
  }
  void Start() {
    FAtStart.clear();
    for (TTid id : ThreadIds())
      if (!FHarness.count(id)) FAtStart[id] = ThreadCpuSeconds(id);
  }
  // Seconds spent by the network's threads since Start; Names gets each
  // thread's name and share.
  double Stop(std::map<std::string, double>& Names) {
    double total = 0;
    for (TTid id : ThreadIds()) {
      if (FHarness.count(id)) continue;
      const auto at = FAtStart.find(id);
      const double spent = ThreadCpuSeconds(id) - (at != FAtStart.end() ? at->second : 0.0);
      Names[ThreadName(id)] += spent;
      total += spent;
    }
    return total;
  }

 private:
  std::set<TTid> FHarness;
  std::map<TTid, double> FAtStart;
};

// ---------------------------------------------------------------------------

// Runs the main thread's queue (the note detector's queued calls) until Until.
// The thread waits in Qt's event loop, as the programs' main thread does, and
// wakes only for posted calls and the deadline: a thread that polled would
// wake thousands of times a second and take the network threads' cores and
// caches from them.
void ServeMainThreadUntil(std::chrono::steady_clock::time_point Until) {
  Application->ProcessMessages();
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(Until - std::chrono::steady_clock::now());
  if (left.count() > 0) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(static_cast<int>(left.count()));
    loop.exec();
  }
  Application->ProcessMessages();
}

// The input signal, made before the run: silence for Key < 0, else the key's
// note with two harmonics.
std::vector<float> MakeTone(int Key, uint32_t Rate, uint32_t Channels, double Seconds) {
  const size_t frames = static_cast<size_t>(Rate * Seconds);
  std::vector<float> tone(frames * Channels, 0.0f);
  if (Key < 0) return tone;
  const double hz = PianoKeyFrequency(Key);
  for (size_t f = 0; f < frames; ++f) {
    const double t = double(f) / Rate;
    const double v = 0.2 * std::sin(2 * M_PI * hz * t) + 0.08 * std::sin(2 * M_PI * 2 * hz * t) +
                     0.05 * std::sin(2 * M_PI * 3 * hz * t);
    for (uint32_t ch = 0; ch < Channels; ++ch) tone[f * Channels + ch] = float(v);
  }
  return tone;
}

struct TRun {
  double Seconds = 0;  // network-thread CPU; -1 dropped input, -2 no streams
  std::map<std::string, double> Threads;
};

// Feeds WarmUpSeconds + AudioSeconds of the key's tone at real-time pace and
// measures the network threads over the last AudioSeconds.
TRun Drive(TALTestAudioSystem& System, TNetworkThreadClock& Clock, uint32_t Rate, bool Asio,
           int Key, const std::function<uint64_t()>& Overruns) {
  TRun run;
  // The first build opens a capture and a render stream, the second one
  // duplex stream.
  if (!System.WaitForStream(Asio ? 0 : 1)) return {-2, {}};
  std::shared_ptr<TALTestStreamPort> capture, render;
  for (const std::shared_ptr<TALTestStreamPort>& port : System.Streams()) {
    if (port->InputChannels() > 0 && !capture) capture = port;
    if (port->OutputChannels() > 0 && !render) render = port;
  }
  if (!capture || !render) return {-2, {}};
  const uint32_t chunk = static_cast<uint32_t>(Rate * ChunkSeconds);
  const uint32_t channels = capture->InputChannels();
  const int warmChunks = static_cast<int>(WarmUpSeconds / ChunkSeconds);
  const int chunks = warmChunks + static_cast<int>(AudioSeconds / ChunkSeconds);
  const std::vector<float> tone = MakeTone(Key, Rate, channels, (chunks + 1) * ChunkSeconds);
  std::vector<float> input(size_t{chunk} * channels);

  auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  ServeMainThreadUntil(next);  // the streams settle
  uint64_t overrunsBefore = 0;
  for (int c = 0; c < chunks; ++c) {
    if (c == warmChunks) {
      overrunsBefore = Overruns();
      Clock.Start();
    }
    std::copy(tone.begin() + long(c) * input.size(), tone.begin() + long(c + 1) * input.size(),
              input.begin());
    capture->Process(input, chunk);  // duplex: plays while it captures
    if (!Asio) render->Process({}, chunk);
    next += std::chrono::microseconds(static_cast<int64_t>(ChunkSeconds * 1e6));
    ServeMainThreadUntil(next);
  }
  // The last chunk goes through.
  ServeMainThreadUntil(next + std::chrono::milliseconds(150));
  run.Seconds = Clock.Stop(run.Threads);
  if (Overruns() != overrunsBefore) run.Seconds = -1;
  return run;
}

// CPU seconds per audio second of each pass-through run so far, by build.
std::map<bool, std::vector<double>>& PassThroughCosts() {
  static std::map<bool, std::vector<double>> costs;
  return costs;
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  return n % 2 != 0 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

bool Report(benchmark::State& State, const TRun& Run, bool Asio, bool Baseline) {
  if (Run.Seconds == -1) {
    State.SkipWithError("the input device dropped frames: the network fell behind the feed");
    return false;
  }
  if (Run.Seconds < 0) {
    State.SkipWithError("the devices did not open their test streams");
    return false;
  }
  State.SetIterationTime(Run.Seconds);
  const double perSecond = Run.Seconds / AudioSeconds;
  State.counters["net_ms_per_s"] = perSecond * 1e3;
  State.counters["x_realtime"] = perSecond > 0 ? 1.0 / perSecond : 0;
  std::vector<double>& floor = PassThroughCosts()[Asio];
  if (Baseline)
    floor.push_back(perSecond);
  else if (!floor.empty())
    State.counters["vs_passthrough"] = perSecond / Median(floor);
  std::string threads;
  for (const auto& [name, seconds] : Run.Threads) {
    char item[96];
    std::snprintf(item, sizeof item, " %s=%.1f", name.c_str(), seconds / AudioSeconds * 1e3);
    threads += item;
  }
  State.SetLabel("ms/s:" + threads);
  return true;
}

// ---------------------------------------------------------------------------
// The key-switched stages of a loaded network.

struct TStage {
  TALCommonFilter* Filter;
  int Taps;  // 0 for stages that are not FIR filters
};

// The stages a Boolean source switches on: those whose enable pins it
// feeds, directly or through enabled OR gates.
void CollectStages(TOWSourcePin* Pin, std::set<TComponent*>& Seen, std::vector<TStage>& Stages) {
  if (Pin == nullptr) return;
  for (int i = 0; i < Pin->SinkCount(); ++i) {
    TComponent* owner = Pin->Sinks(i)->OwnerComponent();
    if (!Seen.insert(owner).second) continue;
    if (auto* filter = dynamic_cast<TALCommonFilter*>(owner)) {
      auto* fir = dynamic_cast<TALCommonFIRFilter*>(filter);
      Stages.push_back({filter, fir != nullptr ? fir->NumTaps() : 0});
    } else if (auto* gate = dynamic_cast<TOWORGate*>(owner); gate != nullptr && gate->Enable()) {
      CollectStages(gate->OutputPin(), Seen, Stages);
    }
  }
}

std::vector<TStage> StagesOfKey(TPianoKeys& Keys, int Key) {
  std::vector<TStage> stages;
  std::set<TComponent*> seen;
  CollectStages(dynamic_cast<TOWSourcePin*>(Keys.OutputEnablePins()->Pins(Key)), seen, stages);
  return stages;
}

int TapsOf(const std::vector<TStage>& Stages) {
  int taps = 0;
  for (const TStage& s : Stages) taps += s.Taps;
  return taps;
}

int HeaviestKey(TPianoKeys& Keys) {
  int best = -1, bestTaps = -1;
  for (int k = 0; k < Keys.OutputEnablePins()->Count(); ++k) {
    const int taps = TapsOf(StagesOfKey(Keys, k));
    if (taps > bestTaps) {
      best = k;
      bestTaps = taps;
    }
  }
  return best;
}

// "Name(taps) ..." of the key-switched stages that are enabled now.
std::string EnabledStages(TPianoKeys& Keys) {
  std::set<TALCommonFilter*> seen;
  std::string text;
  for (int k = 0; k < Keys.OutputEnablePins()->Count(); ++k)
    for (const TStage& s : StagesOfKey(Keys, k)) {
      if (!s.Filter->Enabled() || !seen.insert(s.Filter).second) continue;
      text += " " + s.Filter->Name() + "(" + std::to_string(s.Taps) + ")";
    }
  return text.empty() ? " none" : text;
}

// ---------------------------------------------------------------------------

struct TBuild {
  bool Asio;
  uint32_t Rate;
};

enum class TCase { NoNote, Key57, Heaviest };

void BM_PassThrough(benchmark::State& State, TBuild Build) {
  for (auto _ : State) {
    TNetworkThreadClock clock;
    auto system = TALTestAudioSystem::Install();
    system->AddDevice({"Card", 2, 2, {Build.Rate}, Build.Rate, true, true});
    TComponentPtr<TComponent> owner(new TComponent(nullptr));
    TRun run;
    if (Build.Asio) {
      auto* device = new TALASIOAudioDevice(owner.get());
      device->SetName("ALASIOAudioDevice1");
      auto* source = static_cast<TALOWAudioSourcePin*>(device->OutputPins()->Pins(0));
      source->Connect(static_cast<TOWSinkPin*>(device->InputPins()->Pins(0)));
      source->Connect(static_cast<TOWSinkPin*>(device->InputPins()->Pins(1)));
      device->Loaded();
      run = Drive(*system, clock, Build.Rate, true, 57,
                  [device] { return device->CaptureOverrunFrames(); });
    } else {
      auto* in = new TALDSAudioIn(owner.get());
      in->SetName("ALDSAudioIn1");
      in->AudioFormat()->SetBufferSize(200);
      auto* out = new TALDSAudioOut(owner.get());
      out->SetName("ALDSAudioOut1");
      in->OutputPin()->Connect(out->InputPin());
      in->Loaded();
      out->Loaded();
      run = Drive(*system, clock, Build.Rate, false, 57, [in] { return in->OverrunFrames(); });
    }
    owner.reset();
    TALTestAudioSystem::Uninstall();
    Report(State, run, Build.Asio, true);
  }
}

void BM_Network(benchmark::State& State, TBuild Build, TCase Case) {
  for (auto _ : State) {
    TNetworkThreadClock clock;
    auto system = TALTestAudioSystem::Install();
    system->AddDevice({"Card", 2, 2, {Build.Rate}, Build.Rate, true, true});
    const std::string text =
        Build.Asio ? std::string(EmbeddedMainFormSerialAsio, EmbeddedMainFormSerialAsioSize)
                   : std::string(EmbeddedMainFormSerial, EmbeddedMainFormSerialSize);
    TMainForm* form = CreateMainForm(Application, text);
    TPianoKeys& keys = *form->PianoKeys1;
    const int key = Case == TCase::NoNote ? -1 : Case == TCase::Key57 ? 57 : HeaviestKey(keys);
    TRun run;
    if (Build.Asio) {
      TALASIOAudioDevice* device = form->ALASIOAudioDevice1;
      run = Drive(*system, clock, Build.Rate, true, key,
                  [device] { return device->CaptureOverrunFrames(); });
    } else {
      TALDSAudioIn* in = form->ALDSAudioIn1;
      run = Drive(*system, clock, Build.Rate, false, key, [in] { return in->OverrunFrames(); });
    }
    const double detected = std::atof(form->Caption().c_str());
    std::printf("%s key %d (%.3f Hz, %d taps): enabled at the end:%s\n",
                Build.Asio ? "asio_44100" : "serial_11025", key,
                key < 0 ? 0.0 : PianoKeyFrequency(key),
                key < 0 ? 0 : TapsOf(StagesOfKey(keys, key)), EnabledStages(keys).c_str());
    std::fflush(stdout);
    State.counters["key"] = key;
    State.counters["taps"] = key < 0 ? 0 : TapsOf(StagesOfKey(keys, key));
    form->Free();
    TALTestAudioSystem::Uninstall();
    if (Report(State, run, Build.Asio, false)) State.counters["detected_hz"] = detected;
  }
}

void Register(const char* Name, std::function<void(benchmark::State&)> Body) {
  benchmark::RegisterBenchmark(Name, std::move(Body))
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  TApplication application;
  application.SetErrorDialog([](const std::string&) {});
  // Each build's baseline runs first, so that its network cases can be set
  // against it.
  for (const auto& [name, build] :
       {std::pair{"serial_11025", TBuild{false, 11025}}, {"asio_44100", TBuild{true, 44100}}}) {
    const std::string n = name;
    const TBuild b = build;
    Register(("PassThrough/" + n).c_str(), [b](benchmark::State& S) { BM_PassThrough(S, b); });
    Register(("Network/" + n + "/no_note").c_str(),
             [b](benchmark::State& S) { BM_Network(S, b, TCase::NoNote); });
    Register(("Network/" + n + "/key57").c_str(),
             [b](benchmark::State& S) { BM_Network(S, b, TCase::Key57); });
    Register(("Network/" + n + "/heaviest_key").c_str(),
             [b](benchmark::State& S) { BM_Network(S, b, TCase::Heaviest); });
  }
  // This machine's speed for a periodic load moves by a fifth or more from
  // one run to the next, so each case runs several times and the median is
  // the figure to read, unless the command line asks for another count.
  std::vector<char*> args(argv, argv + argc);
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i)
    repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  char defaultRepetitions[] = "--benchmark_repetitions=5";
  if (!repetitionsGiven) args.push_back(defaultRepetitions);
  args.push_back(nullptr);
  argc = static_cast<int>(args.size()) - 1;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
