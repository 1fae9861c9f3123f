// Analysis cost of the note detector per buffer, at the two stream shapes of
// the system, reported as a multiple of real time: the time the buffer
// represents divided by the time spent on it (higher is better). The baseline
// is the real-time span of the buffer itself, measured in the same run.
#include <benchmark/benchmark.h>

#include <cmath>

#include "uKeyFoundry.h"

namespace {

// Feeds a steady note, so every buffer completes a window (the steady state:
// one pair of transforms per buffer), and reports real time / time spent.
void BM_AnalysisPerBuffer(benchmark::State& State) {
  const int32_t rate = static_cast<int32_t>(State.range(0));
  const int32_t frames = static_cast<int32_t>(State.range(1));
  TMusicInstrument instrument(rate);
  TDynDoubleArray buffer(static_cast<size_t>(frames));
  int64_t n = 0;
  auto fill = [&] {
    for (double& s : buffer) {
      const double t = static_cast<double>(n++) / rate;
      s = 0.3 * std::sin(2.0 * M_PI * 220.0 * t) + 0.15 * std::sin(2.0 * M_PI * 440.0 * t);
    }
  };
  // Reach the steady state before timing.
  while (instrument.Buffer().size() < static_cast<size_t>(instrument.WindowLength())) {
    fill();
    instrument.AddSamples(buffer);
  }
  fill();
  double sink = 0.0;
  for (auto _ : State) {
    instrument.AddSamples(buffer);
    sink += instrument.GetFrequency();
  }
  benchmark::DoNotOptimize(sink);
  const double bufferSeconds = static_cast<double>(frames) / rate;
  // Iterations x buffer span per second of processing = multiple of real time.
  State.counters["xRealTime"] = benchmark::Counter(
      bufferSeconds * static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AnalysisPerBuffer)
    ->ArgNames({"rate", "frames"})
    ->Args({11025, 200})
    ->Args({44100, 1024})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
