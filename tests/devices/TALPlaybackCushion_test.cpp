#include "TALPlaybackCushion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace {

// A device beside a source, one period at a time, with the cushion deciding
// what plays. Keeps its own account of what the listener hears, to hold the
// cushion's counts against.
class TCushionRig {
 public:
  TCushionRig(uint32_t Rate, uint32_t Period, uint32_t Prefill = 0)
      : FRate(Rate), FPeriod(Period), FPrefill(Prefill) {
    Cushion.Configure(Rate, Period);
    Cushion.SetBaseFrames(Prefill);
  }

  // One device period: Delivered frames arrive in buffers of Incoming
  // frames, then the device plays.
  void Run(uint64_t Delivered, uint32_t Incoming) {
    FQueued += Delivered;
    FDelivered += Delivered;
    const TALPlaybackCushion::TStep step = Cushion.Next(FQueued, FPeriod, true, false, Incoming);
    ASSERT_LE(uint64_t{step.Skip} + step.Play, FQueued) << At();
    FQueued -= uint64_t{step.Skip} + step.Play;
    FSkipped += step.Skip;
    FPlayed += step.Play;
    if (step.Play > 0) FStarted = true;
    if (FStarted) Silent += FPeriod - step.Play;
    if (FFull && step.Play < FPeriod) {
      ++Underruns;
      LastUnderrun = Periods;
    }
    FFull = step.Play == FPeriod;
    ++Periods;
    ASSERT_LE(Cushion.CushionFrames(), Cushion.CapFrames()) << At();
    ASSERT_GE(Cushion.CushionFrames(), Base()) << At();
    ASSERT_LE(FQueued + step.Play, Cushion.LimitFrames()) << At();
  }

  // Every frame delivered was played, skipped (and counted) or is queued.
  void CheckCounts() const {
    EXPECT_EQ(Cushion.Underruns(), Underruns) << At();
    EXPECT_EQ(Cushion.SilentFrames(), Silent) << At();
    EXPECT_EQ(Cushion.TrimmedFrames() + Cushion.ShrinkSkippedFrames(), FSkipped) << At();
    EXPECT_EQ(FPlayed + FSkipped + FQueued, FDelivered) << At();
  }

  uint32_t Base() const { return std::max(FPeriod, FPrefill); }
  // The last period played whole.
  bool Playing() const { return FFull; }
  // What stays queued after the last period.
  uint64_t Queued() const { return FQueued; }
  double Seconds(uint64_t Count) const { return static_cast<double>(Count) * FPeriod / FRate; }
  uint64_t PeriodsOf(double Seconds) const {
    return static_cast<uint64_t>(Seconds * FRate / FPeriod + 0.5);
  }
  std::string At() const {
    return "period " + std::to_string(Periods) + " (" + std::to_string(Seconds(Periods)) + " s)";
  }

  TALPlaybackCushion Cushion;
  uint64_t Periods = 0;
  uint64_t Underruns = 0;
  uint64_t Silent = 0;
  uint64_t LastUnderrun = 0;

 private:
  uint32_t FRate;
  uint32_t FPeriod;
  uint32_t FPrefill;
  uint64_t FQueued = 0;
  uint64_t FDelivered = 0;
  uint64_t FPlayed = 0;
  uint64_t FSkipped = 0;
  bool FStarted = false;
  bool FFull = false;
};

struct TDevice {
  uint32_t Rate;
  uint32_t Period;
  uint32_t Prefill;
};

class CushionDescentTest : public ::testing::TestWithParam<TDevice> {};

