// The audio path of both programs never waits for the main thread: with the
// stored network running on the device test backend, paced in real time by a
// thread of its own (as a sound server's thread would call the devices), and
// a note played into it (so the note detector posts an event for the window
// with every buffer), the main thread stalls in a queued call for half a
// second and for two seconds. The output keeps playing, no captured frame is
// lost, and once the main thread is back the window catches up with the
// newest events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ALLowPass.h"
#include "FrameCounter.h"
#include "NetworkTestKit.h"
#include "TALASIOAudioDevice.h"
#include "TALDSAudioIn.h"
#include "TALDSAudioOut.h"
#include "TMemo.h"
#include "uKeyFoundry.h"

using namespace nettest;
using Clock = std::chrono::steady_clock;

namespace {

// Calls the devices' streams one period at a time at the pace of the device
// clock, on its own thread, with a note of five overtones on every input
// channel. A period that comes late is not made up for: the next one follows
// a period later, as on a device that missed its deadline.
class TPacer {
 public:
  TPacer(std::shared_ptr<TALTestStreamPort> Capture, std::shared_ptr<TALTestStreamPort> Render,
         const TFrameCounter& Output, uint32_t Rate, uint32_t Period)
      : FCapture(std::move(Capture)),
        FRender(std::move(Render)),
        FOutput(Output),
        FRate(Rate),
        FPeriod(Period) {}
  ~TPacer() { Stop(); }

  void Start() {
    FThread = std::thread([this] { Run(); });
  }
  void Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }
  uint64_t Fed() const { return FFed.load(); }
  // Periods that started more than a period after their time.
  uint64_t LatePeriods() const { return FLate.load(); }
  // Periods that began before the network had carried all that was fed
  // before them: the output of the last period may come too late to play.
  uint64_t NetworkLatePeriods() const { return FNetworkLate.load(); }
  // Periods the machine was too busy for: either of the above.
  uint64_t BusyPeriods() const { return LatePeriods() + NetworkLatePeriods(); }

 private:
  void Run() {
    const uint32_t channels = FCapture->InputChannels();
    std::vector<float> input(static_cast<size_t>(FPeriod) * channels);
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(FPeriod) / FRate));
    auto next = Clock::now();
    uint64_t fed = 0;
    while (!FStop) {
      for (uint32_t i = 0; i < FPeriod; ++i) {
        // A3 with its overtones, well inside the detector's range.
        const double t = static_cast<double>(fed + i) / FRate;
        double v = 0;
        for (int h = 1; h <= 6; ++h) v += 0.2 / h * std::sin(2 * std::numbers::pi * h * 220.0 * t);
        for (uint32_t c = 0; c < channels; ++c) input[i * channels + c] = static_cast<float>(v);
      }
      if (FOutput.Frames() < fed) ++FNetworkLate;
      FCapture->Process(input, FPeriod);  // a duplex stream plays as it captures
      if (FRender != FCapture) FRender->Process({}, FPeriod);
      fed += FPeriod;
      FFed = fed;
      next += period;
      const auto now = Clock::now();
      if (now > next + period) {
        ++FLate;
        next = now;
      }
      std::this_thread::sleep_until(next);
    }
  }

  std::shared_ptr<TALTestStreamPort> FCapture;
  std::shared_ptr<TALTestStreamPort> FRender;
  const TFrameCounter& FOutput;
  uint32_t FRate;
  uint32_t FPeriod;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<uint64_t> FFed{0};
  std::atomic<uint64_t> FLate{0};
  std::atomic<uint64_t> FNetworkLate{0};
};

