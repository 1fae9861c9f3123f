// The first program plays a steady tone for two minutes into a sink that
// nothing records, as on a quiet desktop, on PulseAudio and on PipeWire's
// PulseAudio service at once (the fixture starts PulseAudio, the test
// PipeWire beside it). A recording of a sink's monitor changes how the
// server schedules the sink: on PulseAudio a stream alone on a null sink
// that nobody recorded once ran dry at every delivery a minute or so in,
// the server reported underflows forty times a second and the sink played
// exact zeros, while every test that recorded the output all along heard
// the tone. Here the output is recorded only at the end, for a few seconds
// with a recorder that leaves the sink's schedule alone (QuietKit.h), and
// in between the server's own figures say how the stream went: the
// underflows it reported to the program (its "server" counter) and the
// stream's latency at the server (pactl). A busy test machine makes the
// server report a few underflows; the runaway stream made thousands.
//
// OVT_E2E_SERIAL_PROGRAM names another build of the program to run instead.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QuietKit.h"
#include "e2e/E2EKit.h"

namespace {

using namespace latency;

constexpr uint32_t Rate = 11025;
constexpr double ToneSeconds = 120;
// A few underflows over the two minutes on a busy machine; the runaway
// stream made about forty a second.
constexpr long MostUnderflows = 30;
// The stream's queue at the server and the sink's latency together (about
// 30 ms on an idle machine; the queue may grow to a quarter second).
constexpr double MostStreamMs = 300;

std::string SerialProgram() {
  const std::string other = e2etest::Env("OVT_E2E_SERIAL_PROGRAM");
  return other.empty() ? OVT_PROGRAM_DIR "/Overtoner7_serial" : other;
}

struct TRig {
  std::string Name;
  TServerEnv Env;  // how to reach its server (empty: this process's own)
};

// PipeWire with its PulseAudio service and the fixture's two null sinks,
// started by tests/e2e/sound_server.sh in Dir and stopped with this object.
class TPipeWireRig {
 public:
  explicit TPipeWireRig(std::string Dir) : FDir(std::move(Dir)) {
    std::system(("'" + Script() + "' start pipewire '" + FDir + "' " + std::to_string(Rate) +
                 " ovt-quiet default")
                    .c_str());
  }
  ~TPipeWireRig() { std::system(("'" + Script() + "' stop pipewire '" + FDir + "'").c_str()); }
  // Empty when it runs, else why not.
  std::string Unavailable() const {
    if (std::ifstream(FDir + "/ready")) return "";
    std::string reason;
    std::ifstream why(FDir + "/unavailable");
    std::getline(why, reason);
    return reason.empty() ? "not started" : reason;
  }
  // Its runtime folder, and the bus and folder its env file names.
  TServerEnv Env() const {
    TServerEnv env{{"XDG_RUNTIME_DIR", FDir}, {"HOME", FDir}};
    std::ifstream file(FDir + "/env");
    for (std::string line; std::getline(file, line);) {
      const size_t eq = line.find('=');
      const std::string name = line.substr(0, eq);
      if (eq != std::string::npos && name != "LD_LIBRARY_PATH") env[name] = line.substr(eq + 1);
    }
    return env;
  }

 private:
  static std::string Script() { return OVT_SOURCE_DIR "/tests/e2e/sound_server.sh"; }
  std::string FDir;
};

struct TQuietTone {
  std::string Failure;  // empty when it ran
  // The program's stream at the server every five seconds of the tone.
  std::vector<std::pair<double, TStreamLatency>> Latencies;
  std::vector<float> End;  // the output, recorded after the tone's two minutes
  TCounters Counters;      // the program's, as the recording ended
};

// The program between the rig's null sinks (it captures virtin's monitor and
// plays into virtout, the defaults), the tone played into virtin, nothing
// recording virtout until the tone has played ToneSeconds; then a recording
// of virtout's monitor while the tone goes on.
TQuietTone PlayQuietTone(const TRig& Rig, const std::string& Work) {
  using programtest::TProgramRun;
  TQuietTone run;
  std::map<std::string, std::string> env = ProgramEnvironment();
  env.insert(Rig.Env.begin(), Rig.Env.end());
  TProgramRun program(SerialProgram(), Work, env);
  if (!program.Started() || !WaitReady(program)) {
    run.Failure = "the program did not come up: " + program.Err();
    return run;
  }
  const std::string tone = Work + "/tone.wav";
  e2etest::WriteStereoWav(tone, Rate, e2etest::Tone(Rate, ToneSeconds + 20, 220, 0.5));
  TProgramRun play("paplay", Work, Rig.Env, {"-d", "virtin", tone}, Work + "/paplay.txt");
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= static_cast<int>(ToneSeconds / 5); ++i) {
    std::this_thread::sleep_until(start + std::chrono::seconds(5 * i));
    run.Latencies.emplace_back(5.0 * i, ProgramStreamLatency(Rig.Env));
  }
  run.End = RecordSource(Work, "end", "virtout.monitor", Rate, 2, 0, 2.5, Rig.Env);
  run.Counters = ParseCounters(program.Out());
  if (play.Wait(std::chrono::milliseconds(0)).has_value())
    run.Failure = "paplay ended before the recording: " +
                  programtest::ReadWholeFile(Work + "/paplay.txt.err");
  return run;
}

