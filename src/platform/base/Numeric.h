// Rounding and integer-division helpers with the class library's rules, the
// one place the program rounds to integers.
//
// Rounding is to the nearest integer with exact halves to the even neighbour,
// in the process's rounding mode, which is never changed from to-nearest.
// Trunc: toward zero. Div: integer division truncating toward zero.
#pragma once

#include <cmath>
#include <cstdint>

// The nearest integer, ties to even, of any double.
inline double NearestEven(double X) {
  return std::nearbyint(X);
}

// Below this magnitude RoundEvenSmall is exact.
inline constexpr double RoundEvenLimit = 2251799813685248.0;  // 2^51

// NearestEven(X) for |X| <= 2^51 (up to the sign of a zero), computed inline
// without libm so that sample loops vectorise: adding 1.5 * 2^52 moves X
// where the spacing of doubles is 1, so the addition itself rounds, and the
// subtraction is exact.
inline double RoundEvenSmall(double X) {
  constexpr double Shift = 6755399441055744.0;  // 1.5 * 2^52
  return (X + Shift) - Shift;
}

// The low 32 bits of NearestEven(X) (the rounded value modulo 2^32, as a
// stored sample wraps); a value that is not finite gives 0.
inline uint32_t LowBitsOfNearest(double X) {
  if (!std::isfinite(X)) return 0;
  const double r = NearestEven(X);
  if (std::fabs(r) < 9.0e18) return static_cast<uint32_t>(static_cast<int64_t>(r));
  double m = std::fmod(r, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

// Nearest integer, halves to even (Delphi's Round).
inline int64_t Round(double x) {
  return static_cast<int64_t>(NearestEven(x));
}
inline int64_t Round(float x) {
  return Round(static_cast<double>(x));
}

// Toward zero (Delphi's Trunc).
inline int64_t Trunc(double x) {
  return static_cast<int64_t>(std::trunc(x));
}

// Integer division truncating toward zero (Delphi's div); C++ already truncates.
template <typename T>
inline T Div(T a, T b) {
  return a / b;
}