class MainThreadStallTest : public NetworkFixture, public ::testing::WithParamInterface<TBuild> {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    const bool serial = GetParam() == TBuild::Serial;
    Rate = serial ? 11025 : 44100;
    Period = serial ? 200 : 1024;
    LoadWindow(GetParam());
    ASSERT_NE(System->WaitForStream(serial ? 1 : 0), nullptr);
    std::shared_ptr<TALTestStreamPort> capture, render;
    for (const auto& port : System->Streams()) {
      if (port->InputChannels() > 0 && !capture) capture = port;
      if (port->OutputChannels() > 0 && !render) render = port;
    }
    ASSERT_NE(capture, nullptr);
    ASSERT_NE(render, nullptr);
    Probes.reset(new TComponent(nullptr));
    Output = new TFrameCounter(Probes.get());
    Window->ALLowPass13->OutputPin()->Connect(Output->InputPin());
    Pacer = std::make_unique<TPacer>(capture, render, *Output, Rate, Period);
  }
  void TearDown() override {
    if (Pacer) Pacer->Stop();
    Window.reset();
    Probes.reset();
    NetworkFixture::TearDown();
  }

  // The playback feeds of the render device.
  std::vector<const TALPlaybackFeed*> Feeds() {
    if (GetParam() == TBuild::Serial) return {&Window->ALDSAudioOut1->Playback()};
    return {Window->ALASIOAudioDevice1->Playback(0), Window->ALASIOAudioDevice1->Playback(1)};
  }
  uint64_t UnderrunFrames() {
    uint64_t n = 0;
    for (const TALPlaybackFeed* feed : Feeds()) n = std::max(n, feed->UnderrunFrames());
    return n;
  }
  uint64_t Underruns() {
    uint64_t n = 0;
    for (const TALPlaybackFeed* feed : Feeds()) n = std::max(n, feed->Underruns());
    return n;
  }
  uint64_t PlaybackDropped() {
    uint64_t n = 0;
    for (const TALPlaybackFeed* feed : Feeds()) n = std::max(n, feed->OverrunFrames());
    return n;
  }
  uint64_t CaptureLost() {
    return GetParam() == TBuild::Serial ? Window->ALDSAudioIn1->OverrunFrames()
                                        : Window->ALASIOAudioDevice1->CaptureOverrunFrames();
  }
  // The silence (or dropped frames) a busy machine may cost: a period, and
  // two for each period it was too busy for, the device's or the network's.
  uint64_t BusyAllowance(uint64_t BusyPeriods) const { return Period * (1 + 2 * BusyPeriods); }
  // What the listener got, for the failure messages.
  std::string Account() {
    std::ostringstream s;
    const bool dropped =
        UnderrunFrames() > 0 || CaptureLost() > 0 || PlaybackDropped() > DroppedAtStart;
    s << "audio " << (dropped ? "WAS" : "was not") << " dropped: " << Underruns() << " underruns, "
      << UnderrunFrames() << " silent frames played, " << CaptureLost() << " captured frames lost, "
      << PlaybackDropped() << " frames dropped from the playback queue (" << DroppedAtStart
      << " of them at the start); " << Output->Frames() << " frames out of " << Pacer->Fed()
      << " fed; " << Pacer->LatePeriods() << " periods the pacing thread started late and "
      << Pacer->NetworkLatePeriods() << " the network was late for (a busy machine)";
    return s.str();
  }

  uint32_t Rate = 0;
  uint32_t Period = 0;
  uint64_t DroppedAtStart = 0;
  TComponentPtr<TComponent> Probes;
  TFrameCounter* Output = nullptr;
  std::unique_ptr<TPacer> Pacer;
};

