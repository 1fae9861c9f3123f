/*
 * Checks the frame shared by audio stages. It uses TProbeFilter, which negates each sample and
 * counts the hooks the frame calls, placed between a test source and a test sink. The source sends
 * StartWave, buffers and Stop through the stage's input pin. The frame stamps each buffer from its
 * running time, uses Enabled and whether the output is linked to decide whether ProcessBuffer
 * runs, and forwards the result to every linked sink. Other tests route control operations both
 * ways, read the published properties, and free stages while other threads stream through them and
 * write to them.
 */
#include "ALCommonFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ALAmplifier.h"
#include "ALAudioMixer.h"
#include "ALStageTestKit.h"
#include "ClassLibError.h"
#include "MixerTestKit.h"

using namespace stagekit;

namespace {

// A stage that negates every sample and counts what the frame asks of it.
class TProbeFilter : public TALCommonFilter {
 public:
  using TALCommonFilter::TALCommonFilter;
  // Counts every call of the EnabledChanged hook, including writes that repeat the current value.
  int EnabledChangedCount = 0;
  int ProcessCount = 0;
  // The post-increment compares the index before counting, so 0 makes the first call throw; -1
  // never matches because the count starts at 0.
  int ThrowOnCall = -1;  // ProcessBuffer call index that raises

 protected:
  void EnabledChanged() override { ++EnabledChangedCount; }
  void ProcessBuffer(const IALAudioBuffer&, IALAudioBuffer& OutBuffer, bool&) override {
    if (ProcessCount++ == ThrowOnCall) throw std::runtime_error("probe failure");
    // Negation tells a processed buffer apart from a passed-through one: {100, -200, 300} comes
    // out as {-100, 200, -300}.
    OutBuffer->MultiplyBy(-1.0);
  }
};

// Each test builds its own tree with every part created under Root. Only LinkAll connects source
// to stage to sink, so a test can leave links out.
class FilterFrame : public ::testing::Test {
 protected:
  TComponentPtr<TComponent> Root{new TComponent(nullptr)};
  TTestSource* Source = new TTestSource(Root.get());
  TProbeFilter* Stage = new TProbeFilter(Root.get());
  TTestSink* Sink = new TTestSink(Root.get());

