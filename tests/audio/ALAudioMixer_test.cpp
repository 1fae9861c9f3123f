#include "ALAudioMixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "ALAmplifier.h"
#include "ALDelayLine.h"
#include "ClassLibError.h"
#include "MixerTestKit.h"
#include "PropertyTable.h"
#include "TClassRegistry.h"
#include "TComponentLoader.h"
#include "TFiler.h"
#include "TOWPinRegistry.h"

using namespace mixkit;
using TKind = TTestSink::TKind;
using namespace std::chrono_literals;

namespace {

// Waits (up to a generous limit) until Ready holds; false when it never did.
bool Eventually(const std::function<bool()>& Ready, std::chrono::milliseconds Limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + Limit;
  while (std::chrono::steady_clock::now() < end) {
    if (Ready()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return Ready();
}

class MixerTest : public ::testing::Test {
 protected:
  void Build(int Channels, uint32_t BufferSize = 200, uint16_t OutChannels = 1,
             uint16_t Bits = 16) {
    Mixer = new TALAudioMixer(Root.get());
    Mixer->AudioFormat()->SetEnabled(true);
    Mixer->AudioFormat()->SetSampleRate(11025);
    Mixer->AudioFormat()->SetBufferSize(BufferSize);
    Mixer->AudioFormat()->SetChannels(OutChannels);
    Mixer->AudioFormat()->SetBits(Bits);
    Mixer->AudioFormat()->SetChannelMask(0);
    Sink = new TTestSink(Root.get());
    Sink->In->Connect(Mixer->OutputPin());
    for (int i = 0; i < Channels; ++i) {
      TALAudioMixerChannelItem* channel = Mixer->Channels()->Add();
      auto* source = new TTestSource(Root.get());
      source->Out->Connect(channel->InputPin());
      Sources.push_back(source);
    }
  }
  // One buffer per input, the last input first: input 1 started the output,
  // so the others skip until their quota is queued and join at once.
  void DeliverAligned(const std::vector<int32_t>& Values, uint32_t Frames = 200) {
    for (size_t i = Values.size(); i-- > 0;) Sources[i]->Send(Filled(11025, Frames, Values[i]));
  }
  void StartAll(uint16_t Channels = 1, uint16_t Bits = 16) {
    for (TTestSource* source : Sources) source->StartWave(Pcm(11025, Channels, Bits));
  }

  TComponentPtr<TComponent> Root{new TComponent(nullptr)};
  TALAudioMixer* Mixer = nullptr;
  TTestSink* Sink = nullptr;
  std::vector<TTestSource*> Sources;
};

TEST(MixerClockTest, IntervalIsTheBufferPeriodWithTheSinglePrecisionConstant) {
  struct Case {
    uint32_t Rate, BufferSize;
    int64_t Interval;
  };
  const Case cases[] = {
      {11025, 200, 181406}, {44100, 1024, 232200}, {11025, 1024, 928798}, {44100, 200, 45351}};
  for (const Case& c : cases)
    EXPECT_EQ(TALAudioMixer::ClockInterval(c.Rate, c.BufferSize), c.Interval)
        << c.BufferSize << " at " << c.Rate;
}

TEST_F(MixerTest, TheClockStartsWithTheOutputAtTheOutputsPeriod) {
  Build(1);
  EXPECT_FALSE(Mixer->ClockRunning());
  EXPECT_TRUE(Mixer->Hold());
  Sources[0]->StartWave(Pcm(11025));
  EXPECT_TRUE(Mixer->ClockRunning());
  EXPECT_FALSE(Mixer->Hold());
  EXPECT_EQ(Mixer->ClockIntervalInUse(), 181406);
  EXPECT_EQ(Sink->Kinds().front(), TKind::StartWave);
}

TEST_F(MixerTest, AMixerWithNoLinkedOrAnnouncedInputNeverStarts) {
  Mixer = new TALAudioMixer(Root.get());
  Sink = new TTestSink(Root.get());
  Sink->In->Connect(Mixer->OutputPin());
  Mixer->Channels()->Add();
  Mixer->Channels()->Add();
  Mixer->TryProduce();
  EXPECT_FALSE(Mixer->Started());
  EXPECT_FALSE(Mixer->ClockRunning());
  EXPECT_TRUE(Sink->Events().empty());
}

struct MixCase {
  const char* Name;
  std::vector<double> Weights;
  std::vector<bool> Enabled;
  std::vector<int32_t> Inputs;
  int32_t Expected;
};

TEST_F(MixerTest, SixteenBitMixWrapsEachProductAndSaturatesEachSum) {
  const MixCase cases[] = {
      {"saturates up", {1.0, 1.0}, {true, true}, {30000, 10000}, 32767},
      {"saturates down", {1.0, 1.0}, {true, true}, {-30000, -10000}, -32768},
      {"product wraps", {2.0}, {true}, {20000}, -25536},
      {"weights 1 2 3", {1.0, 2.0, 3.0}, {true, true, true}, {1000, 2000, 3000}, 14000},
      {"wrap before add", {1.0, 2.0, 3.0}, {true, true, true}, {100, 20000, 100}, -25136},
      {"saturate then wrap", {1.0, 1.0, 2.0}, {true, true, true}, {30000, 10000, 20000}, 7231},
      {"weight 0", {0.0, 1.0}, {true, true}, {5000, 7}, 7},
      {"disabled first", {1.0, 1.0}, {false, true}, {5000, 7}, 7},
      {"disabled second", {1.0, 1.0}, {true, false}, {5000, 7}, 5000},
      {"negative weight", {-1.0}, {true}, {1234}, -1234},
      {"half to even", {1.5, 1.5}, {true, true}, {3, 5}, 12},  // Round(4.5) + Round(7.5)
  };
  for (const MixCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Build(static_cast<int>(c.Weights.size()));
    for (size_t i = 0; i < c.Weights.size(); ++i) {
      Mixer->Channels()->Items(static_cast<int>(i))->SetCoefficient(c.Weights[i]);
      Mixer->Channels()->Items(static_cast<int>(i))->SetEnabled(c.Enabled[i]);
    }
    StartAll();
    for (int cycle = 0; cycle < 3; ++cycle) DeliverAligned(c.Inputs);
    const auto out = Sink->Buffers();
    ASSERT_EQ(out.size(), 3u) << "every input's quota is consumed once per output buffer";
    for (const auto& b : out) {
      ASSERT_EQ(b->FrameCount(), 200u);
      EXPECT_EQ(Sample(*b, 0), c.Expected);
      EXPECT_EQ(Sample(*b, 199), c.Expected);
    }
    for (int i = 0; i < Mixer->InputCount(); ++i) EXPECT_EQ(Mixer->Inputs(i)->QueuedFrames(), 0u);
    Root->DestroyComponents();
    Sources.clear();
  }
}

TEST_F(MixerTest, BuffersBeforeTheFirstStartWaveAreQueuedAndReadFirst) {
  Build(1);
  Sources[0]->Send(Filled(11025, 200, 11));
  EXPECT_TRUE(Sink->Events().empty());
  Sources[0]->StartWave(Pcm(11025));
  Sources[0]->Send(Filled(11025, 200, 22));
  ASSERT_TRUE(Eventually([&] { return Sink->BufferCount() >= 2; }));
  const auto out = Sink->Buffers();
  EXPECT_EQ(Sample(*out[0], 0), 11);
  EXPECT_EQ(Sample(*out[1], 0), 22);
}

TEST_F(MixerTest, InputsAtFourTimesTheMixRateAreThinnedUnlessTheRateIsTheirs) {
  for (bool fixedAt44100 : {false, true}) {
    SCOPED_TRACE(fixedAt44100);
    Build(1);
    if (fixedAt44100)
      Mixer->AudioFormat()->SetSampleRate(44100);
    else
      Mixer->AudioFormat()->SetEnabled(false);
    Sources[0]->StartWave(Pcm(44100));
    EXPECT_EQ(Mixer->Inputs(0)->Quota(), fixedAt44100 ? 200u : 800u);
    Sources[0]->Send(Counting(44100, 800, 0));
    ASSERT_TRUE(Eventually([&] { return Sink->BufferCount() >= 1; }));
    const auto out = Sink->Buffers();
    EXPECT_EQ(Sink->Events()[0].Format.nSamplesPerSec, fixedAt44100 ? 44100u : 11025u);
    EXPECT_EQ(Sample(*out[0], 0), 0);
    EXPECT_EQ(Sample(*out[0], 1), fixedAt44100 ? 1 : 4);
    EXPECT_EQ(Sample(*out[0], 199), fixedAt44100 ? 199 : 796);
    Root->DestroyComponents();
    Sources.clear();
  }
}

TEST_F(MixerTest, AfterAllInputsStopTheClockSendsSilenceEveryPeriod) {
  Build(2);
  StartAll();
  DeliverAligned({5, 6});
  Sources[0]->Stop();
  Sources[1]->Stop();
  EXPECT_TRUE(Mixer->Started());
  ASSERT_TRUE(Eventually([&] { return Sink->BufferCount() >= 4; }));
  const auto out = Sink->Buffers();
  EXPECT_EQ(Sample(*out[0], 0), 11);
  for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(Sample(*out[i], 100), 0) << i;
  EXPECT_EQ(Sink->Count(TKind::Stop), 0);
}

// While the deliveries do the producing, the clock dozes; an input that
// pauses leaves the other input's quota ready, and the clock is awake again
// before the pause returns, to send it.
TEST_F(MixerTest, TheClockDozesWhileDeliveriesProduceAndAPauseWakesIt) {
  Build(2);
  StartAll();
  DeliverAligned({1, 2});
  ASSERT_TRUE(Eventually([&] { return Mixer->ClockDozing(); }));
  Sources[0]->Send(Filled(11025, 200, 5));
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(Sink->BufferCount(), 1u) << "input 2 has not delivered: nothing to send";
  EXPECT_TRUE(Mixer->ClockDozing());

  Sources[1]->Op(MakeOperation<TOWSLPauseOperation>());
  EXPECT_FALSE(Mixer->ClockDozing());
  ASSERT_TRUE(Eventually([&] { return Sink->BufferCount() >= 2; }));
  EXPECT_EQ(Sample(*Sink->Buffers()[0], 0), 3);
  EXPECT_EQ(Sample(*Sink->Buffers()[1], 0), 5);
  // Input 1 still streams: the next mix waits for it, and the clock dozes.
  ASSERT_TRUE(Eventually([&] { return Mixer->ClockDozing(); }));
  EXPECT_EQ(Sink->BufferCount(), 2u);
}

// One delivery of three output buffers' worth: the delivery sends the first
// and wakes the dozing clock, which sends the other two, in order; then it
// dozes again.
TEST_F(MixerTest, QuotasLeftAfterADeliveryAreSentByTheClock) {
  Build(1);
  StartAll();
  Sources[0]->Send(Filled(11025, 200, 9));
  ASSERT_TRUE(Eventually([&] { return Mixer->ClockDozing(); }));
  Sources[0]->Send(Counting(11025, 600, 0));
  EXPECT_FALSE(Mixer->ClockDozing());
  ASSERT_TRUE(Eventually([&] { return Sink->BufferCount() >= 4; }));
  const auto out = Sink->Buffers();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Sample(*out[i + 1], 0), 200 * i) << i;
  ASSERT_TRUE(Eventually([&] { return Mixer->ClockDozing(); }));
  EXPECT_EQ(Sink->BufferCount(), 4u);
}

// Cutting a link announces nothing to the mixer: the dozing clock's sparse
// ticks find the quota that no longer waits for the cut input.
TEST_F(MixerTest, ACutLinkIsFoundByTheDozingClock) {
  Build(2);
  StartAll();
  DeliverAligned({1, 2});
  ASSERT_TRUE(Eventually([&] { return Mixer->ClockDozing(); }));
  Sources[0]->Send(Filled(11025, 200, 7));
  Sources[1]->Out->Disconnect();
  ASSERT_TRUE(Eventually([&] { return Sink->BufferCount() >= 2; }));
  EXPECT_EQ(Sample(*Sink->Buffers()[1], 0), 7);
}

TEST_F(MixerTest, AStartGatedChannelHoldsEverythingUntilItsInputResumes) {
  Build(2);
  Mixer->Channels()->Items(1)->SetWaitForDataBefore(cwStart);
  StartAll();
  for (int cycle = 1; cycle <= 3; ++cycle) DeliverAligned({cycle, 10 * cycle});
  std::this_thread::sleep_for(60ms);  // a few clock periods: still nothing
  EXPECT_EQ(Sink->BufferCount(), 0u);
  EXPECT_EQ(Mixer->Inputs(0)->QueuedFrames(), 600u);

  Sources[1]->Op(MakeOperation<TOWSLResumeOperation>());
  ASSERT_TRUE(Eventually([&] { return Sink->BufferCount() >= 3; }));
  const auto out = Sink->Buffers();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Sample(*out[i], 0), 11 * (i + 1)) << i;
}

TEST_F(MixerTest, AStopWhileAGatedInputIsNotStreamingHoldsTheMixUntilTheNextStart) {
  Build(2);
  Mixer->Channels()->Items(1)->SetWaitForDataBefore(cwStart);
  Sources[1]->Op(MakeOperation<TOWSLResumeOperation>());  // opens the gate, starts the output
  Sources[0]->StartWave(Pcm(11025));
  ASSERT_TRUE(Mixer->Started());
  Sources[0]->Send(Filled(11025, 200, 3));
  Sources[0]->Stop();
  EXPECT_TRUE(Mixer->Hold());
  std::this_thread::sleep_for(60ms);
  const size_t before = Sink->BufferCount();
  EXPECT_LE(before, 1u);  // at most the buffer produced before the stop
  // Input 2 streams nothing yet still counts as delivering: nothing is sent.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(Sink->BufferCount(), before);
  Sources[1]->Op(MakeOperation<TOWSLPauseOperation>());
  ASSERT_TRUE(Eventually([&] { return Sink->BufferCount() >= before + 2; }));
  for (const auto& b : Sink->Buffers()) {
    if (Sample(*b, 0) == 3) continue;
    EXPECT_EQ(Sample(*b, 0), 0);
  }
  Sources[0]->StartWave(Pcm(11025));
  EXPECT_FALSE(Mixer->Hold());
}

TEST_F(MixerTest, CoefDataIsAOneElementListOfAnExtendedFloat) {
  Build(1);
  TALAudioMixerChannelItem* channel = Mixer->Channels()->Items(0);
  EXPECT_EQ(channel->Coefficient(), 1.0);
  TWriter w;
  channel->DefineProperties(w);
  auto defined = w.TakeDefinedProperties();
  ASSERT_EQ(defined.size(), 1u);
  EXPECT_EQ(defined[0].Name, "CoefData");
  defined[0].Write(w);
  const std::vector<uint8_t> one = {1, 5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F, 0};
  EXPECT_EQ(w.Data(), one);

  TWriter stored;
  stored.WriteListBegin();
  stored.WriteFloat(2.5);
  stored.WriteListEnd();
  TReader r(stored.Data());
  channel->DefineProperties(r);
  const TReaderProc* read = r.FindDefinedProperty("CoefData");
  ASSERT_NE(read, nullptr);
  (*read)(r);
  EXPECT_EQ(channel->Coefficient(), 2.5);
  EXPECT_EQ(r.Position(), r.Size());
}

TEST_F(MixerTest, BuffersAheadIsReadAndDiscardedAndNeverWritten) {
  Build(1);
  TWriter stored;
  stored.WriteInteger(5);
  TReader r(stored.Data());
  Mixer->DefineProperties(r);
  const TReaderProc* read = r.FindDefinedProperty("BuffersAhead");
  ASSERT_NE(read, nullptr);
  (*read)(r);
  EXPECT_EQ(r.Position(), r.Size());
  TWriter w;
  Mixer->DefineProperties(w);
  for (const auto& d : w.TakeDefinedProperties()) EXPECT_NE(d.Name, "BuffersAhead");
}

TEST_F(MixerTest, PublishedPropertiesInOrderAndWhatIsStored) {
  Build(1);
  auto names = [](const TPropList& List) {
    std::vector<std::string> out;
    for (const TPropInfo& p : List) out.push_back(p.Name);
    return out;
  };
  EXPECT_EQ(
      names(Mixer->PublishedProperties()),
      (std::vector<std::string>{"Name", "OutputPin", "AudioFormat", "InputPins", "Channels"}));
  TALAudioMixerChannelItem* channel = Mixer->Channels()->Items(0);
  const TPropList props = channel->PublishedProperties();
  EXPECT_EQ(names(props),
            (std::vector<std::string>{"Coefficient", "Enabled", "WaitForDataBefore", "InputPin"}));
  EXPECT_FALSE(FindProp(props, "Coefficient")->Stored(*channel));
  EXPECT_FALSE(FindProp(props, "Enabled")->Stored(*channel));
  EXPECT_FALSE(FindProp(props, "WaitForDataBefore")->Stored(*channel));
  channel->SetEnabled(false);
  channel->SetWaitForDataBefore(cwStart);
  EXPECT_TRUE(FindProp(props, "Enabled")->Stored(*channel));
  EXPECT_TRUE(FindProp(props, "WaitForDataBefore")->Stored(*channel));
  EXPECT_TRUE(FindProp(Mixer->PublishedProperties(), "Channels")->IsCollection);
}

TEST_F(MixerTest, MovingAChannelMovesItsPinAndKeepsItsWeight) {
  Build(3);
  auto* channels = Mixer->Channels();
  for (int i = 0; i < 3; ++i) channels->Items(i)->SetCoefficient(i + 1.0);
  TALAudioMixerChannelItem* third = channels->Items(2);
  TALOWQueuedAudioSinkPin* pins[] = {channels->Items(0)->InputPin(), channels->Items(1)->InputPin(),
                                     third->InputPin()};
  third->SetIndex(0);
  EXPECT_EQ(channels->Items(0), third);
  const TALOWQueuedAudioSinkPin* expected[] = {pins[2], pins[0], pins[1]};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Mixer->InputPins()->Pins(i), expected[i]) << i;
    EXPECT_EQ(Mixer->Inputs(i), expected[i]) << i;
    EXPECT_EQ(channels->Items(i)->InputPin(), expected[i]) << i;
  }
  StartAll();
  DeliverAligned({1, 10, 100});
  ASSERT_TRUE(Eventually([&] { return Sink->BufferCount() >= 1; }));
  EXPECT_EQ(Sample(*Sink->Buffers()[0], 0), 1 * 1 + 2 * 10 + 3 * 100);
}

