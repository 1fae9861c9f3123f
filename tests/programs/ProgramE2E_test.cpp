// The programs end to end on real sound servers, started and stopped around
// each test by tests/e2e/sound_server.sh:
//   - Overtoner7_serial on PulseAudio: an F#3 note with harmonics and decay
//     played into the virtual capture device; the window's caption and list
//     show about 185 Hz (read from the program's OVT_TRACE_WINDOW output), and
//     the recording of the virtual output carries the harmonics that key 33
//     switches on, far stronger against the fundamental than in the note;
//   - Overtoner7_serial_asio on a JACK dummy server, the same through the
//     duplex device's ports, on both output ports;
//   - "From File" (clicked in a window created in this process from the same
//     description) plays the WAV file of `files` through the network;
//   - closing the window (SIGTERM, which closes it like its close button)
//     ends the process promptly while audio runs.
// Timing on a loaded machine varies: checks are on frequencies and level
// ratios with wide margins, waits are generous.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DropoutKit.h"
#include "ProgramTestKit.h"
#include "TApplication.h"
#include "TRadioButton.h"
#include "e2e/E2EKit.h"
#include "uMainForm6_serial_PP2.h"
#include "ui/UiTestKit.h"

extern const char EmbeddedMainFormSerial[];
extern const std::size_t EmbeddedMainFormSerialSize;

namespace {

using namespace programtest;
using namespace e2etest;

// F#3, key 33: the note detector's key pins switch chain A to the 5th
// harmonic (gain 20), chain B to the 3rd and chain C to the 2nd.
constexpr double NoteHz = 184.997;
const double Harmonics[] = {0.16, 0.08, 0.056, 0.04, 0.032, 0.024};

// A struck note: six harmonics, decaying with a 1.5 s time constant.
std::vector<float> Note(uint32_t Rate, double Seconds) {
  std::vector<float> out(static_cast<size_t>(Rate * Seconds));
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / Rate;
    double v = 0;
    for (int h = 0; h < 6; ++h) v += Harmonics[h] * std::sin(2 * M_PI * NoteHz * (h + 1) * t);
    const double attack = std::min(1.0, t / 0.01);
    out[i] = static_cast<float>(v * attack * std::exp(-t / 1.5));
  }
  return out;
}

// The amplitude of the component at Hz (a windowed single-bin DFT).
double Amplitude(const std::vector<float>& S, double Rate, double Hz) {
  double re = 0, im = 0, norm = 0;
  for (size_t i = 0; i < S.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(S.size()));
    re += w * S[i] * std::cos(2 * M_PI * Hz * double(i) / Rate);
    im -= w * S[i] * std::sin(2 * M_PI * Hz * double(i) / Rate);
    norm += w;
  }
  return 2 * std::hypot(re, im) / norm;
}

// The loudest second of a recording.
std::vector<float> LoudestSecond(const std::vector<float>& S, uint32_t Rate) {
  if (S.size() <= Rate) return S;
  size_t best = 0;
  double bestEnergy = -1;
  for (size_t at = 0; at + Rate <= S.size(); at += Rate / 10) {
    double e = 0;
    for (size_t i = at; i < at + Rate; ++i) e += double(S[i]) * S[i];
    if (e > bestEnergy) {
      bestEnergy = e;
      best = at;
    }
  }
  return std::vector<float>(S.begin() + static_cast<long>(best),
                            S.begin() + static_cast<long>(best + Rate));
}

// The numbers the program wrote after Prefix ("caption ", "memo ").
std::vector<double> Reported(const std::string& Out, const std::string& Prefix) {
  std::vector<double> values;
  for (const std::string& line : Lines(Out))
    if (line.rfind(Prefix, 0) == 0) {
      std::string number = line.substr(Prefix.size());
      for (char& c : number)
        if (c == ',') c = '.';
      values.push_back(std::atof(number.c_str()));
    }
  return values;
}

bool AnyNear(const std::vector<double>& Values, double Hz, double Tolerance) {
  for (double v : Values)
    if (std::abs(v - Hz) <= Hz * Tolerance) return true;
  return false;
}

// What a recording tells of the program's audio path, for failure messages:
// its length, how long the note is audible (frames the program dropped make
// it shorter than what was played) and the gaps of digital silence inside it
// (the output device played silence: an underrun).
std::string DescribeRecording(const std::vector<float>& Recording, uint32_t Rate,
                              double PlayedSeconds) {
  const latency::TAudible audible = latency::AudiblePart(Recording);
  const std::vector<latency::TGap> gaps = latency::GapsInsideSound(Recording, Rate);
  size_t gapFrames = 0;
  for (const latency::TGap& g : gaps) gapFrames += g.Frames;
  char text[256];
  std::snprintf(text, sizeof text,
                "recording %.2f s, peak %.3f, note audible for %.2f s of %.2f s played, %d gaps "
                "of silence inside it totalling %.0f ms",
                double(Recording.size()) / Rate, double(audible.Peak),
                audible.First <= audible.Last ? double(audible.Last - audible.First) / Rate : 0.0,
                PlayedSeconds, static_cast<int>(gaps.size()), 1000.0 * double(gapFrames) / Rate);
  return text;
}

