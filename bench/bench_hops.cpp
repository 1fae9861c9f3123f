// The cost of one hop: a buffer's trip through a one-in-one-out stage that
// passes it on unchanged, which is what most stages of the networks do for
// most buffers (the key-switched stages of the keys not playing are disabled).
//
// A source sends 1024-frame 44100 Hz 16-bit stereo buffers from inside its own
// write section (as a device delivers them) into a chain of N disabled gain
// stages (the real TALAmplifier) that ends in a counting sink.
//
// Reported, measured in the same run:
//   ns_per_hop        wall time per buffer through the chain, over N;
//   vs_virtual_chain  ns_per_hop over the same handoff done by a chain of N
//                     plain objects, each taking the buffer's counted handle
//                     through a virtual call, copying it and passing it on
//                     (the floor any dispatch through objects pays);
//   buffers_out       buffers the sink received (one per iteration).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "ALAmplifier.h"
#include "BenchPins.h"
#include "TALAudioBuffer.h"
#include "TComponent.h"
#include "TOWPins.h"

namespace {

constexpr uint32_t Rate = 44100;
constexpr uint32_t Frames = 1024;
constexpr uint16_t Channels = 2;

// The baseline: a chain of plain objects passing the buffer's handle on
// through virtual calls, each holding a copy of the handle while it does.
class TPlainHop {
 public:
  virtual ~TPlainHop() = default;
  virtual void Take(const IALAudioBuffer& Buffer) = 0;
};

class TPlainForward final : public TPlainHop {
 public:
  explicit TPlainForward(TPlainHop* ANext) : FNext(ANext) {}
  void Take(const IALAudioBuffer& Buffer) override {
    IALAudioBuffer held = Buffer;
    benchmark::DoNotOptimize(held.get());
    FNext->Take(held);
  }

 private:
  TPlainHop* FNext;
};

class TPlainEnd final : public TPlainHop {
 public:
  void Take(const IALAudioBuffer& Buffer) override {
    benchmark::DoNotOptimize(Buffer.get());
    ++Buffers;
  }
  int64_t Buffers = 0;
};

double PlainChainSecondsPerBuffer(int Hops) {
  TPlainEnd end;
  std::vector<std::unique_ptr<TPlainForward>> chain;
  TPlainHop* next = &end;
  for (int i = 0; i < Hops; ++i) {
    chain.push_back(std::make_unique<TPlainForward>(next));
    next = chain.back().get();
  }
  TPlainHop* first = next;
  constexpr int Rounds = 20000;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < Rounds; ++r) {
    IALAudioBuffer buffer = TALAudioBuffer::Create(Rate, 16, Channels, Frames);
    first->Take(buffer);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  benchmark::DoNotOptimize(end.Buffers);
  return elapsed.count() / Rounds;
}

void BM_DisabledStageChain(benchmark::State& State) {
  const int hops = static_cast<int>(State.range(0));
  TComponentPtr<TComponent> root(new TComponent(nullptr));
  auto* source = new TBenchSource(root.get());
  std::vector<TALAmplifier*> stages;
  TALOWAudioSourcePin* out = source->Out.get();
  for (int i = 0; i < hops; ++i) {
    auto* stage = new TALAmplifier(root.get());
    stage->SetEnabled(false);
    out->Connect(stage->InputPin());
    out = stage->OutputPin();
    stages.push_back(stage);
  }
  auto* sink = new TBenchSink(root.get());
  out->Connect(sink->In.get());
  const auto format = TWaveFormatExtensible::MakePcm(Rate, Channels, 16, 16, 0);
  source->Out->Notify(MakeOperation<TOWStartWaveOperation>(format, 0));

  const auto start = std::chrono::steady_clock::now();
  for (auto _ : State) {
    IALAudioBuffer buffer = TALAudioBuffer::Create(Rate, 16, Channels, Frames);
    source->Send(buffer);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double perBuffer = elapsed.count() / static_cast<double>(State.iterations());
  State.counters["ns_per_hop"] = perBuffer * 1e9 / hops;
  State.counters["vs_virtual_chain"] = perBuffer / PlainChainSecondsPerBuffer(hops);
  State.counters["buffers_out"] = static_cast<double>(sink->Buffers);
}
BENCHMARK(BM_DisabledStageChain)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