TEST_F(MixerTest, CopyingAChannelTakesWeightAndEnableFlagOnly) {
  Build(2);
  auto* a = Mixer->Channels()->Items(0);
  auto* b = Mixer->Channels()->Items(1);
  a->SetCoefficient(0.25);
  a->SetEnabled(false);
  a->SetWaitForDataBefore(cwStart);
  EXPECT_NO_THROW(b->Assign(a));
  EXPECT_EQ(b->Coefficient(), 0.25);
  EXPECT_FALSE(b->Enabled());
  EXPECT_EQ(b->WaitForDataBefore(), cwNone);
  EXPECT_TRUE(b->InputPin()->IsConnected()) << "the link stays with the channel";
  EXPECT_THROW(b->Assign(Mixer->AudioFormat()), EConvertError);

  // A whole collection: one new channel (with its own pin) per source channel.
  auto* other = new TALAudioMixer(Root.get());
  other->SetChannels(Mixer->Channels());
  ASSERT_EQ(other->Channels()->Count(), 2);
  EXPECT_EQ(other->InputPins()->Count(), 2);
  EXPECT_EQ(other->Channels()->Items(0)->Coefficient(), 0.25);
  EXPECT_FALSE(other->Channels()->Items(0)->InputPin()->IsConnected());
}