TEST_P(MainThreadStallTest, TheOutputPlaysOnWhileTheMainThreadStalls) {
  TPianoKeys* keys = Window->PianoKeys1;
  TMemo* list = Window->Memo1;
  Pacer->Start();
  // Audio flowing, the note found and listed.
  ASSERT_TRUE(PumpUntil([&] { return Output->Frames() >= Rate && list->Lines().Count() > 0; }))
      << "the network did not carry the note: " << Account();
  // The first buffers, slow while the network sets itself up, reach the
  // playback queue in bursts that it drops as a standing backlog: wait for a
  // second without such drops (a slow build takes a while to settle).
  for (int i = 0; i < 20; ++i) {
    DroppedAtStart = PlaybackDropped();
    PumpUntil([] { return false; }, std::chrono::seconds(1));
    if (PlaybackDropped() == DroppedAtStart) break;
  }

  for (const double seconds : {0.5, 2.0}) {
    SCOPED_TRACE(std::to_string(seconds) + " s stall");
    const uint64_t silentBefore = UnderrunFrames();
    const uint64_t droppedBefore = PlaybackDropped();
    const uint64_t busyBefore = Pacer->BusyPeriods();
    int listed = 0, listedAfter = 0, pendingAfter = 0;
    uint64_t fedBefore = 0, outBefore = 0, fedDuring = 0, outDuring = 0;
    // The main thread runs a call that blocks it; the pacing thread and the
    // network's threads go on.
    TThread::ForceQueue(this, [&] {
      listed = list->Lines().Count();
      fedBefore = Pacer->Fed();
      outBefore = Output->Frames();
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      fedDuring = Pacer->Fed() - fedBefore;
      outDuring = Output->Frames() - outBefore;
      pendingAfter = keys->PendingFreqEvents();
      listedAfter = list->Lines().Count();
    });
    const auto stallStart = Clock::now();
    CheckSynchronize();
    ASSERT_GE(Clock::now() - stallStart, std::chrono::duration<double>(seconds));

    // The stall was real: nothing reached the window, the device clock went
    // on (at least half its pace on a busy machine), and the network carried
    // what was captured meanwhile, up to the buffers in flight.
    EXPECT_EQ(listedAfter, listed);
    EXPECT_GE(fedDuring, static_cast<uint64_t>(seconds * Rate / 2)) << Account();
    EXPECT_GE(outDuring + 8 * Period, fedDuring) << "the network waited: " << Account();
    EXPECT_GE(pendingAfter, static_cast<int>(fedDuring / Period) - 8);

    // The window catches up: every pending event runs, the list ends on the
    // newest frequency.
    ASSERT_TRUE(PumpUntil([&] { return Pacer->Fed() >= fedBefore + fedDuring + Rate / 4; }));
    EXPECT_GT(list->Lines().Count(), listed);
    // No dropout beyond a period, but for what a busy machine costs.
    const uint64_t busy = Pacer->BusyPeriods() - busyBefore;
    EXPECT_LE(UnderrunFrames() - silentBefore, BusyAllowance(busy)) << Account();
    EXPECT_LE(PlaybackDropped() - droppedBefore, BusyAllowance(busy)) << Account();
    EXPECT_EQ(CaptureLost(), 0u) << Account();
  }

  // Stopped: every frame fed came out of the network, and the window shows
  // the newest event.
  Pacer->Stop();
  ASSERT_TRUE(PumpUntil([&] {
    return Output->Frames() >= Pacer->Fed() && keys->PendingFreqEvents() == 0;
  })) << Account();
  EXPECT_EQ(Output->Frames(), Pacer->Fed()) << Account();
  EXPECT_EQ(keys->DroppedFreqEvents(), 0);
  ASSERT_GT(list->Lines().Count(), 0);
  const std::string newest = FormatFloatGeneral(keys->Frequency(), SystemDecimalSeparator());
  EXPECT_EQ(list->Lines().Strings(list->Lines().Count() - 1), newest);
  EXPECT_EQ(Window->Caption(), newest);
  EXPECT_NEAR(keys->Frequency(), 220.0, 5.0);
  // Over the whole run: no dropout beyond a period but for what a busy
  // machine costs, no captured frame lost.
  EXPECT_LE(UnderrunFrames(), BusyAllowance(Pacer->BusyPeriods())) << Account();
  EXPECT_LE(PlaybackDropped() - DroppedAtStart, BusyAllowance(Pacer->BusyPeriods())) << Account();
  EXPECT_EQ(CaptureLost(), 0u) << Account();
  std::printf("%s\n", Account().c_str());
}

INSTANTIATE_TEST_SUITE_P(Programs, MainThreadStallTest,
                         ::testing::Values(TBuild::Serial, TBuild::SerialAsio), BuildName);

}  // namespace
