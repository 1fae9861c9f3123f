// One band-pass FIR stage (279 and 559 taps) on 60 s of 44100 Hz stereo
// 16-bit audio, carried through the filter frame in 1024-frame buffers as the
// network runs it, against SoX's `sinc` effect (libsox, in this process) with
// the same band and tap count on the same audio.
//
// Each iteration filters the whole 60 s. Times are CPU times of this thread
// (both sides are single-threaded), so a busy machine disturbs them less.
// Counters:
//   x_realtime   seconds of audio filtered per second of work
// The closing lines give, per tap count, the stage's speed as a ratio to
// SoX's measured in the same run (above 1: the stage is faster).
#include <benchmark/benchmark.h>
#include <sox.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ALBandPass.h"
#include "TALAudioBuffer.h"
#include "TComponent.h"
#include "TOWPins.h"

namespace {

constexpr uint32_t Rate = 44100;
constexpr uint16_t Channels = 2;
constexpr uint32_t Seconds = 60;
constexpr uint32_t TotalFrames = Rate * Seconds;
constexpr uint32_t BufferFrames = 1024;
constexpr double FreqLow = 440.0, FreqHigh = 1320.0;

// 60 s of two channels: a few tones inside and outside the band and some
// noise, well inside the 16-bit range.
const std::vector<int16_t>& TestAudio() {
  static const std::vector<int16_t> audio = [] {
    std::vector<int16_t> s(size_t{TotalFrames} * Channels);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1000, 1000);
    const double w = 2 * std::numbers::pi / Rate;
    for (uint32_t f = 0; f < TotalFrames; ++f)
      for (uint16_t c = 0; c < Channels; ++c) {
        const double v = 6000 * std::sin(w * (220.0 + c) * f) + 6000 * std::sin(w * 880.0 * f) +
                         4000 * std::sin(w * 5000.0 * f) + noise(rng);
        s[size_t{f} * Channels + c] = static_cast<int16_t>(std::lround(v));
      }
    return s;
  }();
  return audio;
}

// ---- The stage, between a source and a sink that keeps the last output ----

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