TEST_F(MixerTest, DeletingAChannelFreesItsPinAndTheRestMoveDown) {
  Build(3);
  TALOWQueuedAudioSinkPin* last = Mixer->Channels()->Items(2)->InputPin();
  Mixer->Channels()->Delete(1);
  EXPECT_EQ(Mixer->InputCount(), 2);
  EXPECT_EQ(Mixer->InputPins()->Count(), 2);
  EXPECT_EQ(Mixer->Inputs(1), last);
  EXPECT_EQ(Mixer->Channels()->Items(1)->InputPin(), last);
  EXPECT_FALSE(Sources[1]->Out->IsConnected());
}

// An input that keeps delivering while another one stalls (linked, streaming,
// but silent) queues about a second of its audio: the oldest frames beyond
// that are dropped and counted, and once the stalled input delivers again
// the mix goes on with the newest second.
TEST_F(MixerTest, AQueueBehindAStalledInputHoldsASecondAndCountsWhatItDrops) {
  Build(2, 200, 1, 32);
  StartAll(1, 32);
  auto counting = [](int32_t First, uint32_t Frames) {
    IALAudioBuffer b = TALAudioBuffer::Create(11025, 32, 1, Frames);
    for (uint32_t f = 0; f < Frames; ++f) b->SetSample(f, 0, First + static_cast<int32_t>(f));
    return b;
  };
  // One aligned cycle, then input 2 stalls.
  Sources[1]->Send(Filled(11025, 200, 0, 1, 32));
  Sources[0]->Send(counting(1, 200));
  ASSERT_EQ(Sink->BufferCount(), 1u);
  TALOWQueuedAudioSinkPin* fed = Mixer->Inputs(0);
  TALOWQueuedAudioSinkPin* stalled = Mixer->Inputs(1);
  EXPECT_EQ(fed->QueueLimit(), 11025u);

  // A minute of audio, as fast as it can be sent, in buffers of 147 frames
  // (so the drops cut through buffers).
  constexpr int64_t Minute = 60 * 11025;
  int32_t next = 201;
  while (next - 201 < Minute) {
    Sources[0]->Send(counting(next, 147));
    next += 147;
    ASSERT_LE(fed->QueuedFrames(), fed->QueueLimit());
  }
  const int64_t sent = next - 201;
  EXPECT_EQ(fed->QueuedFrames(), 11025u);
  EXPECT_EQ(fed->DroppedFrames(), static_cast<uint64_t>(sent - 11025));
  EXPECT_EQ(stalled->DroppedFrames(), 0u);
  EXPECT_EQ(Mixer->Channels()->Items(0)->DroppedFrames(), fed->DroppedFrames());
  EXPECT_EQ(Sink->BufferCount(), 1u) << "mixed while an input stalled";

  // The stalled input comes back: the mix takes the oldest frames kept.
  Sources[1]->Send(Filled(11025, 200, 0, 1, 32));
  ASSERT_EQ(Sink->BufferCount(), 2u);
  const IALAudioBuffer mix = Sink->Buffers().back();
  const int32_t oldestKept = next - 11025;
  for (uint32_t f = 0; f < 200; ++f)
    ASSERT_EQ(Sample(*mix, f), oldestKept + static_cast<int32_t>(f)) << "frame " << f;
}

