// Starting the built programs the way a new user does, where they cannot
// work: without a display each says so in one sentence and ends with status
// 1 (no crash, no Qt plugin report); without any sound system each shows its
// window, says in one message that it cannot open its audio device, and still
// closes cleanly (SIGTERM closes the window like its close button).
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "ProgramTestKit.h"

namespace {

using namespace programtest;

struct TProgramCase {
  const char* Name;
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
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramStart,
                         ::testing::Values(TProgramCase{"Overtoner7_serial"},
                                           TProgramCase{"Overtoner7_serial_asio"}),
                         [](const ::testing::TestParamInfo<TProgramCase>& Info) {
                           return std::string(Info.param.Name);
                         });

}  // namespace
