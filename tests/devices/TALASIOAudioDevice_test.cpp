#include "TALASIOAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "DeviceTestUtil.h"
#include "TALDeviceConversion.h"

namespace {

class ASIODeviceTest : public DeviceTest {
 protected:
  void Build() {
    Owner = TComponentPtr<TComponent>(new TComponent(nullptr));
    Device = new TALASIOAudioDevice(Owner.get());
    Device->SetName("ALASIOAudioDevice1");
    Capture = new TRecordingSink(Owner.get());
  }
  // Input channel 0 feeds both output channels (and the recording sink).
  void LoopThrough() {
    auto* source = static_cast<TALOWAudioSourcePin*>(Device->OutputPins()->Pins(0));
    source->Connect(static_cast<TOWSinkPin*>(Device->InputPins()->Pins(0)));
    source->Connect(static_cast<TOWSinkPin*>(Device->InputPins()->Pins(1)));
    source->Connect(Capture->InputPin());
  }
  TComponentPtr<TComponent> Owner;
  TALASIOAudioDevice* Device = nullptr;
  TRecordingSink* Capture = nullptr;
};

TEST_F(ASIODeviceTest, DefaultsAndPinListsFollowTheChannelItems) {
  Build();
  EXPECT_EQ(Device->Device()->DeviceName(), "ASIO4ALL v2");
  EXPECT_EQ(Device->SampleRate()->Rate(), 44100.0);
  EXPECT_EQ(Device->BufferSize()->Size(), 1024);
  EXPECT_FALSE(Device->MasterPumping()->Enabled());
  ASSERT_EQ(Device->InputChannels()->Count(), 1);
  ASSERT_EQ(Device->OutputChannels()->Count(), 2);
  ASSERT_EQ(Device->OutputPins()->Count(), 1);
  ASSERT_EQ(Device->InputPins()->Count(), 2);
  EXPECT_EQ(Device->OutputPins()->Pins(0),
            static_cast<TALASIOInputChannel*>(Device->InputChannels()->Items(0))->OutputPin());
  EXPECT_EQ(Device->InputPins()->Pins(1),
            static_cast<TALASIOOutputChannel*>(Device->OutputChannels()->Items(1))->InputPin());

  Device->OutputChannels()->Add();
  EXPECT_EQ(Device->InputPins()->Count(), 3);
  Device->OutputChannels()->Delete(0);
  ASSERT_EQ(Device->InputPins()->Count(), 2);
  EXPECT_EQ(Device->InputPins()->Pins(0),
            static_cast<TALASIOOutputChannel*>(Device->OutputChannels()->Items(0))->InputPin());
}

struct TChoice {
  const char* Name;
  std::vector<std::string> Devices;  // the first is the default
  std::string Stored;
  std::vector<std::string> Alternatives;
  std::string Expected;
};

TEST_F(ASIODeviceTest, OpensTheStoredDeviceElseAnAlternativeElseTheDefaultAndSaysWhich) {
  const TChoice cases[] = {
      {"stored", {"system", "ASIO4ALL v2"}, "ASIO4ALL v2", {"other"}, "ASIO4ALL v2"},
      {"alternative", {"system", "other", "third"}, "ASIO4ALL v2", {"missing", "third"}, "third"},
      {"default", {"system", "other"}, "ASIO4ALL v2", {"missing"}, "system"},
  };
  for (const TChoice& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    for (size_t i = 0; i < c.Devices.size(); ++i)
      System->AddDevice({c.Devices[i], 2, 2, {}, 0, i == 0, i == 0});
    Build();
    Device->Device()->SetDeviceName(c.Stored);
    Device->Device()->SetAlternativeDevices(c.Alternatives);
    testing::internal::CaptureStderr();
    Device->Loaded();
    const std::string said = testing::internal::GetCapturedStderr();
    auto port = System->WaitForStream();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->DeviceName(), c.Expected);
    EXPECT_NE(said.find("ALASIOAudioDevice1"), std::string::npos) << said;
    EXPECT_NE(said.find("\"" + c.Expected + "\""), std::string::npos) << said;
    Owner.reset();
  }
}