// A queue is never cut below two quotas, however low the input's rate: an
// input at 44100 Hz into an 11025 Hz mix of 4096-frame buffers needs 16384
// frames per output buffer.
TEST_F(MixerTest, AQueueLimitIsNeverBelowTwoQuotas) {
  Build(1, 4096);
  Sources[0]->StartWave(Pcm(44100));
  EXPECT_EQ(Mixer->Inputs(0)->Quota(), 16384u);
  EXPECT_EQ(Mixer->Inputs(0)->QueueLimit(), 44100u);
  Mixer->AudioFormat()->SetBufferSize(30000);
  EXPECT_EQ(Mixer->Inputs(0)->QueueLimit(), 240000u);
  Sources[0]->Send(Filled(44100, 120000, 5));
  ASSERT_EQ(Sink->BufferCount(), 1u);
  EXPECT_EQ(Mixer->Inputs(0)->DroppedFrames(), 0u);
}

// ---------------------------------------------------------------------------
// Threads

TEST_F(MixerTest, TwoDeliveringThreadsAndTheClockLoseAndDuplicateNoFrame) {
  // 32-bit stereo: input 1 counts in the left channel, input 2 in the right.
  Build(2, 200, 2, 32);
  constexpr int Buffers = 2000;
  constexpr int32_t Frames = Buffers * 200;
  std::atomic<int64_t> produced{0};
  Sink->OnBuffer = [&](const IALAudioBuffer& B) { produced += B->FrameCount(); };

  auto deliver = [&](int Input, unsigned Seed) {
    std::mt19937 rng(Seed);
    TTestSource* source = Sources[Input];
    source->StartWave(Pcm(11025, 2, 32));
    int32_t next = 1;
    while (next <= Frames) {
      // Keep the queues short: stay within a few buffers of the output.
      while (next - produced.load() > 2000) std::this_thread::yield();
      const int32_t n =
          std::min(std::uniform_int_distribution<int32_t>(1, 500)(rng), Frames - next + 1);
      IALAudioBuffer b = TALAudioBuffer::Create(11025, 32, 2, static_cast<uint32_t>(n));
      for (int32_t f = 0; f < n; ++f) {
        b->SetSample(static_cast<uint32_t>(f), static_cast<uint16_t>(Input), next + f);
        b->SetSample(static_cast<uint32_t>(f), static_cast<uint16_t>(1 - Input), 0);
      }
      source->Send(b);
      next += n;
    }
    source->Stop();
  };
  std::thread first(deliver, 0, 1u);
  std::thread second(deliver, 1, 2u);
  first.join();
  second.join();

  auto counted = [&](uint16_t Channel) {
    std::vector<int32_t> values;
    for (const IALAudioBuffer& b : Sink->Buffers())
      for (uint32_t f = 0; f < b->FrameCount(); ++f)
        if (int32_t v = b->GetSample(f, Channel); v != 0) values.push_back(v);
    return values;
  };
  const bool drained = Eventually(
      [&] { return counted(0).size() >= size_t(Frames) && counted(1).size() >= size_t(Frames); });
  // The mixer goes first, so its clock never outlives the sources.
  const auto start = std::chrono::steady_clock::now();
  Mixer->Free();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "destroying a running mixer";
  ASSERT_TRUE(drained);
  // Every frame once, and in order: mixes made on different threads leave in
  // the order they were made.
  for (uint16_t c = 0; c < 2; ++c) {
    const std::vector<int32_t> values = counted(c);
    ASSERT_EQ(values.size(), size_t(Frames)) << "channel " << c;
    for (int32_t i = 0; i < Frames; ++i) ASSERT_EQ(values[i], i + 1) << "channel " << c;
  }
}

