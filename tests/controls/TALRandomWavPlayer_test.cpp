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
  }
  void TearDown() override {
    Owner->Free();
    fs::remove_all(Dir);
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
  // The first tick finds elapsed >= interval and tries (and says why not).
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

// Nothing to play, for each reason: the first attempt says where the folder
// is expected and what to put there, the attempts that follow say nothing,
// and choosing the files again (disable, enable) says it once more.
TEST_F(RandomWavPlayerTest, NothingToPlayIsSaidOnceEachTimeTheFilesAreChosen) {
  struct TCase {
    const char* Name;
    std::function<void(const fs::path&)> Make;  // prepares the folder
    std::vector<std::string> Says;
  };
  const std::vector<TCase> cases = {
      {"no folder",
       [](const fs::path&) {},
       {"There is no folder \"", "files\"", "create it", "16-bit stereo, 11025 Hz"}},
      {"no WAV file",
       [](const fs::path& F) {
         fs::create_directories(F);
         std::ofstream(F / "notes.txt") << "not a song";
       },
       {"No WAV file in \"", "put WAV files (16-bit stereo, 11025 Hz) into it"}},
      {"none can be played",
       [](const fs::path& F) {
         fs::create_directories(F);
         std::ofstream(F / "broken.wav") << "not audio";
       },
       {"No WAV file in \"", "can be played"}},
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
  const std::string said = Tick(P);
  fs::current_path(previous);
  EXPECT_NE(said.find("\"files\""), std::string::npos) << said;
  EXPECT_NE(said.find((Dir / "files").lexically_normal().string()), std::string::npos) << said;
}

// A file at another rate than the program's plays and is reported once, with
// what follows and what to do; a file at the program's rate says nothing.
TEST_F(RandomWavPlayerTest, AFileAtAnotherRateIsReportedOnceAndPlays) {
  P->SetExpectedRate(11025);
  WriteWav(Dir / "fast.wav", 44100 * 5, 44100);
  const std::string said = Tick(P);
  EXPECT_TRUE(P->Player()->Playing());
  EXPECT_TRUE(P->Timer()->Enabled());
  for (const char* part : {"\"fast.wav\" is at 44100 Hz", "works at 11025 Hz", "note detector",
                           "Convert the file to 11025 Hz"})
    EXPECT_NE(said.find(part), std::string::npos) << said;
  for (int k = 0; k < 3; ++k) {
    P->Player()->Stop();  // as if the song had ended
    Now += 2000;
    EXPECT_EQ(Tick(P), "");
    EXPECT_TRUE(P->Player()->Playing());
  }
  P->Player()->Stop();
  fs::remove(Dir / "fast.wav");
  WriteWav(Dir / "right.wav", 11025 * 5);
  Now += 2000;
  EXPECT_EQ(Tick(P), "");
  EXPECT_TRUE(P->Player()->Playing());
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
