// The delay of the whole network, measured through the device test backend
// (no sound server, no device buffering: only the network's own delay) with
// the same chirp train and cross-correlation as the ovt_latency tool:
//   - in the start state it is what the tool computes from the description:
//     the 2000 Hz low-pass's group delay, the DC remover's frame and the
//     output mixer's alignment;
//   - each "Input Delay" button adds exactly its delay line's frames;
//   - each "Noise Reduction" low-pass adds exactly its group delay,
//     (NumTaps - 1) / 2 frames, against "Off".
// The processed path is turned down (its slider at 0), so that no key the
// note detector finds in the chirps switches a chain filter into the path.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../tools/latency/LatencyAnalysis.h"
#include "ALLowPass.h"
#include "NetworkTestKit.h"
#include "uMusicControls.h"

using namespace nettest;

namespace {

class NetworkLatencyTest : public NetworkFixture, public ::testing::WithParamInterface<TBuild> {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    LoadWindow(GetParam());
    for (const auto& stream : System->Streams())
      if (stream->Request().InputChannels > 0) Capture = stream;
    ASSERT_NE(Capture, nullptr);
    Rate = Capture->SampleRate();
    Period = GetParam() == TBuild::Serial ? 200 : 1024;
    Probe.reset(new TComponent(nullptr));
    Output = new TRecordingSink(Probe.get());
    Window->ALLowPass13->OutputPin()->Connect(Output->InputPin());
    Window->ALVisualAmplifier198->SetPosition(0);
    latency::TTrainShape shape;
    shape.Interval = 0.6;
    shape.ChirpSeconds = 0.2;
    shape.LowHz = 300;  // passed by every output low-pass
    shape.HighHz = 800;
    shape.Amplitude = 0.2;
    Train = latency::ChirpTrain(Rate, shape.Interval * 10, shape);
  }
  void TearDown() override {
    Window.reset();
    Probe.reset();
    NetworkFixture::TearDown();
  }

  // Feeds Seconds of the train (repeated) a period at a time, as the device
  // would, and waits until the output has caught up.
  void Feed(double Seconds) {
    const auto periods = static_cast<uint32_t>(Seconds * Rate / Period);
    const uint32_t channels = Capture->InputChannels();
    for (uint32_t p = 0; p < periods; ++p) {
      std::vector<float> input;
      for (uint32_t f = 0; f < Period; ++f) {
        const float v = Train[Fed.size() % Train.size()];
        Fed.push_back(v);
        for (uint32_t c = 0; c < channels; ++c) input.push_back(v);
      }
      Capture->Process(input, Period);
      ASSERT_TRUE(PumpUntil([&] { return Output->Channel16(0).size() + 2 * Period >= Fed.size(); }))
          << "the network stopped carrying sound after " << Fed.size() << " frames";
    }
  }

  // The delay in frames of the setting now in force: settles, then
  // correlates a second and a half of input with the output.
  long Delay() {
    Feed(0.5);
    const size_t from = Fed.size();
    Feed(1.5);
    const size_t to = Fed.size();
    Feed(0.4);  // the output of the measured stretch
    const std::vector<float> out = Output->Channel16(0);
    const auto maxLag = static_cast<long>(0.3 * Rate);
    std::vector<float> in(Fed.begin() + long(from), Fed.begin() + long(to));
    in.resize(in.size() + size_t(maxLag), 0.0f);
    EXPECT_GE(out.size(), to + size_t(maxLag));
    std::vector<float> heard(out.begin() + long(from),
                             out.begin() + long(std::min(out.size(), to + size_t(maxLag))));
    const latency::TCorrelation c = latency::Correlate(in, heard, maxLag);
    EXPECT_GT(c.Main.Value, 0.3) << "the chirps did not come out";
    return c.Main.Lag;
  }

  void Check(const std::string& Button) {
    auto* button = dynamic_cast<TGateRadioButton*>(Window->FindComponent(Button));
    ASSERT_NE(button, nullptr) << Button;
    button->SetChecked(true);
  }

  // The network part the latency tool computes, less the capture period
  // (the backend hands each period over at once).
  long Computed(const std::set<std::string>& Enabled) {
    const latency::TNetworkPart part = latency::NetworkPart(
        latency::ReadDescription(DescriptionOf(GetParam())), Rate, Period, Enabled);
    return static_cast<long>(part.Frames() - part.CaptureFrames);
  }

  std::shared_ptr<TALTestStreamPort> Capture;
  TComponentPtr<TComponent> Probe;
  TRecordingSink* Output = nullptr;
  uint32_t Rate = 0, Period = 0;
  std::vector<float> Train, Fed;
};

TEST_P(NetworkLatencyTest, TheStartStateDelaysByTheLowPassAndTheMixerAlignment) {
  const long delay = Delay();
  // 139 frames of the 2000 Hz low-pass, one of the DC remover and one output
  // mixer buffer.
  EXPECT_EQ(delay, 139 + 1 + long(Period));
  EXPECT_EQ(delay, Computed({"ALLowPass13"}));
}

TEST_P(NetworkLatencyTest, EachInputDelayAddsExactlyItsDelayLine) {
  const bool serial = GetParam() == TBuild::Serial;
  struct TSetting {
    const char* Button;
    const char* Line;
    long Frames;
  };
  const TSetting settings[] = {
      {"GateRadioButton4", "ALDelayLine1", serial ? 551 : 2205},
      {"GateRadioButton5", "ALDelayLine2", serial ? 1102 : 3307},
      {"GateRadioButton6", "ALDelayLine3", serial ? 1653 : 4410},
  };
  Check("GateRadioButton3");  // "Zero"
  const long zero = Delay();
  for (const TSetting& s : settings) {
    SCOPED_TRACE(s.Button);
    Check(s.Button);
    const long delay = Delay();
    EXPECT_EQ(delay - zero, s.Frames);
    EXPECT_EQ(delay, Computed({"ALLowPass13", s.Line}));
  }
  Check("GateRadioButton3");
  EXPECT_EQ(Delay(), zero);
}

TEST_P(NetworkLatencyTest, EachNoiseReductionLowPassAddsExactlyItsGroupDelay) {
  struct TSetting {
    const char* Button;
    const char* LowPass;
  };
  const TSetting settings[] = {{"GateRadioButton8", "ALLowPass2"},
                               {"GateRadioButton10", "ALLowPass1"},
                               {"GateRadioButton9", "ALLowPass13"},
                               {"GateRadioButton11", "ALLowPass3"}};
  Check("GateRadioButton7");  // "Off"
  const long off = Delay();
  EXPECT_EQ(off, 1 + long(Period));
  EXPECT_EQ(off, Computed({}));
  for (const TSetting& s : settings) {
    SCOPED_TRACE(s.Button);
    Check(s.Button);
    const long delay = Delay();
    EXPECT_EQ(delay - off, 139);  // (279 - 1) / 2
    EXPECT_EQ(delay, Computed({s.LowPass}));
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, NetworkLatencyTest,
                         ::testing::Values(TBuild::Serial, TBuild::SerialAsio), BuildName);

}  // namespace