std::string Describe(const TQuietTone& R) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(1);
  const double zeros = ZeroFraction(R.End);
  out << "recorded after " << ToneSeconds << " s: " << R.End.size() << " frames, " << 100.0 * zeros
      << "% exact zeros" << (zeros > kMostZeros ? " (AUDIO WAS DROPPED)" : " (the tone played)")
      << "\n";
  out << "underflows the server reported to the program: " << R.Counters.Server << " (cushion "
      << R.Counters.Cushion << " frames, " << R.Counters.Underruns << " underruns of its own)\n";
  out << "the program's stream at the server (queue + sink latency, ms):";
  for (const auto& [at, latency] : R.Latencies) {
    out << " " << at << " s ";
    if (latency.Known())
      out << latency.BufferMs << "+" << latency.SinkMs;
    else
      out << "-";
  }
  out << "\n";
  return out.str();
}

TEST(QuietToneE2E, FirstProgramKeepsPlayingIntoASinkThatNothingRecords) {
  std::vector<TRig> rigs;
  std::vector<std::string> skipped;
  const std::string fixture = e2etest::Env("OVT_E2E_DIR");
  if (fixture.empty()) GTEST_SKIP() << "run through ctest (no sound server fixture)";
  if (std::ifstream(fixture + "/ready")) {
    rigs.push_back({"PulseAudio", {}});
  } else {
    std::string reason;
    std::ifstream why(fixture + "/unavailable");
    std::getline(why, reason);
    skipped.push_back("PulseAudio: " + reason);
  }
  TPipeWireRig pipeWire(fixture + "-pipewire");
  if (pipeWire.Unavailable().empty())
    rigs.push_back({"PipeWire's PulseAudio service", pipeWire.Env()});
  else
    skipped.push_back("PipeWire: " + pipeWire.Unavailable());
  for (const std::string& s : skipped) std::printf("sound server unavailable: %s\n", s.c_str());
  if (rigs.empty()) GTEST_SKIP() << "no sound server: " << skipped.front();

  // Both rigs at once: two minutes of wall time, not four.
  std::vector<TQuietTone> runs(rigs.size());
  std::vector<std::string> dirs;
  for (size_t i = 0; i < rigs.size(); ++i) dirs.push_back(programtest::MakeTempDir("ovt-quiet"));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < rigs.size(); ++i)
    threads.emplace_back([&, i] { runs[i] = PlayQuietTone(rigs[i], dirs[i]); });
  for (std::thread& t : threads) t.join();
  for (const std::string& d : dirs) std::system(("rm -rf '" + d + "'").c_str());

  for (size_t i = 0; i < rigs.size(); ++i) {
    SCOPED_TRACE(rigs[i].Name);
    const TQuietTone& run = runs[i];
    ASSERT_EQ(run.Failure, "");
    const std::string text = Describe(run);
    std::printf("== %s\n%s", rigs[i].Name.c_str(), text.c_str());
    ASSERT_GE(run.Counters.Server, 0) << "the program printed no counters";
    EXPECT_GT(run.End.size(), size_t{Rate}) << "the recording is short\n" << text;
    EXPECT_LE(ZeroFraction(run.End), kMostZeros) << text;
    EXPECT_LE(run.Counters.Server, MostUnderflows) << text;
    for (const auto& [at, latency] : run.Latencies) {
      if (!latency.Known()) continue;
      EXPECT_LE(latency.Ms(), MostStreamMs) << "at " << at << " s\n" << text;
    }
  }
}

}  // namespace
