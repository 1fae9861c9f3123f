// The PCM sample codec: loading and storing interleaved samples of the four
// container widths, and the whole-channel conversions between them and
// floating-point values that the stages, the buffers and the device side use.
//
// Widths: 8-bit unsigned with 127 as zero (the platform's 8-bit silence),
// 16-bit signed, 24-bit packed signed little-endian (three bytes), 32-bit
// signed. The width is a template argument, chosen once per call through
// WithWidth (the one place a width known at run time picks the code); a channel loop has no
// per-sample switch, no per-sample bounds check and no call per sample, so it vectorises where the
// layout allows.
//
// The channel loops take a channel's first sample and the distance between
// consecutive samples (the frame size). A count of 0 reads and writes nothing;
// the caller must then not form the channel's address from a null block
// (HasSamples below).
//
// Rounding is to the nearest integer with ties to even, computed inline
// without libm (RoundEvenSmall of Numeric.h), so it is exactly what nearbyint gives.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Numeric.h"

namespace sample_codec {

enum class TWidth : uint8_t { U8 = 1, S16 = 2, S24 = 3, S32 = 4 };

template <TWidth W>
using TWidthTag = std::integral_constant<TWidth, W>;

template <TWidth W>
inline constexpr size_t Bytes = static_cast<size_t>(W);

// The largest signed value of a width (8-bit: 255 - 127 = 128 is reachable
// when read, 127 - 0 the other way; the stages use their own clamps).
template <TWidth W>
inline constexpr int64_t SignedMax = W == TWidth::U8    ? 127
                                     : W == TWidth::S16 ? 32767
                                     : W == TWidth::S24 ? 8388607
                                                        : 2147483647;

// The container width that holds samples of Bits bits: 8, 16, 24 or 32
// (up to 8 bits: 8; above 24: 32).
inline uint16_t ContainerBitsFor(uint16_t Bits) {
  return Bits <= 8 ? 8 : Bits <= 16 ? 16 : Bits <= 24 ? 24 : 32;
}

// Calls Fn with the width tag of the container that holds Bits bits
// (ContainerBitsFor) and returns what Fn returns.
template <typename F>
inline decltype(auto) WithWidth(uint16_t Bits, F&& Fn) {
  switch (ContainerBitsFor(Bits)) {
    case 8:
      return Fn(TWidthTag<TWidth::U8>{});
    case 16:
      return Fn(TWidthTag<TWidth::S16>{});
    case 24:
      return Fn(TWidthTag<TWidth::S24>{});
    default:
      return Fn(TWidthTag<TWidth::S32>{});
  }
}

// Whether a block of Frames frames has samples to address (a 0-frame block
// may have no storage at all).
inline bool HasSamples(const void* Data, size_t Frames) {
  return Data != nullptr && Frames > 0;
}

// ---- One sample ----

// The stored value: 8-bit as the unsigned byte, 16-bit sign-extended, 24-bit
// zero-extended (the three bytes), 32-bit as is.
template <TWidth W>
inline int32_t LoadRaw(const uint8_t* P) {
  if constexpr (W == TWidth::U8) {
    return P[0];
  } else if constexpr (W == TWidth::S16) {
    int16_t v;
    std::memcpy(&v, P, 2);
    return v;
  } else if constexpr (W == TWidth::S24) {
    return static_cast<int32_t>(static_cast<uint32_t>(P[0]) | (static_cast<uint32_t>(P[1]) << 8) |
                                (static_cast<uint32_t>(P[2]) << 16));
  } else {
    int32_t v;
    std::memcpy(&v, P, 4);
    return v;
  }
}

// The signed value: 8-bit less 127, 24-bit sign-extended from bit 23.
template <TWidth W>
inline int32_t LoadSigned(const uint8_t* P) {
  if constexpr (W == TWidth::U8) {
    return static_cast<int32_t>(P[0]) - 127;
  } else if constexpr (W == TWidth::S24) {
    return static_cast<int32_t>(static_cast<uint32_t>(LoadRaw<W>(P)) << 8) >> 8;
  } else {
    return LoadRaw<W>(P);
  }
}

// Stores the low bits of V (8-bit: the low byte as the unsigned value).
template <TWidth W>
inline void StoreLow(uint8_t* P, uint32_t V) {
  if constexpr (W == TWidth::U8) {
    P[0] = static_cast<uint8_t>(V);
  } else if constexpr (W == TWidth::S16) {
    const uint16_t v = static_cast<uint16_t>(V);
    std::memcpy(P, &v, 2);
  } else if constexpr (W == TWidth::S24) {
    P[0] = static_cast<uint8_t>(V);
    P[1] = static_cast<uint8_t>(V >> 8);
    P[2] = static_cast<uint8_t>(V >> 16);
  } else {
    std::memcpy(P, &V, 4);
  }
}

// The sample as a left-justified signed 32-bit value (the width conversion
// of a buffer's CopyTo and MixAdd); 8-bit 255 would be 2^31 and saturates.
template <TWidth W>
inline int32_t LoadWide(const uint8_t* P) {
  if constexpr (W == TWidth::U8) {
    const int64_t v = (static_cast<int64_t>(P[0]) - 127) * (int64_t{1} << 24);
    return static_cast<int32_t>(std::min<int64_t>(v, 2147483647));
  } else {
    constexpr int shift = 32 - 8 * static_cast<int>(W);
    return static_cast<int32_t>(static_cast<uint32_t>(LoadSigned<W>(P)) << shift);
  }
}

// Stores the top bits of a left-justified value (8-bit: plus 127, limited to
// 0..255).
template <TWidth W>
inline void StoreWide(uint8_t* P, int32_t V) {
  if constexpr (W == TWidth::U8) {
    P[0] = static_cast<uint8_t>(std::clamp((V >> 24) + 127, 0, 255));
  } else {
    constexpr int shift = 32 - 8 * static_cast<int>(W);
    StoreLow<W>(P, static_cast<uint32_t>(V >> shift));
  }
}

// ---- Whole channels ----

// Out[i * OutStride] := Decode(the sample at P + i * Stride), for i below
// Count.
template <typename T, typename D>
inline void ReadChannel(const uint8_t* P, size_t Stride, size_t Count, T* Out, D Decode,
                        size_t OutStride = 1) {
  for (size_t i = 0; i < Count; ++i) Out[i * OutStride] = Decode(P + i * Stride);
}

// The sample at P + i * Stride := the low bits of Encode(In[i * InStride]).
template <TWidth W, typename T, typename E>
inline void WriteChannel(uint8_t* P, size_t Stride, size_t Count, const T* In, E Encode,
                         size_t InStride = 1) {
  for (size_t i = 0; i < Count; ++i)
    StoreLow<W>(P + i * Stride, static_cast<uint32_t>(Encode(In[i * InStride])));
}

// Signed values (8-bit less 127) as T.
template <TWidth W, typename T>
inline void ReadSigned(const uint8_t* P, size_t Stride, size_t Count, T* Out) {
  ReadChannel(P, Stride, Count, Out,
              [](const uint8_t* S) { return static_cast<T>(LoadSigned<W>(S)); });
}

// V limited to Lo..Hi, for a value that is not NaN, as min/max instructions
// (no branches).
inline double Clamp(double V, double Lo, double Hi) {
  const double low = V < Lo ? Lo : V;
  return low > Hi ? Hi : low;
}

// Values around zero stored with a symmetric clamp: 8-bit as
// RoundEvenSmall(clamp(Y + 127, 0, 255)), wider widths as
// RoundEvenSmall(clamp(Y, -max, max)) (so -32768, -8388608 and -2147483648
// are never written); a NaN is stored as zero (8-bit 127).
template <TWidth W>
inline int64_t EncodeSymmetric(double Y) {
  const double y = Y == Y ? Y : 0.0;
  if constexpr (W == TWidth::U8) {
    return static_cast<int64_t>(RoundEvenSmall(Clamp(y + 127.0, 0.0, 255.0)));
  } else {
    constexpr double max = static_cast<double>(SignedMax<W>);
    return static_cast<int64_t>(RoundEvenSmall(Clamp(y, -max, max)));
  }
}

template <TWidth W>
inline void WriteSymmetric(uint8_t* P, size_t Stride, size_t Count, const double* In) {
  WriteChannel<W>(P, Stride, Count, In, [](double Y) { return EncodeSymmetric<W>(Y); });
}

// Values stored saturated to the width's full signed range (16-bit:
// -32768..32767), nearest with ties to even; a NaN is stored as 0.
template <TWidth W>
inline int64_t EncodeSaturated(double Y) {
  static_assert(W != TWidth::U8, "8-bit samples are stored around 127");
  const double y = Y == Y ? Y : 0.0;
  constexpr double max = static_cast<double>(SignedMax<W>);
  return static_cast<int64_t>(RoundEvenSmall(Clamp(y, -max - 1.0, max)));
}

// The nearest integer's low bits (wrapping instead of saturating), for
// values whose magnitude is below RoundEvenLimit.
inline int64_t EncodeWrapped(double Y) {
  return static_cast<int64_t>(RoundEvenSmall(Y));
}

// Whether every value of In is finite and below RoundEvenLimit in magnitude
// (the check a wrapping writer makes once per call).
template <typename T>
inline bool AllWithinRoundLimit(const T* In, size_t Count) {
  bool ok = true;
  for (size_t i = 0; i < Count; ++i) {
    const double v = static_cast<double>(In[i]);
    ok &= v < RoundEvenLimit && v > -RoundEvenLimit;
  }
  return ok;
}

// Float samples of the device side (-1..1) to PCM: Value * 2^(bits - 1),
// clamped to -2^(bits - 1)..2^(bits - 1) - 1, nearest with ties to even;
// 8-bit then + 127, limited to 0..255. A NaN (a client upstream of the device
// may send one) is silence; infinities clamp.
template <TWidth W>
inline int64_t EncodeFromFloat(float Value) {
  constexpr int bits = static_cast<int>(W) * 8;
  constexpr double full = static_cast<double>(int64_t{1} << (bits - 1));
  const double scaled = Value == Value ? static_cast<double>(Value) * full : 0.0;
  const double v = Clamp(scaled, -full, full - 1.0);
  const int64_t pcm = static_cast<int64_t>(RoundEvenSmall(v));
  if constexpr (W == TWidth::U8) return std::clamp<int64_t>(pcm + 127, 0, 255);
  return pcm;
}

// PCM to the device side's floats: the signed value (8-bit less 127) divided
// by 2^(bits - 1); the 32-bit quotient is taken in double precision.
template <TWidth W>
inline float DecodeToFloat(int32_t Signed) {
  if constexpr (W == TWidth::U8) {
    return static_cast<float>(Signed) / 128.0f;
  } else if constexpr (W == TWidth::S16) {
    return static_cast<float>(Signed) / 32768.0f;
  } else if constexpr (W == TWidth::S24) {
    return static_cast<float>(Signed) / 8388608.0f;
  } else {
    return static_cast<float>(static_cast<double>(Signed) / 2147483648.0);
  }
}

}  // namespace sample_codec