// The duplex loop at the network's rate and at a server rate that differs.
class ASIODuplexTest : public ASIODeviceTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(ASIODuplexTest, PassesAToneFromItsInputToBothOutputs) {
  const uint32_t serverRate = GetParam();
  System->AddDevice({"system", 2, 2, {serverRate}, serverRate, true, true});
  Build();
  LoopThrough();
  testing::internal::CaptureStderr();
  Device->Loaded();
  testing::internal::GetCapturedStderr();
  auto port = System->WaitForStream();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->SampleRate(), serverRate);
  EXPECT_EQ(port->Request().InputChannels, 1u);
  EXPECT_EQ(port->Request().OutputChannels, 2u);

  // Two seconds of a 440 Hz tone on input 0, a period at a time.
  std::vector<float> out0, out1;
  const uint32_t period = 1024;
  for (uint64_t frame = 0; frame < 2ull * serverRate; frame += period) {
    std::vector<float> in = Sine(440, serverRate, period, 1, 0.5, frame);
    const size_t buffersBefore = Capture->Count(TRecordedOp::Buffer);
    std::vector<float> out = port->Process(in, period);
    for (size_t i = 0; i < out.size(); i += 2) {
      out0.push_back(out[i]);
      out1.push_back(out[i + 1]);
    }
    // Let the delivery thread catch up, as a real period's time would.
    WaitFor([&] { return Capture->Count(TRecordedOp::Buffer) > buffersBefore; },
            std::chrono::milliseconds(200));
  }
  Device->StopStreaming();

  // The network side runs at 44100 Hz with 1024-frame one-channel buffers.
  std::vector<TRecordedOp> ops = Capture->Ops();
  ASSERT_GT(ops.size(), 2u);
  EXPECT_EQ(ops.front().Kind, TRecordedOp::Start);
  EXPECT_EQ(ops.front().Format.nSamplesPerSec, 44100u);
  EXPECT_EQ(ops.front().Format.nChannels, 1u);
  EXPECT_EQ(ops.back().Kind, TRecordedOp::Stop);
  EXPECT_EQ(ops[1].Frames, 1024u);
  EXPECT_EQ(ops[1].Rate, 44100u);
  EXPECT_EQ(ops[2].Stamp.StartTime, 232199);  // 1024 frames at 44100 Hz
  std::vector<float> captured = Capture->Channel16(0);
  EXPECT_NEAR(ToneFrequency(captured, 44100, 4410), 440.0, 1.0);

  EXPECT_EQ(out0, out1);
  const size_t skip = serverRate / 5;  // latency and converter start-up
  EXPECT_NEAR(ToneFrequency(out0, serverRate, skip), 440.0, 1.5);
  EXPECT_NEAR(Rms(out0, skip), 0.5 / std::sqrt(2.0), 0.05);
}

INSTANTIATE_TEST_SUITE_P(ServerRates, ASIODuplexTest, testing::Values(44100u, 48000u));

// A sink that, when a stream starts at it, takes its time (as the network
// does while it sets itself up) and then notes whether the device's stream
// was already running.
class TSlowStartSink : public TTestSink {
 public:
  TSlowStartSink(TComponent* AOwner, TALTestAudioSystem& System)
      : TTestSink(AOwner), FSystem(System) {}
  ~TSlowStartSink() override { Detach(); }
  // -1 until a stream started here; then 1 when the device was running.
  int RunningAtStart() const { return FRunningAtStart.load(); }

 protected:
  void Receive(const IOWNotifyOperation& Op) override {
    if (dynamic_cast<const TOWStartWaveOperation*>(Op.get()) == nullptr) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool running = false;
    for (const auto& stream : FSystem.Streams()) running = running || stream->Running();
    FRunningAtStart.store(running ? 1 : 0);
  }

 private:
  TALTestAudioSystem& FSystem;
  std::atomic<int> FRunningAtStart{-1};
};

