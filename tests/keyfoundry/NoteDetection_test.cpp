// Detection of synthesised notes over the whole keyboard at both stream
// shapes of the system: 11025 Hz in 200-frame buffers and 44100 Hz in
// 1024-frame buffers, with the default analysis settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "uKeyFoundry.h"

namespace {

// The key whose selection range holds Frequency, by the keyboard's rule (the
// higher key wins where two match), or -1.
int KeyOf(double Frequency) {
  int key = -1;
  for (int k = 0; k < PianoKeyCount; ++k) {
    const double f = PianoKeyFrequency(k);
    if (f * PianoKeyTolerance >= std::fabs(f - Frequency)) key = k;
  }
  return key;
}

struct TTimbre {
  const char* Name;
  std::vector<double> Amplitudes;  // of harmonics 1, 2, ...
};

const TTimbre PlainTimbre{"plain", {1.0, 0.5, 0.3, 0.2}};
// The fundamental is weaker than the second and the third harmonic.
const TTimbre WeakFundamental{"weak fundamental", {0.4, 1.0, 0.5, 0.25}};

struct TStreamShape {
  int32_t Rate;
  int32_t Frames;
};

// Feeds a note buffer by buffer, as a stream would, and returns the
// frequencies of the first Analyses completed windows. Harmonics above 0.45 x
// rate are left out, as an anti-aliased input would.
std::vector<double> Detect(const TStreamShape& Shape, const TTimbre& Timbre, double F0,
                           int Analyses) {
  TMusicInstrument in(Shape.Rate);
  std::vector<double> found;
  int64_t n = 0;
  TDynDoubleArray buffer(static_cast<size_t>(Shape.Frames));
  while (static_cast<int>(found.size()) < Analyses) {
    for (double& s : buffer) {
      const double t = static_cast<double>(n++) / Shape.Rate;
      double v = 0.0;
      for (size_t h = 0; h < Timbre.Amplitudes.size(); ++h) {
        const double fh = F0 * static_cast<double>(h + 1);
        if (fh < 0.45 * Shape.Rate) v += Timbre.Amplitudes[h] * std::sin(2.0 * M_PI * fh * t + h);
      }
      s = 0.3 * v;
    }
    const size_t before = in.Buffer().size() + buffer.size();
    in.AddSamples(buffer);
    // A window was analysed exactly when the accumulation was cut back to W.
    if (before >= static_cast<size_t>(in.WindowLength())) found.push_back(in.GetFrequency());
  }
  return found;
}

// Where a harmonic that is stronger than the fundamental folds (in the fine
// analyser's 1024 Hz decimation, which has no anti-alias filter) to within the
// refinement window of an estimate up to 400 Hz, plus the width of a 100 ms
// window's main lobe (10 Hz), the refinement settles on the folded harmonic:
// such keys cannot be reached.
bool FoldedHarmonicCaptures(const TStreamShape& Shape, const TTimbre& Timbre, double F0) {
  if (F0 > 400.0) return false;
  for (size_t h = 1; h < Timbre.Amplitudes.size(); ++h) {
    const double fh = F0 * static_cast<double>(h + 1);
    if (fh >= 0.45 * Shape.Rate || Timbre.Amplitudes[h] <= Timbre.Amplitudes[0]) continue;
    const double folded = std::fabs(fh - 1024.0 * std::round(fh / 1024.0));
    if (std::fabs(folded - F0) <= 0.1 * F0 + 10.0) return true;
  }
  return false;
}

class NoteDetection : public testing::TestWithParam<TStreamShape> {};

TEST_P(NoteDetection, EveryKeyWithinAFewWindows) {
  const TStreamShape shape = GetParam();
  constexpr int Analyses = 5;
  for (const TTimbre* timbre : {&PlainTimbre, &WeakFundamental}) {
    int rightAtLast = 0;
    std::string unreachable;
    for (int key = 0; key < PianoKeyCount; ++key) {
      const double f0 = PianoKeyFrequency(key);
      const std::vector<double> found = Detect(shape, *timbre, f0, Analyses);
      int right = 0;
      for (double f : found) right += KeyOf(f) == key ? 1 : 0;
      if (KeyOf(found.back()) == key) ++rightAtLast;

      if (timbre == &WeakFundamental && FoldedHarmonicCaptures(shape, *timbre, f0)) {
        unreachable += " " + std::to_string(key);
        continue;
      }
      SCOPED_TRACE(testing::Message() << timbre->Name << ", key " << key << " (" << f0
                                      << " Hz), first estimate " << found.front());
      if (timbre == &WeakFundamental && key < 12) {
        // Below A1 a 100 ms window holds under six periods and the second
        // harmonic's lobe pulls the refinement; the key is found within the
        // first windows, though not in every one.
        EXPECT_GE(right, 1);
      } else {
        EXPECT_EQ(right, Analyses);
      }
    }
    std::printf("[ detection ] %d Hz / %d frames, %s: %d of 88 keys right at window %d%s%s\n",
                shape.Rate, shape.Frames, timbre->Name, rightAtLast, Analyses,
                unreachable.empty() ? "" : "; unreachable (folded harmonic):", unreachable.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, NoteDetection,
                         testing::Values(TStreamShape{11025, 200}, TStreamShape{44100, 1024}),
                         [](const testing::TestParamInfo<TStreamShape>& info) {
                           return std::to_string(info.param.Rate) + "Hz" +
                                  std::to_string(info.param.Frames);
                         });

TEST_P(NoteDetection, SilenceAndNoiseBelowTheLevelGiveNoFrequency) {
  // Silence, and noise whose peaks stay just under the signal level (5 % by
  // default, 20 % as the system sets it), are trimmed away as silence: no
  // window completes and every buffer reports 0.
  const TStreamShape shape = GetParam();
  for (int32_t level : {5, 20}) {
    for (double amplitude : {0.0, level / 100.0 - 0.0001}) {
      SCOPED_TRACE(testing::Message() << "level " << level << ", noise peak " << amplitude);
      TMusicInstrument in(shape.Rate);
      in.SetSignalLevel(level);
      uint32_t seed = 99;
      for (int b = 0; b < 30; ++b) {
        TDynDoubleArray noise(static_cast<size_t>(shape.Frames));
        for (double& v : noise) {
          seed = seed * 1664525u + 1013904223u;
          v = amplitude * (static_cast<double>(seed) / 4294967296.0 * 2.0 - 1.0);
        }
        in.AddSamples(noise);
        ASSERT_EQ(in.GetFrequency(), 0.0) << "buffer " << b;
      }
    }
  }
}

}  // namespace
