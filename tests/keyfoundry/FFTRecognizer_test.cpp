// The FFT analyser: plan sizes, loading (copying and decimating), the
// transform against a naive DFT, the fundamental search and the refinement.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "uKeyFoundry.h"

namespace {

// Gives tests write access to the magnitude spectrum, so the searches can be
// run on spectra with exactly known values.
class TSpectrumRecognizer : public TFFTRecognizer {
 public:
  using TFFTRecognizer::TFFTRecognizer;
  void SetMagnitudes(double Fill) { std::fill(FMagnitudes.begin(), FMagnitudes.end(), Fill); }
  void SetBin(int Bin, double Value) { FMagnitudes.at(static_cast<size_t>(Bin)) = Value; }
};

struct TSizeCase {
  int32_t Rate;
  double Seconds;
  int32_t Size;
  double BinWidth;
};

TEST(FFTRecognizer, PlanSizesAndBinWidths) {
  const TSizeCase cases[] = {
      {11025, 1.0, 11026, 11025.0 / 11026.0},
      {44100, 1.0, 44100, 1.0},
      {1024, 10.0, 10240, 0.1},
      {11025, 0.1, 1102, 11025.0 / 1102.0},  // Trunc(1102.5) is already even
      {11025, 0.05, 552, 11025.0 / 552.0},   // Trunc(551.25) = 551 is made even
      {3, 0.5, 2, 1.5},                      // one sample becomes two
  };
  for (const TSizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Rate << " Hz, " << c.Seconds << " s");
    TFFTRecognizer r(c.Rate, c.Seconds);
    EXPECT_EQ(r.Size(), c.Size);
    EXPECT_DOUBLE_EQ(r.BinWidth(), c.BinWidth);
    EXPECT_DOUBLE_EQ(r.Nyquist(), c.Rate / 2.0);
    EXPECT_EQ(r.BinCount(), c.Size / 2 + 1);
    EXPECT_EQ(r.Input().size(), static_cast<size_t>(c.Size));
    EXPECT_EQ(r.Spectrum().size(), static_cast<size_t>(c.Size / 2 + 1));
    EXPECT_EQ(r.Magnitudes().size(), static_cast<size_t>(c.Size / 2 + 1));
  }
  TFFTRecognizer fine(1024, 10.0);
  EXPECT_EQ(fine.BinCount(), 5121);
  EXPECT_DOUBLE_EQ((fine.BinCount() - 1) * fine.BinWidth(), 512.0);
}

TEST(FFTRecognizer, RefusesSettingsWithoutATransform) {
  EXPECT_THROW(TFFTRecognizer(0, 1.0), EKeyFoundryError);
  EXPECT_THROW(TFFTRecognizer(-11025, 1.0), EKeyFoundryError);
  EXPECT_THROW(TFFTRecognizer(300000000, 1.0), EKeyFoundryError);  // would need 2.4 GB
  EXPECT_THROW(TFFTRecognizer(11025, 0.0), EKeyFoundryError);
  EXPECT_THROW(TFFTRecognizer(11025, std::nan("")), EKeyFoundryError);
  TFFTRecognizer r(1024, 1.0);
  EXPECT_THROW(r.Analyze(TDynDoubleArray(10, 1.0), 0), EKeyFoundryError);
}