  void LinkAll() {
    Source->Pin->Connect(Stage->InputPin());
    Stage->OutputPin()->Connect(Sink->Pin.get());
  }
};

// Durations are truncated. 1024 frames at 11025 Hz give 1024 × 10,000,000 / 11025 = 928798.18,
// stamped as 928798. 200 frames give 181405.89, stamped as 181405. Each start is the previous end.
TEST_F(FilterFrame, UnstampedBuffersAreTimedFromTheRunningTime) {
  LinkAll();
  Source->StartWave(Pcm(11025, 1, 16));
  struct {
    uint32_t Frames;
    int64_t Start, End;
  } const cases[] = {{1024, 0, 928798}, {1024, 928798, 1857596}, {200, 1857596, 1857596 + 181405}};
  for (const auto& c : cases) {
    auto b = TALAudioBuffer::Create(11025, 16, 1, c.Frames);
    Source->Send(b);
    ASSERT_FALSE(Sink->Buffers.empty());
    const TALTimeStamp& t = Sink->Buffers.back()->TimeStamp();
    EXPECT_TRUE(t.Valid);
    EXPECT_EQ(t.StartTime, c.Start);
    EXPECT_EQ(t.EndTime, c.End);
    // The stamp lives with the shared samples: the sender sees it too.
    EXPECT_EQ(b->TimeStamp().EndTime, c.End);
  }
  // The running time ends at the last buffer's end, 1857596 + 181405 = 2039001.
  EXPECT_EQ(Stage->RunningTime(), 1857596 + 181405);
}

TEST_F(FilterFrame, AStampedBufferSetsTheRunningTime) {
  LinkAll();
  Source->StartWave(Pcm(11025, 1, 16));
  auto stamped = TALAudioBuffer::Create(11025, 16, 1, 100);
  // The explicit stamp is kept as sent, and its EndTime of 7000000 becomes the running time, so
  // the following unstamped buffer starts there.
  stamped->TimeStamp() = {true, 5000000, 7000000};
  Source->Send(stamped);
  Source->Send(TALAudioBuffer::Create(11025, 16, 1, 1024));
  ASSERT_EQ(Sink->Buffers.size(), 2u);
  EXPECT_EQ(Sink->Buffers[0]->TimeStamp().StartTime, 5000000);
  EXPECT_EQ(Sink->Buffers[1]->TimeStamp().StartTime, 7000000);
  EXPECT_EQ(Sink->Buffers[1]->TimeStamp().EndTime, 7000000 + 928798);
}

TEST_F(FilterFrame, ABufferClaimingRateZeroIsStampedWithoutDuration) {
  LinkAll();
  Source->StartWave(Pcm(11025, 1, 16));
  // With rate 0 no duration can be derived; the buffer still passes, starting and ending at
  // running time 0.
  Source->Send(TALAudioBuffer::Create(0, 16, 1, 64));
  ASSERT_EQ(Sink->Buffers.size(), 1u);
  EXPECT_EQ(Sink->Buffers[0]->TimeStamp().EndTime, 0);
}

// The bypass table: Enabled x output linked -> ProcessBuffer runs / sent.
TEST_F(FilterFrame, BypassTable) {
  // An unlinked output means the stage neither processes nor sends; a disabled, linked stage sends
  // the input samples unchanged.
  struct {
    bool Enabled, Linked, Processes, Sends;
  } const cases[] = {{true, true, true, true},
                     {false, true, false, true},
                     {true, false, false, false},
                     {false, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "enabled " << c.Enabled << " linked " << c.Linked);
    // A fresh tree for each row keeps ProcessCount and the sink's buffers from carrying over
    // between rows.
    TComponentPtr<TComponent> root{new TComponent(nullptr)};
    auto* src = new TTestSource(root.get());
    auto* stage = new TProbeFilter(root.get());
    auto* sink = new TTestSink(root.get());
    src->Pin->Connect(stage->InputPin());
    if (c.Linked) stage->OutputPin()->Connect(sink->Pin.get());
    stage->SetEnabled(c.Enabled);
    src->StartWave(Pcm(11025, 1, 16));
    auto in = MakeBuffer(11025, 16, 1, {100, -200, 300});
    src->Send(in);
    EXPECT_EQ(stage->ProcessCount, c.Processes ? 1 : 0);
    ASSERT_EQ(sink->Buffers.size(), c.Sends ? 1u : 0u);
    if (c.Sends) {
      const std::vector<int32_t> expected = c.Processes ? std::vector<int32_t>{-100, 200, -300}
                                                        : std::vector<int32_t>{100, -200, 300};
      EXPECT_EQ(Samples(*sink->Buffers[0]), expected);
    }
    // Whatever the stage did, the sender's samples are its own.
    EXPECT_EQ(Samples(*in), (std::vector<int32_t>{100, -200, 300}));
  }
}

TEST_F(FilterFrame, DisabledStageSendsIdenticalBuffersToEverySink) {
  auto* sink2 = new TTestSink(Root.get());
  LinkAll();
  Stage->OutputPin()->Connect(sink2->Pin.get());
  // While bypassed, both sinks get the sender's samples and its time stamp, and ProcessBuffer
  // never runs.
  Stage->SetEnabled(false);
  Source->StartWave(Pcm(11025, 2, 16));
  auto in = MakeBuffer(11025, 16, 2, {1, 2, 3, 4});
  Source->Send(in);
  for (TTestSink* s : {Sink, sink2}) {
    ASSERT_EQ(s->Buffers.size(), 1u);
    EXPECT_EQ(Samples(*s->Buffers[0]), Samples(*in));
    EXPECT_TRUE(s->Buffers[0]->TimeStamp().Valid);
    EXPECT_EQ(s->Buffers[0]->TimeStamp().StartTime, in->TimeStamp().StartTime);
    EXPECT_EQ(s->Buffers[0]->TimeStamp().EndTime, in->TimeStamp().EndTime);
  }
  EXPECT_EQ(Stage->ProcessCount, 0);
}

TEST_F(FilterFrame, DisabledStageStoresAndForwardsStartWave) {
  LinkAll();
  // A disabled stage still records the stream format (FormatKnown and Format) and passes StartWave
  // downstream.
  Stage->SetEnabled(false);
  const auto fmt = Pcm(44100, 2, 24);
  Source->StartWave(fmt);
  EXPECT_EQ(Sink->Count<TOWStartWaveOperation>(), 1);
  EXPECT_TRUE(Stage->FormatKnown());
  EXPECT_EQ(Stage->Format(), fmt);
}

TEST_F(FilterFrame, StopResetsTheStreamAndGoesDownstream) {
  LinkAll();
  Source->StartWave(Pcm(11025, 1, 16));
  Source->Send(TALAudioBuffer::Create(11025, 16, 1, 1024));
  ASSERT_NE(Stage->RunningTime(), 0);
  Source->Stop();
  // Stop clears the running time and FormatKnown but keeps Format, so the buffer sent after it is
  // stamped from 0 at the old rate.
  EXPECT_EQ(Stage->RunningTime(), 0);
  EXPECT_FALSE(Stage->FormatKnown());
  EXPECT_EQ(Sink->Count<TOWStopOperation>(), 1);
  // The format of the last stream stays for buffers that arrive after a stop.
  EXPECT_EQ(Stage->Format().nSamplesPerSec, 11025u);
  Source->Send(TALAudioBuffer::Create(11025, 16, 1, 200));
  EXPECT_EQ(Sink->Buffers.back()->TimeStamp().StartTime, 0);
}

TEST_F(FilterFrame, BufferBeforeAnyStartWaveUsesAnEmptyFormat) {
  LinkAll();
  // Before any StartWave the format is empty (0 channels), yet the buffer is timed from its own
  // rate: 1024 frames give 928798.
  Source->Send(TALAudioBuffer::Create(11025, 16, 1, 1024));
  ASSERT_EQ(Sink->Buffers.size(), 1u);
  EXPECT_EQ(Stage->Format().nChannels, 0);
  EXPECT_EQ(Sink->Buffers[0]->TimeStamp().StartTime, 0);
  EXPECT_EQ(Sink->Buffers[0]->TimeStamp().EndTime, 928798);
}

TEST_F(FilterFrame, EveryEnableWriteRunsTheHook) {
  auto boolSource = std::make_unique<TOWBoolSourcePin>(nullptr, TOWLock::Create());
  // Connecting the bool source delivers its current value, false, at once, which is already one
  // hook call.
  boolSource->Connect(Stage->EnablePin());  // hands False over at once
  EXPECT_FALSE(Stage->Enabled());
  EXPECT_EQ(Stage->EnabledChangedCount, 1);
  boolSource->SetValue(true);
  EXPECT_TRUE(Stage->Enabled());
  EXPECT_EQ(Stage->EnabledChangedCount, 2);
  // The pin delivers repeats; a property write of the same value runs the hook too.
  Stage->EnablePin()->Receive(nullptr, MakeOperation<TOWSuppliedBoolOperation>(true));
  EXPECT_EQ(Stage->EnabledChangedCount, 3);
  Stage->SetEnabled(true);
  EXPECT_EQ(Stage->EnabledChangedCount, 4);
  Stage->SetEnabled(false);
  EXPECT_FALSE(Stage->Enabled());
  boolSource->Disconnect();
}

TEST_F(FilterFrame, MasterPumpGoesUpstreamWhetherOrNotEnabled) {
  LinkAll();
  Stage->SetEnabled(false);
  // A pump sent upstream from the sink passes the stage both when it is disabled and when it is
  // enabled, so the source counts 2.
  Sink->Pin->Notify(MakeOperation<TOWMasterPumpOperation>());
  Stage->SetEnabled(true);
  Sink->Pin->Notify(MakeOperation<TOWMasterPumpOperation>());
  EXPECT_EQ(Source->CountFromDownstream<TOWMasterPumpOperation>(), 2);
  // With the input unlinked it goes nowhere (and not back downstream).
  Source->Pin->Disconnect();
  // With the input unlinked the pump is dropped; the zero count at the sink shows it is not sent
  // back down.
  Sink->Pin->Notify(MakeOperation<TOWMasterPumpOperation>());
  EXPECT_EQ(Sink->Count<TOWMasterPumpOperation>(), 0);
}

TEST_F(FilterFrame, RequestsFromDownstreamGoUpstreamOrBackOut) {
  LinkAll();
  // With the input linked, the query goes to the source only.
  Sink->Pin->Notify(MakeOperation<TOWQueryStreamOperation>());
  EXPECT_EQ(Source->CountFromDownstream<TOWQueryStreamOperation>(), 1);
  EXPECT_EQ(Sink->Count<TOWQueryStreamOperation>(), 0);

  Source->Pin->Disconnect();
  auto* sink2 = new TTestSink(Root.get());
  Stage->OutputPin()->Connect(sink2->Pin.get());
  // With the input unlinked, the query comes back downstream to every linked sink, including the
  // one that sent it.
  Sink->Pin->Notify(MakeOperation<TOWQueryStreamOperation>());
  EXPECT_EQ(Sink->Count<TOWQueryStreamOperation>(), 1);
  EXPECT_EQ(sink2->Count<TOWQueryStreamOperation>(), 1);
}

TEST_F(FilterFrame, OtherOperationsFromUpstreamPassOn) {
  LinkAll();
  // Operations the frame does not handle pass downstream in the order they were sent.
  Source->Notify(MakeOperation<TOWSLPauseOperation>());
  Source->Notify(MakeOperation<TOWFlushStreamOperation>());
  Source->Notify(MakeOperation<TOWEndStopOperation>());
  EXPECT_TRUE(Sink->Is<TOWSLPauseOperation>(0));
  EXPECT_TRUE(Sink->Is<TOWFlushStreamOperation>(1));
  EXPECT_TRUE(Sink->Is<TOWEndStopOperation>(2));
}

TEST_F(FilterFrame, UnlinkedOutputFreezesProcessingUntilLinked) {
  Source->Pin->Connect(Stage->InputPin());
  Source->StartWave(Pcm(11025, 1, 16));
  // With no output linked the buffer is not processed; once the output is linked, processing
  // starts again with the next buffer.
  Source->Send(TALAudioBuffer::Create(11025, 16, 1, 10));
  EXPECT_EQ(Stage->ProcessCount, 0);
  Stage->OutputPin()->Connect(Sink->Pin.get());
  Source->Send(TALAudioBuffer::Create(11025, 16, 1, 10));
  EXPECT_EQ(Stage->ProcessCount, 1);
}

TEST_F(FilterFrame, AFailingStageCostsOneBufferOnly) {
  LinkAll();
  // The first ProcessBuffer call throws, yet Send does not raise. That buffer is lost, and the
  // next one, {7}, arrives negated.
  Stage->ThrowOnCall = 0;
  Source->StartWave(Pcm(11025, 1, 16));
  Source->Send(MakeBuffer(11025, 16, 1, {5}));
  Source->Send(MakeBuffer(11025, 16, 1, {7}));
  ASSERT_EQ(Sink->Buffers.size(), 1u);
  EXPECT_EQ(Samples(*Sink->Buffers[0]), std::vector<int32_t>{-7});
}

TEST_F(FilterFrame, NonAudioBufferIsRefusedWithAClearError) {
  LinkAll();
  // A TOWDataBuffer that is not an audio buffer makes Receive raise EConvertError, and nothing is
  // sent downstream.
  auto op = MakeOperation<TOWSuppliedBufferOperation>(std::make_shared<TOWDataBuffer>());
  EXPECT_THROW(Stage->InputPin()->Receive(nullptr, op), EConvertError);
  EXPECT_TRUE(Sink->Buffers.empty());
}

TEST_F(FilterFrame, PublishedPropertiesInOrder) {
  const TPropList props = Stage->PublishedProperties();
  std::vector<std::string> names;
  for (const auto& p : props) names.push_back(p.Name);
  const std::vector<std::string> tail = {"Enabled", "InputPin", "OutputPin", "EnablePin"};
  ASSERT_GE(names.size(), tail.size());
  // The frame's four properties come last, after whatever the base class publishes.
  EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()), tail);
  EXPECT_EQ(FindProp(props, "InputPin")->Object(*Stage), Stage->InputPin());
  const TPropInfo* enabled = FindProp(props, "Enabled");
  ASSERT_TRUE(enabled->Stored);
  // Enabled is stored only while it is false.
  EXPECT_FALSE(enabled->Stored(*Stage));
  Stage->SetEnabled(false);
  EXPECT_TRUE(enabled->Stored(*Stage));
}

