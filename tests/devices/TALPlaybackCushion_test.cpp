#include "TALPlaybackCushion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

constexpr uint32_t Rate = 11025;
constexpr uint32_t Period = 200;

// A device playing 200-frame periods from a queue that a source clocked by
// the device refills: a buffer each time a buffer's worth of frames has
// played, except while it is held up, after which it delivers all it owes
// at once (as a worker that was held up catches up on what was captured).
class TCushionRig {
 public:
  explicit TCushionRig(uint32_t Buffer = Period, bool ShortAllowed = false)
      : FBuffer(Buffer), FShortAllowed(ShortAllowed) {
    Cushion.Configure(Rate, Period);
  }

  void RunPeriod() {
    FTime += Period;
    if (!FHeld) {
      for (; FSent + FBuffer <= FTime; FSent += FBuffer) Queued += FBuffer;
    }
    const TALPlaybackCushion::TStep step =
        Cushion.Next(Queued, Period, true, FFirst, FBuffer, FShortAllowed);
    FFirst = false;
    Queued -= step.Skip;
    Queued -= step.Play;
    if (step.Play < Period && !step.Short && !FWasSilent) ++Silences;
    FWasSilent = step.Play < Period && !step.Short;
  }
  void Play(double Seconds) {
    for (int i = 0; i < static_cast<int>(Seconds * Rate / Period); ++i) RunPeriod();
  }
  // The source is held up for Periods periods.
  void Stall(uint32_t Periods) {
    FHeld = true;
    for (uint32_t i = 0; i < Periods; ++i) RunPeriod();
    FHeld = false;
  }

  TALPlaybackCushion Cushion;
  size_t Queued = 0;
  int Silences = 0;  // silent stretches heard since playing began

 private:
  uint32_t FBuffer;
  bool FShortAllowed;
  uint64_t FTime = 0;
  uint64_t FSent = 0;
  bool FHeld = false;
  bool FFirst = true;
  bool FWasSilent = true;
};

struct TStall {
  const char* Name;
  uint32_t Periods;    // the source is held up for
  bool ShortAllowed;   // the device keeps a queue of its own
  uint32_t Holding;    // the cushion after the first stall
  uint64_t Underruns;  // the first stall's
};

class CushionStall : public ::testing::TestWithParam<TStall> {};

// A busy spell: the source is held up now and then, each time as long. The
// first wait runs the queue dry once, and the cushion grows to hold that
// wait and half as much again; the waits after it are bridged and keep it
// remembered. Once the machine has been quiet for a minute the cushion
// comes back down: what the waits needed within seconds, the period a lone
// underrun added after a longer quiet while, and the queue with it.
TEST_P(CushionStall, TheFirstWaitGrowsTheCushionToHoldItAndTheNextOnesAreBridged) {
  const TStall stall = GetParam();
  TCushionRig rig(Period, stall.ShortAllowed);
  rig.Play(1);
  ASSERT_EQ(rig.Cushion.CushionFrames(), Period);
  ASSERT_EQ(rig.Silences, 0);
  rig.Stall(stall.Periods);
  rig.Play(0.2);
  EXPECT_EQ(rig.Cushion.Underruns(), stall.Underruns);
  EXPECT_EQ(rig.Cushion.CushionFrames(), stall.Holding);
  const int first = rig.Silences;
  EXPECT_EQ(first, stall.Underruns > 0 ? 1 : 0);

  for (int i = 0; i < 8; ++i) {
    rig.Play(5);
    rig.Stall(stall.Periods);
  }
  rig.Play(40);
  EXPECT_EQ(rig.Cushion.Underruns(), stall.Underruns);
  EXPECT_EQ(rig.Silences, first) << "a wait as long as a remembered one is bridged";
  EXPECT_EQ(rig.Cushion.CushionFrames(), stall.Holding) << "the waits are still remembered";

  // The last wait is forgotten a minute after it.
  rig.Play(25);
  const uint32_t afterGap = stall.Underruns > 0 ? 2 * Period : Period;
  EXPECT_EQ(rig.Cushion.CushionFrames(), afterGap);
  EXPECT_EQ(rig.Queued, afterGap - Period);
  rig.Play(8 * 30);
  EXPECT_EQ(rig.Cushion.CushionFrames(), Period);
  EXPECT_EQ(rig.Queued, 0u);
  EXPECT_EQ(rig.Cushion.Underruns(), stall.Underruns);
  EXPECT_EQ(rig.Silences, first);
}

