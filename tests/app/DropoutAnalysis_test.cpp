#include "../tools/latency/DropoutAnalysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace latency;

constexpr uint32_t Rate = 11025;

// A tone with exact zeros at the given frames.
std::vector<float> ToneWithGaps(size_t Frames, const std::vector<TGap>& Gaps) {
  std::vector<float> out(Frames);
  for (size_t i = 0; i < Frames; ++i) out[i] = 0.3f * std::sin(0.1f * float(i)) + 0.31f;
  for (const TGap& g : Gaps) std::fill_n(out.begin() + long(g.Start), g.Frames, 0.0f);
  return out;
}

TEST(DropoutAnalysis, FindsEveryRunOfZerosFromFiveMillisecondsInsideTheSound) {
  // 55 frames are 5 ms; 54 are not a gap; leading and trailing silence is
  // outside the sound.
  std::vector<float> out = ToneWithGaps(Rate, {{1000, 55}, {3000, 54}, {6000, 400}});
  out.insert(out.begin(), 500, 0.0f);
  out.insert(out.end(), 500, 0.0f);
  const std::vector<TGap> gaps = GapsInsideSound(out, Rate);
  ASSERT_EQ(gaps.size(), 2u);
  EXPECT_EQ(gaps[0].Start, 1500u);
  EXPECT_EQ(gaps[0].Frames, 55u);
  EXPECT_EQ(gaps[1].Start, 6500u);
  EXPECT_EQ(gaps[1].Frames, 400u);
}

// A stretch silent in what went in at the same moment was lost by the
// recording; one silent only in what came out is the program's. What went
// in counts only where it plays (here from frame 2000 on).
TEST(DropoutAnalysis, AStretchSilentInBothChannelsIsTheRecordings) {
  const std::vector<float> in = ToneWithGaps(Rate, {{1000, 100}, {4000, 120}});
  const std::vector<float> out =
      ToneWithGaps(Rate, {{1010, 80}, {3000, 100}, {4000, 120}, {7000, 60}});
  const TSplitGaps split = SplitGaps(GapsInsideSound(out, Rate), in, 2000, Rate, Rate);
  ASSERT_EQ(split.Recording.size(), 1u);
  EXPECT_EQ(split.Recording[0].Start, 4000u);
  ASSERT_EQ(split.Program.size(), 3u);
  EXPECT_EQ(split.Program[0].Start, 1010u);
  EXPECT_EQ(split.Program[1].Start, 3000u);
  EXPECT_EQ(split.Program[2].Start, 7000u);
}

struct TCountCase {
  const char* Name;
  const char* Out;  // the program's standard output
  size_t Gaps;
  bool Counted;
};

class DropoutCounting : public ::testing::TestWithParam<TCountCase> {};

// The last counters line holds; each underrun and each server report
// accounts for one gap, lost capture for one at least.
TEST_P(DropoutCounting, AGapBeyondWhatTheProgramCountedIsReported) {
  const TCountCase c = GetParam();
  std::vector<TGap> gaps;
  for (size_t i = 0; i < c.Gaps; ++i) gaps.push_back(TGap{100 + i * Rate, 100});
  const std::string verdict = UncountedGaps(gaps, ParseCounters(c.Out), Rate);
  EXPECT_EQ(verdict.empty(), c.Counted) << verdict;
}

// One late delivery can leave two stretches a few milliseconds apart (the
// server starts again on a little data and runs dry again): the listener
// hears one gap, and one count accounts for it; stretches further apart are
// two.
TEST(DropoutAnalysis, StretchesAFiftiethOfASecondApartAreOneGap) {
  const std::string oneCounted =
      "counters underruns 0 silent 0 server 1 capture-lost 0 cushion 300\n";
  EXPECT_EQ(UncountedGaps({{1000, 80}, {1080 + Rate / 50, 100}}, ParseCounters(oneCounted), Rate),
            "");
  EXPECT_NE(UncountedGaps({{1000, 80}, {1081 + Rate / 50, 100}}, ParseCounters(oneCounted), Rate),
            "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DropoutCounting,
    ::testing::Values(
        TCountCase{"NoGapNoCount",
                   "ready\ncounters underruns 0 silent 0 server 0 capture-lost 0 "
                   "cushion 300\n",
                   0, true},
        TCountCase{"NoCountersPrinted", "ready\n", 0, false},
        TCountCase{"UnderrunsAndServerReports",
                   "counters underruns 1 silent 90 server 0 capture-lost 0 cushion 300\n"
                   "caption 185\ncounters underruns 1 silent 90 server 2 capture-lost 0 cushion "
                   "400\n",
                   3, true},
        TCountCase{"AnEarlierLineDoesNotCount",
                   "counters underruns 3 silent 90 server 0 capture-lost 0 cushion 300\n"
                   "counters underruns 0 silent 0 server 0 capture-lost 0 cushion 300\n",
                   1, false},
        TCountCase{"LostCaptureAccountsForOne",
                   "counters underruns 0 silent 0 server 0 capture-lost 512 cushion 300\n", 1,
                   true},
        TCountCase{"OneGapTooMany",
                   "counters underruns 1 silent 90 server 1 capture-lost 0 cushion 300\n", 3,
                   false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