TEST_F(FilterFrame, FreeingALinkedStageUnlinksIt) {
  LinkAll();
  // Free disconnects both pins, so the later StartWave from the source reaches no stage.
  Stage->Free();
  Stage = nullptr;
  EXPECT_FALSE(Source->Pin->IsConnected());
  EXPECT_FALSE(Sink->Pin->IsConnected());
  Source->StartWave(Pcm(11025, 1, 16));  // goes nowhere, harmlessly
}

// Freeing a stage while another thread streams through it and writes its
// enable pin: the operations in flight finish or are refused, nothing runs
// in a half-destroyed stage.
TEST_F(FilterFrame, FreeingAStageWhileAStreamRunsIsSafe) {
  // The streamer thread sends buffers and toggles the enable pin without pause. The stage is freed
  // after 50 rounds, and the loop runs 50 more, so operations arrive both during and after the
  // free.
  LinkAll();
  auto boolSource = std::make_unique<TOWBoolSourcePin>(nullptr, TOWLock::Create());
  boolSource->Connect(Stage->EnablePin());
  Source->StartWave(Pcm(11025, 1, 16));
  std::atomic<int> sent{0};
  std::atomic<bool> done{false};
  std::thread streamer([&] {
    while (!done.load()) {
      Source->Send(MakeBuffer(11025, 16, 1, {1, 2, 3, 4}));
      boolSource->SetValue(sent % 2 == 0);
      ++sent;
    }
  });
  while (sent.load() < 50) std::this_thread::yield();
  Stage->Free();
  Stage = nullptr;
  const int atFree = sent.load();
  while (sent.load() < atFree + 50) std::this_thread::yield();
  done = true;
  streamer.join();
  // After the free, the source's pin is no longer connected.
  EXPECT_FALSE(Source->Pin->IsConnected());
  // The bool source is released only after the join, so the streamer thread can no longer be using
  // it.
  boolSource.reset();
}

