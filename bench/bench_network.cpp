// The whole network of each program, created from its compiled-in
// description and run on the device test backend, with an F5 note at its
// input (key 57, which switches on six chain stages: three band-passes and
// three gains, the most of any key).
//
// The test backend's periods are driven from here, at about four times real
// time, while the main thread serves the note detector's synchronised calls.
// What counts is the process's CPU time (every thread) for a fixed amount of
// audio, so idle waits cost nothing. Reported as ratios measured in the same
// run:
//   x_realtime       seconds of audio processed per second of CPU time;
//   vs_passthrough   the network's CPU time per second of audio relative to
//                    the same devices joined input to output directly (the
//                    floor that the devices and the backend cost);
//   detected_hz      the frequency the window showed last (about 698.5 when
//                    key 57's stages were on).
// A benchmark fails when its input device dropped frames (the network fell
// behind the feed), since the count of processed audio would then be wrong.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TALASIOAudioDevice.h"
#include "TALDSAudioIn.h"
#include "TALDSAudioOut.h"
#include "TALTestAudioBackend.h"
#include "TApplication.h"
#include "TOWPins.h"
#include "uMainForm6_serial_PP2.h"

extern const char EmbeddedMainFormSerial[];
extern const std::size_t EmbeddedMainFormSerialSize;
extern const char EmbeddedMainFormSerialAsio[];
extern const std::size_t EmbeddedMainFormSerialAsioSize;

namespace {

constexpr double NoteHz = 698.456;  // F5, key 57
constexpr double AudioSeconds = 6.0;
constexpr double ChunkSeconds = 0.1;
constexpr double FeedSpeed = 4.0;  // times real time

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the main thread's queue (the note detector's synchronised calls) for
// a while.
void ServeMainThread(std::chrono::microseconds For) {
  const auto end = std::chrono::steady_clock::now() + For;
  do {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  } while (std::chrono::steady_clock::now() < end);
}

struct TBuild {
  bool Asio;
  uint32_t Rate;
};

// One run: the devices (and the network between them) already exist and
// have opened their streams on System. Returns the CPU seconds spent for
// AudioSeconds of audio, or a negative number when input was dropped.
double Drive(TALTestAudioSystem& System, uint32_t Rate, bool Asio,
             const std::function<uint64_t()>& Overruns) {
  // The first build opens a capture and a render stream, the second one
  // duplex stream.
  if (!System.WaitForStream(Asio ? 0 : 1)) return -2;
  std::shared_ptr<TALTestStreamPort> capture, render;
  for (const std::shared_ptr<TALTestStreamPort>& port : System.Streams()) {
    if (port->InputChannels() > 0 && !capture) capture = port;
    if (port->OutputChannels() > 0 && !render) render = port;
  }
  if (!capture || !render) return -2;
  const uint32_t chunk = static_cast<uint32_t>(Rate * ChunkSeconds);
  const uint32_t inChannels = capture->InputChannels();
  const int chunks = static_cast<int>(AudioSeconds / ChunkSeconds);
  std::vector<float> input(static_cast<size_t>(chunk) * inChannels);
  uint64_t phase = 0;
  ServeMainThread(std::chrono::milliseconds(200));  // the streams settle

  const double before = ProcessCpuSeconds();
  const uint64_t overrunsBefore = Overruns();
  for (int c = 0; c < chunks; ++c) {
    for (uint32_t f = 0; f < chunk; ++f, ++phase) {
      const double t = double(phase) / Rate;
      const double v = 0.2 * std::sin(2 * M_PI * NoteHz * t) +
                       0.08 * std::sin(2 * M_PI * 2 * NoteHz * t) +
                       0.05 * std::sin(2 * M_PI * 3 * NoteHz * t);
      for (uint32_t ch = 0; ch < inChannels; ++ch) input[f * inChannels + ch] = float(v);
    }
    if (Asio) {
      capture->Process(input, chunk);  // duplex: plays while it captures
    } else {
      capture->Process(input, chunk);
      render->Process({}, chunk);
    }
    ServeMainThread(
        std::chrono::microseconds(static_cast<int64_t>(ChunkSeconds / FeedSpeed * 1e6)));
  }
  ServeMainThread(std::chrono::milliseconds(500));  // the last chunk goes through
  const double spent = ProcessCpuSeconds() - before;
  return Overruns() != overrunsBefore ? -1 : spent;
}

