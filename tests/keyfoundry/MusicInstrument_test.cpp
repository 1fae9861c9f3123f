// Stream analysis: window and confirm lengths, the two trimming rules, the
// sliding window and the 400 Hz rule for refinement.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "uKeyFoundry.h"

namespace {

TEST(MusicInstrument, DefaultsAndDerivedLengths) {
  TMusicInstrument in(11025);
  EXPECT_EQ(in.SignalLevel(), 5);
  EXPECT_EQ(in.SilenceDetection(), sdAdvanced);
  EXPECT_EQ(in.WindowInterval(), 100);
  EXPECT_EQ(in.SilenceConfirmInterval(), 10);
  EXPECT_EQ(in.Coarse().Size(), 11026);
  EXPECT_EQ(in.Fine().Size(), 10240);
  // Only the fine analyser is searched in windows of bins; the coarse one
  // keeps no storage for them.
  EXPECT_TRUE(in.Fine().HasWindowedBins());
  EXPECT_FALSE(in.Coarse().HasWindowedBins());
  EXPECT_TRUE(in.Buffer().empty());

  struct TLengthCase {
    int32_t Rate, Window, Confirm, W, C;
  };
  const TLengthCase cases[] = {
      {11025, 100, 10, 1102, 110},
      {44100, 100, 10, 4410, 441},
      {11025, 50, 25, 551, 275},
      {44100, 1000, 500, 44100, 22050},
  };
  for (const TLengthCase& c : cases) {
    TMusicInstrument i(c.Rate);
    i.SetWindowInterval(c.Window);
    i.SetSilenceConfirmInterval(c.Confirm);
    EXPECT_EQ(i.WindowLength(), c.W) << c.Rate << " Hz " << c.Window << " ms";
    EXPECT_EQ(i.ConfirmLength(), c.C) << c.Rate << " Hz " << c.Confirm << " ms";
  }
}

TEST(MusicInstrument, RefusesARateWithoutATransform) {
  EXPECT_THROW(TMusicInstrument(0), EKeyFoundryError);
}

// Samples of Count quiet values (0.01) with loud values (0.5) at the given
// index ranges [from, to].
TDynDoubleArray Pattern(int Count, std::vector<std::pair<int, int>> Loud) {
  TDynDoubleArray s(static_cast<size_t>(Count), 0.01);
  for (auto [from, to] : Loud)
    for (int i = from; i <= to && i < Count; ++i) s[static_cast<size_t>(i)] = 0.5;
  return s;
}

struct TTrimCase {
  const char* Name;
  int32_t Level;
  TDynDoubleArray Samples;
  int Kept;  // number of samples kept; they are always the tail of Samples
};

TEST(MusicInstrument, TrimSimple) {
  const TTrimCase cases[] = {
      {"first loud at 40", 5, Pattern(1000, {{40, 40}}), 960},
      {"only the last loud", 5, Pattern(1000, {{999, 999}}), 0},
      {"nothing loud", 5, Pattern(1000, {}), 0},
      {"loud from the start", 5, Pattern(1000, {{0, 999}}), 1000},
      {"level 20: 0.2 is loud", 20, TDynDoubleArray{0.1, 0.19999, 0.2, 0.0}, 2},
      {"negative values count by magnitude", 5, TDynDoubleArray{0.0, -0.3, 0.0}, 2},
      {"level 0 keeps everything", 0, Pattern(300, {}), 300},
      {"level 0, a single sample", 0, TDynDoubleArray{0.0}, 0},
      {"empty", 5, TDynDoubleArray{}, 0},
  };
  for (const TTrimCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMusicInstrument in(11025);
    in.SetSignalLevel(c.Level);
    const TDynDoubleArray before = c.Samples;
    const TDynDoubleArray kept = in.TrimSimple(c.Samples);
    EXPECT_EQ(c.Samples, before);
    ASSERT_EQ(static_cast<int>(kept.size()), c.Kept);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), c.Samples.end() - c.Kept));
  }
}

