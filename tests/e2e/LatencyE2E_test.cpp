// The input-to-output delay of the built programs on private sound servers,
// started and stopped around each test by tests/e2e/sound_server.sh:
//   - Overtoner7_serial on PulseAudio or PipeWire's PulseAudio service: the
//     network's own part plus about two and three quarters of its periods
//     before anything grew (about 98 ms on an idle machine), and at most
//     four over the run;
//   - Overtoner7_serial_asio on a JACK dummy server or PipeWire's JACK
//     service at the period the fixture started it with (OVT_E2E_PERIOD,
//     1024 or 256 frames): the network's own part for that period plus the
//     device's one period (72.8 ms at 1024 frames, 55.4 ms at 256);
//   - each program plays a steady tone for a minute, and every gap there is
//     counted by the program itself.
// The delay is measured by tools/latency/LatencyKit.h (the same measurement
// as ovt_latency). Each test prints the measurement with the network's own
// part beside it. The limits are those of an idle machine with a generous
// allowance; they are registered only while OVT_LATENCY_TESTS is ON.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "DropoutKit.h"
#include "LatencyKit.h"
#include "e2e/E2EKit.h"

namespace {

using namespace latency;

const std::string SerialProgram = OVT_PROGRAM_DIR "/Overtoner7_serial";
const std::string AsioProgram = OVT_PROGRAM_DIR "/Overtoner7_serial_asio";
const std::string SerialDescription = OVT_SOURCE_DIR "/src/app/MainForm_serial.dfm";
const std::string AsioDescription = OVT_SOURCE_DIR "/src/app/MainForm_serial_asio.dfm";

struct TWork {
  std::string Dir = programtest::MakeTempDir("ovt-latency");
  ~TWork() { std::system(("rm -rf '" + Dir + "'").c_str()); }
};

// The program's own sample delay (filters and mixer alignment) cannot be
// undercut by any device: a measurement below it is wrong.
void ExpectAtLeastTheNetworksSampleDelay(const TMeasurement& M) {
  const double inherent = 1000.0 * (M.Network.FilterFrames + M.Network.MixerFrames) / M.Rate;
  EXPECT_GE(M.Milliseconds(), inherent - 0.5) << Describe(M);
}

// A minute of a steady 1 kHz tone (outside the tuner's band, inside the
// output low-pass) comes out, from two seconds after it began until it ends.
// The test machine may be busy with other work (other tests among it), and a
// stall of the whole machine leaves a gap that no program can bridge: the
// silent 5-ms windows are printed, and whether the program counted each gap
// is checked apart. Whether gaps occur at all under a load is measured by
// ovt_latency --dropouts, not here. The tone must still be there for all but
// a fiftieth of the minute: more silence than that is a program that stopped
// playing, not a machine that held it up. Lost: stretches the recording
// itself lost, which count for nothing.
void ExpectTheTonePlayed(const std::vector<float>& Out, uint32_t Rate, double Seconds,
                         const std::vector<TGap>& Lost = {}) {
  ASSERT_GT(Out.size(), size_t(Rate * (Seconds - 1))) << "the recording is short";
  size_t count = 0;
  const size_t from = 2 * Rate;
  const auto to = static_cast<size_t>((Seconds - 0.5) * Rate);
  const std::vector<size_t> gaps = Dropouts(Out, Rate, from, to, &count, Lost);
  std::string where;
  for (size_t g : gaps) where += " " + std::to_string(double(g) / Rate) + " s";
  if (count > 0)
    std::printf("audio was dropped: %zu windows of 5 ms fell silent, the first at%s\n", count,
                where.c_str());
  const size_t windows = (to - from) / DropoutWindow(Rate);
  EXPECT_LE(count, windows / 50) << "audio was dropped for more than a fiftieth of the minute: "
                                 << count << " windows of 5 ms fell silent, the first at" << where;
}

TEST(LatencyPulseE2E, FirstProgramAddsAboutTwoAndAHalfPeriodsToTheNetworksOwnDelay) {
  REQUIRE_SERVER();
  TWork work;
  const TMeasurement m = MeasurePulse(SerialProgram, SerialDescription, work.Dir, 11025, 200, 10);
  ASSERT_TRUE(m.Failure.empty()) << Describe(m);
  std::printf("%s", Describe(m).c_str());
  ExpectAtLeastTheNetworksSampleDelay(m);
  // The device part: the sink's own block (three quarters of a period), the
  // stream's queue at the server (one to a period and a quarter) and what is
  // left in the playback cushion when the next network buffer arrives (half
  // a period), about 49 ms on an idle machine; a few milliseconds more are
  // allowed for the server's scheduling. Each late delivery on a busy
  // machine grows the cushion by a quarter period (it shrinks back slowly),
  // so over the whole run up to four periods are allowed. PipeWire's
  // PulseAudio service is held to the same.
  const double period = 1000.0 * m.Period / m.Rate;
  EXPECT_LE(m.LeastDeviceMilliseconds(), 3 * period + 3.0) << Describe(m);
  EXPECT_LE(m.DeviceMilliseconds(), 4 * period + 5.0) << Describe(m);
}

TEST(LatencyPulseE2E, FirstProgramCountsEveryGapInAMinuteOfTone) {
  REQUIRE_SERVER();
  TWork work;
  constexpr double Seconds = 62;
  std::vector<float> in, out;
  std::string why, programOut;
  ASSERT_TRUE(RecordPulse(SerialProgram, work.Dir, 11025, SteadyTone(11025, Seconds, 1000.0, 0.05),
                          in, out, why, &programOut))
      << why;
  // The recording starts two seconds before the tone: find where it begins.
  size_t start = 0;
  while (start < in.size() && std::abs(in[start]) < 0.01f) ++start;
  ASSERT_LT(start, in.size()) << "the tone was not played";
  // A stretch silent in what went in as well was lost by the recording, not
  // by the program: printed, and neither a gap nor a silent window.
  const TSplitGaps gaps = SplitGaps(GapsInsideSound(out, 11025), in, start,
                                    start + static_cast<size_t>(Seconds * 11025), 11025);
  std::vector<TGap> lost;
  for (const TGap& g : gaps.Recording) {
    std::printf("the recording lost %.1f ms at %.2f s (both channels)\n", 1000.0 * g.Frames / 11025,
                double(g.Start) / 11025);
    if (g.Start >= start) lost.push_back({g.Start - start, g.Frames});
  }
  EXPECT_EQ(UncountedGaps(gaps.Program, ParseCounters(programOut), 11025), "");
  ExpectTheTonePlayed(std::vector<float>(out.begin() + long(start), out.end()), 11025, Seconds,
                      lost);
}

// The JACK server's period the fixture asked for.
uint32_t ServerPeriod() {
  const char* period = std::getenv("OVT_E2E_PERIOD");
  return period ? static_cast<uint32_t>(std::stoul(period)) : 1024u;
}

TEST(LatencyJackE2E, SecondProgramAddsOnePeriodToTheNetworksOwnDelay) {
  REQUIRE_SERVER();
  TWork work;
  const TMeasurement m = MeasureJack(AsioProgram, AsioDescription, work.Dir, 10);
  ASSERT_TRUE(m.Failure.empty()) << Describe(m);
  std::printf("%s", Describe(m).c_str());
  ASSERT_EQ(m.Period, ServerPeriod());
  ExpectAtLeastTheNetworksSampleDelay(m);
  // The device adds one period (the network's output for the capture buffer
  // that ends in period k starts playing in period k + 1) to the network's
  // own part (the device's 1024-frame capture buffer, which spans four
  // periods at 256 frames, the low-pass and the output mixer's alignment of
  // one mixer buffer): 72.8 ms at 1024 frames, 55.4 ms at 256. The delay only
  // grows when the network delivers late (the cushion grows by a period): on
  // a busy machine the least chirp delay may hold one more period, and the
  // run as a whole one more period, or 12 ms where periods are short. (A
  // standing backlog in the playback queue held four more periods at 256
  // frames.)
  const double period = 1000.0 * m.Period / m.Rate;
  EXPECT_LE(m.LeastDeviceMilliseconds(), 2 * period + 0.5) << Describe(m);
  EXPECT_LE(m.DeviceMilliseconds(), period + std::max(period, 12.0) + 0.5) << Describe(m);
}

TEST(LatencyJackE2E, SecondProgramCountsEveryGapInAMinuteOfTone) {
  REQUIRE_SERVER();
  TWork work;
  constexpr double Seconds = 60;
  std::vector<float> in, out;
  uint32_t rate = 0, period = 0;
  int xruns = 0;
  std::string why, programOut;
  ASSERT_TRUE(RecordJack(
      AsioProgram, work.Dir, [](uint32_t Rate) { return SteadyTone(Rate, Seconds, 1000.0, 0.05); },
      in, out, rate, period, xruns, why, &programOut))
      << why;
  // A busy machine makes the server miss cycles too: its xruns are printed,
  // and the program counts them with its own gaps.
  if (xruns > 0) std::printf("the JACK server reported %d xruns\n", xruns);
  EXPECT_EQ(UncountedGaps(GapsInsideSound(out, rate), ParseCounters(programOut), rate), "");
  ExpectTheTonePlayed(out, rate, Seconds);
}

}  // namespace
