#include "ALDelayLine.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "ClassLibError.h"
#include "MixerTestKit.h"
#include "TFiler.h"
#include "TOWNodePool.h"

using namespace mixkit;

namespace {

class DelayLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Line = new TALDelayLine(Root.get());
    Source = new TTestSource(Root.get());
    Sink = new TTestSink(Root.get());
    Source->Out->Connect(Line->InputPin());
    Sink->In->Connect(Line->OutputPin());
  }
  void SetDelay(int64_t Value, TSLDelayMode Mode) {
    Line->DelayValue()->SetMode(Mode);
    Line->DelayValue()->SetValue(Value);
  }
  // Sends Frames frames counting on from Next (channel 1, if any, negated).
  IALAudioBuffer Feed(uint32_t Frames, uint16_t Channels = 1, uint16_t Bits = 16) {
    IALAudioBuffer b = TALAudioBuffer::Create(Rate, Bits, Channels, Frames);
    for (uint32_t f = 0; f < Frames; ++f) {
      b->SetSample(f, 0, Next + static_cast<int32_t>(f));
      if (Channels > 1) b->SetSample(f, 1, -(Next + static_cast<int32_t>(f)));
    }
    Next += static_cast<int32_t>(Frames);
    Source->Send(b);
    return b;
  }
  // Every output frame so far, channel C, signed.
  std::vector<int32_t> Output(uint16_t C = 0) const {
    std::vector<int32_t> out;
    for (const IALAudioBuffer& b : Sink->Buffers())
      for (uint32_t f = 0; f < b->FrameCount(); ++f) out.push_back(Sample(*b, f, C));
    return out;
  }
  static std::vector<int32_t> Range(int32_t From, int32_t To) {  // inclusive
    std::vector<int32_t> v;
    for (int32_t x = From; x <= To; ++x) v.push_back(x);
    return v;
  }
  static std::vector<int32_t> Repeat(int32_t Value, size_t Count) {
    return std::vector<int32_t>(Count, Value);
  }
  static std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> Parts) {
    std::vector<int32_t> v;
    for (const auto& p : Parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  }

  uint32_t Rate = 11025;
  int32_t Next = 1;
  TComponentPtr<TComponent> Root{new TComponent(nullptr)};
  TALDelayLine* Line = nullptr;
  TTestSource* Source = nullptr;
  TTestSink* Sink = nullptr;
};

TEST_F(DelayLineTest, DelayLengthFollowsValueModeAndStreamRate) {
  struct Case {
    int64_t Value;
    TSLDelayMode Mode;
    uint32_t Rate;
    int64_t Frames;
  };
  const Case cases[] = {
      {50, dmMilliseconds, 11025, 551},   {100, dmMilliseconds, 11025, 1102},
      {150, dmMilliseconds, 11025, 1653}, {50, dmMilliseconds, 44100, 2205},
      {75, dmMilliseconds, 44100, 3307},  {100, dmMilliseconds, 44100, 4410},
      {300, dmSamples, 11025, 300},       {300, dmSamples, 44100, 300},
      {-20, dmMilliseconds, 11025, 0},    {0, dmSamples, 11025, 0},
  };
  for (const Case& c : cases) {
    SetDelay(c.Value, c.Mode);
    Source->StartWave(Pcm(c.Rate));
    EXPECT_EQ(Line->Delay(), c.Frames) << c.Value << " at " << c.Rate;
    ASSERT_TRUE(Line->DelayBuffer());
    EXPECT_EQ(Line->DelayBuffer()->FrameCount(), static_cast<uint32_t>(c.Frames));
    EXPECT_FALSE(Line->DelayChanged());
    Source->Stop();
  }
}

