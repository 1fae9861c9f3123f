#include "TALDSAudioOut.h"

#include <gtest/gtest.h>

#include "DeviceTestUtil.h"

namespace {

class DSAudioOutTest : public DeviceTest {
 protected:
  void Build() {
    Owner = TComponentPtr<TComponent>(new TComponent(nullptr));
    Source = new TDrivingSource(Owner.get());
    Out = new TALDSAudioOut(Owner.get());
    Out->SetName("ALDSAudioOut1");
    Source->OutputPin()->Connect(Out->InputPin());
  }
  // Opens the device, which runs at 11025 Hz unless the card says otherwise.
  std::shared_ptr<TALTestStreamPort> Start() {
    Out->Loaded();
    auto port = System->WaitForStream();
    EXPECT_NE(port, nullptr);
    return port;
  }
  // Sends Count ramp samples (value = first + i) in buffers of Frames frames.
  void SendRamp(int First, int Count, uint32_t Frames, uint16_t Channels = 2) {
    for (int done = 0; done < Count; done += static_cast<int>(Frames)) {
      const uint32_t n = std::min<uint32_t>(Frames, static_cast<uint32_t>(Count - done));
      Source->Send(11025, Channels, n, [&](uint32_t f, uint16_t c) {
        return static_cast<int16_t>((First + done + static_cast<int>(f)) * (c == 0 ? 1 : -1));
      });
    }
  }
  TComponentPtr<TComponent> Owner;
  TDrivingSource* Source = nullptr;
  TALDSAudioOut* Out = nullptr;
};

// The left channel of rendered frames as 16-bit values.
std::vector<int> Left16(const std::vector<float>& Out) {
  std::vector<int> result;
  for (size_t i = 0; i < Out.size(); i += 2)
    result.push_back(static_cast<int>(std::lround(Out[i] * 32768)));
  return result;
}

TEST_F(DSAudioOutTest, StartsInTheAfterLoadingStepAndStopsOnDestruction) {
  AddCard();
  Build();
  EXPECT_TRUE(System->Streams().empty());
  auto port = Start();
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->Running());
  EXPECT_EQ(port->Request().OutputChannels, 2u);
  Owner.reset();
  EXPECT_TRUE(port->Closed());
  EXPECT_EQ(System->Events(),
            (std::vector<std::string>{"open Card 11025 0 2", "start", "stop", "close"}));
}

