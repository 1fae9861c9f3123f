/*
 * Tests the component that captures audio through the test backend and sends it downstream. Each
 * test builds the component and a recording sink under one owner, then calls Loaded to open a
 * stream. It then feeds float periods through the stream's port with Process and checks what
 * reached the sink, the backend's event log and the errors reported to the fixture. Resetting the
 * owner frees both components; the stream must be closed by the time that returns.
 */
#include "TALDSAudioIn.h"

#include <gtest/gtest.h>

#include "DeviceTestUtil.h"
#include "PropertyTable.h"

namespace {

class DSAudioInTest : public DeviceTest {
 protected:
  // A capture component feeding a recording sink, both owned by Owner.
  void Build() {
    // Build replaces any earlier owner, so the tests that loop reset Owner at the end of each
    // round, before TearDown uninstalls the backend.
    Owner = TComponentPtr<TComponent>(new TComponent(nullptr));
    In = new TALDSAudioIn(Owner.get());
    In->SetName("ALDSAudioIn1");
    Sink = new TRecordingSink(Owner.get());
    In->OutputPin()->Connect(Sink->InputPin());
  }
  TComponentPtr<TComponent> Owner;
  TALDSAudioIn* In = nullptr;
  TRecordingSink* Sink = nullptr;
};

TEST_F(DSAudioInTest, StartsInTheAfterLoadingStepAndStopsOnDestruction) {
  AddCard();
  Build();
  In->AudioFormat()->SetBufferSize(200);
  // Setting properties must not open anything; only Loaded opens a stream.
  EXPECT_TRUE(System->Streams().empty()) << "nothing may open before loading is done";

  In->Loaded();
  auto port = System->WaitForStream();
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->Running());
  EXPECT_EQ(port->Request().InputChannels, 2u);
  EXPECT_EQ(port->Request().OutputChannels, 0u);
  ASSERT_TRUE(WaitFor([&] { return Sink->Count(TRecordedOp::Start) == 1; }));

  Owner.reset();  // frees the window's components, the device among them
  EXPECT_TRUE(port->Closed());
  EXPECT_EQ(System->Events(),
            (std::vector<std::string>{"open Card 11025 2 0", "start", "stop", "close"}));
  EXPECT_TRUE(ErrorsSoFar().empty());
}

TEST_F(DSAudioInTest, SendsStartWaveBuffersOfTheStoredSizeWithStampsAndAStop) {
  AddCard();
  Build();
  In->AudioFormat()->SetBufferSize(200);
  In->Loaded();
  auto port = System->WaitForStream();
  ASSERT_NE(port, nullptr);

  // 700 frames in odd periods: three whole buffers, 100 frames left over.
  std::vector<float> ramp;
  for (int f = 0; f < 700; ++f) {
    ramp.push_back(f / 1024.0f);   // left
    ramp.push_back(-f / 2048.0f);  // right
  }
  // With period 123, Process is called six times: at frames 0, 123, 246, 369 and 492 with 123
  // frames each, then at 615 with 85 frames.
  for (uint32_t done = 0, period = 123; done < 700; done += period) {
    const uint32_t n = std::min<uint32_t>(period, 700 - done);
    port->Process(std::vector<float>(ramp.begin() + done * 2, ramp.begin() + (done + n) * 2), n);
  }
  ASSERT_TRUE(WaitFor([&] { return Sink->Count(TRecordedOp::Buffer) == 3; }));
  In->StopStreaming();

  std::vector<TRecordedOp> ops = Sink->Ops();
  // Start, three buffers and Stop: the 100 leftover frames must not go out as a short buffer.
  ASSERT_EQ(ops.size(), 5u);
  ASSERT_EQ(ops.front().Kind, TRecordedOp::Start);
  const TWaveFormatExtensible& f = ops.front().Format;
  EXPECT_EQ(f.nSamplesPerSec, 11025u);
  EXPECT_EQ(f.nChannels, 2u);
  EXPECT_EQ(f.wBitsPerSample, 16u);
  EXPECT_EQ(f.wValidBitsPerSample, 16u);
  EXPECT_EQ(f.nBlockAlign, 4u);
  EXPECT_EQ(ops.back().Kind, TRecordedOp::Stop);

  // Each stamp adds 181405 to the last. That is 200 frames at 11025 Hz in 100-ns units (181405.9),
  // rounded down once and summed. Scaling the running frame total instead would give 362811 for
  // the second end.
  const int64_t stamps[] = {0, 181405, 362810, 544215};
  for (int b = 0; b < 3; ++b) {
    const TRecordedOp& op = ops[1 + b];
    ASSERT_EQ(op.Kind, TRecordedOp::Buffer);
    EXPECT_EQ(op.Frames, 200u);
    EXPECT_EQ(op.Rate, 11025u);
    EXPECT_EQ(op.Channels, 2u);
    EXPECT_EQ(op.Bits, 16u);
    EXPECT_TRUE(op.Stamp.Valid);
    EXPECT_EQ(op.Stamp.StartTime, stamps[b]);
    EXPECT_EQ(op.Stamp.EndTime, stamps[b + 1]);
    // The samples in order, converted to 16 bits.
    for (uint32_t i = 0; i < 200; ++i) {
      const int frame = b * 200 + static_cast<int>(i);
      // Scaling by 32768 turns f/1024 into f*32 and -f/2048 into -f*16. The last frame, 599, gives
      // 19168, so no sample clips.
      EXPECT_EQ(static_cast<int16_t>(op.Samples[i * 2]), frame * 32);
      EXPECT_EQ(static_cast<int16_t>(op.Samples[i * 2 + 1]), -frame * 16);
    }
  }
}