// Gain stages churned while a mixer fed by three threads fans out to them and
// another thread sends master pumps upstream from the stages' sinks: a pump
// passes through a stage's output handler, which takes no section, at any
// moment of a link, an unlink, a switch or a free. Every request in flight
// ends before the stage's members go, whatever it was doing.
TEST(FilterFrameChurn, LinksSwitchesAndFreesWhileBuffersFlowAndPumpsTravelUpstream) {
  // Three source threads feed a mixer that makes 50-frame, mono, 16-bit buffers at 11025 Hz. Each
  // of the 12 slots can hold an amplifier between the mixer's output and that slot's fixed sink.
  TComponentPtr<TComponent> root(new TComponent(nullptr));
  auto* mixer = new TALAudioMixer(root.get());
  mixer->AudioFormat()->SetEnabled(true);
  mixer->AudioFormat()->SetSampleRate(11025);
  mixer->AudioFormat()->SetBufferSize(50);
  mixer->AudioFormat()->SetChannels(1);
  mixer->AudioFormat()->SetBits(16);
  std::vector<mixkit::TTestSource*> sources;
  for (int i = 0; i < 3; ++i) {
    sources.push_back(new mixkit::TTestSource(root.get()));
    sources.back()->Out->Connect(mixer->Channels()->Add()->InputPin());
  }
  constexpr int Slots = 12;
  std::array<mixkit::TTestSink*, Slots> sinks{};
  std::array<TALAmplifier*, Slots> stages{};
  for (auto& sink : sinks) sink = new mixkit::TTestSink(root.get());

  std::atomic<bool> running{true};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&, i] {
      sources[i]->StartWave(mixkit::Pcm(11025));
      int32_t v = 0;
      while (running) {
        // Each buffer carries a counter value masked to 12 bits, so successive buffers differ.
        sources[i]->Send(mixkit::Filled(11025, 50, ++v & 0xFFF));
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      sources[i]->Stop();
    });
  }
  threads.emplace_back([&] {
    std::mt19937 rng(7);
    while (running) {
      // Pumps start at random sinks and travel upstream through whichever amplifier is linked
      // there at that moment.
      mixkit::TTestSink* sink = sinks[rng() % Slots];
      sink->In->Notify(MakeOperation<TOWMasterPumpOperation>());
    }
  });

  std::mt19937 rng(11);
  // Over 4000 random steps, an empty slot gets a new amplifier linked to its sink and to the
  // mixer. An occupied slot is freed, toggled, unlinked or relinked at its input, or given a
  // coefficient from 0 to 3.
  for (int step = 0; step < 4000; ++step) {
    const int slot = static_cast<int>(rng() % Slots);
    TALAmplifier*& stage = stages[slot];
    if (stage == nullptr) {
      stage = new TALAmplifier(root.get());
      stage->OutputPin()->Connect(sinks[slot]->In.get());
      mixer->OutputPin()->Connect(stage->InputPin());
    } else {
      switch (rng() % 4) {
        case 0:
          stage->Free();
          stage = nullptr;
          break;
        case 1:
          stage->SetEnabled(!stage->Enabled());
          break;
        case 2:
          if (stage->InputPin()->IsConnected())
            stage->InputPin()->Disconnect();
          else
            mixer->OutputPin()->Connect(stage->InputPin());
          break;
        default:
          stage->SetCoefficient(static_cast<double>(rng() % 4));
          break;
      }
    }
    // A pause of 100 to 499 µs lets buffers and pumps cross each change.
    std::this_thread::sleep_for(std::chrono::microseconds(100 + rng() % 400));
  }
  running = false;
  // All threads stop before the remaining stages and the mixer are freed, so no sender outlives
  // what it sends to.
  for (std::thread& t : threads) t.join();
  for (TALAmplifier*& stage : stages) {
    if (stage == nullptr) continue;
    stage->Free();
    stage = nullptr;
  }
  mixer->Free();
  // Every sink ends unlinked, whether its stage was freed in the loop, in the cleanup, or never
  // created.
  for (mixkit::TTestSink* sink : sinks) EXPECT_FALSE(sink->In->IsConnected());
}

}  // namespace
