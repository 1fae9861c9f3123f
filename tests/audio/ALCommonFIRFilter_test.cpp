#include "ALCommonFIRFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "ALBandPass.h"
#include "ALStageTestKit.h"

using namespace stagekit;

namespace {

// A FIR stage whose design is a scaled unit impulse at the centre tap: the
// output is Gain times the input, NumTaps div 2 frames late. It shows the
// conversions, clamps and the ring without any design arithmetic.
class TScaledDelay : public TALCommonFIRFilter {
 public:
  using TALCommonFIRFilter::TALCommonFIRFilter;
  double Gain = 1.0;
  int DesignCount = 0;
  using TALCommonFIRFilter::FRedesignPending;

 protected:
  void DesignTaps(TSLAReal& Taps) override {
    ++DesignCount;
    std::fill(Taps.begin(), Taps.end(), 0.0);
    Taps[Taps.size() / 2] = Gain;
  }
};

class FirFrame : public ::testing::Test {
 protected:
  TComponentPtr<TComponent> Root{new TComponent(nullptr)};
  TTestSource* Source = new TTestSource(Root.get());
  TScaledDelay* Fir = new TScaledDelay(Root.get());
  TTestSink* Sink = new TTestSink(Root.get());

  void SetUp() override {
    Source->Pin->Connect(Fir->InputPin());
    Fir->OutputPin()->Connect(Sink->Pin.get());
    Fir->SetNumTaps(5);
  }
  std::vector<int32_t> SendAndCollect(uint32_t Rate, uint16_t Bits, uint16_t Channels,
                                      const std::vector<int32_t>& In) {
    Source->Send(MakeBuffer(Rate, Bits, Channels, In));
    return Samples(*Sink->Buffers.back());
  }
};

TEST_F(FirFrame, NumTapsIsOddAndAtLeastFive) {
  struct {
    int32_t Written, Stored;
  } const cases[] = {{4, 5}, {6, 7}, {40, 41}, {-3, 5}, {0, 5}, {280, 281}, {279, 279}};
  for (const auto& c : cases) {
    Fir->SetNumTaps(c.Written);
    EXPECT_EQ(Fir->NumTaps(), c.Stored) << c.Written;
  }
}

TEST_F(FirFrame, WritingTheCurrentValueRequestsNoRedesign) {
  Fir->SetNumTaps(41);
  Source->StartWave(Pcm(11025, 1, 16));
  ASSERT_TRUE(Fir->Designed());
  Fir->SetNumTaps(41);
  Fir->SetNumTaps(40);  // becomes 41
  Fir->SetAlpha(1.0);
  Fir->SetWindowType(wtHamming);
  EXPECT_FALSE(Fir->RedesignPending());
  Fir->SetAlpha(std::nan(""));
  EXPECT_FALSE(Fir->RedesignPending());
  EXPECT_EQ(Fir->Alpha(), 1.0);
  Fir->SetWindowType(wtBlackman);
  EXPECT_TRUE(Fir->RedesignPending());
}

TEST_F(FirFrame, RingHoldsHalfTheTaps) {
  struct {
    int32_t Taps;
    uint32_t Ring;
  } const cases[] = {{279, 139}, {41, 20}, {5, 2}};
  for (const auto& c : cases) {
    Fir->SetNumTaps(c.Taps);
    Source->StartWave(Pcm(11025, 2, 16));
    ASSERT_TRUE(Fir->History());
    EXPECT_EQ(Fir->History()->FrameCount(), c.Ring);
    EXPECT_EQ(Fir->History()->Channels(), 2);
    EXPECT_EQ(Fir->HistoryPos(), 0);
  }
}

// Offset, symmetric clamp and rounding per width; the output is 2 frames late.
TEST_F(FirFrame, ConversionsClampSymmetricallyAndRoundHalvesToEven) {
  struct {
    uint16_t Bits;
    double Gain;
    int32_t In, Out;  // signed values (8-bit: the stored byte)
  } const cases[] = {
      {16, 2.0, -20000, -32767},
      {16, 2.0, 20000, 32767},
      {16, 1.0, -32768, -32767},
      {16, 0.5, 5, 2},
      {16, 0.5, 7, 4},
      {16, 0.5, -5, -2},
      {8, 2.0, 127, 127},
      {8, 2.0, 130, 133},
      {8, 2.0, 0, 0},
      {8, 1.0, 255, 255},
      {24, 2.0, 5000000, 8388607},
      {24, 1.0, -8388608, -8388607},
      {24, 0.5, -3, -2},
      {32, 2.0, 2000000000, 2147483647},
      {32, 1.0, -2147483647 - 1, -2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Bits << " bits, gain " << c.Gain << ", in " << c.In);
    Fir->Gain = c.Gain;
    Source->StartWave(Pcm(11025, 1, c.Bits));
    const int32_t raw = c.Bits == 24 ? Raw24(c.In) : c.In;
    const int32_t silence = c.Bits == 8 ? 127 : 0;
    auto out = SendAndCollect(11025, c.Bits, 1, {raw, silence, silence});
    int32_t got = out[2];
    if (c.Bits == 24) got = Signed24(got);
    EXPECT_EQ(got, c.Out);
    EXPECT_EQ(out[0], silence);
  }
}

TEST_F(FirFrame, BeforeTheFirstStreamBuffersPassUntouched) {
  EXPECT_EQ(SendAndCollect(11025, 16, 1, {-32768, 5}), (std::vector<int32_t>{-32768, 5}));
  EXPECT_FALSE(Fir->History());
  EXPECT_EQ(Fir->DesignCount, 0);
}

TEST_F(FirFrame, AfterAStopSamplesOnlyPassTheClamps) {
  Source->StartWave(Pcm(11025, 1, 16));
  Source->Stop();
  EXPECT_FALSE(Fir->Designed());
  EXPECT_EQ(SendAndCollect(11025, 16, 1, {-32768, 5, 32767}),
            (std::vector<int32_t>{-32767, 5, 32767}));
}

TEST_F(FirFrame, UnsupportedContainerPassesUnchanged) {
  Fir->Gain = 3.0;
  Source->StartWave(Pcm(11025, 1, 20));
  EXPECT_EQ(SendAndCollect(11025, 24, 1, {100, 200, 300}), (std::vector<int32_t>{100, 200, 300}));
}

TEST_F(FirFrame, BufferOfAnotherShapeThanTheStreamPassesUnchanged) {
  Fir->Gain = 3.0;
  Source->StartWave(Pcm(11025, 2, 16));
  EXPECT_EQ(SendAndCollect(11025, 16, 1, {100, 200, 300}), (std::vector<int32_t>{100, 200, 300}));
}

TEST_F(FirFrame, TwentyFourBitsInThirtyTwoBitContainersFilterAsThirtyTwo) {
  Fir->Gain = 2.0;
  Source->StartWave(Pcm(11025, 1, 32, 24));
  EXPECT_EQ(SendAndCollect(11025, 32, 1, {3000000, 0, 0}), (std::vector<int32_t>{0, 0, 6000000}));
}

TEST_F(FirFrame, FilteringNeverChangesTheSendersSamples) {
  Fir->Gain = 2.0;
  Source->StartWave(Pcm(11025, 1, 16));
  auto in = MakeBuffer(11025, 16, 1, {10, 20, 30});
  Source->Send(in);
  EXPECT_EQ(Samples(*in), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(Samples(*Sink->Buffers[0]), (std::vector<int32_t>{0, 0, 20}));
}

// After any sequence of buffer sizes the ring holds the last H input frames,
// oldest at HistoryPos, silence before the stream's first frame.
TEST_F(FirFrame, RingHoldsTheLastInputFramesOldestFirst) {
  Fir->SetNumTaps(579);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> sample(-30000, 30000);
  const std::vector<std::vector<uint32_t>> sequences = {
      {200}, {200, 200}, {200, 200, 200, 200}, {1, 288, 1, 300, 5}, {289}, {1000, 17}};
  for (const auto& sizes : sequences) {
    Source->StartWave(Pcm(11025, 1, 16));
    std::vector<int32_t> all(289, 0);
    for (uint32_t n : sizes) {
      std::vector<int32_t> in(n);
      for (auto& s : in) s = sample(rng);
      all.insert(all.end(), in.begin(), in.end());
      Source->Send(MakeBuffer(11025, 16, 1, in));
    }
    const std::vector<int32_t> expected(all.end() - 289, all.end());
    const auto ring = Samples(*Fir->History());
    std::vector<int32_t> oldestFirst;
    for (uint32_t k = 0; k < 289; ++k) oldestFirst.push_back(ring[(Fir->HistoryPos() + k) % 289]);
    EXPECT_EQ(oldestFirst, expected);
  }
}

TEST_F(FirFrame, ParameterChangeWithoutAStreamWaitsForTheNextStart) {
  Fir->SetNumTaps(7);
  EXPECT_FALSE(Fir->RedesignPending());
  Source->StartWave(Pcm(11025, 1, 16));
  EXPECT_EQ(Fir->Taps().size(), 7u);
  EXPECT_EQ(Fir->History()->FrameCount(), 3u);
}

TEST_F(FirFrame, ChangeThenStopThenStartReplaysNothing) {
  Source->StartWave(Pcm(11025, 1, 16));
  Source->Send(MakeBuffer(11025, 16, 1, {1000, 2000, 3000}));
  Fir->Gain = 0.5;
  Fir->SetNumTaps(7);
  EXPECT_TRUE(Fir->RedesignPending());
  Source->Stop();
  Source->StartWave(Pcm(11025, 1, 16));
  EXPECT_FALSE(Fir->RedesignPending());
  EXPECT_EQ(SendAndCollect(11025, 16, 1, {100, 0, 0, 0}), (std::vector<int32_t>{0, 0, 0, 50}));
}

TEST_F(FirFrame, DisabledStretchResumesFromTheDelayLine) {
  Source->StartWave(Pcm(11025, 1, 16));
  Source->Send(MakeBuffer(11025, 16, 1, {1, 2, 3}));
  Fir->SetEnabled(false);
  EXPECT_EQ(SendAndCollect(11025, 16, 1, {50, 60}), (std::vector<int32_t>{50, 60}));
  Fir->SetEnabled(true);
  // The delay line still holds 2 and 3 from before the disabled stretch.
  EXPECT_EQ(SendAndCollect(11025, 16, 1, {4, 5}), (std::vector<int32_t>{2, 3}));
}

TEST_F(FirFrame, RedesignResetsTheRunningTime) {
  Source->StartWave(Pcm(11025, 1, 16));
  Source->Send(TALAudioBuffer::Create(11025, 16, 1, 1024));
  Fir->SetNumTaps(9);
  Source->Send(TALAudioBuffer::Create(11025, 16, 1, 1024));
  EXPECT_EQ(Sink->Buffers[1]->TimeStamp().StartTime, 928798);
  Source->Send(TALAudioBuffer::Create(11025, 16, 1, 1024));
  EXPECT_EQ(Sink->Buffers[2]->TimeStamp().StartTime, 0);
}

TEST_F(FirFrame, PublishedPropertiesInOrder) {
  auto* band = new TALBandPass(Root.get());
  std::vector<std::string> names;
  for (const auto& p : band->PublishedProperties()) names.push_back(p.Name);
  const std::vector<std::string> tail = {"Enabled",   "InputPin",   "OutputPin",
                                         "EnablePin", "WindowType", "Alpha",
                                         "NumTaps",   "FreqLow",    "FreqHigh"};
  ASSERT_GE(names.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(names.end() - tail.size(), names.end()), tail);

  // WindowType is stored by name.
  const TPropList props = band->PublishedProperties();
  TReader reader(std::vector<uint8_t>{7, 8, 'w', 't', 'K', 'a', 'i', 's', 'e', 'r'});
  FindProp(props, "WindowType")->Read(*band, reader);
  EXPECT_EQ(band->WindowType(), wtKaiser);
  TWriter writer;
  FindProp(props, "WindowType")->Write(*band, writer);
  EXPECT_EQ(writer.Data(), (std::vector<uint8_t>{7, 8, 'w', 't', 'K', 'a', 'i', 's', 'e', 'r'}));
}

}  // namespace

// ---- Whole buffers against a sample-by-sample reference ----

namespace {

// The stage's documented arithmetic, one sample at a time: the signed value
// (8-bit less 127) through a state of the designed taps, then the symmetric
// clamp and nearest-even rounding of the width.
struct TSampleBySample {
  uint16_t Bits;
  std::vector<IppsFIRState_64f*> States;
  TSampleBySample(uint16_t ABits, const TSLAReal& Taps, uint16_t Channels) : Bits(ABits) {
    States.assign(Channels, nullptr);
    for (auto*& s : States)
      ippsFIRInitAlloc_64f(&s, Taps.data(), static_cast<int>(Taps.size()), nullptr);
  }
  ~TSampleBySample() {
    for (auto* s : States) ippsFIRFree_64f(s);
  }
  int32_t In(int32_t Raw) const {
    if (Bits == 8) return Raw - 127;
    if (Bits == 24) return Signed24(Raw);
    return Raw;
  }
  int32_t Out(double Y) const {
    if (Bits == 8) return static_cast<int32_t>(std::nearbyint(std::clamp(Y + 127.0, 0.0, 255.0)));
    const double max = Bits == 16 ? 32767.0 : Bits == 24 ? 8388607.0 : 2147483647.0;
    const auto v = static_cast<int32_t>(std::nearbyint(std::clamp(Y, -max, max)));
    return Bits == 24 ? Raw24(v) : v;
  }
  // Filters interleaved raw samples as the stage stores them.
  std::vector<int32_t> Run(const std::vector<int32_t>& Raw) {
    std::vector<int32_t> out(Raw.size());
    const size_t channels = States.size();
    for (size_t i = 0; i < Raw.size(); ++i) {
      double y;
      ippsFIROne_64f(In(Raw[i]), &y, States[i % channels]);
      out[i] = Out(y);
    }
    return out;
  }
};

std::vector<int32_t> RandomRaw(std::mt19937& Rng, uint16_t Bits, size_t Count) {
  // Loud enough that the band-pass output clips now and then.
  const int64_t lo = Bits == 8 ? 0 : -(int64_t{1} << (Bits - 1));
  const int64_t hi = Bits == 8 ? 255 : (int64_t{1} << (Bits - 1)) - 1;
  std::uniform_int_distribution<int64_t> d(lo, hi);
  std::vector<int32_t> v(Count);
  for (auto& x : v) {
    x = static_cast<int32_t>(d(Rng));
    if (Bits == 24) x = Raw24(x);
  }
  return v;
}

}  // namespace

class FirWholeBuffers : public ::testing::TestWithParam<uint16_t> {};

// Buffers of many sizes (0 frames included) through a real band-pass give,
// bit for bit, what filtering each sample alone gives, for every width and
// for mono, stereo and three-channel frames; a band edge changed in the
// middle of the stream primes the new states with the ring exactly as
// feeding those frames one by one does.
TEST_P(FirWholeBuffers, EqualSampleBySampleFiltering) {
  const uint16_t bits = GetParam();
  for (const uint16_t channels : {uint16_t{1}, uint16_t{2}, uint16_t{3}}) {
    SCOPED_TRACE(testing::Message() << channels << " channels");
    const uint32_t rate = 11025;
    TComponentPtr<TComponent> root{new TComponent(nullptr)};
    auto* source = new TTestSource(root.get());
    auto* band = new TALBandPass(root.get());
    auto* sink = new TTestSink(root.get());
    source->Pin->Connect(band->InputPin());
    band->OutputPin()->Connect(sink->Pin.get());
    band->SetNumTaps(279);
    band->SetFreqLow(300);
    band->SetFreqHigh(2000);
    source->StartWave(Pcm(rate, channels, bits));
    std::mt19937 rng(bits * 10 + channels);
    const TSLAReal firstTaps = band->Taps();
    TSampleBySample ref(bits, firstTaps, channels);

    std::vector<int32_t> sent;
    for (uint32_t frames : {200u, 1u, 0u, 1024u, 3000u, 17u, 139u, 140u, 5u}) {
      auto raw = RandomRaw(rng, bits, size_t{frames} * channels);
      sent.insert(sent.end(), raw.begin(), raw.end());
      source->Send(MakeBuffer(rate, bits, channels, raw));
      ASSERT_EQ(Samples(*sink->Buffers.back()), ref.Run(raw)) << frames << " frames";
    }

    // Redesign: the new states are fed the last 139 input frames first.
    band->SetFreqHigh(2500);
    auto raw = RandomRaw(rng, bits, size_t{700} * channels);
    source->Send(MakeBuffer(rate, bits, channels, raw));
    ASSERT_NE(band->Taps(), firstTaps);
    TSampleBySample primed(bits, band->Taps(), channels);
    const size_t ring = size_t{279 / 2} * channels;
    primed.Run(std::vector<int32_t>(sent.end() - static_cast<std::ptrdiff_t>(ring), sent.end()));
    EXPECT_EQ(Samples(*sink->Buffers.back()), primed.Run(raw));
  }
}

// Long mono and stereo 16-bit buffers (whole runs of frames and a remainder)
// round exact halves to even and clamp symmetrically in every position, as a
// single sample does: every input is odd, halved, or doubled past the range.
TEST_F(FirFrame, LongBuffersRoundHalvesToEvenAndClampEverywhere) {
  for (const uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
    for (const double gain : {0.5, 2.0, -1.0}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, gain " << gain);
      Fir->Gain = gain;
      Source->StartWave(Pcm(44100, channels, 16));
      const size_t frames = 1030;
      std::vector<int32_t> in(frames * channels);
      std::mt19937 rng(static_cast<unsigned>(channels * 100 + gain * 4));
      std::uniform_int_distribution<int32_t> d(-16384, 16383);
      for (size_t i = 0; i < in.size(); ++i) {
        // Odd values, the extremes now and then.
        in[i] = i % 97 == 3 ? -32768 : i % 89 == 5 ? 32767 : 2 * d(rng) + 1;
      }
      const std::vector<int32_t> out = SendAndCollect(44100, 16, channels, in);
      ASSERT_EQ(out.size(), in.size());
      for (size_t i = 0; i < in.size(); ++i) {
        // Two frames late; the first two frames are the silent start.
        const size_t delay = 2 * size_t{channels};
        const double y = i < delay ? 0.0 : gain * in[i - delay];
        const auto expected =
            static_cast<int32_t>(std::nearbyint(std::clamp(y, -32767.0, 32767.0)));
        ASSERT_EQ(out[i], expected) << "sample " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, FirWholeBuffers, ::testing::Values(8, 16, 24, 32));

TEST_F(FirFrame, TapCountHasAnUpperLimitAndNothingIsAllocatedBeforeTheStream) {
  struct {
    int32_t Written, Stored;
  } const cases[] = {{65535, 65535},
                     {65536, 65535},
                     {65537, 65535},
                     {400000001, 65535},
                     {std::numeric_limits<int32_t>::max(), 65535}};
  for (const auto& c : cases) {
    Fir->SetNumTaps(c.Written);
    EXPECT_EQ(Fir->NumTaps(), c.Stored) << c.Written;
    EXPECT_TRUE(Fir->Taps().empty()) << "no design before a stream";
  }
  // A stream start designs at the limit, not at the written value.
  Source->StartWave(Pcm(11025, 1, 16));
  EXPECT_EQ(Fir->Taps().size(), 65535u);
  EXPECT_EQ(Fir->History()->FrameCount(), 32767u);
}

TEST_F(FirFrame, ZeroFrameBuffersPassWhileStreaming) {
  for (uint16_t bits : {8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    Source->StartWave(Pcm(11025, 2, bits));
    Source->Send(TALAudioBuffer::Create(11025, bits, 2, 0));
    ASSERT_FALSE(Sink->Buffers.empty());
    EXPECT_EQ(Sink->Buffers.back()->FrameCount(), 0u);
    // The history goes on untouched: a following buffer is filtered as usual.
    Source->Send(MakeBuffer(11025, bits, 2, std::vector<int32_t>(10, bits == 8 ? 127 : 0)));
    EXPECT_EQ(Sink->Buffers.back()->FrameCount(), 5u);
  }
}