// A delay beyond the limits is refused: the error names the value and the
// limit, the delay in force and its buffer stay, and the refused value does
// not stay in DelayValue either.
TEST_F(DelayLineTest, ADelayBeyondTheLimitsIsRefusedAndAllocatesNothing) {
  struct Case {
    int64_t Value;
    TSLDelayMode Mode;
    const char* Named;  // what the message must hold besides the value
  };
  const Case cases[] = {
      {100000000, dmMilliseconds, "60000 ms"},
      {TALDelayLine::MaxDelayMilliseconds + 1, dmMilliseconds, "60000 ms"},
      {INT64_MAX, dmMilliseconds, "60000 ms"},
      {TALDelayLine::MaxDelayFrames + 1, dmSamples, "11520000 frames"},
      {INT32_MAX, dmSamples, "11520000 frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    // 150 ms at 44100 Hz, in the case's mode.
    const int64_t inForce = c.Mode == dmMilliseconds ? 150 : 6615;
    SetDelay(inForce, c.Mode);
    Source->StartWave(Pcm(44100));
    const IALAudioBuffer held = Line->DelayBuffer();
    ASSERT_EQ(Line->Delay(), 6615);
    try {
      Line->DelayValue()->SetValue(c.Value);
      ADD_FAILURE() << "accepted";
    } catch (const EClassLibError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(std::to_string(c.Value)), std::string::npos) << message;
      EXPECT_NE(message.find(c.Named), std::string::npos) << message;
    }
    EXPECT_EQ(Line->Delay(), 6615);
    EXPECT_EQ(Line->DelayBuffer(), held);
    EXPECT_EQ(Line->DelayValue()->Mode(), c.Mode);
    EXPECT_EQ(Line->DelayValue()->Value(), inForce);
    // The stream goes on with the delay in force.
    Feed(200);
    EXPECT_EQ(Line->DelayBuffer()->FrameCount(), 6615u);
    Source->Stop();
  }
  // The limits themselves are accepted.
  SetDelay(TALDelayLine::MaxDelayMilliseconds, dmMilliseconds);
  Source->StartWave(Pcm(11025));
  EXPECT_EQ(Line->Delay(), 661500);
  Source->Stop();
  SetDelay(TALDelayLine::MaxDelayFrames, dmSamples);
  EXPECT_EQ(Line->DelayValue()->Value(), TALDelayLine::MaxDelayFrames);
}

// A delay within the millisecond limit that a stream's rate turns into more
// frames than the limit: the start-wave still goes downstream, the error
// reaches its sender, and the stream passes undelayed without a buffer.
TEST_F(DelayLineTest, AStreamRateThatMakesTooManyFramesIsRefusedAtTheStartWave) {
  SetDelay(TALDelayLine::MaxDelayMilliseconds, dmMilliseconds);
  try {
    Source->StartWave(Pcm(384000));
    ADD_FAILURE() << "accepted";
  } catch (const EClassLibError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("60000 ms at 384000 Hz"), std::string::npos) << message;
    EXPECT_NE(message.find("11520000 frames"), std::string::npos) << message;
  }
  EXPECT_EQ(Sink->Count(TTestSink::TKind::StartWave), 1);
  EXPECT_FALSE(Line->DelayBuffer());
  Feed(10);
  ASSERT_EQ(Sink->BufferCount(), 1u);
  EXPECT_EQ(Output(), Range(1, 10));
  // While that stream runs, a shorter delay is accepted and applies from the
  // next start-wave.
  SetDelay(10, dmMilliseconds);
  EXPECT_EQ(Line->Delay(), 3840);
}

// A description holding a legacy frame count beyond the limit fails to load
// with the delay line's error.
TEST_F(DelayLineTest, ALegacyDelayBeyondTheLimitIsRefused) {
  TWriter w;
  w.WriteInteger(static_cast<int32_t>(TALDelayLine::MaxDelayFrames + 1));
  TReader r(w.Data());
  Line->DefineProperties(r);
  const TReaderProc* read = r.FindDefinedProperty("Delay");
  ASSERT_NE(read, nullptr);
  EXPECT_THROW((*read)(r), EClassLibError);
  // The mode was taken before the count was refused; the count in force stays.
  EXPECT_EQ(Line->DelayValue()->Mode(), dmSamples);
  EXPECT_EQ(Line->DelayValue()->Value(), 100);
}

TEST_F(DelayLineTest, ADelayWrittenBeforeAnyStreamIsComputedAtTheStartWave) {
  SetDelay(100, dmMilliseconds);
  EXPECT_EQ(Line->Delay(), 0);
  EXPECT_FALSE(Line->DelayBuffer());
  Source->StartWave(Pcm(11025));
  EXPECT_EQ(Line->Delay(), 1102);
}

TEST_F(DelayLineTest, TheLegacyDelayPropertyIsAFrameCountAndIsNeverWritten) {
  struct Case {
    int32_t Stored;
    int64_t Value;
  };
  for (const Case& c : {Case{441, 441}, Case{-5, 0}, Case{70000, 70000}}) {
    TWriter w;
    w.WriteInteger(c.Stored);
    TReader r(w.Data());
    Line->DefineProperties(r);
    const TReaderProc* read = r.FindDefinedProperty("Delay");
    ASSERT_NE(read, nullptr);
    (*read)(r);
    EXPECT_EQ(Line->DelayValue()->Mode(), dmSamples);
    EXPECT_EQ(Line->DelayValue()->Value(), c.Value);
    // Back to the defaults (70000 frames taken as milliseconds would be
    // beyond the limit).
    Line->DelayValue()->SetValue(TSLDelayValue::DefaultValue);
    Line->DelayValue()->SetMode(dmMilliseconds);
  }
  TWriter writer;
  Line->DefineProperties(writer);
  for (const auto& d : writer.TakeDefinedProperties()) EXPECT_NE(d.Name, "Delay");
}