void BM_FirStage(benchmark::State& State) {
  const auto taps = static_cast<int32_t>(State.range(0));
  const std::vector<int16_t>& audio = TestAudio();
  TComponentPtr<TComponent> root{new TComponent(nullptr)};
  auto* ends = new TBenchEnd(root.get());
  auto* band = new TALBandPass(root.get());
  band->SetNumTaps(taps);
  band->SetFreqLow(FreqLow);
  band->SetFreqHigh(FreqHigh);
  ends->Out->Connect(band->InputPin());
  band->OutputPin()->Connect(ends->In.get());
  ends->Out->Notify(MakeOperation<TOWStartWaveOperation>(
      TWaveFormatExtensible::MakePcm(Rate, Channels, 16, 16, 0), uint8_t{0}));
  ends->Received = 0;  // the start-wave

  int64_t sent = 0;
  for (auto _ : State) {
    for (uint32_t f = 0; f < TotalFrames; f += BufferFrames) {
      const uint32_t n = std::min(BufferFrames, TotalFrames - f);
      // A new buffer per block, filled from the audio, as a capture stage
      // delivers it.
      IALAudioBuffer b = TALAudioBuffer::Create(Rate, 16, Channels, n);
      std::memcpy(b->WriteData(), audio.data() + size_t{f} * Channels,
                  size_t{n} * Channels * sizeof(int16_t));
      ends->Out->SendBuffer(b);
      ++sent;
    }
  }
  if (ends->Received != sent) State.SkipWithError("the stage did not deliver every buffer");
  State.counters["x_realtime"] =
      benchmark::Counter(Seconds, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- SoX: input from memory -> sinc -> output into memory ----

struct TSoxStream {
  const std::vector<int16_t>* In = nullptr;
  size_t InPos = 0;
  std::vector<sox_sample_t> Out;
  size_t OutPos = 0;
};

TSoxStream* StreamOf(sox_effect_t* E) {
  TSoxStream* s;
  std::memcpy(&s, E->priv, sizeof s);
  return s;
}

int InputDrain(sox_effect_t* E, sox_sample_t* Obuf, size_t* Osamp) {
  TSoxStream* s = StreamOf(E);
  const size_t n = std::min(*Osamp / Channels * Channels, s->In->size() - s->InPos);
  for (size_t i = 0; i < n; ++i)
    Obuf[i] = static_cast<sox_sample_t>(static_cast<uint32_t>((*s->In)[s->InPos + i]) << 16);
  s->InPos += n;
  *Osamp = n;
  return n > 0 ? SOX_SUCCESS : SOX_EOF;
}

int OutputFlow(sox_effect_t* E, const sox_sample_t* Ibuf, sox_sample_t*, size_t* Isamp,
               size_t* Osamp) {
  TSoxStream* s = StreamOf(E);
  const size_t n = std::min(*Isamp, s->Out.size() - s->OutPos);
  std::memcpy(s->Out.data() + s->OutPos, Ibuf, n * sizeof(sox_sample_t));
  s->OutPos += n;
  *Isamp = n;
  *Osamp = 0;
  return SOX_SUCCESS;
}

const sox_effect_handler_t* InputHandler() {
  static const sox_effect_handler_t h = {
      "bench_input", nullptr,    SOX_EFF_MCHAN, nullptr, nullptr,
      nullptr,       InputDrain, nullptr,       nullptr, sizeof(TSoxStream*)};
  return &h;
}

const sox_effect_handler_t* OutputHandler() {
  static const sox_effect_handler_t h = {
      "bench_output", nullptr, SOX_EFF_MCHAN, nullptr, nullptr,
      OutputFlow,     nullptr, nullptr,       nullptr, sizeof(TSoxStream*)};
  return &h;
}

// Runs one chain over the whole audio; false when SoX refuses a step.
bool RunSoxSinc(int Taps, TSoxStream& Stream) {
  Stream.InPos = 0;
  Stream.OutPos = 0;
  sox_encodinginfo_t enc{};
  enc.encoding = SOX_ENCODING_SIGN2;
  enc.bits_per_sample = 16;
  sox_signalinfo_t signal{};
  signal.rate = Rate;
  signal.channels = Channels;
  signal.precision = 16;
  signal.length = Stream.In->size();
  sox_effects_chain_t* chain = sox_create_effects_chain(&enc, &enc);
  bool ok = chain != nullptr;
  auto add = [&](sox_effect_t* E, int Argc, char* const* Argv, bool Own) {
    if (!ok || !E) return ok = false;
    if (Own) {
      TSoxStream* p = &Stream;
      std::memcpy(E->priv, &p, sizeof p);
    }
    if (Argc > 0 && sox_effect_options(E, Argc, Argv) != SOX_SUCCESS) ok = false;
    sox_signalinfo_t out = signal;
    if (ok && sox_add_effect(chain, E, &signal, &out) != SOX_SUCCESS) ok = false;
    std::free(E);
    return ok;
  };
  const std::string n = std::to_string(Taps);
  const std::string band =
      std::to_string(static_cast<int>(FreqLow)) + "-" + std::to_string(static_cast<int>(FreqHigh));
  char* args[] = {const_cast<char*>("-n"), const_cast<char*>(n.c_str()),
                  const_cast<char*>(band.c_str())};
  add(sox_create_effect(InputHandler()), 0, nullptr, true);
  add(sox_create_effect(sox_find_effect("sinc")), 3, args, false);
  add(sox_create_effect(OutputHandler()), 0, nullptr, true);
  if (ok) sox_flow_effects(chain, nullptr, nullptr);
  if (chain) sox_delete_effects_chain(chain);
  return ok;
}

void BM_SoxSinc(benchmark::State& State) {
  const auto taps = static_cast<int>(State.range(0));
  TSoxStream stream;
  stream.In = &TestAudio();
  stream.Out.assign(stream.In->size() + (1u << 16), 0);
  for (auto _ : State) {
    if (!RunSoxSinc(taps, stream)) {
      State.SkipWithError("libsox refused the sinc chain");
      break;
    }
  }
  // The sinc effect delays by half its length and flushes its tail: all the
  // input comes out.
  if (stream.OutPos < stream.In->size()) State.SkipWithError("SoX delivered too few samples");
  State.counters["x_realtime"] =
      benchmark::Counter(Seconds, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_SoxSinc)->Arg(279)->Arg(559)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FirStage)->Arg(279)->Arg(559)->Unit(benchmark::kMillisecond)->MinTime(2);

// Keeps each run's speed to print the ratios at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& r : Runs) {
      auto it = r.counters.find("x_realtime");
      if (it == r.counters.end() || r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const int taps = std::stoi(r.run_name.args);
      if (r.benchmark_name().rfind("BM_SoxSinc", 0) == 0) Sox[taps] = it->second.value;
      if (r.benchmark_name().rfind("BM_FirStage", 0) == 0) Stage[taps] = it->second.value;
    }
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<int, double> Sox, Stage;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (sox_init() != SOX_SUCCESS) {
    std::fprintf(stderr, "libsox did not initialise\n");
    return 1;
  }
  sox_get_globals()->verbosity = 0;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [taps, stage] : reporter.Stage)
    if (reporter.Sox.count(taps) && reporter.Sox[taps] > 0)
      std::printf(
          "%d-tap band-pass stage, 60 s of 44100 Hz stereo 16-bit: %.1f x real time, SoX sinc "
          "%.1f x real time: stage/SoX speed ratio %.2f\n",
          taps, stage, reporter.Sox[taps], stage / reporter.Sox[taps]);
  sox_quit();
  benchmark::Shutdown();
  return 0;
}
