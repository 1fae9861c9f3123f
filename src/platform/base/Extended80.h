// Exact conversion between Double and the 10-byte 80-bit extended format that
// the component stream stores floating-point values in.
//
// Layout, little-endian: a 64-bit significand with an explicit integer bit,
// then a 16-bit word holding the sign bit and the exponent biased by 16383.
// Every Double widens exactly. Narrowing rounds to nearest with ties to even,
// so a value between two Doubles, one that falls into the subnormal range and
// one too large for a Double (which becomes an infinity) are all rounded as the
// x87 unit rounds them. Infinities, NaN payloads and the sign of zero survive.
// Encodings that the x87 unit rejects (an exponent with a clear integer bit,
// pseudo-infinities and pseudo-NaNs) read as a quiet NaN.
#pragma once

#include <array>
#include <cstdint>

using TExtended80 = std::array<uint8_t, 10>;

TExtended80 DoubleToExtended(double Value);

// Reads the 10 bytes at Bytes.
double ExtendedToDouble(const uint8_t* Bytes);
inline double ExtendedToDouble(const TExtended80& Bytes) {
  return ExtendedToDouble(Bytes.data());
}