TEST(MusicInstrument, TrimAdvancedWithConfirmLength110) {
  const TTrimCase cases[] = {
      {"loud from index 0 is taken whole", 5, Pattern(1000, {{0, 999}}), 1000},
      {"loud only up to index 110 still whole", 5, Pattern(400, {{0, 110}}), 400},
      // Loud 0 .. 9, 120 .. 125 and a note from 300: the scan ends at 236
      // after a confirmed silence, and the note is dropped with it.
      {"short sounds then a note", 5, Pattern(1000, {{0, 9}, {120, 125}, {300, 999}}), 0},
      {"a short sound then silence", 5, Pattern(210, {{0, 9}}), 0},
      // Quiet lead-in: the first confirmed silence discards it; the note from
      // 150 on lasts C samples and is kept from its start.
      {"quiet lead-in then a note", 5, Pattern(600, {{150, 599}}), 450},
      // After a confirmed silence the next quiet sample ends the scan when
      // the last loud sample lies at index C - 1 = 109 or later.
      {"last loud at 109, silence, a note", 5, Pattern(600, {{0, 109}, {300, 599}}), 0},
      {"last loud at 108, silence, a note", 5, Pattern(600, {{0, 108}, {300, 599}}), 300},
      {"a sound shorter than C at the end", 5, Pattern(300, {{250, 299}}), 50},
      {"only the last sample loud after silence", 5, Pattern(300, {{299, 299}}), 0},
      {"nothing loud, shorter than C", 5, Pattern(100, {}), 100},
      {"nothing loud, longer than C", 5, Pattern(300, {}), 0},
      {"level 0 keeps everything", 0, Pattern(500, {}), 500},
      {"level 0, a single sample", 0, TDynDoubleArray{0.0}, 0},
      {"empty", 5, TDynDoubleArray{}, 0},
  };
  for (const TTrimCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMusicInstrument in(11025);
    in.SetSignalLevel(c.Level);
    ASSERT_EQ(in.ConfirmLength(), 110);
    const TDynDoubleArray before = c.Samples;
    const TDynDoubleArray kept = in.TrimAdvanced(c.Samples);
    EXPECT_EQ(c.Samples, before);
    ASSERT_EQ(static_cast<int>(kept.size()), c.Kept);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), c.Samples.end() - c.Kept));
  }
}

TEST(MusicInstrument, SixthBufferCompletesTheFirstWindow) {
  TMusicInstrument in(11025);
  const TDynDoubleArray buffer(200, 0.5);  // continuously loud
  for (int b = 1; b <= 5; ++b) {
    in.AddSamples(buffer);
    EXPECT_EQ(in.Buffer().size(), static_cast<size_t>(200 * b));
    EXPECT_EQ(in.GetFrequency(), 0.0);
  }
  in.AddSamples(buffer);
  EXPECT_EQ(in.Buffer().size(), 1102u);
  EXPECT_EQ(in.Coarse().Input()[1199], 0.5);  // 1200 samples analysed
  EXPECT_EQ(in.Coarse().Input()[1200], 0.0);

  // From now on every buffer is analysed with the 1102 samples before it.
  for (int b = 0; b < 3; ++b) {
    in.AddSamples(buffer);
    EXPECT_EQ(in.Buffer().size(), 1102u);
    EXPECT_EQ(in.Coarse().Input()[1301], 0.5);
    EXPECT_EQ(in.Coarse().Input()[1302], 0.0);
  }
}

TEST(MusicInstrument, SlidingWindowKeepsTheNewestSamples) {
  TMusicInstrument in(11025);
  in.SetSilenceDetection(sdNone);
  TDynDoubleArray ramp(1302);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<double>(i);
  in.AddSamples(ramp);
  ASSERT_EQ(in.Buffer().size(), 1102u);
  EXPECT_EQ(in.Buffer().front(), 200.0);
  EXPECT_EQ(in.Buffer().back(), 1301.0);
}

TEST(MusicInstrument, SimpleTrimmingReachesIntoTheRetainedWindow) {
  // The first buffer is loud for its first 200 samples, then QuietRun quiet
  // samples, then loud; its last 1102 samples are retained and begin with the
  // quiet run that starts at 200. The next loud buffer makes sdSimple cut that
  // run, and the window is analysed again only if 1102 samples remain.
  for (int quietRun : {200, 201}) {
    SCOPED_TRACE(quietRun);
    TMusicInstrument in(11025);
    in.SetSilenceDetection(sdSimple);
    TDynDoubleArray first(1302, 0.5);
    for (int i = 200; i < 200 + quietRun; ++i) first[static_cast<size_t>(i)] = 0.0;
    in.AddSamples(first);
    ASSERT_EQ(in.Buffer().size(), 1102u);
    in.AddSamples(TDynDoubleArray(200, 0.5));
    if (quietRun == 200) {
      EXPECT_EQ(in.Buffer().size(), 1102u);
      EXPECT_EQ(in.Coarse().Input()[1101], 0.5);
      EXPECT_EQ(in.Coarse().Input()[1102], 0.0);
    } else {
      EXPECT_EQ(in.Buffer().size(), 1101u);
      EXPECT_EQ(in.GetFrequency(), 0.0);
    }
  }
}

TEST(MusicInstrument, SilenceAndQuietNoiseGiveZero) {
  // sdNone: an all-zero stream still completes windows; each yields 0.
  TMusicInstrument none(11025);
  none.SetSilenceDetection(sdNone);
  for (int b = 0; b < 10; ++b) {
    none.AddSamples(TDynDoubleArray(200, 0.0));
    EXPECT_EQ(none.GetFrequency(), 0.0);
  }
  EXPECT_EQ(none.Buffer().size(), 1102u);

  // sdAdvanced trims noise below the signal level away entirely.
  TMusicInstrument adv(11025);
  uint32_t seed = 12345;
  for (int b = 0; b < 20; ++b) {
    TDynDoubleArray noise(200);
    for (double& v : noise) {
      seed = seed * 1664525u + 1013904223u;
      v = 0.04 * (static_cast<double>(seed) / 4294967296.0 * 2.0 - 1.0);
    }
    adv.AddSamples(noise);
    EXPECT_EQ(adv.GetFrequency(), 0.0);
  }
}

