// Analysis cost of the note detector, at the two stream shapes of the system
// (11025 Hz in 200-frame buffers, 44100 Hz in 1024-frame buffers), for a note
// below 400 Hz (both transforms used) and one above it (the fine transform is
// not needed).
//
// Counters:
//   cpu_ms_per_audio_s  CPU milliseconds spent per second of audio analysed
//   speedup_vs_plain    the plain analysis's cost divided by this one's, both
//                       measured in this run
//   speedup_vs_library  BM_LibraryAnalysis's cost divided by BM_Analysis's
//
// Baselines: BM_PlainAnalysis is the straightforward per-buffer work: the
// whole input cleared, both transforms run for every window, and a scalar
// magnitude loop over every bin of both spectra. BM_LibraryAnalysis is the
// detector itself with the library's whole-length transforms only
// (tcLibrary); BM_Analysis uses the short-input transforms where they pay.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <utility>

#include "uKeyFoundry.h"

namespace {

// Steady note: a fundamental and its octave, continuing its phase. One second
// is computed beforehand and played in a loop (seamless for whole-number
// frequencies), so the timed loops measure the analysis, not the sine.
class TNote {
 public:
  TNote(int32_t Rate, double Frequency) : FSamples(static_cast<size_t>(Rate)) {
    for (size_t n = 0; n < FSamples.size(); ++n) {
      const double t = static_cast<double>(n) / Rate;
      FSamples[n] = 0.3 * std::sin(2.0 * M_PI * Frequency * t) +
                    0.15 * std::sin(2.0 * M_PI * 2.0 * Frequency * t);
    }
  }
  void Fill(TDynDoubleArray& Buffer) {
    for (double& s : Buffer) {
      s = FSamples[FNext];
      if (++FNext == FSamples.size()) FNext = 0;
    }
  }

