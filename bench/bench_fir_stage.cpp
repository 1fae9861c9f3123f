// One 279-tap band-pass stage on a 44100 Hz stereo 16-bit stream, carried
// through the filter frame as the network runs it, against a plain scalar
// FIR loop over the same samples. Both report RealTime (seconds of audio per
// second of work); the closing line gives the stage's speed as a ratio to the
// scalar loop measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "ALBandPass.h"
#include "TALAudioBuffer.h"
#include "TComponent.h"
#include "TOWPins.h"

namespace {

constexpr uint32_t Rate = 44100;
constexpr uint16_t Channels = 2;
constexpr uint32_t Frames = 1024;
constexpr int32_t Taps = 279;

std::vector<int16_t> TestSignal() {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> d(-20000, 20000);
  std::vector<int16_t> s(Frames * Channels);
  for (auto& v : s) v = static_cast<int16_t>(d(rng));
  return s;
}

// A source and a sink that only count, around the stage.
class TBenchEnd : public TComponent {
 public:
  explicit TBenchEnd(TComponent* AOwner) : TComponent(AOwner), FLock(TOWLock::Create()) {}
  IOWLock FLock;
  std::unique_ptr<TALOWAudioSourcePin> Out = std::make_unique<TALOWAudioSourcePin>(this, FLock);
  std::unique_ptr<TALOWAudioSinkPin> In = std::make_unique<TALOWAudioSinkPin>(
      this, FLock, [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation&) -> uint8_t {
        ++Received;
        return 0;
      });
  int64_t Received = 0;
  ~TBenchEnd() override {
    In.reset();
    Out.reset();
  }
};

void BM_BandPassStage(benchmark::State& State) {
  TComponentPtr<TComponent> root{new TComponent(nullptr)};
  auto* ends = new TBenchEnd(root.get());
  auto* band = new TALBandPass(root.get());
  band->SetNumTaps(Taps);
  band->SetFreqLow(440);
  band->SetFreqHigh(1320);
  ends->Out->Connect(band->InputPin());
  band->OutputPin()->Connect(ends->In.get());
  ends->Out->Notify(MakeOperation<TOWStartWaveOperation>(
      TWaveFormatExtensible::MakePcm(Rate, Channels, 16, 16, 0), uint8_t{0}));
  ends->Received = 0;  // the start-wave

  const auto signal = TestSignal();
  IALAudioBuffer source = TALAudioBuffer::Create(Rate, 16, Channels, Frames);
  std::memcpy(source->WriteData(), signal.data(), signal.size() * sizeof(int16_t));
  for (auto _ : State) {
    // A new buffer object sharing the samples, as an upstream stage sends it;
    // the stage pays for its copy on write like in the network.
    IALAudioBuffer b = TALAudioBuffer::Share(*source);
    ends->Out->SendBuffer(b);
  }
  if (ends->Received != static_cast<int64_t>(State.iterations()))
    State.SkipWithError("the stage did not deliver every buffer");
  State.counters["RealTime"] = benchmark::Counter(static_cast<double>(Frames) / Rate,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// The baseline: a direct-form FIR over a shifting delay line per channel,
// with the same 16-bit conversion, clamp and rounding.
void BM_ScalarFir(benchmark::State& State) {
  TSLAReal taps;
  DesignBandPassTaps(taps, Taps, wtHamming, 440, 1320, Rate, 1.0);
  std::vector<std::vector<double>> delay(Channels, std::vector<double>(Taps, 0.0));
  const auto signal = TestSignal();
  std::vector<int16_t> out(signal.size());
  for (auto _ : State) {
    for (uint16_t c = 0; c < Channels; ++c) {
      std::vector<double>& d = delay[c];
      for (uint32_t i = 0; i < Frames; ++i) {
        for (int32_t k = Taps - 1; k > 0; --k) d[k] = d[k - 1];
        d[0] = signal[i * Channels + c];
        double y = 0;
        for (int32_t k = 0; k < Taps; ++k) y += taps[k] * d[k];
        y = std::clamp(y, -32767.0, 32767.0);
        out[i * Channels + c] = static_cast<int16_t>(std::nearbyint(y));
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  State.counters["RealTime"] = benchmark::Counter(static_cast<double>(Frames) / Rate,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_ScalarFir)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BandPassStage)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Collects each run's RealTime counter to print the ratio at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& r : Runs) {
      auto it = r.counters.find("RealTime");
      if (it == r.counters.end()) continue;
      if (r.benchmark_name().find("BM_BandPassStage") == 0) Stage = it->second.value;
      if (r.benchmark_name().find("BM_ScalarFir") == 0) Scalar = it->second.value;
    }
    ConsoleReporter::ReportRuns(Runs);
  }
  double Stage = 0, Scalar = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.Scalar > 0 && reporter.Stage > 0)
    std::printf(
        "279-tap band-pass stage, 44100 Hz stereo 16-bit: %.1f x real time, %.2f x the scalar "
        "FIR\n",
        reporter.Stage, reporter.Stage / reporter.Scalar);
  benchmark::Shutdown();
  return 0;
}