TDynDoubleArray Sine(double Frequency, int Rate, int Count, double Amplitude) {
  TDynDoubleArray s(static_cast<size_t>(Count));
  for (int i = 0; i < Count; ++i) s[i] = Amplitude * std::sin(2.0 * M_PI * Frequency * i / Rate);
  return s;
}

TEST(MusicInstrument, EstimatesUpTo400HzAreRefined) {
  // One 4410-sample window at 44100 Hz: the coarse peak lies on the 1 Hz bin
  // nearest the tone. A coarse 400.0 goes through the fine analyser (which
  // finds the tone's 0.3 Hz); a coarse 401.0 is returned as it is.
  struct TCase {
    double Tone, Coarse;
    bool Refined;
  };
  for (const TCase& c : {TCase{400.3, 400.0, true}, TCase{401.3, 401.0, false}}) {
    SCOPED_TRACE(c.Tone);
    TMusicInstrument in(44100);
    in.SetSilenceDetection(sdNone);
    in.AddSamples(Sine(c.Tone, 44100, 4410, 0.5));
    ASSERT_EQ(in.Coarse().FindFundamental(), c.Coarse);
    if (c.Refined) {
      EXPECT_EQ(in.GetFrequency(), in.Fine().RefineFrequency(c.Coarse, 0.1));
      EXPECT_NEAR(in.GetFrequency(), c.Tone, 0.15);
    } else {
      EXPECT_EQ(in.GetFrequency(), c.Coarse);
    }
  }
}

// Buffer by buffer, the stream's answer is exactly what analysing its window
// afresh with both analysers gives (the fine one always transformed): notes
// below and above 400 Hz, silence and noise, at both stream shapes.
TEST(MusicInstrument, AnswersEqualAFreshAnalysisOfEveryWindow) {
  struct TShape {
    int32_t Rate, Frames;
  };
  for (const TShape& shape : {TShape{11025, 200}, TShape{44100, 1024}}) {
    SCOPED_TRACE(shape.Rate);
    TMusicInstrument in(shape.Rate);
    TFFTRecognizer coarse(shape.Rate, 1.0), fine(1024, 10.0);
    uint32_t seed = 3;
    int64_t n = 0, analysed = 0, refined = 0;
    const double notes[] = {110.0, 0.0, 261.63, 523.25, -1.0, 1318.5, 82.41, 0.0, 392.0};
    for (double note : notes) {
      for (int b = 0; b < 12; ++b) {
        TDynDoubleArray buffer(static_cast<size_t>(shape.Frames));
        for (double& v : buffer) {
          const double t = static_cast<double>(n++) / shape.Rate;
          if (note > 0.0) {
            v = 0.3 * std::sin(2 * M_PI * note * t) + 0.2 * std::sin(2 * M_PI * 2 * note * t);
          } else if (note < 0.0) {  // noise
            seed = seed * 1664525u + 1013904223u;
            v = 0.5 * (static_cast<double>(seed) / 4294967296.0 * 2.0 - 1.0);
          } else {
            v = 0.0;
          }
        }
        in.AddSamples(buffer);
        const double got = in.GetFrequency();
        if (static_cast<int32_t>(in.Buffer().size()) < in.WindowLength()) {
          ASSERT_EQ(got, 0.0);
          continue;
        }
        // The analysed samples were the kept window plus this buffer, or fewer
        // after trimming; redo the analysis from what the coarse input holds.
        TDynDoubleArray window(in.Coarse().Input().begin(),
                               in.Coarse().Input().begin() + in.Buffer().size() + buffer.size());
        while (!window.empty() && window.back() == 0.0 && window.size() > in.Buffer().size())
          window.pop_back();
        coarse.Analyze(window, shape.Rate);
        fine.Analyze(window, shape.Rate);
        const double f = coarse.FindFundamental();
        const double want = f > 400.0 ? f : fine.RefineFrequency(f, 0.1);
        ASSERT_EQ(got, want) << "note " << note << " buffer " << b;
        ++analysed;
        if (f > 0.0 && f <= 400.0) ++refined;
      }
    }
    EXPECT_GT(analysed, 60);
    EXPECT_GT(refined, 20);
  }
}

TEST(MusicInstrument, SettingsApplyFromTheNextBuffer) {
  TMusicInstrument in(11025);
  in.SetSilenceDetection(sdNone);
  in.AddSamples(TDynDoubleArray(600, 0.5));
  EXPECT_EQ(in.Buffer().size(), 600u);
  in.SetWindowInterval(50);  // W = 551: the accumulated samples stay
  EXPECT_EQ(in.Buffer().size(), 600u);
  in.AddSamples(TDynDoubleArray(10, 0.5));
  EXPECT_EQ(in.Buffer().size(), 551u);
}

}  // namespace
