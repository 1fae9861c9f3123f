#include "TALServerQueue.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// 11025 Hz, 50-frame requests (4.5 ms), 200-frame periods: the first
// program's stream on PulseAudio. The queue starts at five requests and may
// grow to a quarter of a second (56).
constexpr uint32_t Rate = 11025;
constexpr uint32_t Step = 50;
constexpr uint32_t Base = 5;
constexpr uint32_t Most = 56;
constexpr uint64_t Ms = 1000;

class TServerRig {
 public:
  TServerRig() { Queue.Configure(Rate, Step, 4, Base, Most); }

  // The server asks every request's time for Seconds.
  void Steady(double Seconds) {
    const uint64_t end = Now + static_cast<uint64_t>(Seconds * 1e6);
    while (Now < end) Ask(Step * 1'000'000ull / Rate);
  }
  // The next request comes Wait later.
  void Ask(uint64_t Wait) {
    Now += Wait;
    Queue.Asked(Now);
  }
  // Nothing for Wait, then the queue ran dry; playing resumes at once.
  void Stall(uint64_t Wait) {
    Now += Wait;
    Queue.Underflow(Now);
    Queue.Resumed(Now + 100);
    Queue.Asked(Now + 100);
  }

  TALServerQueue Queue;
  uint64_t Now = 1'000'000;
};

// Frames the queue holds, in milliseconds.
double Held(const TALServerQueue& Q) {
  return 1000.0 * Q.Steps() * Step / Rate;
}

TEST(ServerQueue, AnUnderflowAfterALongWaitGrowsTheQueueToHoldThatWaitAndHalfAsMuch) {
  TServerRig rig;
  rig.Steady(2);
  rig.Stall(100 * Ms);
  EXPECT_GE(Held(rig.Queue), 150.0);
  EXPECT_LT(Held(rig.Queue), 150.0 + 1000.0 * Step / Rate);

  // A longer wait grows it again, up to its most.
  rig.Stall(200 * Ms);
  EXPECT_EQ(rig.Queue.Steps(), Most);
}

TEST(ServerQueue, AnUnderflowWithoutALongWaitAddsAPeriod) {
  TServerRig rig;
  rig.Steady(1);
  rig.Stall(10 * Ms);
  EXPECT_EQ(rig.Queue.Steps(), Base + 4);
}

// A stream stopped and started again stood still in between: that is no
// wait of the machine's, and an underflow after short waits adds a period,
// not the standstill.
TEST(ServerQueue, TheTimeAStreamStoodStillIsNoWait) {
  TServerRig rig;
  rig.Steady(1);
  rig.Now += 5'000'000;
  rig.Queue.Restarted();
  rig.Steady(1);
  rig.Stall(10 * Ms);
  EXPECT_EQ(rig.Queue.Steps(), Base + 4);
  EXPECT_LT(rig.Queue.LongestWait(), 20 * Ms);
}

TEST(ServerQueue, ALongerSilenceThanThePeriodAddedGrowsTheQueueByTheRest) {
  TServerRig rig;
  rig.Steady(1);
  rig.Queue.Underflow(rig.Now);
  rig.Queue.Resumed(rig.Now + 46 * Ms);  // ten requests of silence
  EXPECT_EQ(rig.Queue.Steps(), Base + 10);
}

// While the machine stays busy (a stall every twenty seconds), the queue
// keeps what the stalls need; once it is idle, the queue comes back down to
// where it began, a period at a time, and no further.
TEST(ServerQueue, KeepsWhatRepeatedStallsNeedAndComesBackDownOnceIdle) {
  TServerRig rig;
  rig.Steady(1);
  rig.Stall(100 * Ms);
  const uint32_t grown = rig.Queue.Steps();
  for (int i = 0; i < 10; ++i) {
    rig.Steady(20);
    rig.Ask(100 * Ms);  // a stall the queue bridged
  }
  EXPECT_EQ(rig.Queue.Steps(), grown);

  rig.Steady(44);
  EXPECT_EQ(rig.Queue.Steps(), grown) << "the last stall is still remembered";
  rig.Steady(6 * 60);
  EXPECT_EQ(rig.Queue.Steps(), Base);
}

// A busy spell grew the queue to its most; once the machine is quiet, the
// queue is back where it began within a minute and a half of the last
// stall (the minute that remembers it, then a period every few seconds),
// not a period every quarter of a minute.
TEST(ServerQueue, IsBackWhereItBeganWithinAMinuteAndAHalfOfTheLastStall) {
  TServerRig rig;
  rig.Steady(1);
  rig.Stall(200 * Ms);
  ASSERT_EQ(rig.Queue.Steps(), Most);
  rig.Steady(90);
  EXPECT_EQ(rig.Queue.Steps(), Base);
}

TEST(ServerQueue, ComesDownOnlyAsFarAsTheWaitsOfTheLastMinuteAllow) {
  TServerRig rig;
  rig.Steady(1);
  rig.Stall(100 * Ms);
  // Waits of 40 ms keep coming: a queue of 60 ms holds them with half as
  // much to spare, and that is as far as it comes down.
  for (int i = 0; i < 40; ++i) {
    rig.Steady(10);
    rig.Ask(40 * Ms);
  }
  EXPECT_GE(Held(rig.Queue), 60.0);
  EXPECT_LT(Held(rig.Queue), 60.0 + 4000.0 * Step / Rate);
}

// A pause in what is played runs the queue dry and the server waits for
// data meanwhile: that wait is none of the machine's, and the next underflow
// after short waits adds a period, not the length of the pause.
TEST(ServerQueue, APauseInWhatIsPlayedIsNoWaitOfTheMachines) {
  TServerRig rig;
  rig.Steady(1);
  rig.Queue.Underflow(rig.Now);
  EXPECT_EQ(rig.Queue.Steps(), Base + 4);
  rig.Ask(2'000'000);  // two seconds later the music goes on
  rig.Steady(1);
  rig.Stall(10 * Ms);
  EXPECT_EQ(rig.Queue.Steps(), Base + 8);
  EXPECT_LT(rig.Queue.LongestWait(), 20 * Ms);
}

}  // namespace
