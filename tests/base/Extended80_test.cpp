/*
 * Tests the two-way conversion between Double and the ten-byte extended format. Each test builds
 * raw extended bytes, either by hand or with Ext, converts them, and compares bit patterns through
 * Bits. It covers fixed byte pairs, round trips, NaN handling, round-to-nearest-even narrowing at
 * the normal, subnormal and overflow edges, and encodings with no valid value. On x86 it also
 * checks random values against the long double conversion.
 */
#include "Extended80.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Comparing bit patterns rather than doubles tells 0.0 from -0.0, and makes equal NaNs compare
// equal.
uint64_t Bits(double d) {
  return std::bit_cast<uint64_t>(d);
}

// Bytes 0..7 hold the 64-bit significand, low byte first, with its integer bit at bit 63. Bytes
// 8..9 hold the sign (the top bit of byte 9) and the 15-bit exponent, biased by 16383.
TExtended80 Ext(uint16_t SignExp, uint64_t Significand) {
  TExtended80 b{};
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(Significand >> (8 * i));
  b[8] = static_cast<uint8_t>(SignExp);
  b[9] = static_cast<uint8_t>(SignExp >> 8);
  return b;
}

TEST(Extended80, KnownBytes) {
  const struct {
    double Value;
    TExtended80 Bytes;
  } cases[] = {
      {0.1, {0x00, 0xd0, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xfb, 0x3f}},
      {1.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xff, 0x3f}},
      {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {-0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
      {-2.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0xc0}},
      {44100.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0xac, 0x0e, 0x40}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DoubleToExtended(c.Value), c.Bytes) << c.Value;
    // Checked by bits, so the -0.0 row really proves that the sign comes back.
    EXPECT_EQ(Bits(ExtendedToDouble(c.Bytes)), Bits(c.Value)) << c.Value;
  }
}

// Every Double widens exactly, so a round trip gives back the same bits.
TEST(Extended80, TrickyDoublesRoundTrip) {
  const double values[] = {
      DBL_MAX,
      -DBL_MAX,
      DBL_MIN,                                    // smallest normal
      std::nextafter(DBL_MIN, 0.0),               // largest subnormal
      std::numeric_limits<double>::denorm_min(),  // smallest subnormal
      -std::numeric_limits<double>::denorm_min(),
      3 * std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      -0.0,
      1.0 + DBL_EPSILON,
      0.1,
      1e300,
      -1e-300,
  };
  for (double v : values) {
    TExtended80 e = DoubleToExtended(v);
    EXPECT_EQ(Bits(ExtendedToDouble(e)), Bits(v)) << v;
  }
}

TEST(Extended80, SubnormalDoubleBecomesNormalExtended) {
  // 2^-1074 is 1.0 × 2^-1074 in the extended range: integer bit set.
  TExtended80 e = DoubleToExtended(std::numeric_limits<double>::denorm_min());
  // Bias 16383 gives an exponent field of 16383 - 1074 = 15309, with only the integer bit set.
  EXPECT_EQ(e, Ext(16383 - 1074, uint64_t{1} << 63));
}

TEST(Extended80, NaNPayloadAndSignSurvive) {
  const uint64_t nans[] = {0x7FF8000000000000ull, 0xFFF8000000000001ull, 0x7FF0000000000001ull,
                           0x7FFFFFFFFFFFFFFFull};
  for (uint64_t n : nans) {
    double d = std::bit_cast<double>(n);
    TExtended80 e = DoubleToExtended(d);
    // The sign is masked off, so 0x7F here and 0xFF in byte 8 mean an all-ones exponent for either
    // sign.
    EXPECT_EQ(e[9] & 0x7F, 0x7F);
    EXPECT_EQ(e[8], 0xFF);
    EXPECT_EQ(Bits(ExtendedToDouble(e)), n) << std::hex << n;
  }
  // A payload held only below the Double's precision still reads as a NaN.
  EXPECT_TRUE(std::isnan(ExtendedToDouble(Ext(0x7FFF, (uint64_t{1} << 63) | 1))));
}