INSTANTIATE_TEST_SUITE_P(Cushion, CushionStall,
                         // The wait and half as much again, in whole periods, above the base.
                         ::testing::Values(TStall{"OnePeriod", 1, false, 2 * Period, 1},
                                           TStall{"FourPeriods", 4, false, Period + 6 * Period, 1},
                                           // Holding 11 periods would take 17, more than the cap.
                                           TStall{"LongerThanTheCapHolds", 11, false, Rate / 4, 1},
                                           // The device's own queue bridges the wait and remembers
                                           // it itself.
                                           TStall{"DeviceWithAQueue", 4, true, Period, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Gaps reported from outside during a busy spell (a JACK server's xruns)
// grow the cushion without the queue; when that part comes down again, the
// queue the remembered wait needs stays, so that the next wait is bridged.
TEST(CushionStallAndOutside, ReportedGapsLeaveTheQueueAWaitNeeds) {
  TCushionRig rig;
  rig.Play(1);
  rig.Stall(4);
  rig.Play(1);
  const size_t held = rig.Queued;
  ASSERT_EQ(rig.Cushion.CushionFrames(), 7 * Period);
  for (int i = 0; i < 10; ++i) {
    rig.Cushion.ReportOutsideDropout();
    rig.Play(0.5);
  }
  rig.Play(5);
  EXPECT_EQ(rig.Cushion.CushionFrames(), 7 * Period);
  EXPECT_EQ(rig.Queued, held);
  const int silences = rig.Silences;
  rig.Stall(4);
  rig.Play(1);
  EXPECT_EQ(rig.Silences, silences);
  EXPECT_EQ(rig.Cushion.Underruns(), 1u);
}

// Where the device keeps a queue of its own (a sound server's), a gap it
// reports is counted and lengthens that queue alone: the cushion growing too
// would add the gap's period twice to the delay and keep it a minute longer.
TEST(CushionOutside, AGapOfADeviceWithItsOwnQueueIsCountedWithoutGrowingTheCushion) {
  TCushionRig rig(Period, true);
  rig.Play(1);
  rig.Cushion.ReportOutsideDropout();
  rig.Play(0.1);
  EXPECT_EQ(rig.Cushion.OutsideDropouts(), 1u);
  EXPECT_EQ(rig.Cushion.CushionFrames(), Period);
  EXPECT_EQ(rig.Cushion.SilentFrames(), 0u);
}

// Buffers that are no whole number of periods (a source at another rate)
// arrive one or two periods apart, and that is no wait.
TEST(CushionSteady, BuffersOfAnotherLengthAreNoWait) {
  TCushionRig rig(Period + Period / 10);
  rig.Play(60);
  EXPECT_EQ(rig.Cushion.CushionFrames(), Period);
  EXPECT_EQ(rig.Cushion.Underruns(), 0u);
  EXPECT_EQ(rig.Silences, 0);
}

// A gap reported from outside grows the cushion as an underrun would (load's
// part coming down within seconds), but playing goes on: the queue keeps
// the backlog the larger cushion allows instead of having it trimmed.
TEST(CushionOutside, AReportedGapGrowsTheCushionWithoutSilenceAndKeepsABacklog) {
  TCushionRig rig;
  rig.Play(1);
  rig.Cushion.ReportOutsideDropout();
  rig.Queued += 2 * Period;  // deliveries that came late, all at once
  rig.Play(0.1);
  EXPECT_EQ(rig.Cushion.CushionFrames(), 2 * Period);
  EXPECT_EQ(rig.Cushion.OutsideDropouts(), 1u);
  EXPECT_EQ(rig.Cushion.Underruns(), 0u);
  EXPECT_EQ(rig.Cushion.SilentFrames(), 0u);
  rig.Play(0.5);
  // Without the report, the backlog beyond one buffer would be trimmed.
  EXPECT_EQ(rig.Cushion.Trims(), 0u);
  EXPECT_EQ(rig.Queued, 2 * Period);
  rig.Play(8 * 30 * 2);
  EXPECT_EQ(rig.Cushion.CushionFrames(), Period);
  EXPECT_EQ(rig.Queued, 0u);
}

}  // namespace
