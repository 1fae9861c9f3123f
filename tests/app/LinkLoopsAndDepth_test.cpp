// Networks whose links would run a delivery off its thread's stack: a loop
// made at run time, and a description with a chain of stages deeper than the
// stack holds. OR gates' loops, which settle, load and link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ALAmplifier.h"
#include "ALAudioMixer.h"
#include "ALDelayLine.h"
#include "ClassLibError.h"
#include "NetworkTestKit.h"
#include "TOWLinkLoops.h"
#include "audio/MixerTestKit.h"
#include "uMusicControls.h"

using namespace nettest;

namespace {

// A source into a mixer's first input, the mixer into a delay line, and the
// delay line's output linked at run time into the mixer's second input: the
// usual way to build an echo, and a loop every buffer would run round on the
// sending thread. The link is refused, naming the loop, and the stream runs.
TEST(RunTimeLinkLoop, AnEchoIntoTheMixerThatFeedsItIsRefusedAndTheStreamRuns) {
  for (const bool clocked : {false, true}) {
    SCOPED_TRACE(clocked ? "clocked mixer" : "mixer without a clock");
    TComponentPtr<TComponent> window(new TComponent(nullptr));
    window->SetName("MainForm");
    auto* source = new mixkit::TTestSource(window.get());
    auto* mixer = new TALAudioMixer(window.get());
    mixer->SetName("Mixer");
    if (clocked) {
      mixer->AudioFormat()->SetEnabled(true);
      mixer->AudioFormat()->SetSampleRate(11025);
      mixer->AudioFormat()->SetBufferSize(200);
    }
    TALAudioMixerChannelItem* dry = mixer->Channels()->Add();
    TALAudioMixerChannelItem* wet = mixer->Channels()->Add();
    auto* echo = new TALDelayLine(window.get());
    echo->SetName("Echo");
    auto* output = new TRecordingSink(window.get());
    source->Out->Connect(dry->InputPin());
    mixer->OutputPin()->Connect(echo->InputPin());
    echo->OutputPin()->Connect(output->InputPin());

    std::string error;
    try {
      echo->OutputPin()->Connect(wet->InputPin());
    } catch (const EInvalidOperation& e) {
      error = e.what();
    }
    EXPECT_NE(error.find("MainForm.Echo.OutputPin"), std::string::npos) << error;
    EXPECT_NE(error.find("the links make a feedback loop (Echo -> Mixer -> Echo)"),
              std::string::npos)
        << error;
    ASSERT_EQ(wet->InputPin()->SourcePin(), nullptr);

    source->StartWave(mixkit::Pcm(11025));
    for (int i = 0; i < 12; ++i) source->Send(mixkit::Filled(11025, 200, 1000));
    EXPECT_TRUE(WaitFor([&] { return output->Count(TRecordedOp::Buffer) > 0; }));
    source->Stop();
    EXPECT_EQ(output->Count(TRecordedOp::Start), 1u);
  }
}

// Capture, Stages amplifiers in series, playback.
std::string ChainDescription(int Stages) {
  std::string text =
      "object MainForm: TMainForm\n"
      "  object ALDSAudioIn1: TALDSAudioIn\n"
      "    AudioFormat.BufferSize = 200\n"
      "  end\n";
  std::string previous = "ALDSAudioIn1";
  for (int i = 1; i <= Stages; ++i) {
    const std::string name = "A" + std::to_string(i);
    text += "  object " + name + ": TALAmplifier\n    InputPin.SourcePin = MainForm." + previous +
            ".OutputPin\n  end\n";
    previous = name;
  }
  return text + "  object ALDSAudioOut1: TALDSAudioOut\n    InputPin.SourcePin = MainForm." +
         previous + ".OutputPin\n  end\nend\n";
}

class NetworkDepthTest : public NetworkFixture {};

// Deliveries are synchronous: a buffer the capture device delivers runs
// through every stage on the device's thread before the next. A chain at the
// limit carries the buffers through; a longer one is refused at load, naming
// its length and the limit.
TEST_F(NetworkDepthTest, AChainDeeperThanTheLimitIsRefusedAtLoadAndOneAtTheLimitRuns) {
  struct Case {
    int Amplifiers;
    const char* Refusal;  // nullptr: loads and runs
  };
  const std::string limit = "more than the limit of " + std::to_string(MaxLinkChainStages);
  const Case cases[] = {
      {MaxLinkChainStages - 1, nullptr},  // the capture's output is a stage too
      {MaxLinkChainStages, "chain of 1001 stages (from ALDSAudioIn1 to A1000)"},
      {20000, "chain of 20001 stages (from ALDSAudioIn1 to A20000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Amplifiers) + " amplifiers");
    std::string error;
    try {
      LoadWindowFromText(TBuild::Serial, ChainDescription(c.Amplifiers));
    } catch (const EClassLibError& e) {
      error = e.what();
    }
    if (c.Refusal != nullptr) {
      EXPECT_NE(error.find(c.Refusal), std::string::npos) << error;
      EXPECT_NE(error.find(limit), std::string::npos) << error;
      EXPECT_NE(error.find("A" + std::to_string(c.Amplifiers) + ".InputPin"), std::string::npos)
          << error;
    } else {
      EXPECT_EQ(error, "");
    }
    if (!Window) continue;
    // Loaded: what the device captures reaches the end of the chain.
    TComponentPtr<TComponent> probes(new TComponent(nullptr));
    auto* output = new TRecordingSink(probes.get());
    Find<TALAmplifier>("A" + std::to_string(c.Amplifiers))
        ->OutputPin()
        ->Connect(output->InputPin());
    std::shared_ptr<TALTestStreamPort> capture;
    for (const auto& stream : System->Streams())
      if (stream->Request().InputChannels > 0) capture = stream;
    ASSERT_NE(capture, nullptr);
    for (int p = 0; p < 4; ++p) capture->Process(std::vector<float>(400, 0.25f), 200);
    EXPECT_TRUE(PumpUntil([&] { return output->Count(TRecordedOp::Buffer) >= 4; }));
    Window.reset();
  }
}

// Two OR gates that feed each other hold True once either input was True: a
// value that comes round finds the output holding it and goes no further.
// Such loops load, and link at run time.
TEST(OrGateLoops, LoadLinkAtRunTimeAndSettle) {
  TComponentPtr<TMainForm> window(CreateMainForm(nullptr,
                                                 "object MainForm: TMainForm\n"
                                                 "  object A: TOWORGate\n"
                                                 "    InputPin1.SourcePin = MainForm.B.OutputPin\n"
                                                 "  end\n"
                                                 "  object B: TOWORGate\n"
                                                 "    InputPin1.SourcePin = MainForm.A.OutputPin\n"
                                                 "  end\n"
                                                 "  object C: TOWORGate\n"
                                                 "  end\n"
                                                 "end\n"));
  auto* a = dynamic_cast<TOWORGate*>(window->FindComponent("A"));
  auto* b = dynamic_cast<TOWORGate*>(window->FindComponent("B"));
  auto* c = dynamic_cast<TOWORGate*>(window->FindComponent("C"));
  ASSERT_TRUE(a && b && c);
  // B and C into each other as well.
  b->OutputPin()->Connect(c->InputPins(1));
  c->OutputPin()->Connect(b->InputPins(2));

  TOWBoolSourcePin key(nullptr, TOWLock::Create());
  key.Connect(a->InputPins(2));
  key.SetValue(true);
  EXPECT_TRUE(a->OutputPin()->Value() && b->OutputPin()->Value() && c->OutputPin()->Value());
  key.SetValue(false);
  EXPECT_TRUE(a->OutputPin()->Value() && b->OutputPin()->Value() && c->OutputPin()->Value());
  key.Disconnect();
}

}  // namespace