TEST_F(MixerTest, DestroyingAMixerWhileItsInputsDeliverEndsPromptly) {
  Build(2);
  std::atomic<bool> running{true};
  auto deliver = [&](int Input) {
    Sources[Input]->StartWave(Pcm(11025));
    int32_t v = 0;
    while (running) Sources[Input]->Send(Filled(11025, 200, ++v & 0x3FFF));
  };
  std::thread first(deliver, 0);
  std::thread second(deliver, 1);
  ASSERT_TRUE(Eventually([&] { return Sink->BufferCount() >= 50; }));
  const auto start = std::chrono::steady_clock::now();
  Mixer->Free();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  running = false;
  first.join();
  second.join();
  EXPECT_EQ(Sink->Kinds().back(), TKind::Stop);
}

TEST_F(MixerTest, AStopThatEndsTheOutputOnADeliveringThreadNeverWaitsForAPendingTick) {
  // A 1 ms period keeps a tick waiting for the lock most of the time.
  Build(1, 11);
  for (int round = 0; round < 100; ++round) {
    // A resume with no format starts the output (and the clock); the stop then
    // finds no input with a format and ends the output on this thread.
    Sources[0]->Op(MakeOperation<TOWSLResumeOperation>());
    ASSERT_TRUE(Mixer->ClockRunning());
    std::this_thread::sleep_for(std::chrono::microseconds(500 + 20 * round));
    Sources[0]->Stop();
    ASSERT_FALSE(Mixer->Started());
    ASSERT_FALSE(Mixer->ClockRunning());
  }
  EXPECT_EQ(Sink->Count(TKind::StartWave), 100);
  EXPECT_EQ(Sink->Count(TKind::Stop), 100);
}