TEST_F(DSAudioOutTest, PlaysBuffersInOrderAcrossAnyPeriodSize) {
  AddCard();
  Build();
  auto port = Start();
  Source->StartWave(11025, 2);
  SendRamp(1, 1000, 200);
  std::vector<int> played;
  for (uint32_t period : {1u, 7u, 256u, 100u, 636u}) {
    std::vector<float> out = port->Process({}, period);
    std::vector<int> left = Left16(out);
    played.insert(played.end(), left.begin(), left.end());
    // The right channel carries the same frames, negated.
    for (size_t i = 0; i < out.size(); i += 2) EXPECT_EQ(out[i + 1], -out[i]);
  }
  ASSERT_EQ(played.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(played[static_cast<size_t>(i)], i + 1) << "frame " << i;
  EXPECT_EQ(Out->Playback().Underruns(), 0u);
  EXPECT_EQ(Out->Playback().Overruns(), 0u);
}

TEST_F(DSAudioOutTest, PlaysSilenceOnUnderrunAndCountsEverySilentFrame) {
  AddCard();
  Build();
  auto port = Start();
  ASSERT_EQ(port->Request().PeriodFrames, 200u);
  // Before any stream, silence is no underrun.
  port->Process({}, 256);
  EXPECT_EQ(Out->Playback().Underruns(), 0u);
  EXPECT_EQ(Out->Playback().CushionFrames(), 200u);

  Source->StartWave(11025, 2);
  // Playing starts once a whole period of the device is queued; the silence
  // before the stream first plays is no dropout.
  SendRamp(1, 200, 200);
  EXPECT_EQ(Left16(port->Process({}, 256))[0], 0);
  SendRamp(201, 200, 200);
  std::vector<int> left = Left16(port->Process({}, 256));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(left[static_cast<size_t>(i)], i + 1);
  EXPECT_EQ(Out->Playback().Underruns(), 0u);
  EXPECT_EQ(Out->Playback().UnderrunFrames(), 0u);

  // 144 frames left for a period of 256: the rest is silence; the cushion
  // grows by one device period.
  left = Left16(port->Process({}, 256));
  for (int i = 0; i < 144; ++i) ASSERT_EQ(left[static_cast<size_t>(i)], 257 + i);
  for (int i = 144; i < 256; ++i) ASSERT_EQ(left[static_cast<size_t>(i)], 0);
  EXPECT_EQ(Out->Playback().Underruns(), 1u);
  EXPECT_EQ(Out->Playback().UnderrunFrames(), 112u);
  EXPECT_EQ(Out->Playback().CushionFrames(), 400u);

  // The next buffer came a period late: the cushion grows to hold that
  // wait (200 + 256 frames). Playing waits for it
  // instead of clicking on every period, and every frame of that silence
  // counts.
  SendRamp(401, 200, 200);
  EXPECT_EQ(Left16(port->Process({}, 256))[0], 0);
  EXPECT_EQ(Out->Playback().CushionFrames(), 456u);
  SendRamp(601, 200, 200);
  EXPECT_EQ(Left16(port->Process({}, 256))[0], 0);
  EXPECT_EQ(Out->Playback().Underruns(), 1u);
  EXPECT_EQ(Out->Playback().UnderrunFrames(), 112u + 2 * 256u);
  SendRamp(801, 200, 200);
  EXPECT_EQ(Left16(port->Process({}, 256))[0], 401);

  // After the stop, the queue drains and silence is expected again.
  Source->Stop();
  for (int i = 0; i < 4; ++i) port->Process({}, 256);
  EXPECT_EQ(Out->Playback().Underruns(), 1u);
  EXPECT_EQ(Out->Playback().UnderrunFrames(), 112u + 2 * 256u);
}

// On a server that keeps a queue of its own, a queue that runs short once
// playing has begun is handed over as it is: no silence goes in front of the
// next buffer (the server's queue plays on meanwhile), and nothing counts as
// an underrun until the server says its queue ran dry.
TEST_F(DSAudioOutTest, OnAServerWithAQueueAShortQueueIsHandedOverWithoutSilence) {
  AddCard();
  Build();
  auto port = Start();
  Source->StartWave(11025, 2);
  // Waiting for the cushion before playing begins is silence, as anywhere.
  SendRamp(1, 100, 100);
  std::vector<int> left = Left16(port->ProcessReady(256));
  ASSERT_EQ(left.size(), 256u);
  EXPECT_EQ(left[0], 0);
  SendRamp(101, 200, 200);
  left = Left16(port->ProcessReady(256));
  ASSERT_EQ(left.size(), 256u);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(left[static_cast<size_t>(i)], i + 1);

  // 44 frames left for a request of 256: those 44, then nothing at all.
  left = Left16(port->ProcessReady(256));
  ASSERT_EQ(left.size(), 44u);
  for (int i = 0; i < 44; ++i) ASSERT_EQ(left[static_cast<size_t>(i)], 257 + i);
  EXPECT_TRUE(port->ProcessReady(256, false).empty());
  EXPECT_EQ(Out->Playback().Underruns(), 0u);
  EXPECT_EQ(Out->Playback().UnderrunFrames(), 0u);
  EXPECT_EQ(Out->Playback().CushionFrames(), 200u);

  // The next buffer follows the last frame without a gap.
  SendRamp(301, 200, 200);
  left = Left16(port->ProcessReady(256));
  ASSERT_EQ(left.size(), 200u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(left[static_cast<size_t>(i)], 301 + i);

  // A period run the usual way still pads: that device has no queue.
  EXPECT_EQ(Left16(port->Process({}, 256))[0], 0);
  EXPECT_EQ(Out->Playback().Underruns(), 1u);
}

// A gap the server played from its own buffer: counted, and the cushion
// grows by a period without a second gap of its own; before the stream has
// played there is nothing to hold back.
TEST_F(DSAudioOutTest, AServerDropoutIsCountedAndGrowsTheCushionWithoutAGapOfItsOwn) {
  AddCard();
  Build();
  auto port = Start();
  port->ReportDropout();
  port->Process({}, 200);
  EXPECT_EQ(Out->ServerDropouts(), 1u);
  EXPECT_EQ(Out->Playback().CushionFrames(), 200u);

  Source->StartWave(11025, 2);
  SendRamp(1, 400, 200);
  std::vector<int> left = Left16(port->Process({}, 200));
  ASSERT_EQ(left[0], 1);
  port->ReportDropout();
  port->ReportDropout();  // two before the same period: one period more
  SendRamp(401, 200, 200);
  left = Left16(port->Process({}, 200));
  for (int i = 0; i < 200; ++i) ASSERT_EQ(left[static_cast<size_t>(i)], 201 + i);
  EXPECT_EQ(Out->ServerDropouts(), 3u);
  EXPECT_EQ(Out->Playback().CushionFrames(), 400u);
  EXPECT_EQ(Out->Playback().Underruns(), 0u);
  EXPECT_EQ(Out->Playback().UnderrunFrames(), 0u);
}

TEST_F(DSAudioOutTest, DropsWhatExceedsTheCapAndCountsIt) {
  AddCard();
  Build();
  auto port = Start();
  const uint32_t cap = Out->Playback().Cushion().CapFrames();
  // The cap: four periods, or a quarter of a second when that is more.
  EXPECT_EQ(cap, 11025u / 4);
  Source->StartWave(11025, 2);
  const int sent = static_cast<int>(cap) + 200 + 1000;
  SendRamp(1, sent, 200);

  // The queue may hold the cap and one incoming buffer; the 1000 frames
  // beyond that go at once, the oldest first.
  EXPECT_EQ(Out->Playback().LatencyLimitFrames(), cap + 200);
  std::vector<int> left = Left16(port->Process({}, 64));
  EXPECT_EQ(Out->Playback().Overruns(), 1u);
  EXPECT_EQ(Out->Playback().OverrunFrames(), 1000u);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(left[static_cast<size_t>(i)], 1001 + i);
  EXPECT_EQ(Out->Playback().Underruns(), 0u);
}

// A live source that delivered a backlog at once (a burst at the start) and
// then one buffer per period: the backlog beyond the cushion and one buffer
// goes within a quarter of a second, in one step, counted; bursts that the
// next periods use up stay.
TEST_F(DSAudioOutTest, DropsAStandingBacklogAndCountsIt) {
  AddCard();
  Build();
  auto port = Start();
  Source->StartWave(11025, 2);
  int next = 1;
  auto send = [&](int Frames) {
    SendRamp(next, Frames, 200);
    next += Frames;
  };
  send(1200);  // a backlog of 1200 frames
  std::vector<int> played;
  const int periods = static_cast<int>(11025 / 4 / 200) + 2;
  for (int i = 0; i < periods; ++i) {
    send(200);
    std::vector<int> left = Left16(port->Process({}, 200));
    played.insert(played.end(), left.begin(), left.end());
  }
  // The cushion (one period) and one buffer stay queued before a period
  // plays.
  EXPECT_EQ(Out->Playback().Overruns(), 1u);
  EXPECT_EQ(Out->Playback().OverrunFrames(), 1000u);
  EXPECT_EQ(Out->Playback().QueuedFrames(), 200u);
  size_t jumps = 0;
  for (size_t i = 1; i < played.size(); ++i) {
    ASSERT_GT(played[i], played[i - 1]);
    if (played[i] != played[i - 1] + 1) {
      ++jumps;
      EXPECT_EQ(played[i] - played[i - 1], 1001);
    }
  }
  EXPECT_EQ(jumps, 1u);
  EXPECT_EQ(Out->Playback().Underruns(), 0u);

  // Deliveries in bursts of two buffers every other period: nothing stands,
  // nothing goes.
  for (int i = 0; i < 4 * periods; ++i) {
    if (i % 2 == 0) send(400);
    std::vector<int> left = Left16(port->Process({}, 200));
    played.insert(played.end(), left.begin(), left.end());
  }
  EXPECT_EQ(Out->Playback().OverrunFrames(), 1000u);
  EXPECT_EQ(Out->Playback().Underruns(), 0u);
  for (size_t i = 1; i < played.size(); ++i)
    if (played[i] != played[i - 1] + 1) {
      ASSERT_EQ(played[i] - played[i - 1], 1001);
    }
}

// A device that runs 200-frame periods beside a source that sends one
// 200-frame buffer of a steady level per period, except while it is held
// up, after which it sends what it owes at once: the silence played, the
// cushion and the queue left waiting after each period (the latency beyond
// one period) follow the source's waits.
TEST_F(DSAudioOutTest, TheCushionHoldsTheSourcesWaitsUpToTheCapAndComesDownOnceTheyAreForgotten) {
  AddCard();
  Build();
  auto port = Start();
  const uint32_t period = 200;
  const uint32_t cap = Out->Playback().Cushion().CapFrames();
  ASSERT_EQ(cap % period, 156u);  // a cap that is no whole number of periods
  Source->StartWave(11025, 2);
  // One period: Send buffers arrive, then the device plays; returns the
  // silent frames it played.
  auto runPeriod = [&](int Send) {
    for (int i = 0; i < Send; ++i)
      Source->Send(11025, 2, period, [](uint32_t, uint16_t) { return int16_t{1000}; });
    uint64_t silent = 0;
    for (int v : Left16(port->Process({}, period))) silent += v == 0 ? 1 : 0;
    return silent;
  };
  // The source held up for Periods periods and then catching up; returns
  // the silent frames played until a whole period is heard again.
  auto wait = [&](int Periods) {
    uint64_t silent = 0;
    for (int i = 0; i < Periods; ++i) silent += runPeriod(0);
    int owed = Periods + 1;
    for (int i = 0; i < 20; ++i) {
      const uint64_t s = runPeriod(owed);
      owed = 1;
      silent += s;
      if (s == 0) break;
    }
    return silent;
  };
  auto play = [&](double Seconds) {
    for (int i = 0; i < static_cast<int>(Seconds * 11025 / period); ++i)
      ASSERT_EQ(runPeriod(1), 0u);
  };
  auto roundUp = [&](uint32_t Frames) { return (Frames + period - 1) / period * period; };

  // Steady: playing starts in the period the first buffer arrives, and
  // nothing is left waiting.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(runPeriod(1), 0u);
    EXPECT_EQ(Out->Playback().QueuedFrames(), 0u);
  }
  EXPECT_EQ(Out->Playback().Underruns(), 0u);
  EXPECT_EQ(Out->Playback().CushionFrames(), period);

  // A wait of three periods runs the queue dry: every silent frame counts,
  // and the cushion grows to hold the wait and half as much again (in
  // whole periods).
  uint64_t silent = wait(3);
  EXPECT_EQ(Out->Playback().Underruns(), 1u);
  EXPECT_EQ(Out->Playback().UnderrunFrames(), silent);
  const uint32_t cushion = period + 4 * period;
  EXPECT_EQ(Out->Playback().CushionFrames(), cushion);
  play(1);
  EXPECT_EQ(Out->Playback().QueuedFrames(), roundUp(cushion) - period);
  // The same wait again is bridged.
  EXPECT_EQ(wait(3), 0u);
  EXPECT_EQ(Out->Playback().Underruns(), 1u);

  // A longer one runs it dry again, and the cushion grows as far as the cap.
  play(1);
  silent += wait(12);
  EXPECT_EQ(Out->Playback().Underruns(), 2u);
  EXPECT_EQ(Out->Playback().UnderrunFrames(), silent);
  EXPECT_EQ(Out->Playback().CushionFrames(), cap);
  play(1);
  EXPECT_EQ(Out->Playback().QueuedFrames(), roundUp(cap) - period);
  EXPECT_EQ(wait(12), 0u);

  // While the waits are remembered, nothing comes down.
  play(40);
  EXPECT_EQ(Out->Playback().CushionFrames(), cap);
  // Once they are forgotten (a minute after the first gap, past the quiet
  // while the lone first gap set), it all comes down within seconds, and
  // so does the queue.
  play(25);
  EXPECT_EQ(Out->Playback().CushionFrames(), period);
  EXPECT_EQ(Out->Playback().QueuedFrames(), 0u);
  EXPECT_EQ(Out->Playback().Underruns(), 2u);
  EXPECT_EQ(Out->Playback().UnderrunFrames(), silent);
  EXPECT_EQ(Out->Playback().Overruns(), 0u);
}

TEST_F(DSAudioOutTest, PlaysAMonoStreamOnBothChannelsAndConvertsItsRate) {
  AddCard("Card", {48000}, 48000);
  Build();
  auto port = Start();
  ASSERT_EQ(port->SampleRate(), 48000u);
  Source->StartWave(11025, 1);
  std::vector<float> left, right;
  for (uint64_t frame = 0; frame < 11025; frame += 200) {
    std::vector<float> tone = Sine(440, 11025, 200, 1, 0.5, frame);
    Source->Send(11025, 1, 200, [&](uint32_t f, uint16_t) {
      return static_cast<int16_t>(std::lround(tone[f] * 32767));
    });
    // Play as much as arrived, as a device keeping pace would.
    std::vector<float> out = port->Process({}, 870);
    for (size_t i = 0; i < out.size(); i += 2) {
      left.push_back(out[i]);
      right.push_back(out[i + 1]);
    }
  }
  EXPECT_EQ(left, right);
  // Skip the converter's start; the tone keeps its pitch and level.
  EXPECT_NEAR(ToneFrequency(left, 48000, 4800), 440.0, 1.0);
  EXPECT_NEAR(Rms(left, 4800), 0.5 / std::sqrt(2.0), 0.02);
}

TEST_F(DSAudioOutTest, PrefillHoldsPlaybackUntilEnoughIsQueued) {
  AddCard();
  Build();
  Out->SetPrefillInterval(100);  // 1102 frames at 11025 Hz
  auto port = Start();
  Source->StartWave(11025, 2);
  SendRamp(1, 1000, 200);
  EXPECT_EQ(Left16(port->Process({}, 64))[0], 0);
  SendRamp(1001, 200, 200);
  EXPECT_EQ(Left16(port->Process({}, 64))[0], 1);
  EXPECT_EQ(Out->Playback().Underruns(), 0u);
}

TEST_F(DSAudioOutTest, MasterPumpingAnswersPumpRequestsByBid) {
  AddCard();
  Build();
  TALDSAudioOut* out = Out;
  struct TCase {
    bool Enabled;
    int32_t Priority;
    bool Named;   // the request already names another driver
    int32_t Bid;  // its bid
    bool ExpectSelf;
  } cases[] = {
      {false, 5, false, 0, false},  // not enabled: never answers
      {true, 0, false, 0, true},    // no driver yet
      {true, 3, true, 2, true},     // outbids a lower bid
      {true, 3, true, 3, false},    // an equal bid keeps the driver
      {true, 3, true, 7, false},
  };
  TComponent other(nullptr);
  for (const TCase& c : cases) {
    out->MasterPumping()->SetEnabled(c.Enabled);
    out->MasterPumping()->SetPriority(c.Priority);
    auto op = std::make_shared<TOWPumpRequestOperation>();
    if (c.Named) {
      op->PumpComponent = &other;
      op->RequestPriority = c.Bid;
    }
    Source->OutputPin()->Notify(op);
    EXPECT_EQ(op->PumpComponent == out, c.ExpectSelf) << c.Priority << " vs " << c.Bid;
    EXPECT_EQ(op->RequestPriority, c.ExpectSelf ? c.Priority : (c.Named ? c.Bid : 0));
  }
}

TEST_F(DSAudioOutTest, ADrivingOutputAsksUpstreamForBuffersWhenItRunsLow) {
  AddCard();
  Build();
  Out->MasterPumping()->SetEnabled(true);
  auto port = Start();
  int next = 1;
  // Upstream answers each master pump with one buffer, on the asking thread.
  Source->OnMasterPump = [&] {
    SendRamp(next, 200, 200);
    next += 200;
  };
  Source->StartWave(11025, 2);
  auto request = std::make_shared<TOWPumpRequestOperation>();
  Source->OutputPin()->Notify(request);
  ASSERT_EQ(request->PumpComponent, Out);

  ASSERT_TRUE(WaitFor([&] { return Source->MasterPumps() > 0; }));
  // Playing drains the queue; the output keeps asking and the frames stay in order.
  std::vector<int> played;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(WaitFor(
        [&] { return Out->Playback().QueuedFrames() >= Out->Playback().LowWaterFrames(); }));
    std::vector<int> left = Left16(port->Process({}, 256));
    played.insert(played.end(), left.begin(), left.end());
  }
  ASSERT_EQ(played.size(), 20u * 256u);
  for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], static_cast<int>(i) + 1);
  Owner.reset();
}

}  // namespace
