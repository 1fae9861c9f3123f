/*
 * Checks the DC-removing stage against the recursion y[n] = x[n-1] - x[n-2] + a*y[n-1], where a
 * depends on the sample rate. Each fixture test links a test source to the stage and the stage to
 * a test sink, all owned by one root component. It then starts a stream with StartWave, sends
 * buffers, and reads what the sink recorded. The tests cover the widths 8, 16, 24 and 32, channel
 * independence, saturation, history across buffer splits and enable toggles, and the reset on a
 * new StartWave. They also cover the inputs that must pass through untouched. A second reference
 * runs the single-precision IIR primitive over a whole signal to pin down the exact output
 * conversions.
 */
#include "ALRemoveDC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "ALStageTestKit.h"
#include "TClassRegistry.h"

using namespace stagekit;

namespace {

// The recursion y[n] = x[n-1] - x[n-2] + a*y[n-1] run directly, one channel.
std::vector<double> Reference(const std::vector<double>& X, uint32_t Rate) {
  const double a = TALRemoveDC::CoefficientForRate(Rate);
  std::vector<double> y(X.size());
  double x1 = 0, x2 = 0, y1 = 0;
  for (size_t n = 0; n < X.size(); ++n) {
    y[n] = x1 - x2 + a * y1;
    // x2 must take the old x1 before x1 is overwritten; in the other order the difference term
    // would always be zero.
    x2 = x1;
    x1 = X[n];
    y1 = y[n];
  }
  return y;
}

// gtest builds a new fixture for every TEST_F, so each test gets its own chain, and SetUp links it
// before the test body runs.
class DCRemover : public ::testing::Test {
 protected:
  TComponentPtr<TComponent> Root{new TComponent(nullptr)};
  TTestSource* Source = new TTestSource(Root.get());
  TALRemoveDC* Stage = new TALRemoveDC(Root.get());
  TTestSink* Sink = new TTestSink(Root.get());