TEST(FFTRecognizer, AnalyzeCopiesAtTheSameRate) {
  TFFTRecognizer r(11025, 1.0);
  TDynDoubleArray samples(1200);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<double>(i) + 1.0;
  r.Analyze(samples, 11025);
  for (size_t i = 0; i < 1200; ++i) ASSERT_EQ(r.Input()[i], samples[i]) << i;
  for (size_t i = 1200; i < r.Input().size(); ++i) ASSERT_EQ(r.Input()[i], 0.0) << i;

  // More samples than N: the first N are used.
  TDynDoubleArray many(20000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = -static_cast<double>(i) - 1.0;
  r.Analyze(many, 11025);
  EXPECT_EQ(r.Input().front(), -1.0);
  EXPECT_EQ(r.Input().back(), -11026.0);

  // A shorter load zeroes what the previous one left behind.
  r.Analyze(TDynDoubleArray(3, 0.5), 11025);
  EXPECT_EQ(r.Input()[2], 0.5);
  EXPECT_EQ(r.Input()[3], 0.0);
  EXPECT_EQ(r.Input()[11025], 0.0);
}

TEST(FFTRecognizer, AnalyzeDecimatesToItsOwnRate) {
  TFFTRecognizer fine(1024, 10.0);
  TDynDoubleArray samples(1200);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<double>(i) + 1.0;
  fine.Analyze(samples, 11025);
  const double step = 11025.0 / 1024.0;
  ASSERT_EQ(step, 10.7666015625);
  // Trunc(1199 / step) = 111: inputs 0 .. 111 are filled.
  for (int i = 0; i <= 111; ++i)
    ASSERT_EQ(fine.Input()[i], samples[static_cast<size_t>(std::trunc(i * step))]) << i;
  EXPECT_EQ(fine.Input()[111], samples[1195]);
  for (size_t i = 112; i < fine.Input().size(); ++i) ASSERT_EQ(fine.Input()[i], 0.0) << i;

  // An empty stretch leaves the input all zero, and so does the transform.
  fine.Analyze({}, 11025);
  for (double v : fine.Input()) ASSERT_EQ(v, 0.0);
  for (double m : fine.Magnitudes()) ASSERT_EQ(m, 0.0);
  EXPECT_EQ(fine.FindFundamental(), 0.0);

  // More samples than the analyser holds: the count stops at N - 1.
  TFFTRecognizer small(100, 1.0);
  TDynDoubleArray longer(1000, 1.0);
  longer[990] = 7.0;
  small.Analyze(longer, 1000);
  EXPECT_EQ(small.Input()[99], 7.0);  // sample Trunc(99 x 10) = 990
}

// The transform is the unnormalised forward DFT of the input.
TEST(FFTRecognizer, MagnitudesMatchANaiveDft) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (int32_t n : {2, 16, 30, 64}) {
    SCOPED_TRACE(n);
    TFFTRecognizer r(n, 1.0);
    TDynDoubleArray x(static_cast<size_t>(n));
    for (double& v : x) v = dist(rng);
    r.Analyze(x, n);
    for (int k = 0; k <= n / 2; ++k) {
      std::complex<double> sum = 0.0;
      for (int t = 0; t < n; ++t) sum += x[t] * std::polar(1.0, -2.0 * M_PI * k * t / n);
      EXPECT_NEAR(r.Spectrum()[k].real(), sum.real(), 1e-9);
      EXPECT_NEAR(r.Spectrum()[k].imag(), sum.imag(), 1e-9);
      EXPECT_NEAR(r.Magnitudes()[k], std::abs(sum), 1e-9);
    }
  }
}

// Every magnitude is sqrt(re * re + im * im) of its bin to the last bit, and
// a load after a longer one leaves the same input and spectrum as a fresh
// analyser would have: what the longer load wrote beyond is cleared. Whole
// analysers of 44100 and 10240 points transform the shorter loads by rows
// and the longer ones by the library's plan, in turn.
TEST(FFTRecognizer, MagnitudesAndReloadsAreExact) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  auto random = [&](size_t Count) {
    TDynDoubleArray x(Count);
    for (double& v : x) v = dist(rng);
    return x;
  };
  struct TCase {
    int32_t Rate;
    double Seconds;
    int32_t StreamRate;
    bool Whole;
  } const cases[] = {{10, 1.0, 10, false},       {14, 1.0, 14, false},
                     {11025, 1.0, 11025, false}, {44100, 1.0, 44100, false},
                     {1024, 10.0, 11025, false}, {1024, 10.0, 44100, false},
                     {44100, 1.0, 44100, true},  {1024, 10.0, 44100, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Rate << (c.Whole ? " whole" : ""));
    TFFTRecognizer reused(c.Rate, c.Seconds, tcFastest, !c.Whole);
    const size_t n = static_cast<size_t>(reused.Size());
    for (size_t count : {n, n / 3, n / 7, size_t{1}, size_t{0}, n / 2, n / 9}) {
      SCOPED_TRACE(count);
      const TDynDoubleArray x = random(count * static_cast<size_t>(c.StreamRate / c.Rate));
      reused.Analyze(x, c.StreamRate);
      TFFTRecognizer fresh(c.Rate, c.Seconds, tcFastest, !c.Whole);
      fresh.Analyze(x, c.StreamRate);
      ASSERT_EQ(reused.Input(), fresh.Input());
      for (size_t k = 0; k < reused.Spectrum().size(); ++k) {
        const double re = reused.Spectrum()[k].real(), im = reused.Spectrum()[k].imag();
        ASSERT_EQ(re, fresh.Spectrum()[k].real()) << k;
        ASSERT_EQ(im, fresh.Spectrum()[k].imag()) << k;
        ASSERT_EQ(reused.Magnitudes()[k], std::sqrt(re * re + im * im)) << k;
      }
    }
  }
}

