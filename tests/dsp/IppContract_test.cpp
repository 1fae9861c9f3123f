/*
 * Checks an IPP-style signal layer against reference formulas and bit patterns. FIR filters are
 * compared with a direct convolution and, bit for bit, across every kernel variant the CPU runs,
 * across block splits, mixed single-sample and block feeding, in-place use and delay-line starts.
 * IIR filters are compared with a direct recursion over split blocks, and the window functions
 * with their closed formulas. Copy, conversion, set and saturating add are run on strided
 * interleaved frames. Each family also has its argument errors checked for status codes and for
 * leaving outputs untouched.
 */
#include "IppContract.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

// ---- FIR ----

// y[n] = sum over k of h[k] x[n - k], inputs before the start being zero.
std::vector<double> DirectFir(const std::vector<double>& H, const std::vector<double>& X) {
  // The bound k <= n treats every input before the first as zero, so early outputs use only the
  // taps reached so far.
  std::vector<double> y(X.size());
  for (size_t n = 0; n < X.size(); ++n) {
    double s = 0;
    for (size_t k = 0; k < H.size() && k <= n; ++k) s += H[k] * X[n - k];
    y[n] = s;
  }
  return y;
}

// The vector loop sums in another order than the direct loop: the difference
// is rounding only, bounded by N * eps * sum |h[k] x[n-k]|.
double FirTolerance(const std::vector<double>& H, const std::vector<double>& X, size_t N) {
  // Sums the magnitudes of the products that make output N; the extra 1e-300 keeps the bound above
  // zero when every product is zero.
  double mag = 0;
  for (size_t k = 0; k < H.size() && k <= N; ++k) mag += std::fabs(H[k] * X[N - k]);
  return H.size() * std::numeric_limits<double>::epsilon() * mag + 1e-300;
}

// N values drawn uniformly between -Scale and Scale.
std::vector<double> Random(std::mt19937& Rng, size_t N, double Scale = 1.0) {
  std::uniform_real_distribution<double> d(-Scale, Scale);
  std::vector<double> v(N);
  for (double& x : v) x = d(Rng);
  return v;
}

class FirVsDirectSum : public ::testing::TestWithParam<int> {};

TEST_P(FirVsDirectSum, WholeSplitAndInterleaved) {
  const int taps = GetParam();
  // The seed depends on the tap count, so each parameter gets its own but repeatable data.
  std::mt19937 rng(1000 + taps);
  const std::vector<double> h = Random(rng, taps);
  // x and x2 differ in scale by 32768 and share a length spanning several filter lengths.
  const std::vector<double> x = Random(rng, 3 * taps + 517, 32768.0);
  const std::vector<double> x2 = Random(rng, x.size(), 1.0);
  const std::vector<double> ref = DirectFir(h, x);
  const std::vector<double> ref2 = DirectFir(h, x2);

  // Fed whole: one state over the whole signal, sample after sample.
  IppsFIRState_64f* whole = nullptr;
  // A null delay line starts the state with a zero history.
  ASSERT_EQ(ippsFIRInitAlloc_64f(&whole, h.data(), taps, nullptr), ippStsNoErr);
  for (size_t n = 0; n < x.size(); ++n) {
    double y = 0;
    ASSERT_EQ(ippsFIROne_64f(x[n], &y, whole), ippStsNoErr);
    ASSERT_NEAR(y, ref[n], FirTolerance(h, x, n)) << "n " << n;
  }
  ippsFIRFree_64f(whole);

  // Split into blocks of random sizes, two states for two signals taking turns:
  // each state carries its own history across the blocks.
  IppsFIRState_64f *a = nullptr, *b = nullptr;
  ippsFIRInitAlloc_64f(&a, h.data(), taps, nullptr);
  ippsFIRInitAlloc_64f(&b, h.data(), taps, nullptr);
  // Block sizes run from 1 to 2 * taps + 3, so blocks are both shorter and longer than the filter.
  std::uniform_int_distribution<size_t> blockSize(1, 2 * taps + 3);
  size_t na = 0, nb = 0;
  // The two states advance in turns on different signals, so any history shared between states
  // shows as a mismatch.
  while (na < x.size() || nb < x.size()) {
    for (size_t end = std::min(x.size(), na + blockSize(rng)); na < end; ++na) {
      double y;
      ippsFIROne_64f(x[na], &y, a);
      ASSERT_NEAR(y, ref[na], FirTolerance(h, x, na)) << "a " << na;
    }
    for (size_t end = std::min(x.size(), nb + blockSize(rng)); nb < end; ++nb) {
      double y;
      ippsFIROne_64f(x2[nb], &y, b);
      ASSERT_NEAR(y, ref2[nb], FirTolerance(h, x2, nb)) << "b " << nb;
    }
  }
  ippsFIRFree_64f(a);
  ippsFIRFree_64f(b);

  // A state started from a delay line (the last inputs, oldest first) goes on
  // exactly where a state that saw those inputs would.
  const size_t split = x.size() / 2;
  IppsFIRState_64f* resumed = nullptr;
  // The delay line is the taps inputs before split, oldest first; with 5 taps, x has 532 samples,
  // split is 266, and the line is x[261] to x[265]. split is always at least taps, since it is (3
  // * taps + 517) / 2.
  ASSERT_EQ(ippsFIRInitAlloc_64f(&resumed, h.data(), taps, &x[split - taps]), ippStsNoErr);
  for (size_t n = split; n < x.size(); ++n) {
    double y;
    ippsFIROne_64f(x[n], &y, resumed);
    ASSERT_NEAR(y, ref[n], FirTolerance(h, x, n)) << "resumed " << n;
  }
  ippsFIRFree_64f(resumed);
}