  void SetUp() override {
    Source->Pin->Connect(Stage->InputPin());
    Stage->OutputPin()->Connect(Sink->Pin.get());
  }
};

TEST(DCRemoverCoefficient, DependsOnTheRate) {
  // A higher rate gives a coefficient closer to 1, so each frame decays less.
  EXPECT_FLOAT_EQ(TALRemoveDC::CoefficientForRate(11025), 0.98860192f);
  EXPECT_FLOAT_EQ(TALRemoveDC::CoefficientForRate(44100), 0.99715048f);
}

TEST_F(DCRemover, KnownResponsesPerWidth) {
  // Isolated sample of 1000: one frame late, then (a - 1) * 1000 -> -11.
  struct {
    uint16_t Bits;
  } const widths[] = {{16}, {24}, {32}};
  for (const auto& w : widths) {
    SCOPED_TRACE(w.Bits);
    // The record is cleared for each width so that Buffers[0] is that width's only output buffer.
    Sink->Buffers.clear();
    Source->StartWave(Pcm(11025, 1, w.Bits));
    Source->Send(MakeBuffer(11025, w.Bits, 1, {1000, 0, 0, 0}));
    auto out = Samples(*Sink->Buffers[0]);
    // 24-bit samples come back zero-extended, so they are sign-extended before being compared with
    // the negative -11.
    if (w.Bits == 24)
      for (auto& v : out) v = Signed24(v);
    // Frame 3 is 0.98860192 * (-11.4), about -11.27, which also rounds to -11.
    EXPECT_EQ(out, (std::vector<int32_t>{0, 1000, -11, -11}));
  }
}

TEST_F(DCRemover, ConstantInputDecaysByTheCoefficient) {
  Source->StartWave(Pcm(11025, 1, 16));
  const std::vector<double> x(2000, 1000.0);
  Source->Send(MakeBuffer(11025, 16, 1, std::vector<int32_t>(x.size(), 1000)));
  const auto out = Samples(*Sink->Buffers[0]);
  const auto ref = Reference(x, 11025);
  ASSERT_EQ(out.size(), ref.size());
  // History starts at zero, so the first output is 0 whatever the input.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 1000);
  // From frame 2 on, the difference term is zero and the output is 1000*a^(n-1); the tolerance of
  // 1 absorbs rounding to integers.
  for (size_t n = 0; n < out.size(); ++n) ASSERT_NEAR(out[n], ref[n], 1.0) << n;
  // After 1999 decays by 0.9886 the value is about 1000*e^-22.9, far below one.
  EXPECT_LE(std::abs(out.back()), 1);
}

TEST_F(DCRemover, FullScaleStepSaturatesInsteadOfWrapping) {
  Source->StartWave(Pcm(11025, 1, 16));
  std::vector<int32_t> in(4000, -32768);
  // 4000 frames at the negative limit are followed by 100 at the positive limit, so frame 4001
  // sees a step of 65535, far beyond the 16-bit range.
  in.resize(4100, 32767);
  Source->Send(MakeBuffer(11025, 16, 1, in));
  const auto out = Samples(*Sink->Buffers[0]);
  std::vector<double> x(in.begin(), in.end());
  const auto ref = Reference(x, 11025);
  ASSERT_EQ(out.size(), in.size());
  EXPECT_EQ(out[4001], 32767);
  for (size_t n = 4001; n < out.size(); ++n) {
    // The reference is never clamped; the test passes only if the stage clips the written samples
    // while its own history keeps the unclamped value.
    const double expected = std::min(ref[n], 32767.0);
    ASSERT_NEAR(out[n], expected, 1.0) << n;
    // A wrapped result would turn negative; saturation keeps every frame from 4001 on at zero or
    // above.
    ASSERT_GE(out[n], 0) << n;
  }
}

TEST_F(DCRemover, ChannelsAreIndependent) {
  Source->StartWave(Pcm(11025, 2, 16));
  Source->Send(MakeBuffer(11025, 16, 2, {1000, 0, 0, 500, 0, 0, 0, 0}));
  // Channel 1 gets 500 one frame after channel 0 gets 1000; its response (a-1)*500, about -5.7,
  // rounds to -6, so each channel keeps its own history.
  EXPECT_EQ(Samples(*Sink->Buffers[0]), (std::vector<int32_t>{0, 0, 1000, 0, -11, 500, -11, -6}));
}

TEST_F(DCRemover, RandomSplitsEqualOneLongBuffer) {
  std::mt19937 rng(7);
  // The expression sample/2 + 8000 spans -7000..23000, inside the 16-bit range, so saturation
  // cannot disturb the comparison.
  std::uniform_int_distribution<int32_t> sample(-30000, 30000);
  std::vector<int32_t> signal(2 * 5000);
  for (auto& s : signal) s = sample(rng) / 2 + 8000;  // with a DC part

  Source->StartWave(Pcm(44100, 2, 16));
  Source->Send(MakeBuffer(44100, 16, 2, signal));
  const auto whole = Samples(*Sink->Buffers[0]);
  // The stage really filtered: a pass-through would make the comparison below empty of meaning.
  ASSERT_EQ(whole.size(), signal.size());
  ASSERT_NE(whole, signal);

  Sink->Buffers.clear();
  // A new StartWave resets the history, so the split run starts from the same state as the whole
  // run.
  Source->StartWave(Pcm(44100, 2, 16));
  std::uniform_int_distribution<size_t> size(0, 700);
  for (size_t pos = 0; pos < 5000;) {
    // Sizes run from 0 to 700 frames, capped at what remains; zero-frame buffers can occur and
    // must change nothing.
    const size_t n = std::min(size(rng), 5000 - pos);
    Source->Send(
        MakeBuffer(44100, 16, 2, {signal.begin() + 2 * pos, signal.begin() + 2 * (pos + n)}));
    pos += n;
  }
  // The concatenated output matches bit for bit only if history carries across every buffer
  // boundary.
  EXPECT_EQ(AllSamples(*Sink), whole);
}

TEST_F(DCRemover, NewStartWaveRebuildsForTheNewRate) {
  Source->StartWave(Pcm(11025, 1, 16));
  Source->Send(MakeBuffer(11025, 16, 1, {3000, 3000, 3000}));
  Source->StartWave(Pcm(44100, 1, 16));
  Source->Send(MakeBuffer(44100, 16, 1, {10000, 0, 0}));
  // History from zero, and (a - 1) * 10000 with a of 44100 Hz.
  EXPECT_EQ(Samples(*Sink->Buffers.back()), (std::vector<int32_t>{0, 10000, -28}));
}

TEST_F(DCRemover, DisabledStretchesLeaveTheHistoryWhereItStopped) {
  const std::vector<int32_t> a = {1000, 2000, -500}, skipped = {9999, 9999}, b = {300, 0, 0};
  Source->StartWave(Pcm(11025, 1, 16));
  Source->Send(MakeBuffer(11025, 16, 1, a));
  // While the stage is disabled, skipped passes through untouched and must not enter the history.
  Stage->SetEnabled(false);
  Source->Send(MakeBuffer(11025, 16, 1, skipped));
  Stage->SetEnabled(true);
  Source->Send(MakeBuffer(11025, 16, 1, b));

  // A second chain that never sees skipped gives the output that b should have after a alone.
  TComponentPtr<TComponent> root{new TComponent(nullptr)};
  auto* src = new TTestSource(root.get());
  auto* fresh = new TALRemoveDC(root.get());
  auto* sink = new TTestSink(root.get());
  src->Pin->Connect(fresh->InputPin());
  fresh->OutputPin()->Connect(sink->Pin.get());
  src->StartWave(Pcm(11025, 1, 16));
  src->Send(MakeBuffer(11025, 16, 1, a));
  src->Send(MakeBuffer(11025, 16, 1, b));
  EXPECT_EQ(Samples(*Sink->Buffers[1]), skipped);
  // b sent after re-enabling matches the fresh chain's b, so the history stayed where a left it.
  EXPECT_EQ(Samples(*Sink->Buffers[2]), Samples(*sink->Buffers[1]));
}

TEST_F(DCRemover, UnsupportedWidthsAndBuffersBeforeAStreamPassUnchanged) {
  // No StartWave has been sent yet, so there is no stream to filter by and the buffer arrives
  // unchanged.
  Source->Send(MakeBuffer(11025, 16, 1, {1000, 1000}));
  EXPECT_EQ(Samples(*Sink->Buffers.back()), (std::vector<int32_t>{1000, 1000}));
  // A 20-bit stream is not filtered, and the 24-bit buffer sent in it comes out unchanged.
  Source->StartWave(Pcm(11025, 1, 20));
  Source->Send(MakeBuffer(11025, 24, 1, {1000, 1000}));
  EXPECT_EQ(Samples(*Sink->Buffers.back()), (std::vector<int32_t>{1000, 1000}));
  // A stream without a rate has no coefficient: no filtering, no NaNs.
  Source->StartWave(Pcm(0, 1, 16));
  Source->Send(MakeBuffer(11025, 16, 1, {1000, 1000}));
  EXPECT_EQ(Samples(*Sink->Buffers.back()), (std::vector<int32_t>{1000, 1000}));
}

TEST_F(DCRemover, BufferOfAnotherShapeThanTheStreamPassesUnchanged) {
  Source->StartWave(Pcm(11025, 2, 16));
  // Three mono frames in a stereo stream disagree with the stream's shape, so nothing is filtered.
  Source->Send(MakeBuffer(11025, 16, 1, {1000, 1000, 1000}));
  EXPECT_EQ(Samples(*Sink->Buffers.back()), (std::vector<int32_t>{1000, 1000, 1000}));
}

TEST_F(DCRemover, EightBitIsWrittenBackAroundSilence127) {
  Source->StartWave(Pcm(11025, 1, 8));
  // 127 is silence for the platform; the filter sees the stored value 0..255,
  // so a constant 127 is a DC step that decays back to silence.
  Source->Send(MakeBuffer(11025, 8, 1, {200, 127, 127, 0}));
  // Frame 1 is 200 + 127 = 327, clamped to 255. Frame 2 is 127 - 200 + a*200, about 124.7, written
  // as 252; this shows the history kept 200 rather than the clamped value. Frame 3 is a*124.7,
  // about 123.3, written as 250.
  EXPECT_EQ(Samples(*Sink->Buffers[0]), (std::vector<int32_t>{127, 255, 252, 250}));
}

TEST_F(DCRemover, RegisteredByClassName) {
  // CreateComponent must build a TALRemoveDC from its class name.
  EXPECT_NE(dynamic_cast<TALRemoveDC*>(CreateComponent("TALRemoveDC", Root.get())), nullptr);
}

}  // namespace

