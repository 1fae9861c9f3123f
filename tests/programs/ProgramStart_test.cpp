// Starting the built programs the way a new user does, where they cannot
// work: without a display each says so in one sentence and ends with status
// 1 (no crash, no Qt plugin report); without any sound system each shows its
// window, says in one message that it cannot open its audio device, and still
// closes cleanly (SIGTERM closes the window like its close button); a JACK
// server that stops under the second program is reported with what to do.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "ProgramTestKit.h"

namespace {

using namespace programtest;

struct TProgramCase {
  const char* Name;
  const char* Needs;    // the sound system its message must name
  const char* Foreign;  // one it cannot use, which its message must not suggest
};

void PrintTo(const TProgramCase& C, std::ostream* Out) {
  *Out << C.Name;
}

class ProgramStart : public ::testing::TestWithParam<TProgramCase> {
 protected:
  void SetUp() override {
    FDir = MakeTempDir("ovt-start");
    ASSERT_FALSE(FDir.empty());
  }
  void TearDown() override {
    if (!FDir.empty()) std::system(("rm -rf '" + FDir + "'").c_str());
  }
  std::string Program() const { return std::string(OVT_PROGRAM_DIR "/") + GetParam().Name; }

  std::string FDir;
};

TEST_P(ProgramStart, WithoutADisplaySaysSoInOneLineAndEndsWithStatusOne) {
  std::map<std::string, std::string> env = WithoutSound(FDir);
  env["DISPLAY"] = "";
  env["WAYLAND_DISPLAY"] = "";
  env["QT_QPA_PLATFORM"] = "";
  TProgramRun run(Program(), FDir, env);
  ASSERT_TRUE(run.Started());
  const std::optional<int> status = run.Wait(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  const std::vector<std::string> lines = Lines(run.Err());
  ASSERT_EQ(lines.size(), 1u) << run.Err();
  EXPECT_NE(lines[0].find(GetParam().Name), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("cannot show its window"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("DISPLAY"), std::string::npos) << lines[0];
  EXPECT_EQ(run.Out(), "");
}

TEST_P(ProgramStart, WithAnUnreachableDisplayNamesIt) {
  std::map<std::string, std::string> env = WithoutSound(FDir);
  env["DISPLAY"] = ":93";  // no X server listens there
  env["WAYLAND_DISPLAY"] = "";
  env["QT_QPA_PLATFORM"] = "";
  TProgramRun run(Program(), FDir, env);
  ASSERT_TRUE(run.Started());
  const std::optional<int> status = run.Wait(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  const std::vector<std::string> lines = Lines(run.Err());
  ASSERT_EQ(lines.size(), 1u) << run.Err();
  EXPECT_NE(lines[0].find("cannot show its window"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(":93"), std::string::npos) << lines[0];
}

TEST_P(ProgramStart, WithoutAnyAudioDeviceShowsOneMessageAndClosesCleanly) {
  std::map<std::string, std::string> env = WithoutSound(FDir);
  env["QT_QPA_PLATFORM"] = "offscreen";
  env["OVT_TRACE_WINDOW"] = "1";
  TProgramRun run(Program(), FDir, env);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForOutput(
      [](const std::string& Out) { return Out.find("ready\n") != std::string::npos; },
      std::chrono::seconds(60)))
      << "the window did not come up; stderr: " << run.Err();
  // The message is written once the window is up; give the loop a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run.Signal(SIGTERM);
  const std::optional<int> status = run.Wait(std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);

  const std::string err = run.Err();
  const std::string headline = std::string(GetParam().Name) + " cannot open its audio device";
  const size_t first = err.find(headline);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(headline, first + 1), std::string::npos) << "said more than once:\n" << err;
  // Nothing else reached the user: every other line belongs to that message
  // (one line per device that failed, each naming the component).
  for (const std::string& line : Lines(err.substr(0, first)))
    ADD_FAILURE() << "unexpected output before the message: " << line;

  // The message names what the program needs and what to do, in the user's
  // words: no internal codes, no sound system this program cannot use.
  const std::string message = err.substr(first);
  EXPECT_NE(message.find(std::string("It needs a ") + GetParam().Needs), std::string::npos)
      << message;
  EXPECT_NE(message.find("Start the "), std::string::npos) << message;
  EXPECT_NE(message.find("then start " + std::string(GetParam().Name) + " again"),
            std::string::npos)
      << message;
  EXPECT_EQ(message.find(GetParam().Foreign), std::string::npos) << message;
  EXPECT_EQ(message.find("status"), std::string::npos) << message;
}

// The second program on a JACK server of the test's own that stops while the
// program runs: the program says once that it lost its device and what the
// user must do, and its window stays up until it is closed.
TEST(ProgramSoundLoss, JackServerStoppingIsReportedOnceWithWhatToDo) {
  const std::string dir = MakeTempDir("ovt-jackloss");
  ASSERT_FALSE(dir.empty());
  std::map<std::string, std::string> env = WithoutSound(dir);
  const std::string server = "ovt-loss-" + std::to_string(getpid());
  env["JACK_DEFAULT_SERVER"] = server;
  env["JACK_NO_AUDIO_RESERVATION"] = "1";
  env["QT_QPA_PLATFORM"] = "offscreen";
  env["OVT_TRACE_WINDOW"] = "1";

  TProgramRun jack("jackd", dir, env,
                   {"-n", server, "--no-realtime", "-d", "dummy", "-r", "44100", "-p", "1024"},
                   dir + "/jackd.log");
  if (!jack.Started() || jack.Wait(std::chrono::milliseconds(300)).has_value()) {
    std::system(("rm -rf '" + dir + "'").c_str());
    GTEST_SKIP() << "no JACK server could be started here: " << jack.Err();
  }
  {
    TProgramRun wait("jack_wait", dir, env, {"-s", server, "-w", "-t", "20"}, dir + "/wait.log");
    const std::optional<int> waited = wait.Wait(std::chrono::seconds(30));
    if (!waited || !WIFEXITED(*waited) || WEXITSTATUS(*waited) != 0) {
      std::system(("rm -rf '" + dir + "'").c_str());
      GTEST_SKIP() << "the JACK server did not come up: " << jack.Err();
    }
  }

  TProgramRun run(std::string(OVT_PROGRAM_DIR) + "/Overtoner7_serial_asio", dir, env);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForOutput(
      [](const std::string& Out) { return Out.find("ready\n") != std::string::npos; },
      std::chrono::seconds(60)))
      << "the window did not come up; stderr: " << run.Err();
  ASSERT_EQ(run.Err().find("cannot open its audio device"), std::string::npos) << run.Err();
  // Let the stream run before the server goes.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  jack.Signal(SIGTERM);
  ASSERT_TRUE(jack.Wait(std::chrono::seconds(20)).has_value()) << "jackd did not stop";

  const std::string headline = "Overtoner7_serial_asio has lost its audio device";
  const auto told = [&] { return run.Err().find(headline) != std::string::npos; };
  // The server says goodbye at once; a server that vanished silently is
  // found by the device's watchdog within twice its 8 s stall limit.
  for (int i = 0; i < 300 && !told(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string err = run.Err();
  const size_t first = err.find(headline);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(headline, first + 1), std::string::npos) << "said more than once:\n" << err;
  const std::string message = err.substr(first);
  EXPECT_NE(message.find("Start the JACK server again"), std::string::npos) << message;
  EXPECT_NE(message.find("then start Overtoner7_serial_asio again"), std::string::npos) << message;
  EXPECT_EQ(message.find("PulseAudio"), std::string::npos) << message;
  EXPECT_EQ(message.find("status"), std::string::npos) << message;

  // The window is still up and closes cleanly.
  EXPECT_FALSE(run.Wait(std::chrono::milliseconds(300)).has_value()) << "the program ended";
  run.Signal(SIGTERM);
  const std::optional<int> status = run.Wait(std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramStart,
    ::testing::Values(TProgramCase{"Overtoner7_serial", "sound server", "JACK"},
                      TProgramCase{"Overtoner7_serial_asio", "running JACK server", "PulseAudio"}),
    [](const ::testing::TestParamInfo<TProgramCase>& Info) {
      return std::string(Info.param.Name);
    });

}  // namespace