TEST_F(DelayLineTest, ElevenOhTwoFramesWithTwoHundredFrameBuffers) {
  SetDelay(100, dmMilliseconds);
  Source->StartWave(Pcm(11025));
  for (int i = 0; i < 12; ++i) Feed(200);
  const auto buffers = Sink->Buffers();
  ASSERT_EQ(buffers.size(), 12u);
  for (int b = 0; b < 5; ++b)
    for (uint32_t f = 0; f < 200; ++f) ASSERT_EQ(Sample(*buffers[b], f), 0) << b << ":" << f;
  EXPECT_EQ(Output(), Join({Repeat(0, 1102), Range(1, 2400 - 1102)}));
  for (const auto& b : buffers) EXPECT_EQ(b->FrameCount(), 200u);
}

TEST_F(DelayLineTest, RandomBufferSizesGiveWhatAFrameByFrameFifoGives) {
  std::mt19937 rng(11);
  for (uint32_t d : {0u, 1u, 137u, 1102u, 2048u}) {
    SCOPED_TRACE(d);
    Sink->Clear();
    Next = 1;
    SetDelay(d, dmSamples);
    Source->StartWave(Pcm(Rate, 2, 32));
    std::vector<int32_t> fifo(d, 0);
    std::vector<int32_t> expected;
    size_t head = 0;
    for (int i = 0; i < 60; ++i) {
      // Sizes around D as well, so N = D, N < D and N > D all occur.
      uint32_t n = std::uniform_int_distribution<uint32_t>(0, 2 * d + 300)(rng);
      if (i % 7 == 0) n = d;
      for (uint32_t f = 0; f < n; ++f) {
        fifo.push_back(Next + static_cast<int32_t>(f));
        expected.push_back(fifo[head++]);
      }
      Feed(n, 2, 32);
    }
    const std::vector<int32_t> got = Output(0);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "frame " << i;
    std::vector<int32_t> negated(expected);
    for (int32_t& x : negated) x = -x;
    ASSERT_EQ(Output(1), negated);
    Source->Stop();
  }
}

TEST_F(DelayLineTest, EqualLengthsPassWithoutCopyingASample) {
  SetDelay(200, dmSamples);
  Source->StartWave(Pcm(11025));
  std::vector<IALAudioBuffer> sent;
  for (int i = 0; i < 4; ++i) sent.push_back(Feed(200));
  const auto got = Sink->Buffers();
  ASSERT_EQ(got.size(), 4u);
  // Each output holds the block of the buffer that went in one buffer earlier.
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i]->ReadData(), sent[i - 1]->ReadData());
  EXPECT_EQ(Output(), Join({Repeat(0, 200), Range(1, 600)}));
}

TEST_F(DelayLineTest, EveryEnabledWriteRestartsTheDelayWithSilence) {
  SetDelay(300, dmSamples);
  Source->StartWave(Pcm(11025));
  Feed(200);
  Feed(200);               // held: 101..400
  Line->SetEnabled(true);  // already enabled: the held frames are dropped
  Feed(200);
  Feed(200);
  EXPECT_EQ(Output(), Join({Repeat(0, 300), Range(1, 100), Repeat(0, 300), Range(401, 500)}));
}

TEST_F(DelayLineTest, ClearingTheHeldInputNeverChangesTheSendersSamples) {
  SetDelay(200, dmSamples);
  Source->StartWave(Pcm(11025));
  IALAudioBuffer sent = Feed(200);  // held by reference (equal lengths)
  Line->SetEnabled(true);
  for (uint32_t f = 0; f < 200; ++f) ASSERT_EQ(Sample(*sent, f), 1 + static_cast<int>(f));
}

TEST_F(DelayLineTest, ADisabledLinePassesBuffersAndEnablingStartsWithSilence) {
  SetDelay(250, dmSamples);
  Source->StartWave(Pcm(11025));
  Feed(200);
  Line->SetEnabled(false);
  Feed(200);
  Feed(200);
  Line->SetEnabled(true);
  Feed(200);
  EXPECT_EQ(Output(), Join({Repeat(0, 200), Range(201, 600), Repeat(0, 200)}));
  // The disabled buffers went out as they came (the same objects' samples).
  const auto got = Sink->Buffers();
  EXPECT_EQ(got.size(), 4u);
}