TEST_F(MixerTest, NothingFollowsTheStopThatEndsTheOutputWhileDownstreamIsSlow) {
  // A 1 ms clock, and a downstream that takes half a millisecond over each
  // stop: ticks fall into the stop's delivery, when the mixer's lock is let go.
  Build(1, 11);
  Sink->OnStop = [] { std::this_thread::sleep_for(500us); };
  constexpr int Rounds = 30;
  for (int round = 0; round < Rounds; ++round) {
    Sources[0]->Op(MakeOperation<TOWSLResumeOperation>());
    ASSERT_TRUE(Mixer->Started());
    std::this_thread::sleep_for(std::chrono::microseconds(300 + 30 * round));
    // The input pauses and ends: the clock now mixes silence every period,
    // until the stop ends the output on this thread.
    Sources[0]->Stop();
    ASSERT_FALSE(Mixer->Started());
    // A tick that was already on its way has time to arrive.
    std::this_thread::sleep_for(2ms);
  }
  const std::vector<TKind> kinds = Sink->Kinds();
  int stops = 0;
  bool stopped = false;
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == TKind::Stop) {
      ++stops;
      stopped = true;
    } else if (kinds[i] == TKind::StartWave) {
      stopped = false;
    } else {
      EXPECT_FALSE(stopped) << "operation " << i << " (kind " << static_cast<int>(kinds[i])
                            << ") reached downstream after the stop of round " << stops;
    }
  }
  EXPECT_EQ(stops, Rounds);
}

}  // namespace

