// The random WAV player with a driven clock and random source: picks, pauses,
// retries and enabling, without waiting for real time.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ClassLibError.h"
#include "TALAudioDeviceError.h"
#include "TApplication.h"
#include "TComponent.h"
#include "TThread.h"
#include "WaitUntil.h"
#include "uMusicControls_RandomWavPlayer.h"

namespace fs = std::filesystem;

namespace {

void WriteWav(const fs::path& Path, int Frames, int Rate = 11025) {
  SF_INFO info{};
  info.samplerate = Rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(Path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> data(static_cast<size_t>(Frames) * 2, 0);
  sf_writef_short(f, data.data(), Frames);
  sf_close(f);
}

// Runs one tick; returns the message it raised, or "".
std::string Tick(TALRandomWavPlayer* P) {
  try {
    P->TimerTick(nullptr);
  } catch (const EInOutError& e) {
    return e.what();
  }
  return {};
}

class RandomWavPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("ovt_random_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Owner = new TComponent(nullptr);
    P = new TALRandomWavPlayer(Owner);
    P->GetTickCount = [this] { return Now; };
    P->Random = [this] { return Draws.empty() ? 0.0 : NextDraw(); };
    P->Randomize = [] {};
    P->SetWaveFolder(Dir.string());
    P->SetNextSongInterval(2000);
    Application->SetNoticeDialog([this](const std::string& Title, const std::string& Text) {
      Notices.push_back({Title, Text});
      if (WhileNoticeShown) {
        auto then = std::move(WhileNoticeShown);
        WhileNoticeShown = nullptr;
        then();
      }
    });
  }
  void TearDown() override {
    CheckSynchronize();  // notices still queued
    Application->SetNoticeDialog({});
    Owner->Free();
    fs::remove_all(Dir);
  }
  // Runs one tick and then the main thread's queue, where notices are shown;
  // returns the error the tick raised, or "".
  std::string TickAndShow() {
    const std::string error = Tick(P);
    CheckSynchronize();
    return error;
  }
  double NextDraw() {
    double d = Draws.front();
    Draws.erase(Draws.begin());
    return d;
  }
  std::string Base(const std::string& Path) { return fs::path(Path).filename().string(); }

  fs::path Dir;
  TComponent* Owner = nullptr;
  TALRandomWavPlayer* P = nullptr;
  uint32_t Now = 100000;
  std::vector<double> Draws;
  struct TNotice {
    std::string Title, Text;
  };
  std::vector<TNotice> Notices;            // the notice dialogs shown, in order
  std::function<void()> WhileNoticeShown;  // runs once, inside the next notice dialog
};

TEST_F(RandomWavPlayerTest, PickDistributionWithThreeFiles) {
  for (const char* n : {"a.wav", "b.WAV", "c.Wav"}) WriteWav(Dir / n, 10);
  // Round(r * 2): r < 0.25 -> 0, 0.25..0.75 -> 1, above -> 2 (0.25 and 0.75 tie to even).
  std::map<int32_t, int> counts;
  const int n = 1000;
  for (int k = 0; k < n; ++k) {
    Draws = {(k + 0.5) / n};
    P->PickRandomFile();
    ++counts[P->LastIndex()];
    // Forget the last pick so every draw counts.
    P->SetEnable(false);
    P->SetEnable(true);
  }
  EXPECT_EQ(counts[0], n / 4);
  EXPECT_EQ(counts[1], n / 2);
  EXPECT_EQ(counts[2], n / 4);
}

TEST_F(RandomWavPlayerTest, NeverTheSameFileTwiceInARow) {
  for (const char* n : {"a.wav", "b.wav", "c.wav"}) WriteWav(Dir / n, 10);
  Draws = {0.5};  // index 1
  P->PickRandomFile();
  ASSERT_EQ(P->LastIndex(), 1);
  // Draws of 1 are repeated until another index comes up.
  Draws = {0.5, 0.6, 0.1};
  P->PickRandomFile();
  EXPECT_EQ(P->LastIndex(), 0);
  Draws = {0.9};
  P->PickRandomFile();
  EXPECT_EQ(P->LastIndex(), 2);
}

TEST_F(RandomWavPlayerTest, TwoFilesAlternateAndOneFileRepeats) {
  WriteWav(Dir / "a.wav", 10);
  WriteWav(Dir / "b.wav", 10);
  std::string first = Base(P->PickRandomFile());
  for (int k = 0; k < 6; ++k) {
    Draws = {0.0, 0.0, 0.99};  // the loop redraws until it differs
    std::string next = Base(P->PickRandomFile());
    EXPECT_NE(next, first);
    first = next;
  }
  fs::remove(Dir / "b.wav");
  const int32_t last = P->LastIndex();
  EXPECT_EQ(Base(P->PickRandomFile()), "a.wav");
  EXPECT_EQ(Base(P->PickRandomFile()), "a.wav");
  EXPECT_EQ(P->LastIndex(), last);  // one file: the last index is kept
}

TEST_F(RandomWavPlayerTest, OnlyWavFilesAreListedHiddenIncludedFoldersExcluded) {
  WriteWav(Dir / ".hidden.wav", 10);
  WriteWav(Dir / "UPPER.WAV", 10);
  std::ofstream(Dir / "notes.txt") << "x";
  std::ofstream(Dir / "wav") << "x";
  fs::create_directories(Dir / "folder.wav");
  auto names = ListWaveFiles(Dir.string() + "/");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.wav", "UPPER.WAV"}));
}

TEST_F(RandomWavPlayerTest, MissingOrEmptyFolderIsRetriedEveryInterval) {
  P->SetWaveFolder((Dir / "missing").string());
  // The first tick finds elapsed >= interval and tries; a second look says
  // why not.
  EXPECT_EQ(Tick(P), "");
  Now += TALRandomWavPlayer::LookAgainMs;
  EXPECT_NE(Tick(P), "");
  EXPECT_FALSE(P->Player()->Playing());
  EXPECT_TRUE(P->Timer()->Enabled());
  fs::create_directories(Dir / "missing");
  WriteWav(Dir / "missing" / "song.wav", 11025 * 5);
  Now += 1999;
  EXPECT_EQ(Tick(P), "");  // not yet: the failed attempt restarted the pause
  EXPECT_FALSE(P->Player()->Playing());
  Now += 1;
  EXPECT_EQ(Tick(P), "");
  EXPECT_TRUE(P->Player()->Playing());
}

// Nothing to play, for each reason: the first attempt (for a missing or an
// empty folder, its second look) says where the folder is expected and what
// to put there, the attempts that follow say nothing, and choosing the files
// again (disable, enable) says it once more.
TEST_F(RandomWavPlayerTest, NothingToPlayIsSaidOnceEachTimeTheFilesAreChosen) {
  struct TCase {
    const char* Name;
    std::function<void(const fs::path&)> Make;  // prepares the folder
    std::vector<std::string> Says;
    bool LooksAgain;  // said only at the second look
  };
  const std::vector<TCase> cases = {
      {"no folder",
       [](const fs::path&) {},
       {"There is no folder \"", "files\"", "create it", "16-bit stereo, 11025 Hz"},
       true},
      {"no WAV file",
       [](const fs::path& F) {
         fs::create_directories(F);
         std::ofstream(F / "notes.txt") << "not a song";
       },
       {"No WAV file in \"", "put WAV files (16-bit stereo, 11025 Hz) into it"},
       true},
      {"none can be played",
       [](const fs::path& F) {
         fs::create_directories(F);
         std::ofstream(F / "broken.wav") << "not audio";
       },
       {"No WAV file in \"", "can be played"},
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path folder = Dir / c.Name / "files";
    fs::remove_all(Dir / c.Name);
    c.Make(folder);
    P->SetWaveFolder(folder.string());
    P->SetExpectedRate(11025);
    P->SetEnable(false);
    for (int choice = 0; choice < 2; ++choice) {
      SCOPED_TRACE("choice " + std::to_string(choice + 1));
      P->SetEnable(true);
      Now += 2000;
      std::string said = Tick(P);
      if (said.find("broken.wav") != std::string::npos) {
        EXPECT_EQ(choice, 0) << "a broken file is reported once only";
        said = Tick(P);  // the file was reported; now the lack of any other
      }
      if (c.LooksAgain) {
        EXPECT_EQ(said, "");
        Now += TALRandomWavPlayer::LookAgainMs - 1;
        EXPECT_EQ(Tick(P), "") << "looked again too soon";
        Now += 1;
        said = Tick(P);
      }
      for (const std::string& part : c.Says) EXPECT_NE(said.find(part), std::string::npos) << said;
      EXPECT_EQ(said.find("status"), std::string::npos) << said;
      for (int k = 0; k < 3; ++k) {
        Now += 2000;
        EXPECT_EQ(Tick(P), "");
        EXPECT_TRUE(P->Timer()->Enabled());
      }
      P->SetEnable(false);
    }
  }
}

TEST_F(RandomWavPlayerTest, AMissingFolderIsNamedWhereItIsExpected) {
  const fs::path previous = fs::current_path();
  fs::current_path(Dir);
  P->SetWaveFolder("files");
  Tick(P);
  Now += TALRandomWavPlayer::LookAgainMs;
  const std::string said = Tick(P);
  fs::current_path(previous);
  EXPECT_NE(said.find("\"files\""), std::string::npos) << said;
  EXPECT_NE(said.find((Dir / "files").lexically_normal().string()), std::string::npos) << said;
}

// A folder the user fills just after choosing "From File" (created, or filled
// with files, between the first look and the second) is not said to be
// missing or empty: its song plays.
TEST_F(RandomWavPlayerTest, AFolderFilledJustAfterTheChoiceIsNotSaidEmpty) {
  struct TCase {
    const char* Name;
    bool Exists;  // the folder exists, empty, at the choice
  };
  for (const TCase& c : {TCase{"missing", false}, TCase{"empty", true}}) {
    SCOPED_TRACE(c.Name);
    const fs::path folder = Dir / c.Name / "files";
    if (c.Exists) fs::create_directories(folder);
    P->SetWaveFolder(folder.string());
    P->SetEnable(false);
    P->SetEnable(true);
    Now += 2000;
    EXPECT_EQ(Tick(P), "");
    fs::create_directories(folder);
    WriteWav(folder / "song.wav", 11025 * 5);
    Now += TALRandomWavPlayer::LookAgainMs;
    EXPECT_EQ(Tick(P), "");
    EXPECT_TRUE(P->Player()->Playing());
    P->Player()->Stop();
  }
}

// A file at another rate than the program's plays and is said in a notice
// (titled for "From File", not an error), with what follows and what to do;
// once each time "From File" is chosen, however many files are at another
// rate; a file at the program's rate says nothing.
TEST_F(RandomWavPlayerTest, AFileAtAnotherRateIsANoticeOnceEachChoiceAndPlays) {
  P->SetExpectedRate(11025);
  WriteWav(Dir / "fast.wav", 44100 * 5, 44100);
  WriteWav(Dir / "slow.wav", 8000 * 5, 8000);
  for (int choice = 0; choice < 2; ++choice) {
    SCOPED_TRACE("choice " + std::to_string(choice + 1));
    P->SetEnable(true);
    EXPECT_EQ(TickAndShow(), "");
    EXPECT_TRUE(P->Player()->Playing());
    EXPECT_TRUE(P->Timer()->Enabled());
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_EQ(Notices[0].Title, "From File");
    const std::string& said = Notices[0].Text;
    const std::string name = Base(P->Player()->FileName());
    for (const std::string& part :
         {"\"" + name + "\" is at ", std::string("works at 11025 Hz"), std::string("note detector"),
          std::string("Convert the file to 11025 Hz")})
      EXPECT_NE(said.find(part), std::string::npos) << said;
    // Both files play in turn; neither is said again.
    for (int k = 0; k < 4; ++k) {
      P->Player()->Stop();  // as if the song had ended
      Now += 2000;
      Draws = {0.0, 1.0};
      EXPECT_EQ(TickAndShow(), "");
      EXPECT_TRUE(P->Player()->Playing());
    }
    EXPECT_EQ(Notices.size(), 1u);
    Notices.clear();
    P->SetEnable(false);
    Now += 2000;
  }
  fs::remove(Dir / "fast.wav");
  fs::remove(Dir / "slow.wav");
  WriteWav(Dir / "right.wav", 11025 * 5);
  P->SetEnable(true);
  EXPECT_EQ(TickAndShow(), "");
  EXPECT_TRUE(P->Player()->Playing());
  EXPECT_TRUE(Notices.empty());
}

// "From File" chosen again while the notice of a file at another rate is
// open (its dialog runs the loop, so the timer ticks on): the second notice
// is not shown on top of or after the first. Once it is closed, the next
// choice is told again.
TEST_F(RandomWavPlayerTest, ANoticeWhileOneIsShownIsNotStacked) {
  P->SetExpectedRate(11025);
  WriteWav(Dir / "fast.wav", 44100 * 5, 44100);
  WhileNoticeShown = [this] {
    P->SetEnable(false);
    P->SetEnable(true);
    Now += 2000;
    EXPECT_EQ(TickAndShow(), "");
    EXPECT_TRUE(P->Player()->Playing());
  };
  EXPECT_EQ(TickAndShow(), "");
  EXPECT_EQ(Notices.size(), 1u);
  P->SetEnable(false);
  P->SetEnable(true);
  Now += 2000;
  EXPECT_EQ(TickAndShow(), "");
  EXPECT_EQ(Notices.size(), 2u);
}

TEST_F(RandomWavPlayerTest, PauseIsCountedFromTheLastTickThatSawThePlayerPlaying) {
  WriteWav(Dir / "song.wav", 11025 * 5);
  P->TimerTick(nullptr);
  ASSERT_TRUE(P->Player()->Playing());
  Now += 100;
  P->TimerTick(nullptr);  // sees it playing: the pause counts from here
  P->Player()->Stop();    // as if the song had ended
  Now += 1999;
  P->TimerTick(nullptr);
  EXPECT_FALSE(P->Player()->Playing());
  Now += 1;
  P->TimerTick(nullptr);
  EXPECT_TRUE(P->Player()->Playing());
}

TEST_F(RandomWavPlayerTest, TickCountWrapsDuringAPause) {
  WriteWav(Dir / "song.wav", 11025 * 5);
  Now = 0xFFFFFF00u;
  P->TimerTick(nullptr);
  ASSERT_TRUE(P->Player()->Playing());
  P->TimerTick(nullptr);
  P->Player()->Stop();
  Now += 1000;  // wraps past 2^32
  P->TimerTick(nullptr);
  EXPECT_FALSE(P->Player()->Playing());
  Now += 1000;
  P->TimerTick(nullptr);
  EXPECT_TRUE(P->Player()->Playing());
}

TEST_F(RandomWavPlayerTest, DisablingStopsAtOnceAndForgetsTheLastPick) {
  WriteWav(Dir / "a.wav", 11025 * 5);
  WriteWav(Dir / "b.wav", 11025 * 5);
  P->TimerTick(nullptr);
  ASSERT_TRUE(P->Player()->Playing());
  P->SetEnable(false);
  EXPECT_FALSE(P->Player()->Playing());
  EXPECT_FALSE(P->Timer()->Enabled());
  EXPECT_EQ(P->LastIndex(), -1);
  P->EnablePin()->Receive(nullptr, MakeOperation<TOWSuppliedBoolOperation>(true));
  EXPECT_TRUE(P->Enable());
  EXPECT_TRUE(P->Timer()->Enabled());
}

TEST_F(RandomWavPlayerTest, ZeroIntervalPicksAtEveryTickEvenWhilePlaying) {
  WriteWav(Dir / "a.wav", 11025 * 5);
  WriteWav(Dir / "b.wav", 11025 * 5);
  P->SetNextSongInterval(0);
  Draws = {0.0};
  P->TimerTick(nullptr);
  EXPECT_EQ(P->LastIndex(), 0);
  Draws = {0.9};
  P->TimerTick(nullptr);
  EXPECT_EQ(P->LastIndex(), 1);
  EXPECT_TRUE(P->Player()->Playing());
}

TEST_F(RandomWavPlayerTest, BrokenFileIsReportedOnceAndTheTimerRunsOn) {
  std::ofstream(Dir / "broken.wav") << "not audio";
  const std::string first = Tick(P);
  EXPECT_NE(first.find("broken.wav"), std::string::npos) << first;
  EXPECT_NE(first.find("not a WAV file"), std::string::npos) << first;
  EXPECT_TRUE(P->Timer()->Enabled());
  EXPECT_FALSE(P->Player()->Playing());
  // The next tick finds nothing else to play and says so, once.
  const std::string second = Tick(P);
  EXPECT_NE(second.find("No WAV file"), std::string::npos) << second;
  for (int k = 0; k < 5; ++k) {
    Now += 2000;
    EXPECT_EQ(Tick(P), "");
    EXPECT_TRUE(P->Timer()->Enabled());
  }
}

TEST_F(RandomWavPlayerTest, EachBrokenFileIsReportedOnceThenOnlyPlayableFilesArePicked) {
  std::ofstream(Dir / "broken1.wav") << "not audio";
  std::ofstream(Dir / "broken2.wav") << "RIFF";
  WriteWav(Dir / "good.wav", 11025 * 5);
  std::map<std::string, int> reports;
  int plays = 0;
  for (int k = 0; k < 20; ++k) {
    Draws = {0.0, 0.5, 1.0};
    const std::string error = Tick(P);
    for (const char* n : {"broken1.wav", "broken2.wav"})
      if (error.find(n) != std::string::npos) ++reports[n];
    EXPECT_EQ(error.find("No WAV file"), std::string::npos) << error;
    if (P->Player()->Playing()) {
      ++plays;
      EXPECT_EQ(Base(P->Player()->FileName()), "good.wav");
      P->Player()->Stop();  // as if the song had ended
    }
    Now += 2000;
  }
  EXPECT_EQ(reports["broken1.wav"], 1);
  EXPECT_EQ(reports["broken2.wav"], 1);
  EXPECT_GE(plays, 18);
}

TEST_F(RandomWavPlayerTest, ABrokenFileIsTriedAgainOnceItChanges) {
  std::ofstream(Dir / "song.wav") << "not audio";
  EXPECT_NE(Tick(P), "");
  EXPECT_NE(Tick(P).find("No WAV file"), std::string::npos);
  Now += 2000;
  EXPECT_EQ(Tick(P), "");
  EXPECT_EQ(P->UnplayableFiles().size(), 1u);
  WriteWav(Dir / "song.wav", 11025 * 5);  // mended
  Now += 2000;
  EXPECT_EQ(Tick(P), "");
  EXPECT_TRUE(P->Player()->Playing());
  EXPECT_TRUE(P->UnplayableFiles().empty());
  P->Player()->Stop();
  // Broken again: reported again, and so is the lack of a playable file.
  std::ofstream(Dir / "song.wav") << "broken again";
  Now += 2000;
  EXPECT_NE(Tick(P).find("song.wav"), std::string::npos);
  EXPECT_NE(Tick(P).find("No WAV file"), std::string::npos);
}

TEST_F(RandomWavPlayerTest, ASongThatBreaksOffIsSkippedWithoutASecondReport) {
  std::vector<std::string> reported;
  std::mutex mutex;
  SetAudioDeviceErrorHandler([&](const EAudioDeviceError& e) {
    std::lock_guard<std::mutex> l(mutex);
    reported.push_back(e.what());
  });
  struct TUninstall {
    ~TUninstall() { SetAudioDeviceErrorHandler({}); }
  } uninstall;
  WriteWav(Dir / "song.wav", 11025 * 5);
  EXPECT_EQ(Tick(P), "");
  ASSERT_TRUE(P->Player()->Playing());
  std::filesystem::resize_file(Dir / "song.wav", 44 + 11025 / 10 * 4 * 5);  // 0.5 s left
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  WaitUntil([&] { return !P->Player()->Playing() || std::chrono::steady_clock::now() > deadline; });
  ASSERT_FALSE(P->Player()->Playing());
  // The player reported the break; the tick skips the file without naming it
  // again, and says once that nothing playable is left.
  const std::string error = Tick(P);
  EXPECT_EQ(error.find("song.wav"), std::string::npos) << error;
  EXPECT_NE(error.find("No WAV file"), std::string::npos) << error;
  EXPECT_EQ(P->UnplayableFiles().size(), 1u);
  Now += 2000;
  EXPECT_EQ(Tick(P), "");
  P->Player()->Stop();
  std::lock_guard<std::mutex> l(mutex);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("song.wav"), std::string::npos) << reported[0];
}

}  // namespace