TEST_F(DelayLineTest, EightBitSilenceIs127) {
  SetDelay(150, dmSamples);
  Source->StartWave(Pcm(11025, 1, 8));
  IALAudioBuffer in = TALAudioBuffer::Create(11025, 8, 1, 200);
  for (uint32_t f = 0; f < 200; ++f) in->SetSample(f, 0, 200);
  Source->Send(in);
  const auto got = Sink->Buffers();
  ASSERT_EQ(got.size(), 1u);
  for (uint32_t f = 0; f < 150; ++f) ASSERT_EQ(got[0]->GetSample(f, 0), 127) << f;
  for (uint32_t f = 150; f < 200; ++f) ASSERT_EQ(got[0]->GetSample(f, 0), 200) << f;
}

TEST_F(DelayLineTest, GrowingRepeatsTheLastHeldFrameAndShrinkingDropsTheNewest) {
  struct Case {
    uint16_t Bits;
  };
  for (uint16_t bits : {16, 24, 32}) {
    SCOPED_TRACE(bits);
    Sink->Clear();
    Next = 1;
    SetDelay(1000, dmSamples);
    Source->StartWave(Pcm(11025, 2, bits));
    for (int i = 0; i < 5; ++i) Feed(200, 2, bits);  // held 1..1000
    Line->DelayValue()->SetValue(1102);
    EXPECT_EQ(Line->Delay(), 1102);
    for (int i = 0; i < 12; ++i) Feed(200, 2, bits);
    const std::vector<int32_t> grown =
        Join({Repeat(0, 1000), Range(1, 1000), Repeat(1000, 102), Range(1001, 2298)});
    EXPECT_EQ(Output(0), grown);
    std::vector<int32_t> negated(grown);
    for (int32_t& x : negated) x = -x;
    EXPECT_EQ(Output(1), negated) << "each channel holds its own last sample";
    Source->Stop();
  }

  Sink->Clear();
  Next = 1;
  SetDelay(1102, dmSamples);
  Source->StartWave(Pcm(11025));
  for (int i = 0; i < 6; ++i) Feed(200);  // out: 1102 zeros, 1..98; held 99..1200
  Line->DelayValue()->SetValue(1000);
  for (int i = 0; i < 6; ++i) Feed(200);
  EXPECT_EQ(Output(), Join({Repeat(0, 1102), Range(1, 98), Range(99, 1098), Range(1201, 1400)}));
}

TEST_F(DelayLineTest, GrowingFromNoDelayStartsWithSilence) {
  SetDelay(0, dmSamples);
  Source->StartWave(Pcm(11025));
  Feed(200);
  Line->DelayValue()->SetValue(50);
  Feed(200);
  EXPECT_EQ(Output(), Join({Range(1, 200), Repeat(0, 50), Range(201, 350)}));
}

TEST_F(DelayLineTest, ANewStartWaveRecomputesTheDelayAndStartsWithSilence) {
  SetDelay(10, dmMilliseconds);
  Source->StartWave(Pcm(11025));
  EXPECT_EQ(Line->Delay(), 110);
  Feed(200);
  Source->StartWave(Pcm(44100));  // mid-stream, without a stop
  EXPECT_EQ(Line->Delay(), 441);
  Sink->Clear();
  Rate = 44100;
  Next = 1;
  Feed(500);
  EXPECT_EQ(Output(), Join({Repeat(0, 441), Range(1, 59)}));
}

TEST_F(DelayLineTest, ABufferBeforeAnyStartWavePassesUndelayed) {
  SetDelay(100, dmSamples);
  Feed(200);
  EXPECT_EQ(Output(), Range(1, 200));
}

// Four delay lines of a minute at 48 kHz, four channels of 32 bits, each fed
// on a thread of its own and then freed with their window: their sample
// blocks (46 MB each, two at a time while a buffer passes) go back to the
// system. The free lists once kept 256 MiB of them.
TEST(DelayLineMemory, LinesFreedWithTheirWindowGiveTheirBlocksBack) {
  constexpr int Lines = 4;
  {
    TComponentPtr<TComponent> window(new TComponent(nullptr));
    std::vector<TTestSource*> sources;
    for (int i = 0; i < Lines; ++i) {
      auto* line = new TALDelayLine(window.get());
      line->DelayValue()->SetMode(dmMilliseconds);
      line->DelayValue()->SetValue(60000);
      auto* source = new TTestSource(window.get());
      auto* sink = new TTestSink(window.get());
      source->Out->Connect(line->InputPin());
      sink->In->Connect(line->OutputPin());
      sources.push_back(source);
    }
    std::vector<std::thread> threads;
    for (TTestSource* source : sources) {
      threads.emplace_back([source] {
        source->StartWave(Pcm(48000, 4, 32));
        for (int i = 0; i < 3; ++i) source->Send(Filled(48000, 1024, i, 4, 32));
        source->Stop();
      });
    }
    for (std::thread& t : threads) t.join();
  }
  EXPECT_LE(TOWNodePool::FreeBlockBytes(), std::size_t{32} << 20);
}

}  // namespace