namespace {

// The stage's conversions written out one sample at a time around the same
// recursion primitive: in, by width, to single precision; out with the
// width's rounding, saturation (16 and 8 bits) or wrap-around (24 and 32).
std::vector<int32_t> ConvertedReference(uint16_t Bits, const std::vector<int32_t>& Raw,
                                        uint32_t Rate) {
  const float a = TALRemoveDC::CoefficientForRate(Rate);
  // These order-2 taps are built from the ±1 of the two-frame difference and the feedback a, so
  // the primitive runs Reference's recursion in single precision.
  const Ipp32f taps[6] = {0.0f, -1.0f, 1.0f, -1.0f, a, 0.0f};
  IppsIIRState_32f* state = nullptr;
  ippsIIRInitAlloc_32f(&state, taps, 2, nullptr);
  std::vector<float> work(Raw.size());
  for (size_t i = 0; i < Raw.size(); ++i)
    work[i] = static_cast<float>(Bits == 24 ? Signed24(Raw[i]) : Raw[i]);
  // One call over the whole signal, with history from zero, is what the stage's split buffers must
  // reproduce.
  ippsIIR_32f_I(work.data(), static_cast<int>(work.size()), state);
  ippsIIRFree_32f(state);
  std::vector<int32_t> out(Raw.size());
  for (size_t i = 0; i < Raw.size(); ++i) {
    const float v = work[i];
    // Rounds to nearest under the default rounding mode, with ties going to even.
    const double r = std::nearbyint(static_cast<double>(v));
    if (Bits == 8) {
      // 8-bit output is the float plus 127, with NaN taken as 0, then clamped to 0..255 and
      // rounded.
      out[i] = static_cast<int32_t>(std::nearbyint(
          std::clamp(static_cast<double>(std::isnan(v) ? 0.0f : v) + 127.0, 0.0, 255.0)));
    } else if (Bits == 16) {
      out[i] = static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
    } else {
      // 24 and 32 bits wrap modulo 2^32; for example, r = 2^31 gives low = 0x80000000, which reads
      // back as -2147483648.
      double m = std::fmod(r, 4294967296.0);
      if (m < 0) m += 4294967296.0;
      uint32_t low = static_cast<uint32_t>(m);
      // Bit 23 is forced on for negative results; for example, r = -8388609 masks to 0x7FFFFF and
      // becomes 0xFFFFFF.
      if (Bits == 24) low = (low & 0xFFFFFFu) | (r < 0 ? 0x800000u : 0u);
      out[i] = static_cast<int32_t>(low);
    }
  }
  return out;
}

}  // namespace

