// Rounding and integer-division helpers with the class library's rules.
// Round: nearest, exact halves to the even neighbour. Trunc: toward zero.
// Div: integer division truncating toward zero.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>

namespace numeric_detail {
// Rounds with the current mode; the process never changes it from to-nearest.
inline double NearestEven(double x) { return std::nearbyint(x); }
}  // namespace numeric_detail

// Nearest integer, halves to even (Delphi's Round).
inline int64_t Round(double x) { return static_cast<int64_t>(numeric_detail::NearestEven(x)); }
inline int64_t Round(float x) { return static_cast<int64_t>(std::nearbyint(x)); }

// Toward zero (Delphi's Trunc).
inline int64_t Trunc(double x) { return static_cast<int64_t>(std::trunc(x)); }

// Integer division truncating toward zero (Delphi's div); C++ already truncates.
template <typename T>
inline T Div(T a, T b) {
  return a / b;
}