// Counts below, at and just past multiples of eight, plus long filters, exercise both the
// eight-lane loop and its remainder.
INSTANTIATE_TEST_SUITE_P(TapCounts, FirVsDirectSum,
                         ::testing::Values(1, 2, 5, 7, 8, 9, 16, 41, 151, 279, 579));

// The summation order every FIR variant shares, spelled out in scalars: eight
// lane sums over the taps in steps of eight, folded pairwise, then the taps
// past the last multiple of eight in order.
double OrderedDot(const double* RT, int N, const double* W) {
  double lane[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int i = 0;
  for (; i + 8 <= N; i += 8)
    for (int l = 0; l < 8; ++l) lane[l] += RT[i + l] * W[i + l];
  double sum =
      ((lane[0] + lane[4]) + (lane[1] + lane[5])) + ((lane[2] + lane[6]) + (lane[3] + lane[7]));
  for (; i < N; ++i) sum += RT[i] * W[i];
  return sum;
}

// Compares bit patterns, so -0.0 and 0.0 differ and the result does not depend on floating-point
// equality.
bool SameBits(double A, double B) {
  return std::memcmp(&A, &B, sizeof A) == 0;
}

// Every compiled kernel variant this CPU runs gives exactly the reference's
// bits, for every tap count, output count and window alignment (the
// remainders of the several-outputs-per-pass loops included).
TEST(ippsFIR, EveryKernelVariantSumsInTheSharedOrder) {
  int count = 0;
  // count is set to the number of entries in the returned kernel table.
  const ipp_detail::TFirKernel* kernels = ipp_detail::FirKernels(count);
  ASSERT_GE(count, 1);
  std::mt19937 rng(77);
  for (int taps : {1, 2, 5, 7, 8, 9, 15, 16, 17, 23, 41, 151, 279, 559, 579, 1237}) {
    std::vector<double> reversed = Random(rng, taps);
    std::vector<double> store;
    ipp_detail::TFirTaps t;
    // t is built from the reversed taps with store alongside, and both stay in scope for every
    // output count and offset below.
    ipp_detail::BuildShiftedTaps(reversed.data(), taps, store, t);
    for (int outputs : {0, 1, 3, 6, 8, 13, 15, 16, 17, 24, 31, 33, 40, 47, 56, 100}) {
      for (int offset : {0, 1, 3, 7}) {
        // Values of every scale, so a changed order would show in the bits;
        // eight readable values past the window, as the kernels may read.
        std::vector<double> w = Random(rng, offset + outputs + taps - 1 + 8, 1.0);
        // Each value is scaled by a power of two from 2^-20 to 2^19.
        for (double& v : w) v *= std::ldexp(1.0, static_cast<int>(rng() % 40) - 20);
        const double* window = w.data() + offset;
        for (int k = 0; k < count; ++k) {
          // One -1.0 sentinel past the outputs catches any write beyond them, including the case
          // of zero outputs.
          std::vector<double> out(outputs + 1, -1.0);
          kernels[k].Run(t, window, out.data(), outputs);
          for (int j = 0; j < outputs; ++j)
            ASSERT_TRUE(SameBits(out[j], OrderedDot(reversed.data(), taps, window + j)))
                << kernels[k].Name << " taps " << taps << " outputs " << outputs << " offset "
                << offset << " output " << j;
          EXPECT_EQ(out[outputs], -1.0) << kernels[k].Name << " wrote past its outputs";
        }
      }
    }
  }
}

// Blocks of any size, in place or not, fed in any split, give the same bits
// as the same samples fed one at a time, and both continue one history.
TEST(ippsFIR, BlocksEqualOneAtATimeBitForBit) {
  std::mt19937 rng(5);
  for (int taps : {1, 5, 8, 41, 279, 559, 1237}) {
    const std::vector<double> h = Random(rng, taps);
    // Several times the line's chunk, so its wrap is crossed often.
    std::vector<double> x = Random(rng, 3 * 1024 + 5 * static_cast<size_t>(taps) + 77, 32768.0);
    for (double& v : x) v = std::nearbyint(v);
    IppsFIRState_64f *one = nullptr, *block = nullptr, *mixed = nullptr;
    ASSERT_EQ(ippsFIRInitAlloc_64f(&one, h.data(), taps, nullptr), ippStsNoErr);
    ASSERT_EQ(ippsFIRInitAlloc_64f(&block, h.data(), taps, nullptr), ippStsNoErr);
    ASSERT_EQ(ippsFIRInitAlloc_64f(&mixed, h.data(), taps, nullptr), ippStsNoErr);
    std::vector<double> ref(x.size());
    for (size_t n = 0; n < x.size(); ++n) ippsFIROne_64f(x[n], &ref[n], one);
    // Random splits (0-sample blocks included), alternately in place; a third
    // state takes the first sample of each block alone, then the rest.
    std::vector<double> y(x.size()), z(x.size());
    // Block lengths from 0 to 2 * taps + 40, so empty blocks occur.
    std::uniform_int_distribution<size_t> size(0, 2 * static_cast<size_t>(taps) + 40);
    bool inPlace = false;
    for (size_t n = 0; n < x.size();) {
      // The last block is clipped to what is left of x.
      const size_t len = std::min(x.size() - n, size(rng));
      const int ilen = static_cast<int>(len);
      if (inPlace) {
        // In place: the input is copied into y first and then filtered onto itself.
        std::copy(x.begin() + n, x.begin() + n + len, y.begin() + n);
        ASSERT_EQ(ippsFIR_64f(y.data() + n, y.data() + n, ilen, block), ippStsNoErr);
      } else {
        ASSERT_EQ(ippsFIR_64f(x.data() + n, y.data() + n, ilen, block), ippStsNoErr);
      }
      inPlace = !inPlace;
      // An empty block is skipped here because the rest would have length -1; a one-sample block
      // leaves a block call of length 0.
      if (len > 0) {
        ippsFIROne_64f(x[n], &z[n], mixed);
        ASSERT_EQ(ippsFIR_64f(x.data() + n + 1, z.data() + n + 1, ilen - 1, mixed), ippStsNoErr);
      }
      n += len;
    }
    for (size_t n = 0; n < x.size(); ++n) {
      ASSERT_TRUE(SameBits(y[n], ref[n])) << "taps " << taps << " block sample " << n;
      ASSERT_TRUE(SameBits(z[n], ref[n])) << "taps " << taps << " mixed sample " << n;
    }
    ippsFIRFree_64f(one);
    ippsFIRFree_64f(block);
    ippsFIRFree_64f(mixed);
  }
}

// An infinite input makes the outputs whose windows hold it NaN or infinite,
// and no other; a block gives what one at a time gives.
TEST(ippsFIR, NonFiniteInputsStayInTheirWindows) {
  const int taps = 41;
  std::mt19937 rng(9);
  const std::vector<double> h = Random(rng, taps);
  std::vector<double> x = Random(rng, 400, 100.0);
  // With 41 taps the infinite input at 200 reaches outputs 200 to 240 and no others.
  x[200] = std::numeric_limits<double>::infinity();
  IppsFIRState_64f *one = nullptr, *block = nullptr;
  ippsFIRInitAlloc_64f(&one, h.data(), taps, nullptr);
  ippsFIRInitAlloc_64f(&block, h.data(), taps, nullptr);
  std::vector<double> y(x.size());
  ippsFIR_64f(x.data(), y.data(), static_cast<int>(x.size()), block);
  for (size_t n = 0; n < x.size(); ++n) {
    double r;
    ippsFIROne_64f(x[n], &r, one);
    // NaN results may differ in bits, so any two NaNs count as the same.
    EXPECT_TRUE(SameBits(y[n], r) || (std::isnan(y[n]) && std::isnan(r))) << n;
    EXPECT_EQ(std::isfinite(y[n]), n < 200 || n >= 200 + taps) << n;
  }
  ippsFIRFree_64f(one);
  ippsFIRFree_64f(block);
}

// A state started from a delay line gives the bits of one that was fed it.
TEST(ippsFIR, DelayLineStartIsExact) {
  const int taps = 279;
  std::mt19937 rng(3);
  const std::vector<double> h = Random(rng, taps);
  const std::vector<double> x = Random(rng, 2000, 30000.0);
  IppsFIRState_64f *fed = nullptr, *started = nullptr;
  ippsFIRInitAlloc_64f(&fed, h.data(), taps, nullptr);
  std::vector<double> y(x.size()), z(x.size());
  ippsFIR_64f(x.data(), y.data(), static_cast<int>(x.size()), fed);
  // The delay line is x[721] to x[999], the 279 inputs before sample 1000.
  ippsFIRInitAlloc_64f(&started, h.data(), taps, &x[1000 - taps]);
  ippsFIR_64f(&x[1000], &z[1000], 1000, started);
  for (size_t n = 1000; n < x.size(); ++n) ASSERT_TRUE(SameBits(y[n], z[n])) << n;
  ippsFIRFree_64f(fed);
  ippsFIRFree_64f(started);
}

TEST(ippsFIR, BlockArgumentErrorsLeaveEverythingAsItWas) {
  const double h[3] = {1, 2, 3};
  IppsFIRState_64f* s = nullptr;
  ASSERT_EQ(ippsFIRInitAlloc_64f(&s, h, 3, nullptr), ippStsNoErr);
  double x[2] = {1, 1}, y[2] = {42, 42};
  // Each argument error returns its status without touching y or the state.
  EXPECT_EQ(ippsFIR_64f(nullptr, y, 2, s), ippStsNullPtrErr);
  EXPECT_EQ(ippsFIR_64f(x, nullptr, 2, s), ippStsNullPtrErr);
  EXPECT_EQ(ippsFIR_64f(x, y, 2, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ippsFIR_64f(x, y, -1, s), ippStsSizeErr);
  // Zero length succeeds and writes nothing, so y keeps 42.
  EXPECT_EQ(ippsFIR_64f(x, y, 0, s), ippStsNoErr);
  EXPECT_EQ(y[0], 42);
  // The state saw nothing: the first output is h[0] * 1.
  ASSERT_EQ(ippsFIR_64f(x, y, 2, s), ippStsNoErr);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_EQ(y[1], 3.0);
  ippsFIRFree_64f(s);
}

TEST(ippsFIR, ArgumentErrors) {
  const double h[3] = {1, 2, 3};
  // s starts as a non-null sentinel so that a failed InitAlloc is seen to reset it to nullptr.
  IppsFIRState_64f* s = reinterpret_cast<IppsFIRState_64f*>(1);
  EXPECT_EQ(ippsFIRInitAlloc_64f(&s, h, 0, nullptr), ippStsFIRLenErr);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ippsFIRInitAlloc_64f(&s, nullptr, 3, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ippsFIRInitAlloc_64f(nullptr, h, 3, nullptr), ippStsNullPtrErr);
  double y = 42;
  EXPECT_EQ(ippsFIROne_64f(1.0, &y, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(y, 42) << "an empty state leaves the destination unchanged";
  // Freeing a null state is an error, not a no-op.
  EXPECT_EQ(ippsFIRFree_64f(nullptr), ippStsNullPtrErr);
}

// ---- IIR ----

// y[n] = (sum b[k] x[n-k] - sum(k >= 1) a[k] y[n-k]) / a[0], zero history.
std::vector<double> DirectIir(const std::vector<double>& B, const std::vector<double>& A,
                              const std::vector<float>& X) {
  std::vector<double> y(X.size());
  for (size_t n = 0; n < X.size(); ++n) {
    double s = 0;
    for (size_t k = 0; k < B.size() && k <= n; ++k) s += B[k] * X[n - k];
    for (size_t k = 1; k < A.size() && k <= n; ++k) s -= A[k] * y[n - k];
    y[n] = s / A[0];
  }
  return y;
}

TEST(ippsIIR, DcRemoverRecursionAndItsExamples) {
  // a = 1 - 40 * pi / 11025, about 0.98860192.
  const float a = static_cast<float>(1.0 - 40.0 * std::numbers::pi / 11025.0);
  EXPECT_NEAR(a, 0.98860192f, 1e-7);
  // Taps hold b0..b2 then a0..a2: b = {0, -1, 1}, a = {-1, a, 0}. Dividing by a0 = -1 gives y[n] =
  // x[n-1] - x[n-2] + a y[n-1]. For a single 1000 at frame 0 that is 0, then 1000, then -1000 +
  // 1000a, which rounds to -11, then a times that.
  const float taps[6] = {0, -1, 1, -1, a, 0};
  IppsIIRState_32f* s = nullptr;
  ASSERT_EQ(ippsIIRInitAlloc_32f(&s, taps, 2, nullptr), ippStsNoErr);
  // An isolated 1000 at frame 0: 0, 1000, (a - 1) * 1000, a (a - 1) * 1000, ...
  std::vector<float> v(6, 0.0f);
  v[0] = 1000;
  ASSERT_EQ(ippsIIR_32f_I(v.data(), 6, s), ippStsNoErr);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_FLOAT_EQ(v[1], 1000.0f);
  EXPECT_FLOAT_EQ(v[2], (a - 1) * 1000.0f);
  EXPECT_NEAR(std::nearbyint(v[2]), -11, 0);
  EXPECT_FLOAT_EQ(v[3], a * (a - 1) * 1000.0f);
  ippsIIRFree_32f(s);
}

TEST(ippsIIR, MatchesDirectRecursionAcrossSplitBlocks) {
  struct Case {
    // Order + 1 feed-forward taps followed by Order + 1 feedback taps.
    std::vector<float> Taps;  // b..., a...
    int Order;
  } cases[] = {
      {{0, -1, 1, -1, 0.98860192f, 0}, 2},         // the DC remover
      {{0.2f, 0.4f, 0.2f, 2.0f, -0.7f, 0.3f}, 2},  // a0 != 1
      {{0.1f, 0.0f, -0.2f, 0.1f, 1.0f, -1.2f, 0.5f, -0.1f}, 3},
      {{0.5f, 0.5f, 1.0f, -0.9f}, 1},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    // b takes the first Order + 1 taps and a the rest.
    const std::vector<double> b(c.Taps.begin(), c.Taps.begin() + c.Order + 1);
    const std::vector<double> a(c.Taps.begin() + c.Order + 1, c.Taps.end());
    std::vector<float> x(2000);
    std::uniform_real_distribution<float> d(-32768, 32767);
    for (float& v : x) v = d(rng);
    const std::vector<double> ref = DirectIir(b, a, x);

    IppsIIRState_32f* s = nullptr;
    ASSERT_EQ(ippsIIRInitAlloc_32f(&s, c.Taps.data(), c.Order, nullptr), ippStsNoErr);
    std::vector<float> y = x;
    // Block lengths from 1 to 300, carrying the state across every boundary.
    std::uniform_int_distribution<int> block(1, 300);
    for (size_t pos = 0; pos < y.size();) {
      int len = std::min<int>(block(rng), static_cast<int>(y.size() - pos));
      ASSERT_EQ(ippsIIR_32f_I(y.data() + pos, len, s), ippStsNoErr);
      pos += len;
    }
    ippsIIRFree_32f(s);
    for (size_t n = 0; n < y.size(); ++n)
      ASSERT_NEAR(y[n], ref[n], 1e-6 * (std::fabs(ref[n]) + 32768))
          << "order " << c.Order << " n " << n;
  }
}

TEST(ippsIIR, ArgumentErrors) {
  const float taps[6] = {1, 0, 0, 0, 1, 0};
  IppsIIRState_32f* s = nullptr;
  EXPECT_EQ(ippsIIRInitAlloc_32f(&s, taps, 0, nullptr), ippStsIIROrderErr);
  // With order 2, a0 is taps[3], which is 0 here.
  EXPECT_EQ(ippsIIRInitAlloc_32f(&s, taps, 2, nullptr), ippStsDivByZeroErr);  // a0 = 0
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(ippsIIRInitAlloc_32f(&s, nullptr, 2, nullptr), ippStsNullPtrErr);
  float v = 1;
  EXPECT_EQ(ippsIIR_32f_I(&v, 1, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ippsIIRFree_32f(nullptr), ippStsNullPtrErr);
}

// ---- Windows ----

enum class Win { Bartlett, Blackman, Hamming, Hann, Kaiser };

double Formula(Win W, int N, int n, double Alpha) {
  // m = N - 1, so n runs from 0 to m and the window is symmetric about m / 2.
  const double m = N - 1, pi = std::numbers::pi;
  switch (W) {
    case Win::Bartlett:
      // For N = 6, m = 5: n = 2 gives 2 * 2 / 5 = 0.8, the value the classic-values test expects.
      return n <= m / 2 ? 2.0 * n / m : 2.0 - 2.0 * n / m;
    case Win::Blackman:
      return (Alpha + 1) / 2 - 0.5 * std::cos(2 * pi * n / m) -
             (Alpha / 2) * std::cos(4 * pi * n / m);
    case Win::Hamming:
      // At the ends the cosine is 1, giving 0.54 - 0.46 = 0.08.
      return 0.54 - 0.46 * std::cos(2 * pi * n / m);
    case Win::Hann:
      return 0.5 - 0.5 * std::cos(2 * pi * n / m);
    case Win::Kaiser: {
      // Alpha is rounded to float because ippsWinKaiser takes its alpha as a float.
      const double a = static_cast<float>(Alpha);
      // I0 is even; the library's I0 wants a non-negative argument.
      return std::cyl_bessel_i(0.0, std::fabs(a) * std::sqrt(double(n) * (m - n))) /
             std::cyl_bessel_i(0.0, std::fabs(a) * m / 2);
    }
  }
  return 0;
}

IppStatus Apply(Win W, double* T, int N, double Alpha) {
  switch (W) {
    case Win::Bartlett:
      return ippsWinBartlett_64f_I(T, N);
    case Win::Blackman:
      return ippsWinBlackman_64f_I(T, N, Alpha);
    case Win::Hamming:
      return ippsWinHamming_64f_I(T, N);
    case Win::Hann:
      return ippsWinHann_64f_I(T, N);
    case Win::Kaiser:
      // Alpha is narrowed to float here as well, matching the formula above.
      return ippsWinKaiser_64f_I(T, N, static_cast<float>(Alpha));
  }
  return ippStsNoErr;
}
IppStatus Apply(Win W, std::vector<double>& T, double Alpha) {
  return Apply(W, T.data(), static_cast<int>(T.size()), Alpha);
}

TEST(ippsWin, EveryWindowMatchesItsFormulaForOddAndEvenN) {
  const Win windows[] = {Win::Bartlett, Win::Blackman, Win::Hamming, Win::Hann, Win::Kaiser};
  const double alphas[] = {1.0, -0.16, 0.3, 2.0};
  std::mt19937 rng(3);
  for (Win w : windows) {
    for (int n : {3, 4, 5, 8, 41, 150, 151, 279}) {
      for (double alpha : alphas) {
        // Only Blackman and Kaiser use alpha; the other windows run once, with alpha 1.0.
        if ((w != Win::Blackman && w != Win::Kaiser) && alpha != 1.0) continue;
        std::vector<double> taps = Random(rng, n, 10.0);
        const std::vector<double> orig = taps;
        ASSERT_EQ(Apply(w, taps, alpha), ippStsNoErr);
        for (int i = 0; i < n; ++i) {
          const double want = orig[i] * Formula(w, n, i, alpha);
          // Each tap must equal its original value times the formula, within a relative 1e-13.
          ASSERT_NEAR(taps[i], want, 1e-13 * std::fabs(orig[i]) + 1e-300)
              << "window " << int(w) << " N " << n << " n " << i << " alpha " << alpha;
        }
        // The window itself: symmetric to the last bit, centre exactly 1.
        std::vector<double> ones(n, 1.0);
        ASSERT_EQ(Apply(w, ones, alpha), ippStsNoErr);
        for (int i = 0; i < n; ++i) ASSERT_EQ(ones[i], ones[n - 1 - i]) << int(w) << " N " << n;
        if (n % 2 == 1) {
          EXPECT_EQ(ones[n / 2], 1.0) << "centre, window " << int(w) << " N " << n;
        }
      }
    }
  }
}

TEST(ippsWin, EndTapsAndClassicValues) {
  std::vector<double> ones(41, 1.0);
  ippsWinHamming_64f_I(ones.data(), 41);
  EXPECT_NEAR(ones[0], 0.08, 1e-15);
  EXPECT_NEAR(ones[40], 0.08, 1e-15);
  std::vector<double> bart(6, 1.0);
  ippsWinBartlett_64f_I(bart.data(), 6);
  EXPECT_EQ(bart[0], 0.0);
  EXPECT_EQ(bart[5], 0.0);
  EXPECT_NEAR(bart[2], 0.8, 1e-15);
}

// N of 2 is refused for Bartlett and Blackman, 1 for Hamming and 0 for Hann and Kaiser. Kaiser
// also refuses windows where |alpha| * (N - 1) / 2 exceeds 308.
TEST(ippsWin, SizeAndWidthErrorsLeaveTheTaps) {
  struct Case {
    Win W;
    int N;
    double Alpha;
    IppStatus Want;
  } cases[] = {
      {Win::Bartlett, 2, 1, ippStsSizeErr},
      {Win::Blackman, 2, 1, ippStsSizeErr},
      {Win::Hamming, 1, 1, ippStsSizeErr},
      {Win::Hann, 0, 1, ippStsSizeErr},
      {Win::Kaiser, 0, 1, ippStsSizeErr},
      {Win::Kaiser, 279, 3.0, ippStsHugeWinErr},  // 3 * 278 / 2 = 417 > 308
      {Win::Kaiser, 279, -3.0, ippStsHugeWinErr},
      {Win::Kaiser, 617, 1.0, ippStsNoErr},       // exactly 308 is allowed
      {Win::Kaiser, 619, 1.0, ippStsHugeWinErr},  // 309
      {Win::Kaiser, 279, 2.0, ippStsNoErr},
      {Win::Hann, 3, 1, ippStsNoErr},
  };
  for (const Case& c : cases) {
    // One spare element past N shows any write beyond the window.
    std::vector<double> taps(c.N + 1, 3.0);  // never empty: the pointer is valid
    EXPECT_EQ(Apply(c.W, taps.data(), c.N, c.Alpha), c.Want)
        << int(c.W) << " N " << c.N << " a " << c.Alpha;
    if (c.Want != ippStsNoErr) {
      for (double t : taps) EXPECT_EQ(t, 3.0);
    } else {
      EXPECT_NE(taps.front(), 3.0);
      EXPECT_EQ(taps.back(), 3.0) << "nothing written beyond N";
    }
  }
  EXPECT_EQ(ippsWinHamming_64f_I(nullptr, 5), ippStsNullPtrErr);
}

// ---- Copy, conversions, sets, add ----

TEST(ippsCopy, CopiesAndChecks) {
  const double src[3] = {1.5, -2, 3};
  double dst[3] = {};
  EXPECT_EQ(ippsCopy_64f(src, dst, 3), ippStsNoErr);
  EXPECT_EQ(std::memcmp(src, dst, sizeof src), 0);
  // Unlike the FIR block call, copy refuses a length of 0.
  EXPECT_EQ(ippsCopy_64f(src, dst, 0), ippStsSizeErr);
  EXPECT_EQ(ippsCopy_64f(nullptr, dst, 3), ippStsNullPtrErr);
}

TEST(ippiConvert, FloatTo16NearestEvenSaturating) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float In;
    int16_t Near, Zero;
  } cases[] = {
      {2.5f, 2, 2},
      {3.5f, 4, 3},
      {-2.5f, -2, -2},
      {-3.5f, -4, -3},
      {0.5f, 0, 0},
      {-0.5f, 0, 0},
      {1.5f, 2, 1},
      {2.7f, 3, 2},
      {-2.7f, -3, -2},
      {32766.5f, 32766, 32766},
      {32767.4f, 32767, 32767},
      {32767.5f, 32767, 32767},
      {40000, 32767, 32767},
      {-32768.5f, -32768, -32768},
      {-40000, -32768, -32768},
      {inf, 32767, 32767},
      {-inf, -32768, -32768},
      {std::nanf(""), 0, 0},
  };
  // Written into channel 1 of stereo 16-bit frames (step 4), one row per frame.
  const int rows = sizeof cases / sizeof cases[0];
  std::vector<float> src(rows);
  for (int i = 0; i < rows; ++i) src[i] = cases[i].In;
  for (IppRoundMode mode : {ippRndNear, ippRndZero}) {
    std::vector<int16_t> frames(2 * rows, 1234);
    // The source step of 4 bytes reads floats back to back, and the destination step of 4 bytes
    // skips every other int16, so starting at frames + 1 writes channel 1 only. The size {1, rows}
    // is one column of rows.
    ASSERT_EQ(ippiConvert_32f16s_C1R(src.data(), 4, frames.data() + 1, 4, {1, rows}, mode),
              ippStsNoErr);
    for (int i = 0; i < rows; ++i) {
      EXPECT_EQ(frames[2 * i + 1], mode == ippRndNear ? cases[i].Near : cases[i].Zero)
          << cases[i].In << " mode " << mode;
      EXPECT_EQ(frames[2 * i], 1234) << "other channel untouched";
    }
  }
  int16_t d;
  // Among the rounding modes used here, only Near and Zero are accepted.
  EXPECT_EQ(ippiConvert_32f16s_C1R(src.data(), 4, &d, 2, {1, 1}, ippRndFinancial),
            ippStsRoundModeNotSupportedErr);
  EXPECT_EQ(ippiConvert_32f16s_C1R(src.data(), 4, &d, 2, {1, 0}, ippRndNear), ippStsSizeErr);
  // A destination step of 1 byte is less than one sample, so it is refused.
  EXPECT_EQ(ippiConvert_32f16s_C1R(src.data(), 4, &d, 1, {1, 1}, ippRndNear), ippStsStepErr);
}

TEST(ippiConvert, IntegersToFloatFromInterleavedUnalignedFrames) {
  // Three-channel 16-bit frames starting one byte into the block: the
  // samples are not 2-byte aligned.
  const int16_t values[] = {-32768, 32767, -1, 0, 12345};
  std::vector<uint8_t> block(1 + 6 * 5, 0xAB);
  // Value f goes to bytes 1 + 6f + 2, channel 1 of frame f. Reading from &block[3] with a step of
  // 6 bytes picks up exactly those, while the 0xAB filler is never read.
  for (int f = 0; f < 5; ++f) std::memcpy(&block[1 + 6 * f + 2], &values[f], 2);
  std::vector<float> out(5, -7.0f);
  ASSERT_EQ(
      ippiConvert_16s32f_C1R(reinterpret_cast<const int16_t*>(&block[3]), 6, out.data(), 4, {1, 5}),
      ippStsNoErr);
  for (int f = 0; f < 5; ++f) EXPECT_EQ(out[f], static_cast<float>(values[f]));

  const uint8_t bytes[] = {0, 9, 127, 9, 255, 9};
  float f8[3];
  // A source step of 2 bytes reads every other byte, taking 0, 127 and 255 and passing over the
  // 9s.
  ASSERT_EQ(ippiConvert_8u32f_C1R(bytes, 2, f8, 4, {1, 3}), ippStsNoErr);
  EXPECT_EQ(f8[0], 0.0f);
  EXPECT_EQ(f8[1], 127.0f);
  EXPECT_EQ(f8[2], 255.0f);
  EXPECT_EQ(ippiConvert_8u32f_C1R(nullptr, 2, f8, 4, {1, 3}), ippStsNullPtrErr);
}

TEST(ippiSet, EveryWidthIntoOneChannelOfInterleavedFrames) {
  // Four frames of three channels; the value goes into channel 1 only.
  struct Case {
    int Width;  // bytes per sample
    int32_t Value;
    std::vector<uint8_t> Bytes;  // little-endian sample as stored
  } cases[] = {
      {1, 0x1FF, {0xFF}},
      {2, -2, {0xFE, 0xFF}},
      {2, 0x12345, {0x45, 0x23}},
      {3, -2, {0xFE, 0xFF, 0xFF}},          // 24-bit sign in the third byte
      {3, 0x12345678, {0x78, 0x56, 0x34}},  // the three low bytes
      {3, 0x800000, {0x00, 0x00, 0x80}},
      {4, INT32_MIN, {0x00, 0x00, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    const int step = 3 * c.Width;
    std::vector<uint8_t> block(4 * step, 0x5A);
    // Starting one sample into the frame with a step of three samples writes channel 1 of each
    // frame; every other byte must keep the 0x5A filler.
    uint8_t* dst = block.data() + c.Width;
    IppStatus st = ippStsNoErr;
    switch (c.Width) {
      case 1:
        st = ippiSet_8u_C1R(static_cast<uint8_t>(c.Value), dst, step, {1, 4});
        break;
      case 2:
        st = ippiSet_16s_C1R(static_cast<int16_t>(c.Value), reinterpret_cast<int16_t*>(dst), step,
                             {1, 4});
        break;
      case 3:
        st = ippiSet_24s_C1R(c.Value, dst, step, {1, 4});
        break;
      case 4:
        st = ippiSet_32s_C1R(c.Value, reinterpret_cast<int32_t*>(dst), step, {1, 4});
        break;
    }
    ASSERT_EQ(st, ippStsNoErr);
    for (int f = 0; f < 4; ++f)
      for (int b = 0; b < step; ++b) {
        const int channel = b / c.Width;
        const uint8_t want = channel == 1 ? c.Bytes[b % c.Width] : 0x5A;
        EXPECT_EQ(block[f * step + b], want)
            << "width " << c.Width << " value " << c.Value << " frame " << f << " byte " << b;
      }
  }
  uint8_t one[6] = {};
  // A step of 2 bytes is less than one 24-bit sample, and a width of 0 is a size error.
  EXPECT_EQ(ippiSet_24s_C1R(1, one, 2, {1, 2}), ippStsStepErr);
  EXPECT_EQ(ippiSet_24s_C1R(1, one, 3, {0, 2}), ippStsSizeErr);
  EXPECT_EQ(ippiSet_8u_C1R(1, nullptr, 1, {1, 1}), ippStsNullPtrErr);
}

TEST(ippiAdd, SixteenBitSaturatingAndScaled) {
  struct Case {
    int16_t Src, Dst;
    int Scale;
    int16_t Out;
  } cases[] = {
      {10000, 30000, 0, 32767},
      {-10000, -30000, 0, -32768},
      {1, 2, 0, 3},
      {-32768, 32767, 0, -1},
      {3, 0, 1, 2},  // 1.5 -> 2
      {5, 0, 1, 2},
      {-3, 0, 1, -2},
      {7, 0, 1, 4},  // 2.5 -> 2, -1.5 -> -2, 3.5 -> 4
      {20000, 20000, 1, 20000},
      {1000, 0, -6, 32767},
  };
  for (const Case& c : cases) {
    int16_t d = c.Dst;
    // Adds the source into the destination in place; the 2-byte steps and size {1, 1} cover a
    // single sample.
    ASSERT_EQ(ippiAdd_16s_C1IRSfs(&c.Src, 2, &d, 2, {1, 1}, c.Scale), ippStsNoErr);
    EXPECT_EQ(d, c.Out) << c.Src << " + " << c.Dst << " sf " << c.Scale;
  }
}

}  // namespace