// A stretch of heavy load (the source stalls for up to eight periods at
// random and then delivers what it held back at once), then regular
// deliveries: the cushion stays under the cap throughout, every gap is
// counted, and once the deliveries are regular the cushion and the queue come
// down one period at a time, back at their base within four and a half
// seconds of the last underrun (the refill after it included), with no
// further gap.
TEST_P(CushionDescentTest, ComesBackToItsBaseWithinSecondsAfterTheLoadEnds) {
  const TDevice d = GetParam();
  TCushionRig rig(d.Rate, d.Period, d.Prefill);
  const uint32_t base = rig.Base();
  const uint32_t cap = rig.Cushion.CapFrames();
  ASSERT_GT(cap, base + d.Period);

  // Load: the source makes a buffer every period, but stalls about three
  // times a second and then delivers what it held back at once; half of the
  // stalls last a few periods longer than the queue holds, the rest up to a
  // few periods more than the cap. It goes on for two seconds after the
  // cushion first reached the cap.
  std::mt19937 random(7);
  std::bernoulli_distribution stalls(3.0 * d.Period / d.Rate);
  std::bernoulli_distribution beyondTheQueue(0.5);
  std::uniform_int_distribution<uint64_t> beyond(1, 3);
  std::uniform_int_distribution<uint64_t> stall(1, cap / d.Period + 2);
  uint64_t held = 0;       // buffers made and not yet delivered
  uint64_t stallLeft = 0;  // periods the current stall still lasts
  uint64_t end = rig.PeriodsOf(600.0);
  while (rig.Periods < end || stallLeft > 0) {
    ++held;
    if (stallLeft == 0 && stalls(random))
      stallLeft = beyondTheQueue(random) ? rig.Queued() / d.Period + beyond(random) : stall(random);
    if (stallLeft > 0) {
      --stallLeft;
      ASSERT_NO_FATAL_FAILURE(rig.Run(0, d.Period));
    } else {
      ASSERT_NO_FATAL_FAILURE(rig.Run(held * d.Period, d.Period));
      held = 0;
    }
    if (rig.Cushion.CushionFrames() == cap) end = std::min(end, rig.Periods + rig.PeriodsOf(2.0));
  }
  ASSERT_LT(rig.Periods, rig.PeriodsOf(600.0)) << "the load never grew the cushion to its cap";
  rig.CheckCounts();
  ASSERT_GE(rig.Underruns, (cap - base) / d.Period);

  // Regular deliveries, the first with what the source still held: once the
  // queue is refilled, shrinks of one period each, none of them a gap.
  ASSERT_NO_FATAL_FAILURE(rig.Run((held + 1) * d.Period, d.Period));
  while (!rig.Playing()) ASSERT_NO_FATAL_FAILURE(rig.Run(d.Period, d.Period));
  const uint64_t underruns = rig.Underruns;
  const uint64_t silent = rig.Silent;
  uint32_t cushion = rig.Cushion.CushionFrames();
  uint64_t skipped = rig.Cushion.ShrinkSkippedFrames();
  uint64_t backAt = 0;
  for (uint64_t p = 0; p < rig.PeriodsOf(10.0); ++p) {
    ASSERT_NO_FATAL_FAILURE(rig.Run(d.Period, d.Period));
    const uint32_t now = rig.Cushion.CushionFrames();
    ASSERT_LE(cushion - now, d.Period) << rig.At();
    ASSERT_LE(rig.Cushion.ShrinkSkippedFrames() - skipped, d.Period) << rig.At();
    cushion = now;
    skipped = rig.Cushion.ShrinkSkippedFrames();
    if (backAt == 0 && now == base && rig.Queued() < base) backAt = rig.Periods;
  }
  rig.CheckCounts();
  EXPECT_EQ(rig.Underruns, underruns);
  EXPECT_EQ(rig.Silent, silent);
  ASSERT_NE(backAt, 0u) << "the cushion stayed at " << cushion << " frames";
  EXPECT_EQ(rig.Cushion.CushionFrames(), base);
  EXPECT_LT(rig.Queued(), base);
  const double seconds = rig.Seconds(backAt - rig.LastUnderrun);
  EXPECT_LE(seconds, 4.5) << "from the last underrun to the base";
  // Not at once either: the cushion holds for a while after the last gap.
  EXPECT_GE(seconds, 2.5);
  std::printf(
      "%u Hz, %u frames, base %u, cap %u: back at the base %.2f s after the last underrun\n",
      d.Rate, d.Period, base, cap, seconds);
}

