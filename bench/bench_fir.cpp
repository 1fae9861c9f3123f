// The FIR primitives against a plain scalar loop over a circular delay line,
// for the tap counts of the stored network's filters: ippsFIROne_64f (one
// output per call) and ippsFIR_64f (a block of outputs per call, several
// outputs per pass over the taps), each with the kernel variant chosen for
// this CPU, and every compiled kernel variant this CPU runs on blocks.
//
// Counters:
//   frames_per_s     stereo frames filtered per second (two samples each)
//   x_realtime       that rate as a multiple of real time at 44100 Hz stereo
//   speedup_vs_plain ratio of the plain loop's time to this loop's time, both
//                    measured in this run (reported on the vector benchmark)
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "IppContract.h"

namespace {

constexpr int FramesPerIteration = 1024;
constexpr double RealTimeFramesPerSecond = 44100.0;

std::vector<double> RandomVector(size_t N, unsigned Seed) {
  std::mt19937 rng(Seed);
  std::uniform_real_distribution<double> d(-1, 1);
  std::vector<double> v(N);
  for (double& x : v) x = d(rng);
  return v;
}

// Seconds per stereo frame of the plain loop, by tap count, for the ratio.
std::map<int, double>& PlainSecondsPerFrame() {
  static std::map<int, double> m;
  return m;
}

// The baseline: what a straightforward implementation does per sample, a
// circular delay line indexed modulo NumTaps and one scalar multiply-add per tap.
struct TPlainFir {
  std::vector<double> Taps, Line;
  int Pos = 0;
  explicit TPlainFir(const std::vector<double>& H) : Taps(H), Line(H.size(), 0.0) {}
  double Step(double X) {
    const int n = static_cast<int>(Taps.size());
    Line[Pos] = X;
    double sum = 0;
    int idx = Pos;
    for (int k = 0; k < n; ++k) {
      sum += Taps[k] * Line[idx];
      idx = idx == 0 ? n - 1 : idx - 1;
    }
    Pos = Pos + 1 == n ? 0 : Pos + 1;
    return sum;
  }
};

void SetRateCounters(benchmark::State& State, double Frames) {
  State.counters["frames_per_s"] = benchmark::Counter(Frames, benchmark::Counter::kIsRate);
  State.counters["x_realtime"] =
      benchmark::Counter(Frames / RealTimeFramesPerSecond, benchmark::Counter::kIsRate);
}

void BM_FirPlain(benchmark::State& State) {
  const int taps = static_cast<int>(State.range(0));
  const std::vector<double> h = RandomVector(taps, 1);
  const std::vector<double> x = RandomVector(2 * FramesPerIteration, 2);
  TPlainFir left(h), right(h);
  double frames = 0;
  for (auto _ : State) {
    for (int f = 0; f < FramesPerIteration; ++f) {
      benchmark::DoNotOptimize(left.Step(x[2 * f]));
      benchmark::DoNotOptimize(right.Step(x[2 * f + 1]));
    }
    frames += FramesPerIteration;
  }
  SetRateCounters(State, frames);
  State.counters["seconds_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FirState(benchmark::State& State) {
  const int taps = static_cast<int>(State.range(0));
  const std::vector<double> h = RandomVector(taps, 1);
  const std::vector<double> x = RandomVector(2 * FramesPerIteration, 2);
  IppsFIRState_64f *left = nullptr, *right = nullptr;
  ippsFIRInitAlloc_64f(&left, h.data(), taps, nullptr);
  ippsFIRInitAlloc_64f(&right, h.data(), taps, nullptr);
  double frames = 0;
  for (auto _ : State) {
    for (int f = 0; f < FramesPerIteration; ++f) {
      double y;
      ippsFIROne_64f(x[2 * f], &y, left);
      benchmark::DoNotOptimize(y);
      ippsFIROne_64f(x[2 * f + 1], &y, right);
      benchmark::DoNotOptimize(y);
    }
    frames += FramesPerIteration;
  }
  ippsFIRFree_64f(left);
  ippsFIRFree_64f(right);
  SetRateCounters(State, frames);
  State.counters["seconds_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Blocks of FramesPerIteration samples per channel through ippsFIR_64f.
void BM_FirBlock(benchmark::State& State) {
  const int taps = static_cast<int>(State.range(0));
  const std::vector<double> h = RandomVector(taps, 1);
  const std::vector<double> x = RandomVector(FramesPerIteration, 2);
  std::vector<double> y(FramesPerIteration);
  IppsFIRState_64f *left = nullptr, *right = nullptr;
  ippsFIRInitAlloc_64f(&left, h.data(), taps, nullptr);
  ippsFIRInitAlloc_64f(&right, h.data(), taps, nullptr);
  double frames = 0;
  for (auto _ : State) {
    ippsFIR_64f(x.data(), y.data(), FramesPerIteration, left);
    benchmark::DoNotOptimize(y.data());
    ippsFIR_64f(x.data(), y.data(), FramesPerIteration, right);
    benchmark::DoNotOptimize(y.data());
    frames += FramesPerIteration;
  }
  ippsFIRFree_64f(left);
  ippsFIRFree_64f(right);
  SetRateCounters(State, frames);
  State.counters["seconds_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One kernel variant on a prepared window (two channels' worth per frame).
void BM_FirKernel(benchmark::State& State, const ipp_detail::TFirKernel* Kernel) {
  const int taps = static_cast<int>(State.range(0));
  const std::vector<double> h = RandomVector(taps, 1);
  std::vector<double> w = RandomVector(FramesPerIteration + taps + 8, 2);
  std::vector<double> y(FramesPerIteration);
  std::vector<double> reversed(h.rbegin(), h.rend()), store;
  ipp_detail::TFirTaps t;
  ipp_detail::BuildShiftedTaps(reversed.data(), taps, store, t);
  double frames = 0;
  for (auto _ : State) {
    for (int c = 0; c < 2; ++c) {
      Kernel->Run(t, w.data(), y.data(), FramesPerIteration);
      benchmark::DoNotOptimize(y.data());
    }
    frames += FramesPerIteration;
  }
  SetRateCounters(State, frames);
  State.counters["seconds_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The plain loops run first (registered first), so when a state loop's result
// arrives its baseline of the same tap count, measured in this process, is
// known and the ratio is added to the report.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    std::vector<Run> runs = Runs;
    for (Run& r : runs) {
      auto spf = r.counters.find("seconds_per_frame");
      if (spf == r.counters.end() || r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.benchmark_name();
      const int taps = std::stoi(r.run_name.args);
      const double seconds = r.real_accumulated_time / (r.iterations * double(FramesPerIteration));
      if (name.rfind("BM_FirPlain", 0) == 0) {
        PlainSecondsPerFrame()[taps] = seconds;
      } else if (PlainSecondsPerFrame().count(taps)) {
        r.counters["speedup_vs_plain"] = PlainSecondsPerFrame()[taps] / seconds;
      }
      r.counters.erase("seconds_per_frame");
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_FirPlain)->Arg(151)->Arg(279)->Arg(579);
BENCHMARK(BM_FirState)->Arg(151)->Arg(279)->Arg(579);
BENCHMARK(BM_FirBlock)->Arg(151)->Arg(279)->Arg(579);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  int count = 0;
  const ipp_detail::TFirKernel* kernels = ipp_detail::FirKernels(count);
  for (int k = 0; k < count; ++k)
    benchmark::RegisterBenchmark((std::string("BM_FirKernel_") + kernels[k].Name).c_str(),
                                 BM_FirKernel, &kernels[k])
        ->Arg(151)
        ->Arg(279)
        ->Arg(579);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