TEST(FFTRecognizer, SilenceHasNoFundamental) {
  TFFTRecognizer r(11025, 1.0);
  r.Analyze(TDynDoubleArray(5000, 0.0), 11025);
  EXPECT_EQ(r.FindFundamental(), 0.0);
  // Below 50 Hz the search range is empty whatever the input holds.
  TFFTRecognizer slow(40, 1.0);
  TDynDoubleArray tone(40);
  for (int i = 0; i < 40; ++i) tone[i] = std::sin(2.0 * M_PI * 10.0 * i / 40.0);
  slow.Analyze(tone, 40);
  EXPECT_EQ(slow.FindFundamental(), 0.0);
}

struct TFundamentalCase {
  const char* Name;
  std::vector<std::pair<int, double>> Bins;  // on a zero spectrum of a 1 Hz analyser
  double Expected;
};

TEST(FFTRecognizer, FindFundamentalSubharmonicChoices) {
  const TFundamentalCase cases[] = {
      {"single peak", {{220, 100.0}}, 220.0},
      {"second subharmonic", {{220, 100.0}, {110, 50.0}}, 110.0},
      {"third subharmonic", {{220, 100.0}, {73, 100.0 / 3.0}}, 73.0},
      {"divisor 3 before 2", {{220, 100.0}, {73, 34.0}, {110, 50.0}}, 73.0},
      {"strongest bin of the window", {{220, 100.0}, {105, 30.0}, {112, 40.0}}, 112.0},
      {"window edges 99 and 121", {{220, 100.0}, {99, 30.0}}, 99.0},
      {"outside the window", {{220, 100.0}, {98, 60.0}, {122, 60.0}}, 220.0},
      {"exactly a fifth is too weak", {{220, 100.0}, {110, 20.0}}, 220.0},
      {"just above a fifth", {{220, 100.0}, {110, 20.000001}}, 110.0},
      {"ties keep the lowest peak", {{200, 100.0}, {300, 100.0}}, 200.0},
      {"ties in the window keep the lowest", {{220, 100.0}, {104, 40.0}, {116, 40.0}}, 104.0},
      // peak 221: c = Round(110.5) = 110 (even), window 99 .. 121.
      {"half-even centre 110.5", {{221, 100.0}, {99, 40.0}}, 99.0},
      // peak 223: c = Round(111.5) = 112 (even), window 101 .. 123.
      {"half-even centre 111.5", {{223, 100.0}, {123, 40.0}}, 123.0},
      {"half-even centre 111.5 excludes 100", {{223, 100.0}, {100, 40.0}}, 223.0},
      // The third subharmonic of a low peak lies at or below bin 25 and is skipped.
      {"centre at the floor is skipped", {{75, 100.0}, {25, 90.0}}, 75.0},
  };
  TSpectrumRecognizer r(44100, 1.0);
  for (const TFundamentalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    r.SetMagnitudes(0.0);
    for (auto [bin, value] : c.Bins) r.SetBin(bin, value);
    EXPECT_DOUBLE_EQ(r.FindFundamental(), c.Expected);
  }
}

TEST(FFTRecognizer, FindFundamentalMeanTests) {
  // A 200 Hz analyser with 1 Hz bins: bins 25 .. 100 are searched, the mean
  // divides by 101.
  TSpectrumRecognizer r(200, 1.0);
  ASSERT_EQ(r.BinCount(), 101);

  // A flat spectrum: the peak (the first bin) is not above three means.
  r.SetMagnitudes(1.0);
  EXPECT_EQ(r.FindFundamental(), 0.0);

  // Fill 114 on the searched bins, peak 1364 at 90, candidate 300 at 45:
  // sum 74 x 114 + 1364 + 300 = 10100, mean 100, so the candidate is exactly
  // three means and is rejected; the peak itself is reported.
  r.SetMagnitudes(0.0);
  for (int k = 25; k <= 100; ++k) r.SetBin(k, 114.0);
  r.SetBin(90, 1364.0);
  r.SetBin(45, 300.0);
  EXPECT_DOUBLE_EQ(r.FindFundamental(), 90.0);
  r.SetBin(45, 301.0);
  EXPECT_DOUBLE_EQ(r.FindFundamental(), 45.0);

  // Bins below the search range count neither in the sum nor as peaks.
  r.SetMagnitudes(0.0);
  r.SetBin(60, 10.0);
  for (int k = 0; k < 25; ++k) r.SetBin(k, 1000.0);
  EXPECT_DOUBLE_EQ(r.FindFundamental(), 60.0);
}