// What the device captures while the network downstream is still starting
// would reach it all at once and stand in the playback queue: the stream
// runs only once the start has gone through.
TEST_F(ASIODeviceTest, TheStreamRunsOnlyOnceTheNetworkHasStarted) {
  System->AddDevice({"system", 2, 2, {44100}, 44100, true, true});
  Build();
  auto* sink = new TSlowStartSink(Owner.get(), *System);
  static_cast<TALOWAudioSourcePin*>(Device->OutputPins()->Pins(0))->Connect(sink->InputPin());
  testing::internal::CaptureStderr();
  Device->Loaded();
  testing::internal::GetCapturedStderr();
  auto port = System->WaitForStream();
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->Running());
  ASSERT_TRUE(WaitFor([&] { return sink->RunningAtStart() != -1; }));
  EXPECT_EQ(sink->RunningAtStart(), 0);
  Owner.reset();
  EXPECT_TRUE(ErrorsSoFar().empty());
}

// The playback feed of a duplex device at 44100 Hz: 1024-frame buffers come
// from the network right after each 1024 frames of periods, but the first
// three came together (the network was still starting), which left two
// buffers standing in the queue.
struct TBurstCase {
  const char* Name;
  uint32_t Period;
  bool CaptureClocked;
  uint32_t Standing;  // frames left queued before each new buffer, once settled
};

TEST(ASIOPlaybackFeedTest, ABacklogBeyondTheCushionGoesWhenTheSourceIsClockedByTheCapture) {
  constexpr uint32_t Rate = 44100, Buffer = 1024;
  const TBurstCase cases[] = {
      {"256-frame periods", 256, true, 0},
      {"1024-frame periods", 1024, true, 0},
      // A source with its own clock keeps one buffer for deliveries that
      // come in pairs.
      {"a source of its own", 256, false, Buffer},
  };
  for (const TBurstCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TALPlaybackFeed feed;
    feed.Configure(Rate, 1, 0, c.Period);
    feed.SetCaptureClocked(c.CaptureClocked);
    feed.StartWave(TWaveFormatExtensible::MakePcm(Rate, 1, 16, 16, 0));
    // Buffer n holds the value n / 1000 (exact in 16 bits after scaling back).
    uint32_t supplied = 0;
    auto supply = [&] {
      const std::vector<float> block(Buffer, static_cast<float>(supplied++) / 1000.0f);
      IALAudioBuffer buffer = MakePcmBuffer(block.data(), 1, Buffer, {0}, Rate, 16, 0);
      feed.Supply(*static_cast<TALAudioBuffer*>(buffer.get()));
    };
    for (int i = 0; i < 3; ++i) supply();
    std::vector<float> out(c.Period);
    std::vector<uint32_t> standing;
    float first = -1;  // what the first frame after each new buffer's arrival played
    for (int block = 0; block < 2 * static_cast<int>(Rate / Buffer); ++block) {
      for (uint32_t p = 0; p < Buffer / c.Period; ++p) {
        feed.Render(out.data(), 1, 0, c.Period);
        if (p == 0) first = out[0];
      }
      standing.push_back(feed.QueuedFrames());
      supply();
    }
    // Settled within the cushion's quarter-second window: every new buffer
    // finds the queue as the case expects, and its first frame plays at once.
    for (size_t i = standing.size() / 2; i < standing.size(); ++i)
      ASSERT_EQ(standing[i], c.Standing) << "before buffer " << i;
    const uint32_t expectedFirst = supplied - 1 - 1 - c.Standing / Buffer;
    EXPECT_NEAR(first, static_cast<float>(expectedFirst) / 1000.0f, 1e-4);
    EXPECT_EQ(feed.Underruns(), 0u);
    EXPECT_EQ(feed.UnderrunFrames(), 0u);
    // What was dropped is counted, in whole buffers here.
    EXPECT_EQ(feed.OverrunFrames(), 2 * Buffer - c.Standing);
  }
}

TEST_F(ASIODeviceTest, ShuttingDownWhileStreamingAHundredTimesNeverHangs) {
  System->AddDevice({"system", 2, 2, {48000}, 48000, true, true});
  for (int round = 0; round < 100; ++round) {
    Build();
    Device->BufferSize()->SetSize(64);
    LoopThrough();
    Device->Loaded();
    ASSERT_NO_FATAL_FAILURE(FreeWhileStreaming(
        *System, static_cast<size_t>(round), 48000,
        [&] { return Capture->Count(TRecordedOp::Buffer) > 0; }, [&] { Owner.reset(); }));
  }
  EXPECT_TRUE(ErrorsSoFar().empty());
}

}  // namespace
