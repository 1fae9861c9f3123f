// A two-input mixer producing 1024-frame 44100 Hz 16-bit stereo buffers.
//
// Reported as ratios measured in the same run:
//   x_realtime      seconds of audio mixed per second of wall time (real time = 1);
//   vs_plain_loop   time per output buffer relative to a plain scale-and-add
//                   loop over the same samples (the floor any mixer pays).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "ALAudioMixer.h"
#include "BenchPins.h"
#include "TALAudioBuffer.h"
#include "TComponent.h"
#include "TOWPins.h"

namespace {

constexpr uint32_t Rate = 44100;
constexpr uint32_t Frames = 1024;
constexpr uint16_t Channels = 2;

IALAudioBuffer Tone(double Hz, double Amplitude) {
  IALAudioBuffer b = TALAudioBuffer::Create(Rate, 16, Channels, Frames);
  for (uint32_t f = 0; f < Frames; ++f)
    for (uint16_t c = 0; c < Channels; ++c)
      b->SetSample(f, c, static_cast<int32_t>(Amplitude * std::sin(6.283185307 * Hz * f / Rate)));
  return b;
}

// The reference: scale the second input and add with saturation, per sample.
double PlainLoopSecondsPerBuffer(const std::vector<int16_t>& A, const std::vector<int16_t>& B) {
  std::vector<int16_t> out(A.size());
  constexpr int Rounds = 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < Rounds; ++r) {
    for (size_t i = 0; i < A.size(); ++i) {
      const int32_t scaled = static_cast<int16_t>(std::nearbyint(0.5 * B[i]));
      out[i] = static_cast<int16_t>(std::clamp<int32_t>(A[i] + scaled, -32768, 32767));
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / Rounds;
}

void BM_TwoInputMixer(benchmark::State& State) {
  TComponentPtr<TComponent> root(new TComponent(nullptr));
  auto* mixer = new TALAudioMixer(root.get());
  mixer->AudioFormat()->SetEnabled(true);
  mixer->AudioFormat()->SetSampleRate(Rate);
  mixer->AudioFormat()->SetBufferSize(Frames);
  mixer->AudioFormat()->SetChannels(Channels);
  mixer->AudioFormat()->SetBits(16);
  auto* sink = new TBenchSink(root.get());
  sink->In->Connect(mixer->OutputPin());
  TBenchSource* sources[2];
  for (auto& s : sources) {
    s = new TBenchSource(root.get());
    s->Out->Connect(mixer->Channels()->Add()->InputPin());
  }
  mixer->Channels()->Items(1)->SetCoefficient(0.5);
  const auto format = TWaveFormatExtensible::MakePcm(Rate, Channels, 16, 16, 0);
  for (auto* s : sources) s->Out->Notify(MakeOperation<TOWStartWaveOperation>(format, 0));

  IALAudioBuffer a = Tone(440.0, 12000.0);
  IALAudioBuffer b = Tone(660.0, 12000.0);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : State) {
    // Input 2 first: input 1 started the output, so its buffer completes the pair.
    sources[1]->Out->SendBuffer(b);
    sources[0]->Out->SendBuffer(a);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double buffers = static_cast<double>(State.iterations());
  const double perBuffer = elapsed.count() / buffers;
  State.counters["x_realtime"] = (static_cast<double>(Frames) / Rate) / perBuffer;

  std::vector<int16_t> pa(Frames * Channels), pb(Frames * Channels);
  for (uint32_t f = 0; f < Frames; ++f)
    for (uint16_t c = 0; c < Channels; ++c) {
      pa[f * Channels + c] = static_cast<int16_t>(a->GetSample(f, c));
      pb[f * Channels + c] = static_cast<int16_t>(b->GetSample(f, c));
    }
  const double plain = PlainLoopSecondsPerBuffer(pa, pb);
  State.counters["vs_plain_loop"] = perBuffer / plain;
  State.counters["buffers_out"] = static_cast<double>(sink->Buffers);
}
BENCHMARK(BM_TwoInputMixer)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