 private:
  TDynDoubleArray FSamples;
  size_t FNext = 0;
};

// One plain analyser: cleared input, execute, scalar magnitudes.
struct TPlainAnalyser {
  int32_t Rate, Size;
  TDynDoubleArray Input, Magnitudes;
  Tfftw_complexArr Spectrum;
  Tfftw_plan Plan;
  TPlainAnalyser(int32_t ARate, double Seconds)
      : Rate(ARate),
        Size(static_cast<int32_t>(ARate * Seconds) + static_cast<int32_t>(ARate * Seconds) % 2),
        Input(Size, 0.0),
        Magnitudes(Size / 2 + 1, 0.0),
        Spectrum(Size / 2 + 1) {
    Plan = fftw_interface_plan_dft_r2c_1d(Size, Input.data(), Spectrum.data(), FFTW_ESTIMATE);
  }
  ~TPlainAnalyser() { fftw_interface_destroy_plan(Plan); }
  void Analyze(const TDynDoubleArray& Samples, int32_t SampleRate) {
    std::fill(Input.begin(), Input.end(), 0.0);
    const double step = static_cast<double>(SampleRate) / Rate;
    const int64_t count = std::min<int64_t>(
        Size - 1, static_cast<int64_t>((static_cast<double>(Samples.size()) - 1) / step));
    for (int64_t i = 0; i <= count; ++i) Input[i] = Samples[static_cast<size_t>(i * step)];
    fftw_interface_execute(Plan);
    for (size_t k = 0; k < Magnitudes.size(); ++k)
      Magnitudes[k] = std::sqrt(Spectrum[k].real() * Spectrum[k].real() +
                                Spectrum[k].imag() * Spectrum[k].imag());
  }
  // The peak search's pass over the spectrum: the largest bin and the sum.
  double Peak() const {
    size_t peak = 25;
    double sum = 0.0;
    for (size_t k = 25; k < Magnitudes.size(); ++k) {
      if (Magnitudes[k] > Magnitudes[peak]) peak = k;
      sum += Magnitudes[k];
    }
    return static_cast<double>(peak) + sum * 0.0;
  }
};

// The plain analysis's cost by (rate, tone), for the ratio.
std::map<std::pair<int64_t, int64_t>, double>& PlainCost() {
  static std::map<std::pair<int64_t, int64_t>, double> cost;
  return cost;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct TShape {
  int32_t Rate, Frames;
  double Tone;
  double BufferSeconds() const { return static_cast<double>(Frames) / Rate; }
};

TShape ShapeOf(const benchmark::State& State) {
  return {static_cast<int32_t>(State.range(0)), static_cast<int32_t>(State.range(1)),
          static_cast<double>(State.range(2))};
}

// CPU milliseconds per second of audio over the timed iterations.
double CostOf(const benchmark::State& State, const TShape& Shape, double CpuSeconds) {
  const double audioSeconds = Shape.BufferSeconds() * static_cast<double>(State.iterations());
  return audioSeconds > 0.0 ? CpuSeconds * 1000.0 / audioSeconds : 0.0;
}

void BM_PlainAnalysis(benchmark::State& State) {
  const TShape shape = ShapeOf(State);
  TPlainAnalyser coarse(shape.Rate, 1.0), fine(1024, 10.0);
  const size_t window = static_cast<size_t>(shape.Rate) / 10;
  TDynDoubleArray samples(window, 0.0), buffer(static_cast<size_t>(shape.Frames));
  TNote note(shape.Rate, shape.Tone);
  note.Fill(samples);
  double sink = 0.0;
  const double start = ThreadCpuSeconds();
  for (auto _ : State) {
    note.Fill(buffer);
    samples.insert(samples.end(), buffer.begin(), buffer.end());
    coarse.Analyze(samples, shape.Rate);
    fine.Analyze(samples, shape.Rate);
    sink += coarse.Peak();
    samples.erase(samples.begin(), samples.end() - static_cast<int64_t>(window));
  }
  const double cost = CostOf(State, shape, ThreadCpuSeconds() - start);
  benchmark::DoNotOptimize(sink);
  State.counters["cpu_ms_per_audio_s"] = cost;
  PlainCost()[{State.range(0), State.range(2)}] = cost;
}

// Cost of the detector's analysis by (rate, tone), with the library's
// whole-length transforms (tcLibrary), for the ratio.
std::map<std::pair<int64_t, int64_t>, double>& LibraryCost() {
  static std::map<std::pair<int64_t, int64_t>, double> cost;
  return cost;
}

// The detector's analysis per buffer, in the steady state (every buffer
// completes a window).
double RunAnalysis(benchmark::State& State, TTransformChoice Choice) {
  const TShape shape = ShapeOf(State);
  TMusicInstrument instrument(shape.Rate, Choice);
  TDynDoubleArray buffer(static_cast<size_t>(shape.Frames));
  TNote note(shape.Rate, shape.Tone);
  while (instrument.Buffer().size() < static_cast<size_t>(instrument.WindowLength())) {
    note.Fill(buffer);
    instrument.AddSamples(buffer);
  }
  double sink = 0.0;
  const double start = ThreadCpuSeconds();
  for (auto _ : State) {
    note.Fill(buffer);
    instrument.AddSamples(buffer);
    sink += instrument.GetFrequency();
  }
  const double cost = CostOf(State, shape, ThreadCpuSeconds() - start);
  benchmark::DoNotOptimize(sink);
  State.counters["cpu_ms_per_audio_s"] = cost;
  const auto plain = PlainCost().find({State.range(0), State.range(2)});
  if (plain != PlainCost().end() && cost > 0.0)
    State.counters["speedup_vs_plain"] = plain->second / cost;
  return cost;
}

void BM_LibraryAnalysis(benchmark::State& State) {
  LibraryCost()[{State.range(0), State.range(2)}] = RunAnalysis(State, tcLibrary);
}

void BM_Analysis(benchmark::State& State) {
  const double cost = RunAnalysis(State, tcFastest);
  const auto library = LibraryCost().find({State.range(0), State.range(2)});
  if (library != LibraryCost().end() && cost > 0.0)
    State.counters["speedup_vs_library"] = library->second / cost;
}

// One coarse transform of a steady-state load (window + buffer samples) by
// each way: 0 = the library's whole-length plan, 1 = the chirp transform of
// the whole spectrum, 2 = the analyser's transform for that load (the chirp
// transform in two windows of bins).
void BM_Transform(benchmark::State& State) {
  const int32_t n = static_cast<int32_t>(State.range(0));
  const int64_t length = State.range(1);
  TDynDoubleArray input(static_cast<size_t>(n), 0.0);
  for (int64_t i = 0; i < length; ++i) input[static_cast<size_t>(i)] = std::sin(0.1 * i);
  Tfftw_complexArr spectrum(static_cast<size_t>(n / 2 + 1));
  std::unique_ptr<TShortInputDft> dft;
  Tfftw_plan plan = nullptr;
  if (State.range(2) == 0)
    plan = fftw_interface_plan_dft_r2c_1d(n, input.data(), spectrum.data(), FFTW_ESTIMATE);
  else if (State.range(2) == 1)
    dft = TShortInputDft::CreateChirp(n, length);
  else
    dft = std::move(TShortInputDft::CreateFor(n).front());
  for (auto _ : State) {
    if (plan != nullptr)
      fftw_interface_execute(plan);
    else
      dft->Execute(input.data(), length, spectrum.data());
    benchmark::DoNotOptimize(spectrum.data());
  }
  fftw_interface_destroy_plan(plan);
}
BENCHMARK(BM_Transform)
    ->ArgNames({"n", "length", "way"})
    ->ArgsProduct({{11026}, {1302}, {0, 1, 2}})
    ->ArgsProduct({{44100}, {5434}, {0}})
    ->Unit(benchmark::kMicrosecond);

// Creating a stream's analysis (both analysers and their plans), as a
// stream start does: arg 0 = tcFastest, 1 = tcLibrary.
void BM_CreateInstrument(benchmark::State& State) {
  const auto choice = static_cast<TTransformChoice>(State.range(1));
  for (auto _ : State) {
    TMusicInstrument instrument(static_cast<int32_t>(State.range(0)), choice);
    benchmark::DoNotOptimize(&instrument);
  }
}
BENCHMARK(BM_CreateInstrument)
    ->ArgNames({"rate", "library"})
    ->ArgsProduct({{11025, 44100}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Both rates at their buffer sizes, with a tone below and one above 400 Hz
// (the fine analyser runs only for the first).
void AnalysisCases(benchmark::internal::Benchmark* B) {
  B->ArgNames({"rate", "frames", "tone"})
      ->Args({11025, 200, 220})
      ->Args({11025, 200, 523})
      ->Args({44100, 1024, 220})
      ->Args({44100, 1024, 523})
      ->Unit(benchmark::kMicrosecond);
}

// The baselines first, so the ratios find them.
BENCHMARK(BM_PlainAnalysis)->Apply(AnalysisCases);
BENCHMARK(BM_LibraryAnalysis)->Apply(AnalysisCases);
BENCHMARK(BM_Analysis)->Apply(AnalysisCases);

}  // namespace

BENCHMARK_MAIN();