TEST_F(DSAudioInTest, ConvertsTheCaptureWhenTheDeviceRunsAtAnotherRate) {
  AddCard("Card", {48000}, 48000);
  Build();
  In->AudioFormat()->SetBufferSize(200);
  In->Loaded();
  auto port = System->WaitForStream();
  ASSERT_NE(port, nullptr);
  // The card offers only 48000 Hz, so the device runs at 48000 Hz while the network side stays at
  // 11025 Hz.
  EXPECT_EQ(port->SampleRate(), 48000u);

  // One second of a 440 Hz tone at the device's rate.
  for (uint32_t done = 0; done < 48000; done += 480)
    port->Process(Sine(440, 48000, 480, 2, 0.5, done), 480);
  // 11025 frames at the network rate, less the converter's delay (a few
  // tens of milliseconds).
  ASSERT_TRUE(WaitFor([&] { return Sink->Count(TRecordedOp::Buffer) >= 52; }))
      << Sink->Count(TRecordedOp::Buffer) << " buffers, " << In->OverrunFrames() << " lost";
  In->StopStreaming();
  // One second is 11025 frames, or 55.1 buffers of 200. The lower bound of 52 buffers (10400
  // frames) leaves room for about 57 ms of converter delay, and 56 is the most that one second can
  // fill.
  EXPECT_LE(Sink->Count(TRecordedOp::Buffer), 56u);
  std::vector<float> left = Sink->Channel16(0);
  // Skipping 500 samples leaves out the converter's start-up.
  EXPECT_NEAR(ToneFrequency(left, 11025, 500), 440.0, 1.0);
  // A sine of amplitude 0.5 has an RMS of 0.5/√2, about 0.354.
  EXPECT_NEAR(Rms(left, 500), 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(DSAudioInTest, OpensTheFirstAlternativeDeviceThatExists) {
  AddCard("Default");
  // The last argument makes Second a non-default card, so it can only be opened through the
  // alternatives list.
  AddCard("Second", {}, 0, 2, 2, false);
  Build();
  In->AudioCaptureDevice()->SetAlternativeDevices({"Missing", "Second"});
  In->Loaded();
  auto port = System->WaitForStream();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->DeviceName(), "Second");
}

struct TOpenFailure {
  const char* Name;
  std::function<void(TALTestAudioSystem&)> Arrange;
  const char* Cause;
};

TEST_F(DSAudioInTest, FailuresToOpenAreReportedNamingDeviceAndCauseAndLoadingGoesOn) {
  const TOpenFailure cases[] = {
      {"no device", [](TALTestAudioSystem&) {}, "no such device"},
      {"no server", [](TALTestAudioSystem& s) { s.SetUnavailable(true); }, "sound server"},
      {"refused format",
       [](TALTestAudioSystem& s) {
         s.AddDevice({"Card", 2, 2, {}, 0, true, true});
         s.RefuseNextOpen("11025 Hz is not supported");
       },
       "11025 Hz is not supported"},
  };
  for (const TOpenFailure& c : cases) {
    SCOPED_TRACE(c.Name);
    // TearDown and SetUp reinstall a fresh backend and clear the collected errors, so each case
    // starts empty. In the "no device" case, no card is added at all.
    TearDown();
    SetUp();
    c.Arrange(*System);
    Build();
    // A failed open must be reported through the handler rather than thrown, so loading goes on.
    EXPECT_NO_THROW(In->Loaded());
    std::vector<std::string> errors = ErrorsSoFar();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("ALDSAudioIn1"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("default audio device"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.Cause), std::string::npos) << errors[0];
    EXPECT_FALSE(In->DeviceActive());
    EXPECT_EQ(Sink->Ops().size(), 0u);
    Owner.reset();
  }
}

TEST_F(DSAudioInTest, AServerThatGoesAwayIsReportedTheStreamStopsAndTheDeviceOpensAgain) {
  AddCard();
  Build();
  In->Loaded();
  auto port = System->WaitForStream();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Sink->Count(TRecordedOp::Start) == 1; }));

  port->Fail("connection to the sound server lost");
  ASSERT_TRUE(WaitFor([&] { return Sink->Count(TRecordedOp::Stop) == 1; }));
  ASSERT_TRUE(WaitFor([&] { return ErrorsSoFar().size() == 1; }));
  EXPECT_NE(ErrorsSoFar()[0].find("connection to the sound server lost"), std::string::npos);
  EXPECT_NE(ErrorsSoFar()[0].find("Card"), std::string::npos);

  // The failed stream is stopped before starting again. WaitForStream(1) then waits for the second
  // stream the backend opened, which must be a new port.
  In->StopStreaming();
  In->StartStreaming();
  auto again = System->WaitForStream(1);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, port);
  EXPECT_TRUE(again->Running());
  ASSERT_TRUE(WaitFor([&] { return Sink->Count(TRecordedOp::Start) == 2; }));
}