// Loud random streams of every width, in buffers of many sizes (0 frames
// included), give exactly the sample-by-sample conversions' results: the
// 16-bit saturation, the 24-bit sign bit and the 32-bit wrap-around of
// outputs beyond the range included.
TEST_F(DCRemover, WholeChannelConversionsEqualSampleBySample) {
  for (uint16_t bits : {8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    Sink->Buffers.clear();
    Source->StartWave(Pcm(11025, 1, bits));
    std::mt19937 rng(bits);
    // The bounds are computed in 64 bits so that 1 << 31 cannot overflow.
    const int64_t lo = bits == 8 ? 0 : -(int64_t{1} << (bits - 1));
    const int64_t hi = bits == 8 ? 255 : (int64_t{1} << (bits - 1)) - 1;
    std::uniform_int_distribution<int64_t> d(lo, hi);
    std::vector<int32_t> raw;
    // Full-scale jumps every few frames drive the output past the range.
    for (int i = 0; i < 5000; ++i) {
      // Runs of seven frames alternate: odd runs sit at hi, and even runs hit lo on every third
      // frame and take random values otherwise.
      const int64_t v = (i / 7) % 2 ? hi : (i % 3 ? d(rng) : lo);
      raw.push_back(static_cast<int32_t>(bits == 24 ? Raw24(static_cast<int32_t>(v)) : v));
    }
    size_t at = 0;
    // The sizes, two of them empty, sum to 5000, so every frame of raw is sent.
    for (size_t frames : {0, 1, 200, 1024, 0, 3, 3772}) {
      std::vector<int32_t> part(raw.begin() + at, raw.begin() + at + frames);
      Source->Send(MakeBuffer(11025, bits, 1, part));
      at += frames;
    }
    ASSERT_EQ(at, raw.size());
    EXPECT_EQ(AllSamples(*Sink), ConvertedReference(bits, raw, 11025));
  }
}