std::map<bool, double>& PassThroughCost() {
  static std::map<bool, double> cost;  // CPU seconds per audio second, by build
  return cost;
}

void Report(benchmark::State& State, double Spent, bool Asio, bool Baseline) {
  if (Spent == -1) {
    State.SkipWithError("the input device dropped frames: the network fell behind the feed");
    return;
  }
  if (Spent < 0) {
    State.SkipWithError("the devices did not open their test streams");
    return;
  }
  State.SetIterationTime(Spent);
  const double perSecond = Spent / AudioSeconds;
  State.counters["x_realtime"] = 1.0 / perSecond;
  if (Baseline) {
    PassThroughCost()[Asio] = perSecond;
  } else if (PassThroughCost().count(Asio) != 0) {
    State.counters["vs_passthrough"] = perSecond / PassThroughCost()[Asio];
  }
}

void BM_PassThrough(benchmark::State& State, TBuild Build) {
  for (auto _ : State) {
    auto system = TALTestAudioSystem::Install();
    system->AddDevice({"Card", 2, 2, {Build.Rate}, Build.Rate, true, true});
    TComponentPtr<TComponent> owner(new TComponent(nullptr));
    double spent = 0;
    if (Build.Asio) {
      auto* device = new TALASIOAudioDevice(owner.get());
      device->SetName("ALASIOAudioDevice1");
      auto* source = static_cast<TALOWAudioSourcePin*>(device->OutputPins()->Pins(0));
      source->Connect(static_cast<TOWSinkPin*>(device->InputPins()->Pins(0)));
      source->Connect(static_cast<TOWSinkPin*>(device->InputPins()->Pins(1)));
      device->Loaded();
      spent = Drive(*system, Build.Rate, true, [device] { return device->CaptureOverrunFrames(); });
    } else {
      auto* in = new TALDSAudioIn(owner.get());
      in->SetName("ALDSAudioIn1");
      in->AudioFormat()->SetBufferSize(200);
      auto* out = new TALDSAudioOut(owner.get());
      out->SetName("ALDSAudioOut1");
      in->OutputPin()->Connect(out->InputPin());
      in->Loaded();
      out->Loaded();
      spent = Drive(*system, Build.Rate, false, [in] { return in->OverrunFrames(); });
    }
    owner.reset();
    TALTestAudioSystem::Uninstall();
    Report(State, spent, Build.Asio, true);
  }
}

void BM_Network(benchmark::State& State, TBuild Build) {
  for (auto _ : State) {
    auto system = TALTestAudioSystem::Install();
    system->AddDevice({"Card", 2, 2, {Build.Rate}, Build.Rate, true, true});
    const std::string text =
        Build.Asio ? std::string(EmbeddedMainFormSerialAsio, EmbeddedMainFormSerialAsioSize)
                   : std::string(EmbeddedMainFormSerial, EmbeddedMainFormSerialSize);
    TMainForm* form = CreateMainForm(Application, text);
    double spent = 0;
    if (Build.Asio) {
      TALASIOAudioDevice* device = form->ALASIOAudioDevice1;
      spent = Drive(*system, Build.Rate, true, [device] { return device->CaptureOverrunFrames(); });
    } else {
      TALDSAudioIn* in = form->ALDSAudioIn1;
      spent = Drive(*system, Build.Rate, false, [in] { return in->OverrunFrames(); });
    }
    // The note the detector last reported (the key's stages are on for it).
    const double detected = std::atof(form->Caption().c_str());
    form->Free();
    TALTestAudioSystem::Uninstall();
    Report(State, spent, Build.Asio, false);
    State.counters["detected_hz"] = detected;
  }
}

}  // namespace

// The baselines run first, so that each network can be set against its own.
BENCHMARK_CAPTURE(BM_PassThrough, serial_11025, TBuild{false, 11025})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Network, serial_11025, TBuild{false, 11025})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PassThrough, asio_44100, TBuild{true, 44100})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Network, asio_44100, TBuild{true, 44100})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  TApplication application;
  application.SetErrorDialog([](const std::string&) {});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