// Checks that the recording carries the note with key 33's harmonics raised:
// in the note the 5th and 3rd harmonics are 0.2 and 0.35 of the fundamental.
// The key is switched once the detector has heard the note, which takes
// longer on a busy machine, so every loud second of the recording counts
// (at least a quarter of the loudest second's energy); one must show both
// harmonics above the fundamental.
void ExpectProcessedHarmonics(const std::vector<float>& Recording, uint32_t Rate,
                              double PlayedSeconds) {
  ASSERT_GT(Recording.size(), Rate) << "nothing recorded";
  struct TWindow {
    double Energy, H1, H3, H5;
  };
  std::vector<TWindow> windows;
  double loudest = 0;
  for (size_t at = 0; at + Rate <= Recording.size(); at += Rate / 10) {
    double e = 0;
    for (size_t i = at; i < at + Rate; ++i) e += double(Recording[i]) * Recording[i];
    windows.push_back({e, 0, 0, 0});
    loudest = std::max(loudest, e);
  }
  const TWindow* best = nullptr;
  double bestScore = -1;
  for (size_t k = 0; k < windows.size(); ++k) {
    TWindow& w = windows[k];
    if (w.Energy < 0.25 * loudest) continue;
    const std::vector<float> second(Recording.begin() + static_cast<long>(k * (Rate / 10)),
                                    Recording.begin() + static_cast<long>(k * (Rate / 10) + Rate));
    w.H1 = Amplitude(second, Rate, NoteHz);
    w.H3 = Amplitude(second, Rate, NoteHz * 3);
    w.H5 = Amplitude(second, Rate, NoteHz * 5);
    const double score = std::min(w.H3, w.H5) / std::max(w.H1, 1e-9);
    if (score > bestScore) {
      bestScore = score;
      best = &w;
    }
  }
  ASSERT_NE(best, nullptr);
  const std::string audio = DescribeRecording(Recording, Rate, PlayedSeconds);
  ASSERT_GT(best->H1 + best->H3 + best->H5, 0.005) << "the note did not come out; " << audio;
  EXPECT_GT(best->H5 / best->H1, 1.0)
      << "5th harmonic not raised: h1 " << best->H1 << ", h5 " << best->H5 << "; " << audio;
  EXPECT_GT(best->H3 / best->H1, 1.0)
      << "3rd harmonic not raised: h1 " << best->H1 << ", h3 " << best->H3 << "; " << audio;
}

// Every gap of silence inside the recorded sound is one the program counted
// (its playback underruns, the gaps the server reported, captured frames it
// lost), as its last counters line says.
void ExpectEveryGapCounted(const std::vector<float>& Recording, uint32_t Rate,
                           const std::string& Out) {
  const std::string uncounted = latency::UncountedGaps(latency::GapsInsideSound(Recording, Rate),
                                                       latency::ParseCounters(Out), Rate);
  EXPECT_EQ(uncounted, "");
}

// The caption and the list showed the note's frequency.
void ExpectDetected(const std::string& Out) {
  const std::vector<double> captions = Reported(Out, "caption ");
  const std::vector<double> memo = Reported(Out, "memo ");
  EXPECT_TRUE(AnyNear(captions, NoteHz, 0.03)) << "no caption near 185 Hz in:\n" << Out;
  EXPECT_TRUE(AnyNear(memo, NoteHz, 0.03)) << "no list line near 185 Hz in:\n" << Out;
  for (double v : memo) EXPECT_NE(v, 0.0) << "the list holds a 0";
}

// Closes the window while audio runs; the process must end promptly, with 0.
void ExpectPromptClose(TProgramRun& Run) {
  const auto start = std::chrono::steady_clock::now();
  Run.Signal(SIGTERM);
  const std::optional<int> status = Run.Wait(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "the program did not end after its window closed";
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(5))
      << "closing took " << std::chrono::duration<double>(took).count() << " s";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0) << Run.Err();
}

std::map<std::string, std::string> ProgramEnv() {
  return {{"QT_QPA_PLATFORM", "offscreen"}, {"OVT_TRACE_WINDOW", "1"}};
}

bool WaitReady(TProgramRun& Run) {
  return Run.WaitForOutput(
      [](const std::string& Out) { return Out.find("ready\n") != std::string::npos; },
      std::chrono::seconds(90));
}

