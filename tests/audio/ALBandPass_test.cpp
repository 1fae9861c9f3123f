/*
 * Tests the band-pass stage by wiring a test source, the stage and a test sink under one root,
 * sending PCM buffers through, and checking the sink's samples. Expected results come from the
 * stage's own taps, from a second rig given the same input differently, or from the design
 * function called directly. The taps are read only after a start-wave, because the design needs
 * the stream's rate. Setters mark a redesign as pending, and the next buffer applies it.
 */
#include "ALBandPass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "ALStageTestKit.h"
#include "ClassLibError.h"
#include "TClassRegistry.h"

using namespace stagekit;

namespace {

constexpr double Pi = std::numbers::pi;

// A band-pass with a source and a sink around it.
struct TBandRig {
  // Root is the only smart pointer here; the three stages are held as raw pointers and get Root as
  // their owner argument.
  TComponentPtr<TComponent> Root{new TComponent(nullptr)};
  TTestSource* Source = new TTestSource(Root.get());
  TALBandPass* Band = new TALBandPass(Root.get());
  TTestSink* Sink = new TTestSink(Root.get());
  TBandRig() {
    // Source feeds the stage's input and the stage's output feeds the sink, so the sink's buffers
    // are exactly the stage's output.
    Source->Pin->Connect(Band->InputPin());
    Band->OutputPin()->Connect(Sink->Pin.get());
  }
};

// The same seed always gives the same samples, uniform in [-Amplitude, Amplitude], so two rigs can
// be fed identical noise.
std::vector<int32_t> Noise(size_t Count, unsigned Seed, int32_t Amplitude = 20000) {
  std::mt19937 rng(Seed);
  std::uniform_int_distribution<int32_t> d(-Amplitude, Amplitude);
  std::vector<int32_t> v(Count);
  for (auto& s : v) s = d(rng);
  return v;
}

// Magnitude response measured with sines through the stage matches the one
// computed from the stage's taps.
TEST(BandPass, MeasuredMagnitudeResponseMatchesTheTaps) {
  TBandRig rig;
  rig.Band->SetNumTaps(101);
  rig.Band->SetFreqLow(1500);
  rig.Band->SetFreqHigh(3500);
  constexpr uint32_t Rate = 11025;
  // Settle equals the tap count, so the 101-tap history holds only real input before measuring
  // starts. 2205 samples at 11025 Hz is 0.2 s, a 5 Hz bin, so every tested tone completes whole
  // periods (300 Hz gives 60) and the single-bin sum has no leakage.
  constexpr uint32_t Settle = 101, Measured = 2205;  // 5 Hz bins: whole periods
  for (double f : {300.0, 1000.0, 1500.0, 2000.0, 2500.0, 3000.0, 3500.0, 4000.0, 5000.0}) {
    SCOPED_TRACE(f);
    // Cleared so that Buffers[0] is this tone's output.
    rig.Sink->Buffers.clear();
    rig.Source->StartWave(Pcm(Rate, 1, 16));
    std::vector<int32_t> in(Settle + Measured);
    for (size_t n = 0; n < in.size(); ++n)
      in[n] = static_cast<int32_t>(std::lround(10000 * std::sin(2 * Pi * f * n / Rate)));
    rig.Source->Send(MakeBuffer(Rate, 16, 1, in));
    const auto out = Samples(*rig.Sink->Buffers[0]);

    // A one-bin DFT using the absolute sample index n; a sine of amplitude A gives a magnitude of
    // A·N/2, hence the scaling by 2/Measured/10000.
    std::complex<double> measured = 0;
    for (uint32_t k = 0; k < Measured; ++k) {
      const uint32_t n = Settle + k;
      measured += static_cast<double>(out[n]) * std::polar(1.0, -2 * Pi * f * n / Rate);
    }
    const double measuredGain = 2 * std::abs(measured) / Measured / 10000;

    // The filter's frequency response at f, taken directly from its taps; the 2e-4 tolerance
    // covers the rounding of input and output to integers.
    std::complex<double> response = 0;
    const auto& taps = rig.Band->Taps();
    for (size_t k = 0; k < taps.size(); ++k)
      response += taps[k] * std::polar(1.0, -2 * Pi * f * k / Rate);
    EXPECT_NEAR(measuredGain, std::abs(response), 2e-4);
  }
}

TEST(BandPass, PassesItsBandAndStopsTheRest) {
  TBandRig rig;
  // With 279 taps and the default 1500 to 3500 Hz band, the band's centre must pass at unit gain,
  // and tones at 500 and 5000 Hz must fall below 1%.
  rig.Band->SetNumTaps(279);
  rig.Source->StartWave(Pcm(11025, 1, 16));
  const auto& taps = rig.Band->Taps();
  auto gainAt = [&](double f) {
    std::complex<double> r = 0;
    for (size_t k = 0; k < taps.size(); ++k)
      r += taps[k] * std::polar(1.0, -2 * Pi * f * k / 11025);
    return std::abs(r);
  };
  EXPECT_NEAR(gainAt(2500), 1.0, 0.01);
  EXPECT_LT(gainAt(500), 0.01);
  EXPECT_LT(gainAt(5000), 0.01);
}

// A redesign during a stream gives the same output as a fresh filter that
// was fed the same last H frames before the buffer.
TEST(BandPass, RedesignDuringAStreamEqualsAFreshFilterFedTheLastFrames) {
  constexpr uint16_t Channels = 2;
  TBandRig running;
  running.Band->SetNumTaps(41);  // H = 20
  running.Source->StartWave(Pcm(11025, Channels, 16));
  const auto before = Noise(Channels * 333, 11);
  // The 333 frames go in as 300 and 33 frames, so the history crosses a buffer boundary.
  running.Source->Send(MakeBuffer(11025, 16, Channels, {before.begin(), before.begin() + 2 * 300}));
  running.Source->Send(MakeBuffer(11025, 16, Channels, {before.begin() + 2 * 300, before.end()}));
  running.Band->SetFreqLow(800);
  running.Band->SetNumTaps(61);  // the ring keeps its 20 frames until the next start
  // The setters only mark the change; the next buffer applies it.
  ASSERT_TRUE(running.Band->RedesignPending());
  const auto after = Noise(Channels * 500, 12);
  running.Source->Send(MakeBuffer(11025, 16, Channels, after));
  EXPECT_FALSE(running.Band->RedesignPending());

  TBandRig fresh;
  fresh.Band->SetNumTaps(61);
  fresh.Band->SetFreqLow(800);
  fresh.Source->StartWave(Pcm(11025, Channels, 16));
  // Only the last 20 frames, matching the history the 41-tap design left. The fresh 61-tap filter
  // sees zeros before them, as the running one does.
  fresh.Source->Send(MakeBuffer(11025, 16, Channels, {before.end() - Channels * 20, before.end()}));
  fresh.Source->Send(MakeBuffer(11025, 16, Channels, after));

  EXPECT_EQ(running.Band->Taps(), fresh.Band->Taps());
  EXPECT_EQ(Samples(*running.Sink->Buffers.back()), Samples(*fresh.Sink->Buffers.back()));
}

TEST(BandPass, RandomSplitsEqualOneLongBuffer) {
  constexpr uint16_t Channels = 2;
  const auto signal = Noise(Channels * 6000, 5);
  TBandRig whole;
  whole.Band->SetNumTaps(279);
  whole.Source->StartWave(Pcm(44100, Channels, 16));
  whole.Source->Send(MakeBuffer(44100, 16, Channels, signal));

  TBandRig split;
  split.Band->SetNumTaps(279);
  split.Source->StartWave(Pcm(44100, Channels, 16));
  std::mt19937 rng(9);
  // Sizes include zero, so empty buffers are sent too; the min below trims the last chunk so the
  // frames add up to 6000.
  std::uniform_int_distribution<size_t> size(0, 400);
  for (size_t pos = 0; pos < 6000;) {
    const size_t n = std::min(size(rng), 6000 - pos);
    split.Source->Send(
        MakeBuffer(44100, 16, Channels,
                   {signal.begin() + Channels * pos, signal.begin() + Channels * (pos + n)}));
    pos += n;
  }
  // The stage really filtered: a pass-through would make the comparison below empty of meaning.
  ASSERT_EQ(AllSamples(*whole.Sink).size(), signal.size());
  ASSERT_NE(AllSamples(*whole.Sink), signal);
  EXPECT_EQ(AllSamples(*split.Sink), AllSamples(*whole.Sink));
}

TEST(BandPass, ChannelsAreFilteredIndependently) {
  const auto left = Noise(700, 1), right = Noise(700, 2);
  std::vector<int32_t> stereo;
  // Interleaved left, right; below, output sample 2i+c must equal a mono filter's output i for
  // channel c.
  for (size_t i = 0; i < left.size(); ++i) stereo.insert(stereo.end(), {left[i], right[i]});
  TBandRig st;
  st.Source->StartWave(Pcm(11025, 2, 16));
  st.Source->Send(MakeBuffer(11025, 16, 2, stereo));
  const auto out = Samples(*st.Sink->Buffers[0]);
  ASSERT_EQ(out.size(), stereo.size());
  for (int c = 0; c < 2; ++c) {
    TBandRig mono;
    mono.Source->StartWave(Pcm(11025, 1, 16));
    mono.Source->Send(MakeBuffer(11025, 16, 1, c == 0 ? left : right));
    const auto m = Samples(*mono.Sink->Buffers[0]);
    ASSERT_EQ(m.size(), left.size());
    for (size_t i = 0; i < m.size(); ++i) ASSERT_EQ(out[2 * i + c], m[i]) << c << " " << i;
  }
}

TEST(BandPass, EightBitConstantSettlesAtSilence) {
  TBandRig rig;  // default design: 1500 to 3500 Hz, 41 taps
  rig.Source->StartWave(Pcm(11025, 1, 8));
  const auto out = [&] {
    rig.Source->Send(MakeBuffer(11025, 8, 1, std::vector<int32_t>(200, 128)));
    return Samples(*rig.Sink->Buffers[0]);
  }();
  ASSERT_EQ(out.size(), 200u);
  // A constant has no energy in the pass band, so from index 41 on, once the 41-tap history holds
  // only input, each output must hold one fixed value. The earlier outputs include the start-up
  // transient.
  for (size_t i = 41; i < out.size(); ++i) ASSERT_EQ(out[i], 127) << i;
}

TEST(BandPass, DesignIsLimitedBelowHalfTheRate) {
  struct {
    double Low, High;
    double DesignLow, DesignHigh;
  } const cases[] = {
      {1500, 3500, 1500, 3500},
      {5000, 7000, 5000, 0.49999 * 11025},
      {6000, 7000, 0.99999 * (0.49999 * 11025), 0.49999 * 11025},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Low);
    TBandRig rig;
    // The high edge is set first, so neither setter has to move the other edge.
    rig.Band->SetFreqHigh(c.High);
    rig.Band->SetFreqLow(c.Low);
    rig.Source->StartWave(Pcm(11025, 1, 16));
    TSLAReal expected;
    DesignBandPassTaps(expected, 41, wtHamming, c.DesignLow, c.DesignHigh, 11025, 1.0);
    EXPECT_EQ(rig.Band->Taps(), expected);
    EXPECT_EQ(rig.Band->FreqLow(), c.Low);
    EXPECT_EQ(rig.Band->FreqHigh(), c.High);
  }
}