// Extended values between two Doubles, at the rounding boundaries.
TEST(Extended80, NarrowingRoundsToNearestEven) {
  const double dmin = std::numeric_limits<double>::denorm_min();
  const uint64_t one = uint64_t{1} << 63;
  // A Double keeps 52 fraction bits below 1.0's integer bit, so 11 low significand bits are
  // dropped. Bit 10 (0x400) is exactly half an ulp, and 0x3FF or 0x401 sit just either side of it.
  const struct {
    const char* What;
    uint16_t SignExp;
    uint64_t Significand;
    double Expected;
  } cases[] = {
      {"1 + half ulp: tie to even (down)", 0x3FFF, one | 0x400, 1.0},
      {"1 + 3 half ulps: tie to even (up)", 0x3FFF, one | 0xC00, 1.0 + 2 * DBL_EPSILON},
      {"just above half ulp", 0x3FFF, one | 0x401, 1.0 + DBL_EPSILON},
      {"just below half ulp", 0x3FFF, one | 0x3FF, 1.0},
      {"negative tie", 0xBFFF, one | 0x400, -1.0},
      {"all ones rounds up to 2", 0x3FFF, ~uint64_t{0}, 2.0},
      {"DBL_MAX + just under half ulp", 0x43FE, 0xFFFFFFFFFFFFFBFFull, DBL_MAX},
      {"DBL_MAX + half ulp overflows", 0x43FE, 0xFFFFFFFFFFFFFC00ull,
       std::numeric_limits<double>::infinity()},
      {"exponent beyond Double", 0x43FF, one, std::numeric_limits<double>::infinity()},
      {"negative overflow", 0xC3FF, one, -std::numeric_limits<double>::infinity()},
      {"largest extended", 0x7FFE, ~uint64_t{0}, std::numeric_limits<double>::infinity()},
      {"1.5 × 2^-1074: tie to even (2)", 16383 - 1074, one | (one >> 1), 2 * dmin},
      {"2.5 × 2^-1074: tie to even (2)", 16383 - 1073, one | (one >> 2), 2 * dmin},
      {"2^-1075: tie to even (0)", 16383 - 1075, one, 0.0},
      {"just above 2^-1075", 16383 - 1075, one | 1, dmin},
      {"2^-1076 underflows", 16383 - 1076, one, 0.0},
      {"-2^-1076 underflows to -0", 0x8000 | (16383 - 1076), one, -0.0},
      {"largest subnormal + half ulp: carries to DBL_MIN", 16383 - 1023, ~uint64_t{0}, DBL_MIN},
      {"denormal extended", 0x0000, 0x0000000000001234ull, 0.0},
      {"negative denormal extended", 0x8000, 0x7FFFFFFFFFFFFFFFull, -0.0},
      {"pseudo-denormal", 0x0000, one, 0.0},
  };
  // In "1.5 × 2^-1074", the significand one | one >> 1 lies halfway between one and two
  // denorm_min, so the tie goes to the even count, 2.
  for (const auto& c : cases) {
    double got = ExtendedToDouble(Ext(c.SignExp, c.Significand));
    EXPECT_EQ(Bits(got), Bits(c.Expected)) << c.What << ": got " << got;
  }
}

// A nonzero exponent with bit 63 clear, or an all-ones exponent with bit 63 clear, must read as
// NaN. Only an all-ones exponent with bit 63 set and a zero fraction reads as infinity.
TEST(Extended80, EncodingsTheFpuRejectsReadAsNaN) {
  const uint64_t one = uint64_t{1} << 63;
  EXPECT_TRUE(std::isnan(ExtendedToDouble(Ext(0x3FFF, one >> 1))));  // unnormal
  EXPECT_TRUE(std::isnan(ExtendedToDouble(Ext(0x7FFF, 0))));         // pseudo-infinity
  EXPECT_TRUE(std::isnan(ExtendedToDouble(Ext(0x7FFF, 1))));         // pseudo-NaN
  EXPECT_TRUE(std::isinf(ExtendedToDouble(Ext(0x7FFF, one))));       // real infinity
  EXPECT_LT(ExtendedToDouble(Ext(0xFFFF, one)), 0.0);                // -infinity
}

#if defined(__x86_64__) || defined(__i386__)
// Copying exactly 10 bytes between a long double and TExtended80 needs this format and a
// little-endian layout.
static_assert(LDBL_MANT_DIG == 64, "long double is the x87 extended format here");

// The x87 unit is the reference: widening and narrowing must match its bits.
TEST(Extended80, MatchesTheFpuOnRandomValues) {
  // A fixed seed makes any failure reproducible.
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 200000; ++i) {
    // Exponents concentrated around the Double range and its edges.
    uint64_t significand = rng();
    // Pick 0 covers every exponent, including 0 and 0x7FFF. Pick 1 spans unbiased -1092 to -1013,
    // around the subnormal range. Pick 2 spans 1018 to 1027, around overflow. Pick 3 spans -1100
    // to 1099.
    int pick = static_cast<int>(rng() % 4);
    uint16_t exp;
    if (pick == 0)
      exp = static_cast<uint16_t>(rng() % 0x8000);
    else if (pick == 1)
      exp = static_cast<uint16_t>(16383 - 1022 - 70 + rng() % 80);
    else if (pick == 2)
      exp = static_cast<uint16_t>(16383 + 1023 - 5 + rng() % 10);
    else
      exp = static_cast<uint16_t>(16383 - 1100 + rng() % 2200);
    if (exp != 0) significand |= uint64_t{1} << 63;                   // the FPU rejects unnormals
    // Clearing up to 19 low bits makes exact and halfway significands common.
    if (rng() % 8 == 0) significand &= ~uint64_t{0} << (rng() % 20);  // ties and near-ties
    uint16_t signExp = static_cast<uint16_t>(exp | ((rng() & 1) ? 0x8000 : 0));
    TExtended80 e = Ext(signExp, significand);

    // Only 10 bytes are copied, and the zero start keeps any padding bytes defined.
    long double ld = 0;
    std::memcpy(&ld, e.data(), 10);
    double expected = static_cast<double>(ld);
    double got = ExtendedToDouble(e);
    // Only NaN-ness is compared, not the payload.
    if (std::isnan(expected)) {
      ASSERT_TRUE(std::isnan(got));
    } else {
      ASSERT_EQ(Bits(got), Bits(expected)) << std::hex << signExp << " " << significand;
    }

    // Widening: any non-NaN Double.
    double d = std::bit_cast<double>(rng());
    // NaN bit patterns skip the widening check; their widening is checked in
    // NaNPayloadAndSignSurvive.
    if (std::isnan(d)) continue;
    long double wide = d;
    TExtended80 ref{};
    std::memcpy(ref.data(), &wide, 10);
    ASSERT_EQ(DoubleToExtended(d), ref) << d;
  }
}
#endif

}  // namespace
