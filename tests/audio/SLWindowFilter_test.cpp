/*
 * Checks FIR tap design: low-pass and band-pass taps from cutoffs and a sample rate, an even tap
 * count rounded up to odd, each window type's multiplication, and the errors for unusable
 * arguments. WindowAt recomputes every window in double precision from its formula, using BesselI0
 * for Kaiser. The windowed taps can then be checked against the rectangular taps times the window,
 * tap by tap.
 */
#include "SLWindowFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ClassLibError.h"

namespace {

constexpr double Pi = std::numbers::pi;

// I0 by its power series, for the Kaiser reference.
double BesselI0(double X) {
  // Sums (X/2)^(2k)/(k!)^2, getting each term from the last by multiplying by (X/2k)^2. It stops
  // once a term drops below 1e-17 of the sum, or after 499 terms.
  double sum = 1, term = 1;
  for (int k = 1; k < 500; ++k) {
    term *= (X / (2 * k)) * (X / (2 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

double WindowAt(TSLWindowType Type, int N, int n, double Alpha) {
  // With m = N-1, n runs from 0 to m, and each formula gives exactly 1 at the centre n = m/2.
  const double m = N - 1;
  switch (Type) {
    case wtRect:
      return 1;
    case wtBartlett:
      return n <= m / 2 ? 2 * n / m : 2 - 2 * n / m;
    case wtBlackman:
      // With Alpha = -0.16 this becomes 0.42 - 0.5cos(2πn/m) + 0.08cos(4πn/m).
      return (Alpha + 1) / 2 - 0.5 * std::cos(2 * Pi * n / m) -
             (Alpha / 2) * std::cos(4 * Pi * n / m);
    case wtHamming:
      return 0.54 - 0.46 * std::cos(2 * Pi * n / m);
    case wtHanning:
      return 0.5 - 0.5 * std::cos(2 * Pi * n / m);
    case wtKaiser: {
      // Alpha is rounded to single precision before use, so the reference's Kaiser argument
      // carries that rounding.
      const double a = static_cast<float>(Alpha);
      // At the centre sqrt(n(m-n)) equals m/2, giving 1; at both ends the numerator is I0(0) = 1,
      // giving 1/I0(a*m/2).
      return BesselI0(a * std::sqrt(n * (m - n))) / BesselI0(a * m / 2);
    }
  }
  return 0;
}

TEST(TapDesign, LowPassCentreTapAndHammingEnds) {
  TSLAReal rect, hamming;
  DesignLowPassTaps(rect, 41, wtRect, 1500, 11025, 1.0);
  DesignLowPassTaps(hamming, 41, wtHamming, 1500, 11025, 1.0);
  ASSERT_EQ(rect.size(), 41u);
  // The centre tap is 2*1500/11025.
  EXPECT_NEAR(rect[20], 0.272108843537415, 1e-15);
  EXPECT_DOUBLE_EQ(hamming[20], rect[20]);
  // Hamming at n = 0 and n = m is 0.54 - 0.46 = 0.08.
  EXPECT_NEAR(hamming[0], rect[0] * 0.08, 1e-17);
  EXPECT_NEAR(hamming[40], rect[40] * 0.08, 1e-17);
  for (int i = 1; i <= 20; ++i)
    EXPECT_NEAR(rect[20 + i], std::sin(2 * Pi * i * 1500 / 11025) / (Pi * i), 1e-15) << i;
}

TEST(TapDesign, BandPassCentreAndTapsAreTheDifferenceOfTwoLowPasses) {
  TSLAReal band, low, high;
  DesignBandPassTaps(band, 559, wtRect, 70, 740, 11025, 1.0);
  ASSERT_EQ(band.size(), 559u);
  // The centre is 2*(740-70)/11025 at index (559-1)/2.
  EXPECT_NEAR(band[279], 0.12154195011337869, 1e-16);
  DesignLowPassTaps(low, 559, wtRect, 70, 11025, 1.0);
  DesignLowPassTaps(high, 559, wtRect, 740, 11025, 1.0);
  for (size_t i = 0; i < band.size(); ++i) ASSERT_NEAR(band[i], high[i] - low[i], 1e-14) << i;
}

TEST(TapDesign, EvenTapCountBecomesOddAndDesignsAreSymmetric) {
  TSLAReal taps;
  DesignLowPassTaps(taps, 40, wtBlackman, 1000, 11025, 1.0);
  // A request for 40 taps is designed as 41.
  ASSERT_EQ(taps.size(), 41u);
  EXPECT_NEAR(taps[20], 2.0 * 1000 / 11025, 1e-15);
  // The symmetry is checked exactly, not within a tolerance.
  for (size_t i = 0; i < taps.size(); ++i) EXPECT_EQ(taps[i], taps[taps.size() - 1 - i]);
  DesignBandPassTaps(taps, 0, wtHamming, 1000, 2000, 11025, 1.0);
  // Even 0 taps yields the single centre tap.
  EXPECT_EQ(taps.size(), 1u);
}

class WindowTypes : public ::testing::TestWithParam<std::tuple<TSLWindowType, int, double>> {};

TEST_P(WindowTypes, WindowedTapsAreThePlainTapsTimesTheWindow) {
  const auto [type, n, alpha] = GetParam();
  TSLAReal plain, windowed;
  DesignBandPassTaps(plain, n, wtRect, 500, 2500, 11025, alpha);
  DesignBandPassTaps(windowed, n, type, 500, 2500, 11025, alpha);
  ASSERT_EQ(windowed.size(), plain.size());
  const int len = static_cast<int>(plain.size());
  for (int i = 0; i < len; ++i)
    ASSERT_NEAR(windowed[i], plain[i] * WindowAt(type, len, i, alpha), 1e-12) << i;
  // The centre tap is multiplied by exactly 1.
  EXPECT_EQ(windowed[len / 2], plain[len / 2]);
}

INSTANTIATE_TEST_SUITE_P(
    AllWindows, WindowTypes,
    ::testing::Values(std::make_tuple(wtRect, 41, 1.0), std::make_tuple(wtBartlett, 41, 1.0),
                      std::make_tuple(wtBlackman, 41, 1.0), std::make_tuple(wtBlackman, 151, -0.16),
                      std::make_tuple(wtHamming, 279, 1.0), std::make_tuple(wtHanning, 41, 1.0),
                      std::make_tuple(wtKaiser, 279, 2.0), std::make_tuple(wtKaiser, 41, 0.1)));

TEST(TapDesign, KaiserTooWideLeavesTheTapsUnwindowed) {
  TSLAReal plain, kaiser;
  DesignBandPassTaps(plain, 279, wtRect, 500, 2500, 11025, 3.0);
  DesignBandPassTaps(kaiser, 279, wtKaiser, 500, 2500, 11025, 3.0);
  // Alpha 3 over 279 taps returns the rectangular taps unchanged, while alpha 2 is applied.
  EXPECT_EQ(kaiser, plain);
  DesignBandPassTaps(kaiser, 279, wtKaiser, 500, 2500, 11025, 2.0);
  EXPECT_NE(kaiser, plain);
}

TEST(TapDesign, ShortArraysAreLeftUnwindowed) {
  TSLAReal taps = {0.5, 0.25};
  ApplyWindow(taps, wtHamming, 1.0);
  // Both two taps and no taps are left exactly as they were.
  EXPECT_EQ(taps, (TSLAReal{0.5, 0.25}));
  TSLAReal empty;
  ApplyWindow(empty, wtBartlett, 1.0);
  EXPECT_TRUE(empty.empty());
}

TEST(TapDesign, UnusableArgumentsAreRefusedWithAClearError) {
  TSLAReal taps;
  // A negative tap count, a zero rate and a NaN rate each throw EInvalidOperation.
  EXPECT_THROW(DesignLowPassTaps(taps, -3, wtHamming, 1000, 11025, 1.0), EInvalidOperation);
  EXPECT_THROW(DesignLowPassTaps(taps, 41, wtHamming, 1000, 0, 1.0), EInvalidOperation);
  EXPECT_THROW(DesignBandPassTaps(taps, 41, wtHamming, 100, 200, std::nan(""), 1.0),
               EInvalidOperation);
}

}  // namespace