namespace {

class TLoopWindow : public TComponent {
 public:
  using TComponent::TComponent;
};

// A mixer's output through a delay line back into one of its inputs (the
// usual way to build an echo), and the same through gain stages only: every
// operation would come round on the sending thread without end, so loading
// refuses the description and names the loop; nothing is left behind.
TEST(MixerFeedbackLoopTest, ALoopOfLinksIsRefusedAtLoadNamingItsComponents) {
  RegisterComponentClass<TLoopWindow>("TLoopWindow");
  const std::string mixerAndDelay =
      "  object Mixer: TALAudioMixer\n"
      "    OutputPin.Form = MainForm\n"
      "    OutputPin.SinkPins = (\n"
      "      MainForm.Echo.InputPin)\n"
      "    AudioFormat.BufferSize = 200\n"
      "    AudioFormat.Enabled = True\n"
      "    Channels = <\n"
      "      item\n"
      "      end\n"
      "      item\n"
      "        InputPin.Form = MainForm\n"
      "        InputPin.SourcePin = MainForm.Echo.OutputPin\n"
      "      end>\n"
      "  end\n"
      "  object Echo: TALDelayLine\n"
      "    InputPin.Form = MainForm\n"
      "    InputPin.SourcePin = MainForm.Mixer.OutputPin\n"
      "    DelayValue.Value = 50\n"
      "  end\n";
  const std::string threeStages =
      "  object A: TALAmplifier\n"
      "    InputPin.SourcePin = MainForm.C.OutputPin\n"
      "  end\n"
      "  object B: TALAmplifier\n"
      "    InputPin.SourcePin = MainForm.A.OutputPin\n"
      "  end\n"
      "  object C: TALDelayLine\n"
      "    InputPin.SourcePin = MainForm.B.OutputPin\n"
      "  end\n";
  struct Case {
    const char* Name;
    std::string Body;
    const char* Loop;  // nullptr: loads
  };
  const std::vector<Case> cases = {
      {"mixer through a delay line", mixerAndDelay, "Mixer -> Echo -> Mixer"},
      {"three stages", threeStages, "A -> B -> C -> A"},
      {"a stage into itself",
       "  object Self: TALAmplifier\n    InputPin.SourcePin = MainForm.Self.OutputPin\n  end\n",
       "Self -> Self"},
      {"a chain without a loop",
       "  object A: TALAmplifier\n  end\n"
       "  object B: TALDelayLine\n    InputPin.SourcePin = MainForm.A.OutputPin\n  end\n",
       nullptr},
  };
  for (const Case& c : cases) {
    auto* window = new TLoopWindow(nullptr);
    try {
      LoadComponentFromText(window, "object MainForm: TLoopWindow\n" + c.Body + "end\n");
      EXPECT_EQ(c.Loop, nullptr) << c.Name << ": loaded";
    } catch (const EClassLibError& e) {
      ASSERT_NE(c.Loop, nullptr) << c.Name << ": " << e.what();
      const std::string message = e.what();
      EXPECT_NE(message.find("feedback loop"), std::string::npos) << message;
      EXPECT_NE(message.find(c.Loop), std::string::npos) << message;
      EXPECT_EQ(window->ComponentCount(), 0) << c.Name;
    }
    window->DestroyComponents();
    TOWPinRegistry::Release(window);
    window->Free();
  }
}

TEST(MixerRegistryTest, TheStoredClassesAreCreatedByName) {
  TComponentPtr<TComponent> root(new TComponent(nullptr));
  EXPECT_NE(dynamic_cast<TALAudioMixer*>(CreateComponent("TALAudioMixer", root.get())), nullptr);
  EXPECT_NE(dynamic_cast<TALDelayLine*>(CreateComponent("TALDelayLine", root.get())), nullptr);
}

}  // namespace