TEST(BandPass, EdgeSettersKeepTheBandOrdered) {
  struct {
    const char* Name;
    bool SetLow;
    double Value;
    double Low, High;
    bool Redesign;
  } const cases[] = {
      {"low above high", true, 4000, 4000, 4000 / 0.99999, true},
      {"high below low", false, 1000, 1000 * 0.99999, 1000, true},
      {"low zero", true, 0, 1500, 3500, false},
      {"low negative", true, -5, 1500, 3500, false},
      {"high negative", false, -1, 1500, 3500, false},
      {"low unchanged", true, 1500, 1500, 3500, false},
      {"high unchanged", false, 3500, 1500, 3500, false},
      {"low NaN", true, std::nan(""), 1500, 3500, false},
      {"plain low", true, 1200, 1200, 3500, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBandRig rig;
    rig.Source->StartWave(Pcm(11025, 1, 16));
    if (c.SetLow)
      rig.Band->SetFreqLow(c.Value);
    else
      rig.Band->SetFreqHigh(c.Value);
    EXPECT_DOUBLE_EQ(rig.Band->FreqLow(), c.Low);
    EXPECT_DOUBLE_EQ(rig.Band->FreqHigh(), c.High);
    EXPECT_EQ(rig.Band->RedesignPending(), c.Redesign);
  }
}

TEST(BandPass, StoredPairsLoadAsStoredWhateverTheDefaults) {
  TBandRig rig;
  rig.Band->SetFreqLow(5000);  // pushes the upper edge just above it
  // Setting the edges in stored order restores both values, even though the first setter moved the
  // other edge.
  rig.Band->SetFreqHigh(6000);
  EXPECT_EQ(rig.Band->FreqLow(), 5000);
  EXPECT_EQ(rig.Band->FreqHigh(), 6000);
}

// A stream without a rate cannot be designed for: the start-wave's sender
// learns why, and the stream's buffers pass unchanged instead of being
// filtered with non-finite taps.
TEST(BandPass, StreamWithoutARateIsRefusedAndPassesUnchanged) {
  TBandRig rig;
  // The sender sees the refusal as an exception, yet the sink still receives the start-wave.
  EXPECT_THROW(rig.Source->StartWave(Pcm(0, 1, 16)), EInvalidOperation);
  EXPECT_EQ(rig.Sink->Count<TOWStartWaveOperation>(), 1);
  // The extreme value -32768 is included to show that samples are passed through unchanged.
  rig.Source->Send(MakeBuffer(11025, 16, 1, {-32768, 5, 7}));
  EXPECT_EQ(Samples(*rig.Sink->Buffers.back()), (std::vector<int32_t>{-32768, 5, 7}));
}

TEST(BandPass, RegisteredByClassName) {
  TBandRig rig;
  // Creation by class name under Root must produce an instance of the band-pass class.
  EXPECT_NE(dynamic_cast<TALBandPass*>(CreateComponent("TALBandPass", rig.Root.get())), nullptr);
}

}  // namespace
