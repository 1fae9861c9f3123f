#include "TALPlaybackCushion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

constexpr uint32_t Rate = 11025;
constexpr uint32_t Period = 200;

// A device playing 200-frame periods from a queue that a source refills with
// one 200-frame buffer per period, except in gaps of a few periods.
class TCushionRig {
 public:
  TCushionRig() { Cushion.Configure(Rate, Period); }

  // One period; Send: a buffer arrived before it.
  void RunPeriod(bool Send) {
    if (Send) Queued += Period;
    const TALPlaybackCushion::TStep step = Cushion.Next(Queued, Period, true, First, Period);
    First = false;
    Queued -= step.Skip;
    Queued -= step.Play;
  }
  // A gap in the deliveries long enough to empty the queue: one underrun.
  void Gap() {
    const uint64_t before = Cushion.Underruns();
    while (Cushion.Underruns() == before) RunPeriod(false);
  }
  void Play(double Seconds) {
    for (int i = 0; i < static_cast<int>(Seconds * Rate / Period); ++i) RunPeriod(true);
  }

  TALPlaybackCushion Cushion;
  size_t Queued = 0;
  bool First = true;
};

struct TSpacing {
  const char* Name;
  double Seconds;  // of playing between gaps
  bool Load;       // close enough to count as load
};

class CushionSpacing : public ::testing::TestWithParam<TSpacing> {};

// Five gaps: in quick succession they are load, and what the last four built
// comes down within three seconds of playing; far apart they are hiccups, and
// each period they built stays for the long quiet while, so that the next
// late delivery finds it.
TEST_P(CushionSpacing, WhatLoadBuiltComesDownWithinSecondsAndHiccupsKeepTheirSlack) {
  const TSpacing spacing = GetParam();
  TCushionRig rig;
  rig.Play(1);
  ASSERT_EQ(rig.Cushion.CushionFrames(), Period);
  for (int gap = 0; gap < 5; ++gap) {
    rig.Gap();
    if (gap < 4) rig.Play(spacing.Seconds);
  }
  const uint32_t built = rig.Cushion.CushionFrames();
  EXPECT_EQ(built, std::min(6 * Period, rig.Cushion.CapFrames()));
  EXPECT_EQ(rig.Cushion.Underruns(), 5u);

  rig.Play(3.1);
  EXPECT_EQ(rig.Cushion.Underruns(), 5u);
  if (spacing.Load) {
    EXPECT_EQ(rig.Cushion.CushionFrames(), 2 * Period);
    EXPECT_EQ(rig.Queued, Period) << "the queue follows the cushion down";
  } else {
    EXPECT_EQ(rig.Cushion.CushionFrames(), built);
    EXPECT_EQ(rig.Queued, built - Period);
  }
  // Whatever built it, the cushion is back at its base after long enough.
  rig.Play(8 * 30 * 6);
  EXPECT_EQ(rig.Cushion.CushionFrames(), Period);
  EXPECT_EQ(rig.Queued, 0u);
  EXPECT_EQ(rig.Cushion.Underruns(), 5u);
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

INSTANTIATE_TEST_SUITE_P(Cushion, CushionSpacing,
                         ::testing::Values(TSpacing{"Load", 0.2, true},
                                           TSpacing{"Hiccups", 2.5, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