TEST(FFTRecognizer, SinglePeakNeedsThreeMeans) {
  TSpectrumRecognizer r(44100, 1.0);
  // Every searched bin 1, the peak 2: far below three means.
  r.SetMagnitudes(0.0);
  for (int k = 25; k <= 22050; ++k) r.SetBin(k, 1.0);
  r.SetBin(220, 2.0);
  EXPECT_EQ(r.FindFundamental(), 0.0);
  r.SetBin(220, 4.0);
  EXPECT_DOUBLE_EQ(r.FindFundamental(), 220.0);
}

TEST(FFTRecognizer, RoundHalfUpMatchesTheIntegerForm) {
  for (int64_t c = 0; c <= 60000; ++c)
    ASSERT_EQ(RoundHalfUp(static_cast<double>(c) * SearchTolerance), (c + 5) / 10) << c;
  EXPECT_EQ(RoundHalfUp(2.5), 3);
  EXPECT_EQ(RoundHalfUp(-2.5), -2);
}

struct TRefineCase {
  const char* Name;
  double Frequency;
  std::vector<std::pair<int, double>> Bins;  // on a flat spectrum of 1.0
  double Expected;
};

TEST(FFTRecognizer, RefineFrequencyOnTheFineGrid) {
  const TRefineCase cases[] = {
      {"flat: the centre wins", 200.0, {}, 200.0},
      {"zero stays zero", 0.0, {}, 0.0},
      {"strongest bin in the window", 200.0, {{1850, 5.0}}, 185.0},
      {"window is 180 .. 220 Hz", 200.0, {{1800, 5.0}, {2200, 6.0}}, 220.0},
      {"outside the window", 200.0, {{1799, 9.0}, {2201, 9.0}}, 200.0},
      {"equal maxima: the lowest", 200.0, {{1900, 5.0}, {2100, 5.0}}, 190.0},
      {"equal to the centre: the centre", 200.0, {{2000, 5.0}, {1950, 5.0}}, 200.0},
      {"window below the floor", 20.0, {{210, 9.0}}, 20.0},
      {"floor clamps the low end", 26.0, {{240, 9.0}, {250, 5.0}}, 25.0},
      {"high end clamped to Nyquist", 500.0, {{5120, 9.0}}, 512.0},
      {"above Nyquist is returned as it is", 600.0, {{5120, 9.0}}, 600.0},
      {"negative is returned as it is", -50.0, {}, -50.0},
  };
  TSpectrumRecognizer r(1024, 10.0);
  for (const TRefineCase& c : cases) {
    SCOPED_TRACE(c.Name);
    r.SetMagnitudes(1.0);
    for (auto [bin, value] : c.Bins) r.SetBin(bin, value);
    EXPECT_NEAR(r.RefineFrequency(c.Frequency, 0.1), c.Expected, 1e-9);
  }
  EXPECT_TRUE(std::isnan(r.RefineFrequency(std::nan(""), 0.1)));
}

// Real transforms of whole-period tones on the 1 Hz grid.
TEST(FFTRecognizer, FindsTheFundamentalOfRealTones) {
  struct TTone {
    std::vector<std::pair<double, double>> Partials;  // (Hz, amplitude)
    double Expected;
  };
  const TTone tones[] = {
      {{{220.0, 1.0}}, 220.0},
      {{{110.0, 0.5}, {220.0, 1.0}}, 110.0},
      {{{100.0, 0.3}, {200.0, 1.0}, {300.0, 0.8}}, 100.0},
      {{{73.0, 0.4}, {146.0, 0.2}, {219.0, 1.0}}, 73.0},
  };
  TFFTRecognizer r(44100, 1.0);
  for (const TTone& tone : tones) {
    TDynDoubleArray x(44100, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
      for (auto [f, a] : tone.Partials) x[i] += a * std::cos(2.0 * M_PI * f * i / 44100.0);
    r.Analyze(x, 44100);
    EXPECT_DOUBLE_EQ(r.FindFundamental(), tone.Expected);
  }
}

}  // namespace
