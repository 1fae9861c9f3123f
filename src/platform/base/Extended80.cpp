#include "Extended80.h"

#include <bit>

namespace {

constexpr int DoubleBias = 1023;
constexpr int ExtendedBias = 16383;
constexpr uint64_t DoubleFracMask = (uint64_t{1} << 52) - 1;
constexpr uint64_t DoubleSignBit = uint64_t{1} << 63;
constexpr uint64_t DoubleExpMask = uint64_t{0x7FF} << 52;
constexpr uint64_t DoubleQuietBit = uint64_t{1} << 51;
constexpr uint64_t IntegerBit = uint64_t{1} << 63;

TExtended80 Pack(bool Negative, uint16_t Exponent, uint64_t Significand) {
  TExtended80 bytes{};
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(Significand >> (8 * i));
  uint16_t top = static_cast<uint16_t>(Exponent | (Negative ? 0x8000u : 0u));
  bytes[8] = static_cast<uint8_t>(top & 0xFF);
  bytes[9] = static_cast<uint8_t>(top >> 8);
  return bytes;
}

double FromBits(uint64_t Bits) {
  return std::bit_cast<double>(Bits);
}

// Significand × 2^Exponent (Significand > 0) rounded to the nearest Double,
// ties to even, with gradual underflow and overflow to infinity.
uint64_t RoundToDoubleBits(uint64_t Significand, int Exponent) {
  // Normalise so that bit 63 is set; the value's binary exponent is then
  // Exponent + 63.
  int lead = std::countl_zero(Significand);
  Significand <<= lead;
  Exponent -= lead;
  int valueExp = Exponent + 63;

  // Bits dropped from the 64-bit significand: 11 for a normal result (53 kept),
  // more when the result is subnormal.
  int shift = 11;
  if (valueExp < 1 - DoubleBias) shift += (1 - DoubleBias) - valueExp;
  if (shift > 64) return 0;  // below half the smallest subnormal

  uint64_t kept;
  uint64_t rest;
  uint64_t half;
  if (shift == 64) {
    kept = 0;
    rest = Significand;
    half = uint64_t{1} << 63;
  } else {
    kept = Significand >> shift;
    rest = Significand & ((uint64_t{1} << shift) - 1);
    half = uint64_t{1} << (shift - 1);
  }
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;

  if (shift > 11) {
    // Subnormal: the exponent field is 0 and kept is the fraction; a carry into
    // bit 52 yields the smallest normal number, which is the right encoding.
    return kept;
  }
  if (kept == (uint64_t{1} << 53)) {  // rounding carried into a new bit
    kept >>= 1;
    ++valueExp;
  }
  if (valueExp > DoubleBias) return DoubleExpMask;  // infinity
  return (static_cast<uint64_t>(valueExp + DoubleBias) << 52) | (kept & DoubleFracMask);
}

}  // namespace

TExtended80 DoubleToExtended(double Value) {
  const uint64_t bits = std::bit_cast<uint64_t>(Value);
  const bool negative = (bits & DoubleSignBit) != 0;
  const int exp = static_cast<int>((bits & DoubleExpMask) >> 52);
  const uint64_t frac = bits & DoubleFracMask;

  if (exp == 0x7FF) {
    // Infinity (empty fraction) or NaN: the payload moves to the top of the
    // extended fraction, so reading it back gives the same bits.
    return Pack(negative, 0x7FFF, IntegerBit | (frac << 11));
  }
  if (exp == 0) {
    if (frac == 0) return Pack(negative, 0, 0);
    // Subnormal Double: normalise; the extended range holds it as a normal number.
    int top = 63 - std::countl_zero(frac);  // highest set bit, 0..51
    int valueExp = top - 1074;
    return Pack(negative, static_cast<uint16_t>(valueExp + ExtendedBias), frac << (63 - top));
  }
  return Pack(negative, static_cast<uint16_t>(exp - DoubleBias + ExtendedBias),
              IntegerBit | (frac << 11));
}

double ExtendedToDouble(const uint8_t* Bytes) {
  uint64_t significand = 0;
  for (int i = 7; i >= 0; --i) significand = (significand << 8) | Bytes[i];
  const uint16_t top = static_cast<uint16_t>(Bytes[8] | (Bytes[9] << 8));
  const bool negative = (top & 0x8000) != 0;
  const int exp = top & 0x7FFF;
  const uint64_t sign = negative ? DoubleSignBit : 0;
  const uint64_t quietNaN = sign | DoubleExpMask | DoubleQuietBit;

  if (exp == 0x7FFF) {
    if ((significand & IntegerBit) == 0) return FromBits(quietNaN);  // pseudo-inf/NaN
    uint64_t fraction = significand & ~IntegerBit;
    if (fraction == 0) return FromBits(sign | DoubleExpMask);  // infinity
    uint64_t payload = (fraction >> 11) & DoubleFracMask;
    // A payload held only in the low bits would read as infinity; keep it a NaN.
    if (payload == 0) payload = DoubleQuietBit;
    return FromBits(sign | DoubleExpMask | payload);
  }
  if (exp != 0 && (significand & IntegerBit) == 0) return FromBits(quietNaN);  // unnormal
  if (significand == 0) return FromBits(sign);

  // Denormal extended numbers (exponent 0) have the exponent of the smallest
  // normal one and no implicit scaling; both cases are Significand × 2^e.
  const int e = (exp == 0 ? 1 : exp) - ExtendedBias - 63;
  return FromBits(sign | RoundToDoubleBits(significand, e));
}