INSTANTIATE_TEST_SUITE_P(Devices, CushionDescentTest,
                         ::testing::Values(TDevice{11025, 200, 0}, TDevice{44100, 1024, 0},
                                           TDevice{48000, 64, 0}, TDevice{11025, 200, 1102}),
                         [](const ::testing::TestParamInfo<TDevice>& Info) {
                           return std::to_string(Info.param.Rate) + "Hz" +
                                  std::to_string(Info.param.Period) + "Frames" +
                                  (Info.param.Prefill != 0 ? "Prefill" : "");
                         });

// A delivery a period late now and then (a lone underrun, then one every
// 1.5 s or every 12 s): the first leaves a gap and a period more queue; the
// cushion comes down, but the queue keeps that period as slack while such
// deliveries keep coming, so no further gap is heard. Once they stop, the
// queue gives it back after thirty seconds unneeded.
TEST(PlaybackCushion, ALateDeliveryThatRecursKeepsItsPeriodAndLeavesOneGap) {
  const uint32_t period = 200;
  TCushionRig rig(11025, period);
  // A late buffer every 12 s, for a minute, then every 1.5 s for a minute.
  uint64_t every = rig.PeriodsOf(12.0);
  uint64_t lastLate = 0;
  for (uint64_t p = 0; p < rig.PeriodsOf(120.0); ++p) {
    if (p == rig.PeriodsOf(60.0)) every = rig.PeriodsOf(1.5);
    if (p % every == every - 1) {
      lastLate = rig.Periods;
      ASSERT_NO_FATAL_FAILURE(rig.Run(0, period));
      ASSERT_NO_FATAL_FAILURE(rig.Run(2 * period, period));
      ++p;
    } else {
      ASSERT_NO_FATAL_FAILURE(rig.Run(period, period));
    }
  }
  rig.CheckCounts();
  EXPECT_EQ(rig.Underruns, 1u);
  EXPECT_EQ(rig.Silent, period);
  EXPECT_EQ(rig.Cushion.CushionFrames(), period);
  EXPECT_EQ(rig.Queued(), period);
  EXPECT_EQ(rig.Cushion.ShrinkSkippedFrames(), 0u);
  EXPECT_EQ(rig.Cushion.TrimmedFrames(), 0u);

  // Regular again: the queue gives back its period once it has not needed it
  // for thirty seconds after the last late delivery.
  while (rig.Queued() > 0 && rig.Periods < lastLate + rig.PeriodsOf(40.0))
    ASSERT_NO_FATAL_FAILURE(rig.Run(period, period));
  rig.CheckCounts();
  EXPECT_EQ(rig.Queued(), 0u);
  EXPECT_GE(rig.Seconds(rig.Periods - lastLate), 30.0);
  EXPECT_LE(rig.Seconds(rig.Periods - lastLate), 30.3);
  EXPECT_EQ(rig.Cushion.ShrinkSkippedFrames(), period);
  EXPECT_EQ(rig.Underruns, 1u);
}

// A source that paces the queue (the device asks it for buffers) keeps the
// queue it sets: the cushion still comes down, but no frame is skipped.
TEST(PlaybackCushion, APacedQueueKeepsItsFramesWhileTheCushionComesDown) {
  const uint32_t period = 200;
  TCushionRig rig(11025, period);
  rig.Cushion.SetPaced(true);
  // Three periods of a gap, then the source keeps two periods queued beyond
  // the one that plays.
  for (int i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(rig.Run(period, period));
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(rig.Run(0, period));
  ASSERT_NO_FATAL_FAILURE(rig.Run(3 * period, period));
  EXPECT_EQ(rig.Cushion.CushionFrames(), 2 * period);
  for (uint64_t p = 0; p < rig.PeriodsOf(5.0); ++p) {
    const uint64_t want = 3 * period;
    ASSERT_NO_FATAL_FAILURE(rig.Run(want - std::min<uint64_t>(rig.Queued(), want), period));
  }
  rig.CheckCounts();
  EXPECT_EQ(rig.Underruns, 1u);
  EXPECT_EQ(rig.Cushion.CushionFrames(), period);
  EXPECT_EQ(rig.Cushion.ShrinkSkippedFrames(), 0u);
  EXPECT_EQ(rig.Cushion.TrimmedFrames(), 0u);
  EXPECT_EQ(rig.Queued(), 2u * period);
}

}  // namespace
