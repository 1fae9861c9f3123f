/*
 * Tests for the low-pass stage. A test source and sink are wired around the stage, and each
 * start-wave makes it design its filter taps. The tests compare those taps with DesignLowPassTaps,
 * follow the deferred-redesign flag, check the gain on a constant input, and check the order of
 * the published properties and creation by class name.
 */
#include "ALLowPass.h"

#include <gtest/gtest.h>

#include "ALStageTestKit.h"
#include "TClassRegistry.h"

using namespace stagekit;

namespace {

// Members initialise in declaration order, so Root exists before the three children that it owns.
// SetUp only links source to filter to sink.
class LowPass : public ::testing::Test {
 protected:
  TComponentPtr<TComponent> Root{new TComponent(nullptr)};
  TTestSource* Source = new TTestSource(Root.get());
  TALLowPass* Low = new TALLowPass(Root.get());
  TTestSink* Sink = new TTestSink(Root.get());
  void SetUp() override {
    Source->Pin->Connect(Low->InputPin());
    Low->OutputPin()->Connect(Sink->Pin.get());
  }
};

TEST_F(LowPass, DesignIsLimitedBelowHalfTheRate) {
  struct {
    double Frequency, Designed;
  } const cases[] = {{1500, 1500}, {6000, 0.49999 * 11025}, {5512.5, 0.49999 * 11025}};
  for (const auto& c : cases) {
    Low->SetFrequency(c.Frequency);
    Source->StartWave(Pcm(11025, 1, 16));
    TSLAReal expected;
    DesignLowPassTaps(expected, 41, wtHamming, c.Designed, 11025, 1.0);
    EXPECT_EQ(Low->Taps(), expected) << c.Frequency;
    EXPECT_EQ(Low->Frequency(), c.Frequency);
  }
}

TEST_F(LowPass, NonPositiveCutoffKeepsTheValueButRedesigns) {
  Source->StartWave(Pcm(11025, 1, 16));
  // Zero is not stored, and Frequency() stays at 1500, yet a redesign is still marked pending. The
  // next buffer that arrives clears it.
  Low->SetFrequency(0);
  EXPECT_EQ(Low->Frequency(), 1500);
  EXPECT_TRUE(Low->RedesignPending());
  Source->Send(TALAudioBuffer::Create(11025, 16, 1, 10));
  EXPECT_FALSE(Low->RedesignPending());
  Low->SetFrequency(1500);  // the current value: nothing
  EXPECT_FALSE(Low->RedesignPending());
  Low->SetFrequency(1000);
  EXPECT_TRUE(Low->RedesignPending());
}

TEST_F(LowPass, PassesLowFrequenciesAtUnityGainInSteadyState) {
  // Only 400 samples are sent, so 151 taps leave 250 outputs that fully overlap the constant
  // input.
  Low->SetNumTaps(151);
  Source->StartWave(Pcm(11025, 1, 16));
  // A constant is passed with the gain of the summed taps, close to 1.
  double sum = 0;
  for (double t : Low->Taps()) sum += t;
  Source->Send(MakeBuffer(11025, 16, 1, std::vector<int32_t>(400, 10000)));
  const auto out = Samples(*Sink->Buffers[0]);
  // Once every tap covers a 10000 sample, the output is 10000 × the tap sum. The 1.0 tolerance
  // allows for rounding to 16-bit samples.
  EXPECT_NEAR(out.back(), 10000 * sum, 1.0);
  EXPECT_NEAR(sum, 1.0, 0.01);
}

TEST_F(LowPass, PublishedFrequencyComesLast) {
  const TPropList props = Low->PublishedProperties();
  EXPECT_EQ(props.back().Name, "Frequency");
  EXPECT_EQ(props[props.size() - 2].Name, "NumTaps");
}

TEST_F(LowPass, RegisteredByClassName) {
  EXPECT_NE(dynamic_cast<TALLowPass*>(CreateComponent("TALLowPass", Root.get())), nullptr);
}

}  // namespace