TEST_F(DSAudioInTest, ADeviceThatGoesQuietIsReportedAsGone) {
  AddCard();
  // With a 100 ms stall limit, one period followed by silence makes the stream count as stalled.
  System->SetStallLimit(std::chrono::milliseconds(100));
  Build();
  In->Loaded();
  auto port = System->WaitForStream();
  ASSERT_NE(port, nullptr);
  // 2 * 64 floats are 64 interleaved stereo frames.
  port->Process(std::vector<float>(2 * 64, 0.0f), 64);
  // No further periods: the watchdog ends the stream and reports the device.
  ASSERT_TRUE(WaitFor([&] { return ErrorsSoFar().size() == 1; }));
  EXPECT_NE(ErrorsSoFar()[0].find("delivered no audio"), std::string::npos) << ErrorsSoFar()[0];
  ASSERT_TRUE(WaitFor([&] { return Sink->Count(TRecordedOp::Stop) == 1; }));
  EXPECT_TRUE(In->DeviceFailed());
}

TEST_F(DSAudioInTest, PublishesTheStoredProperties) {
  AddCard();
  Build();
  std::vector<std::string> names;
  for (const TPropInfo& p : In->PublishedProperties()) names.push_back(p.Name);
  for (const char* wanted :
       {"AudioFormat", "AudioCaptureDevice", "AudioSources", "Graph", "OutputPin"})
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
  EXPECT_EQ(In->AudioFormat()->SampleRate(), 11025u);
  EXPECT_EQ(In->AudioFormat()->Channels(), 2u);
  EXPECT_EQ(In->AudioFormat()->Bits(), 16u);
}

TEST_F(DSAudioInTest, ShuttingDownWhileStreamingAHundredTimesNeverHangs) {
  AddCard();
  for (int round = 0; round < 100; ++round) {
    Build();
    // The buffer size matches the 64-frame periods that FreeWhileStreaming delivers. The backend
    // persists across rounds, so round n waits for the n-th stream it opened.
    In->AudioFormat()->SetBufferSize(64);
    In->Loaded();
    // The device thread keeps delivering while the component goes away.
    ASSERT_NO_FATAL_FAILURE(FreeWhileStreaming(
        *System, static_cast<size_t>(round), 11025,
        [&] { return Sink->Count(TRecordedOp::Buffer) > 0; }, [&] { Owner.reset(); }));
  }
  // No round may report an error, even though each one frees the component while periods are still
  // arriving.
  EXPECT_TRUE(ErrorsSoFar().empty());
}

}  // namespace