TEST(ProgramPulseE2E, FirstBuildDetectsANoteAndPlaysItsProcessedHarmonics) {
  REQUIRE_SERVER();
  const std::string work = MakeTempDir("ovt-serial");
  TProgramRun program(OVT_PROGRAM_DIR "/Overtoner7_serial", work, ProgramEnv());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitReady(program)) << "the window did not come up: " << program.Err();
  EXPECT_EQ(program.Err().find("cannot open"), std::string::npos) << program.Err();

  const std::string recording = work + "/recorded.raw";
  TProgramRun record("parec", work, {},
                     {"-d", "virtout.monitor", "--rate=11025", "--channels=2", "--format=s16le",
                      "--latency-msec=20"},
                     recording);
  ASSERT_TRUE(record.Started());
  std::this_thread::sleep_for(std::chrono::seconds(1));

  const std::string note = work + "/note.wav";
  WriteStereoWav(note, 11025, Note(11025, 4.0));
  TProgramRun play("paplay", work, {}, {"-d", "virtin", note}, work + "/paplay.txt");
  ASSERT_TRUE(play.Started());
  EXPECT_TRUE(play.Wait(std::chrono::seconds(60)).has_value()) << "paplay did not finish";
  std::this_thread::sleep_for(std::chrono::seconds(1));

  ExpectPromptClose(program);  // audio still runs here
  record.Kill();
  ExpectDetected(program.Out());
  ExpectProcessedHarmonics(ReadRawLeft(recording), 11025, 4.0);
  ExpectEveryGapCounted(ReadRawLeft(recording), 11025, program.Out());
  std::system(("rm -rf '" + work + "'").c_str());
}

TEST(ProgramPulseE2E, FromFilePlaysTheWavFilesOfFilesThroughTheNetwork) {
  REQUIRE_SERVER();
  const std::string work = MakeTempDir("ovt-files");
  ASSERT_EQ(mkdir((work + "/files").c_str(), 0700), 0);
  // A 660 Hz tone (key 55, which switches no chain stage), 3 seconds.
  WriteStereoWav(work + "/files/tone.wav", 11025, Tone(11025, 3.0, 660.0, 0.08));
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(work.c_str()), 0);  // the player looks for `files` here

  TMainForm* form =
      CreateMainForm(Application, std::string(EmbeddedMainFormSerial, EmbeddedMainFormSerialSize));
  form->Show();
  auto runLoop = [](std::chrono::milliseconds For) {
    const auto end = std::chrono::steady_clock::now() + For;
    while (std::chrono::steady_clock::now() < end) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  runLoop(std::chrono::seconds(1));
  TProgramRun record("parec", work, {},
                     {"-d", "virtout.monitor", "--rate=11025", "--channels=2", "--format=s16le",
                      "--latency-msec=20"},
                     work + "/recorded.raw");
  ASSERT_TRUE(record.Started());
  runLoop(std::chrono::seconds(1));

  auto* fromFile = dynamic_cast<TRadioButton*>(form->FindComponent("GateRadioButton12"));
  ASSERT_NE(fromFile, nullptr);
  uitest::Press(*fromFile, 5, 8);
  uitest::Release(*fromFile, 5, 8);
  EXPECT_TRUE(fromFile->Checked());
  runLoop(std::chrono::seconds(5));

  record.Kill();
  form->Free();
  ASSERT_EQ(chdir(previous), 0);

  const std::vector<float> left = ReadRawLeft(work + "/recorded.raw");
  ASSERT_GT(left.size(), 11025u) << "nothing recorded";
  const std::vector<float> loud = LoudestSecond(left, 11025);
  // The network passes the tone (0.3 original + 3.6 processed, 2000 Hz low-pass).
  const double at660 = Amplitude(loud, 11025, 660.0);
  EXPECT_GT(at660, 0.08) << "the file's tone did not come out; "
                         << DescribeRecording(left, 11025, 3.0);
  EXPECT_GT(at660, 5 * Amplitude(loud, 11025, 440.0));
  std::system(("rm -rf '" + work + "'").c_str());
}

TEST(ProgramJackE2E, SecondBuildDetectsANoteAndPlaysItsProcessedHarmonicsOnBothPorts) {
  REQUIRE_SERVER();
  const std::string work = MakeTempDir("ovt-asio");
  TProgramRun program(OVT_PROGRAM_DIR "/Overtoner7_serial_asio", work, ProgramEnv());
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(WaitReady(program)) << "the window did not come up: " << program.Err();

  TJackProbe probe;
  std::string why;
  ASSERT_TRUE(probe.Open(
      "ovt-program-probe", [](uint32_t Rate) { return Note(Rate, 4.0); }, false, why))
      << why;
  ASSERT_TRUE(probe.Wire(why)) << why;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  probe.StartRecording();
  probe.Play();
  for (int i = 0; i < 600 && !probe.Played(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(probe.Played()) << "the JACK server did not run the probe";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  probe.StopRecording();

  ExpectPromptClose(program);
  ExpectDetected(program.Out());
  for (int port = 0; port < 2; ++port) {
    SCOPED_TRACE("output port " + std::to_string(port));
    ExpectProcessedHarmonics(probe.Recorded(port), probe.Rate(), 4.0);
    ExpectEveryGapCounted(probe.Recorded(port), probe.Rate(), program.Out());
  }
  std::system(("rm -rf '" + work + "'").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  return uitest::RunGuiTests(argc, argv);
}
