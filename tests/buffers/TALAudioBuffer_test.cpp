#include "TALAudioBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TOWNodePool.h"
#include "TWaveFormatExtensible.h"

namespace {

constexpr uint32_t FL = SPEAKER_FRONT_LEFT, FR = SPEAKER_FRONT_RIGHT, FC = SPEAKER_FRONT_CENTER;

// A buffer whose channel c of frame f holds Value(f, c) (raw, low bits stored).
IALAudioBuffer MakeBuffer(uint16_t Bits, uint16_t Channels, uint32_t Frames, uint32_t Mask,
                          const std::function<int32_t(uint32_t, uint16_t)>& Value) {
  IALAudioBuffer b = TALAudioBuffer::Create(11025, Bits, Channels, Frames, Mask);
  for (uint32_t f = 0; f < Frames; ++f)
    for (uint16_t c = 0; c < Channels; ++c) b->SetSample(f, c, Value(f, c));
  return b;
}

std::vector<int32_t> Samples(const TALAudioBuffer& B) {
  std::vector<int32_t> out;
  for (uint32_t f = 0; f < B.FrameCount(); ++f)
    for (uint16_t c = 0; c < B.Channels(); ++c) out.push_back(B.GetSample(f, c));
  return out;
}

TEST(TALAudioBuffer, ShapeFollowsValidBits) {
  struct Case {
    uint16_t ValidBits, Container;
  } cases[] = {{1, 8}, {8, 8}, {12, 16}, {16, 16}, {20, 24}, {24, 24}, {25, 32}, {32, 32}};
  for (const Case& c : cases) {
    TALAudioBuffer b(44100, c.ValidBits, 3, 7, 0);
    EXPECT_EQ(b.BitsPerSample(), c.Container) << c.ValidBits;
    EXPECT_EQ(b.ValidBits(), c.ValidBits);
    EXPECT_EQ(b.BlockAlign(), 3 * c.Container / 8);
    EXPECT_EQ(b.ByteCount(), 7u * 3 * c.Container / 8);
    EXPECT_EQ(b.ChannelMask(), FL | FR | FC);  // 0 stands for the first three positions
  }
  EXPECT_THROW(TALAudioBuffer(11025, 0, 2, 10, 0), EALAudioBufferError);
  EXPECT_THROW(TALAudioBuffer(11025, 33, 2, 10, 0), EALAudioBufferError);
}

TEST(TALAudioBuffer, NewBuffersAreSilentAndClearWritesSilence) {
  for (uint16_t bits : {8, 16, 24, 32}) {
    IALAudioBuffer b = MakeBuffer(bits, 2, 4, 0, [](uint32_t f, uint16_t c) { return 5 + f + c; });
    TALAudioBuffer fresh(11025, bits, 2, 4, 0);
    b->Clear();
    for (const TALAudioBuffer* x : {b.get(), &fresh})
      for (int32_t s : Samples(*x)) EXPECT_EQ(s, bits == 8 ? 127 : 0) << bits;
  }
}

TEST(TALAudioBuffer, RawAndSignedSampleAccessAtTheEdges) {
  struct Case {
    uint16_t Bits;
    int32_t Written, Raw, Signed;
  } cases[] = {
      {8, 0, 0, -127},
      {8, 255, 255, 128},
      {8, 127, 127, 0},
      {8, -1, 255, 128},
      {16, -32768, -32768, -32768},
      {16, 32767, 32767, 32767},
      {16, 65535, -1, -1},
      {24, -1, 0xFFFFFF, -1},
      {24, -8388608, 0x800000, -8388608},
      {24, 8388607, 0x7FFFFF, 8388607},
      {24, 0x12345678, 0x345678, 0x345678},
      {32, INT32_MIN, INT32_MIN, INT32_MIN},
      {32, -5, -5, -5},
  };
  for (const Case& c : cases) {
    TALAudioBuffer b(11025, c.Bits, 2, 3, 0);
    b.SetSample(2, 1, c.Written);
    EXPECT_EQ(b.GetSample(2, 1), c.Raw) << c.Bits << " " << c.Written;
    EXPECT_EQ(b.GetChannelIntegers(1)->Data()[2], c.Signed) << c.Bits << " " << c.Written;
    EXPECT_EQ(b.GetSample(2, 0), c.Bits == 8 ? 127 : 0) << "neighbour untouched";
  }
  TALAudioBuffer b(11025, 16, 2, 3, 0);
  EXPECT_THROW(b.GetSample(3, 0), EALAudioBufferError);
  EXPECT_THROW(b.SetSample(0, 2, 0), EALAudioBufferError);
  EXPECT_THROW(b.GetChannelIntegers(2), EALAudioBufferError);
  EXPECT_EQ(b.GetChannelIntegers(0)->Size(), 3u);
}

// Every mutating call on a buffer that shares its block leaves the sibling's
// samples alone, and the copy keeps the time stamp.
TEST(TALAudioBuffer, WritersNeverChangeASibling) {
  struct Op {
    const char* Name;
    std::function<void(TALAudioBuffer&)> Apply;
  };
  IALAudioBuffer other = MakeBuffer(16, 2, 8, 0, [](uint32_t, uint16_t) { return 1000; });
  IALAudioBuffer mono = MakeBuffer(16, 1, 8, 0, [](uint32_t, uint16_t) { return 7; });
  const Op ops[] = {
      {"WriteData", [](TALAudioBuffer& b) { b.WriteData()[0] ^= 0xFF; }},
      {"SetSample", [](TALAudioBuffer& b) { b.SetSample(1, 1, -9); }},
      {"Clear", [](TALAudioBuffer& b) { b.Clear(); }},
      {"MultiplyBy", [](TALAudioBuffer& b) { b.MultiplyBy(0.5); }},
      {"MixAdd", [&](TALAudioBuffer& b) { b.MixAdd(*other); }},
      {"MixAdd mono", [&](TALAudioBuffer& b) { b.MixAdd(*mono); }},
      {"CopyTo into it", [&](TALAudioBuffer& b) { other->CopyTo(0, b, 2, 3); }},
      {"SetFrameCount keep", [](TALAudioBuffer& b) { b.SetFrameCount(20, true); }},
      {"SetFrameCount clear", [](TALAudioBuffer& b) { b.SetFrameCount(8, false); }},
  };
  for (const Op& op : ops) {
    IALAudioBuffer a = MakeBuffer(16, 2, 8, 0, [](uint32_t f, uint16_t c) { return 100 * f + c; });
    const std::vector<int32_t> before = Samples(*a);
    IALAudioBuffer sibling = TALAudioBuffer::Share(*a);
    EXPECT_TRUE(a->IsShared());
    EXPECT_EQ(sibling->ReadData(), a->ReadData()) << "sharing copies nothing";

    // The stamp lives with the shared block: written through one holder, seen by both.
    a->TimeStamp() = {true, 1234, 5678};
    EXPECT_TRUE(sibling->TimeStamp().Valid);
    EXPECT_EQ(sibling->TimeStamp().EndTime, 5678);

    op.Apply(*sibling);
    EXPECT_EQ(Samples(*a), before) << op.Name;
    EXPECT_EQ(a->FrameCount(), 8u) << op.Name;
    EXPECT_NE(sibling->ReadData(), a->ReadData()) << op.Name;
    EXPECT_FALSE(a->IsShared()) << op.Name;
    // The copy kept the stamp, and from now on the two stamps are separate.
    EXPECT_TRUE(sibling->TimeStamp().Valid) << op.Name;
    EXPECT_EQ(sibling->TimeStamp().StartTime, 1234) << op.Name;
    a->TimeStamp().StartTime = 1;
    EXPECT_EQ(sibling->TimeStamp().StartTime, 1234) << op.Name;
  }
}

TEST(TALAudioBuffer, AnOnlyHolderWritesInPlaceAndAssignShares) {
  IALAudioBuffer a = MakeBuffer(16, 2, 4, 0, [](uint32_t f, uint16_t) { return f; });
  const uint8_t* data = a->ReadData();
  a->MultiplyBy(2.0);
  EXPECT_EQ(a->ReadData(), data);
  {
    TALAudioBuffer b;
    b.Assign(*a);
    EXPECT_EQ(b.FrameCount(), 4u);
    EXPECT_EQ(b.Channels(), 2);
    EXPECT_EQ(b.ReadData(), data);
    EXPECT_TRUE(a->IsShared());
  }
  // The sibling is gone: writing needs no copy.
  EXPECT_FALSE(a->IsShared());
  a->SetSample(0, 0, 1);
  EXPECT_EQ(a->ReadData(), data);
  // A factor of exactly 1.0 does not even unshare.
  IALAudioBuffer s = TALAudioBuffer::Share(*a);
  s->MultiplyBy(1.0);
  EXPECT_EQ(s->ReadData(), data);
}

TEST(TALAudioBuffer, MultiplyByPerWidth) {
  struct Case {
    uint16_t Bits;
    int32_t In;
    double Factor;
    int32_t Out;  // raw, as GetSample gives it
  } cases[] = {
      {16, 20000, 2.0, -25536},  // wraps, no saturation
      {16, 3, 0.5, 2},
      {16, 5, 0.5, 2},
      {16, -3, 0.5, -2},
      {16, -32768, -1.0, -32768},  // 32768 wraps
      {16, 1000, -3.0, -3000},
      {16, 1000, std::nan(""), 0},
      {8, 200, 2.0, 144},  // the byte value itself is scaled: 400 mod 256
      {8, 127, 0.5, 64},   // 63.5 -> 64 (ties to even); not about the middle
      {8, 3, -1.0, 253},
      {8, 5, 0.5, 2},
      {24, 4194304, 2.0, 0x800000},  // 8388608 mod 2^24, sign bit set
      {24, -3, 0.5, 0xFFFFFE},       // -1.5 -> -2
      {24, 8388607, 3.0, 0x7FFFFD},  // 25165821 mod 2^24
      {32, 1 << 30, 4.0, 0},
      {32, 2000000000, 1.5, -1294967296},
      {32, -7, 0.5, -4},
      {32, INT32_MAX, 1e12,
       static_cast<int32_t>(static_cast<uint32_t>(std::fmod(2147483647e12, 4294967296.0)))},
  };
  for (const Case& c : cases) {
    IALAudioBuffer b = MakeBuffer(c.Bits, 2, 3, 0, [&](uint32_t, uint16_t) { return c.In; });
    b->MultiplyBy(c.Factor);
    for (int32_t s : Samples(*b)) EXPECT_EQ(s, c.Out) << c.Bits << " " << c.In << " x " << c.Factor;
  }
}

TEST(TALAudioBuffer, MixAddPerWidth) {
  struct Case {
    uint16_t Bits;
    int32_t D, S, Out;  // raw
  } cases[] = {
      {16, 30000, 10000, 32767},
      {16, -30000, -10000, -32768},
      {16, 100, -250, -150},
      {8, 200, 100, 173},
      {8, 250, 250, 117},  // (d + s - 127) mod 256
      {8, 10, 20, 159},
      {8, 127, 127, 127},  // silence adds nothing
      {24, 8388607, 1, 0x800000},
      {24, -1, -1, 0xFFFFFE},
      {24, 1000, -3000, 0xFFF830},
      {32, INT32_MAX, 1, INT32_MIN},
      {32, -5, 3, -2},
  };
  for (const Case& c : cases) {
    IALAudioBuffer d = MakeBuffer(c.Bits, 2, 4, 0, [&](uint32_t, uint16_t) { return c.D; });
    IALAudioBuffer s = MakeBuffer(c.Bits, 2, 4, 0, [&](uint32_t, uint16_t) { return c.S; });
    d->MixAdd(*s);
    for (int32_t x : Samples(*d)) EXPECT_EQ(x, c.Out) << c.Bits << ": " << c.D << " + " << c.S;
    EXPECT_EQ(Samples(*s), std::vector<int32_t>(8, c.Bits == 24 ? (c.S & 0xFFFFFF) : c.S))
        << "Other unchanged";
  }
}

TEST(TALAudioBuffer, MixAddMatchesSpeakersAndSpreadsMono) {
  // Destination FL, FR, FC; Other FR, FC: FL is left alone.
  IALAudioBuffer d =
      MakeBuffer(16, 3, 5, FL | FR | FC, [](uint32_t f, uint16_t c) { return 10 * f + c; });
  IALAudioBuffer o =
      MakeBuffer(16, 2, 3, FR | FC, [](uint32_t, uint16_t c) { return c == 0 ? 1000 : 2000; });
  d->MixAdd(*o);
  for (uint32_t f = 0; f < 5; ++f) {
    const int32_t add = f < 3 ? 1 : 0;  // only over Min(both frame counts)
    EXPECT_EQ(d->GetSample(f, 0), int32_t(10 * f)) << f;
    EXPECT_EQ(d->GetSample(f, 1), int32_t(10 * f + 1 + 1000 * add)) << f;
    EXPECT_EQ(d->GetSample(f, 2), int32_t(10 * f + 2 + 2000 * add)) << f;
  }
  // A one-channel Other goes into every channel, whatever its speaker.
  IALAudioBuffer st = MakeBuffer(16, 2, 4, 0, [](uint32_t, uint16_t c) { return c; });
  IALAudioBuffer mono = MakeBuffer(16, 1, 4, FC, [](uint32_t f, uint16_t) { return 100 * f; });
  st->MixAdd(*mono);
  for (uint32_t f = 0; f < 4; ++f) {
    EXPECT_EQ(st->GetSample(f, 0), int32_t(100 * f));
    EXPECT_EQ(st->GetSample(f, 1), int32_t(100 * f + 1));
  }
  // Another width is converted first: 8-bit 227 is +100 << 8.
  IALAudioBuffer w = MakeBuffer(16, 2, 2, 0, [](uint32_t, uint16_t) { return 5; });
  IALAudioBuffer b8 = MakeBuffer(8, 2, 2, 0, [](uint32_t, uint16_t) { return 227; });
  w->MixAdd(*b8);
  for (int32_t s : Samples(*w)) EXPECT_EQ(s, 5 + 25600);
  // Mixing a buffer into itself doubles it.
  w->MixAdd(*w);
  for (int32_t s : Samples(*w)) EXPECT_EQ(s, 32767);
}

// Long buffers of random samples (whole vector runs and a remainder), every
// width, the same layout and a spread mono input: each sample is what the
// per-sample rule gives.
TEST(TALAudioBuffer, MixAddOfLongBuffersFollowsThePerSampleRule) {
  std::mt19937 rng(11);
  auto sum = [](uint16_t Bits, int32_t D, int32_t S) -> int32_t {
    switch (Bits) {
      case 8:
        return (D + S - 127) & 0xFF;
      case 16:
        return std::clamp(D + S, -32768, 32767);
      case 24:
        return static_cast<int32_t>((static_cast<uint32_t>(D) + static_cast<uint32_t>(S)) &
                                    0xFFFFFF);
      default:
        return static_cast<int32_t>(static_cast<uint32_t>(D) + static_cast<uint32_t>(S));
    }
  };
  for (uint16_t bits : {8, 16, 24, 32}) {
    for (uint16_t otherChannels : {2, 1}) {
      auto random = [&](uint32_t, uint16_t) {
        const uint32_t v = static_cast<uint32_t>(rng());
        return static_cast<int32_t>(bits == 32 ? v : v & ((1u << bits) - 1));
      };
      IALAudioBuffer d = MakeBuffer(bits, 2, 1001, 0, random);
      IALAudioBuffer o = MakeBuffer(bits, otherChannels, 997, 0, random);
      const std::vector<int32_t> before = Samples(*d);
      d->MixAdd(*o);
      for (uint32_t f = 0; f < 1001; ++f)
        for (uint16_t c = 0; c < 2; ++c) {
          const int32_t was = before[f * 2 + c];
          const int32_t want =
              f < 997 ? sum(bits, was, o->GetSample(f, otherChannels == 1 ? 0 : c)) : was;
          ASSERT_EQ(d->GetSample(f, c), want) << bits << "-bit, " << otherChannels
                                              << " channel(s), frame " << f << " channel " << c;
        }
    }
  }
}

TEST(TALAudioBuffer, CopyToConvertsWidthsByShifting) {
  struct Case {
    uint16_t From, To;
    int32_t In, Out;  // raw
  } cases[] = {
      {16, 16, -12345, -12345},
      {16, 24, -1, 0xFFFF00},
      {16, 24, 0x1234, 0x123400},
      {24, 16, 0x123456, 0x1234},
      {24, 16, -1, -1},  // -1 >> 8 rounds toward minus infinity
      {16, 32, -32768, INT32_MIN},
      {32, 16, 0x7FFFFFFF, 32767},
      {32, 24, -256, 0xFFFFFF},
      {8, 16, 127, 0},
      {8, 16, 0, -32512},
      {8, 16, 128, 256},
      {8, 16, 255, 32767},  // 128 << 8 saturates
      {16, 8, 0, 127},
      {16, 8, -32768, 0},
      {16, 8, 32767, 254},
      {16, 8, 255, 127},
      {16, 8, 256, 128},
      {24, 8, -8388608, 0},
      {8, 8, 255, 255},
      {8, 32, 126, -(1 << 24)},
  };
  for (const Case& c : cases) {
    IALAudioBuffer src = MakeBuffer(c.From, 2, 3, 0, [&](uint32_t, uint16_t) { return c.In; });
    TALAudioBuffer dst(11025, c.To, 2, 3, 0);
    src->CopyTo(0, dst, 0, 3);
    for (int32_t s : Samples(dst)) EXPECT_EQ(s, c.Out) << c.From << "->" << c.To << " " << c.In;
  }
}

TEST(TALAudioBuffer, CopyToMatchesSpeakersAndFillsSilence) {
  struct Case {
    const char* Name;
    uint16_t SrcChannels;
    uint32_t SrcMask;
    uint16_t DstChannels;
    uint32_t DstMask;
    std::vector<int> Expected;  // source channel per destination channel, -1 silence
  } cases[] = {
      {"same stereo", 2, 0, 2, FL | FR, {0, 1}},
      {"stereo into 3.0", 2, FL | FR, 3, FL | FR | FC, {0, 1, -1}},
      {"3.0 into stereo", 3, 0, 2, 0, {0, 1}},
      {"swapped order by mask", 2, FR | FC, 2, FL | FC, {-1, 1}},
      {"mono centre into stereo", 1, FC, 2, 0, {-1, -1}},
      {"mono left into stereo", 1, 0, 2, 0, {0, -1}},
      {"mask shorter than channels", 3, FL, 3, FL | FR, {0, -1, 1}},
  };
  for (uint16_t bits : {8, 16}) {
    for (const Case& c : cases) {
      IALAudioBuffer src = MakeBuffer(bits, c.SrcChannels, 4, c.SrcMask,
                                      [](uint32_t f, uint16_t ch) { return 10 + 20 * ch + f; });
      IALAudioBuffer dst =
          MakeBuffer(bits, c.DstChannels, 6, c.DstMask, [](uint32_t, uint16_t) { return 3; });
      src->CopyTo(1, *dst, 2, 3);
      for (uint32_t f = 0; f < 6; ++f) {
        for (uint16_t ch = 0; ch < c.DstChannels; ++ch) {
          int32_t want = 3;  // outside the copied range
          if (f >= 2 && f < 5)
            want = c.Expected[ch] < 0 ? (bits == 8 ? 127 : 0) : 10 + 20 * c.Expected[ch] + (f - 1);
          EXPECT_EQ(dst->GetSample(f, ch), want)
              << c.Name << " bits " << bits << " f " << f << " ch " << ch;
        }
      }
    }
  }
}

TEST(TALAudioBuffer, CopyToChecksRangesAndHandlesOverlap) {
  IALAudioBuffer a = MakeBuffer(16, 2, 10, 0, [](uint32_t f, uint16_t c) { return 10 * f + c; });
  TALAudioBuffer small(11025, 16, 2, 4, 0);
  EXPECT_THROW(a->CopyTo(8, small, 0, 3), EALAudioBufferError);
  EXPECT_THROW(a->CopyTo(0, small, 2, 3), EALAudioBufferError);
  EXPECT_THROW(a->CopyTo(UINT32_MAX, small, 0, 2), EALAudioBufferError);
  EXPECT_NO_THROW(a->CopyTo(10, small, 4, 0));
  // Overlapping copy inside one buffer behaves as through a temporary.
  a->CopyTo(0, *a, 2, 6);
  for (uint32_t f = 0; f < 10; ++f) {
    uint32_t from = (f >= 2 && f < 8) ? f - 2 : f;
    EXPECT_EQ(a->GetSample(f, 1), int32_t(10 * from + 1)) << f;
  }
}

TEST(TALAudioBuffer, SetFrameCountKeepsOrClears) {
  for (uint16_t bits : {8, 24}) {
    const int32_t silence = bits == 8 ? 127 : 0;
    IALAudioBuffer a =
        MakeBuffer(bits, 2, 4, 0, [](uint32_t f, uint16_t c) { return 1 + f * 2 + c; });
    a->SetFrameCount(6, true);
    ASSERT_EQ(a->FrameCount(), 6u);
    EXPECT_EQ(a->ByteCount(), 6u * a->BlockAlign());
    EXPECT_EQ(a->GetSample(3, 1), 8);
    EXPECT_EQ(a->GetSample(5, 0), silence);
    a->SetFrameCount(2, true);
    EXPECT_EQ(Samples(*a), (std::vector<int32_t>{1, 2, 3, 4}));
    a->SetFrameCount(2, false);
    EXPECT_EQ(Samples(*a), std::vector<int32_t>(4, silence));
    a->SetFrameCount(0, true);
    EXPECT_EQ(a->ByteCount(), 0u);
    a->MultiplyBy(2.0);  // nothing to do, nothing to fail
  }
}

// Siblings handed to two threads: each writes its own copy while the other
// reads the original; run under the thread sanitizer this shows the sharing
// count orders the reads before the writes.
TEST(TALAudioBuffer, SiblingsOnTwoThreads) {
  for (int round = 0; round < 50; ++round) {
    IALAudioBuffer a = MakeBuffer(16, 2, 256, 0, [](uint32_t f, uint16_t) { return f; });
    IALAudioBuffer b = TALAudioBuffer::Share(*a);
    IALAudioBuffer c = TALAudioBuffer::Share(*a);
    int64_t sumRead = 0;
    std::thread reader([&] {
      for (int32_t v : Samples(*c)) sumRead += v;
      c.reset();  // lets go: a later writer may then write in place
    });
    std::thread writer([&] { b->MultiplyBy(2.0); });
    a->MixAdd(*a);
    reader.join();
    writer.join();
    EXPECT_EQ(sumRead, 255 * 256);  // both channels of 0..255
    EXPECT_EQ(b->GetSample(255, 0), 510);
    EXPECT_EQ(a->GetSample(255, 1), 510);
  }
}

}  // namespace

namespace {

// MultiplyBy's rule one sample at a time: the nearest integer (ties to even)
// of Factor times the value (8-bit: the stored byte), its low bits stored; a
// product that is not finite stores 0.
int32_t ScaledByHand(int32_t Value, double Factor) {
  const double r = std::nearbyint(Factor * Value);
  if (!std::isfinite(r)) return 0;
  if (std::fabs(r) < 9.0e18)
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(r)));
  return static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<int64_t>(std::fmod(r, 4294967296.0))));
}

}  // namespace

// Whole-buffer conversions give what the per-sample rules give, for every
// width, with factors on both sides of the inline rounding's range.
TEST(TALAudioBuffer, WholeBufferConversionsEqualTheSampleRules) {
  uint32_t seed = 1;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (uint16_t bits : {8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    const uint32_t frames = 301;
    IALAudioBuffer b = MakeBuffer(bits, 3, frames, 0,
                                  [&](uint32_t, uint16_t) { return static_cast<int32_t>(next()); });
    for (uint16_t c = 0; c < 3; ++c) {
      ISLIntegerBuffer v = b->GetChannelIntegers(c);
      for (uint32_t f = 0; f < frames; ++f) {
        int32_t raw = b->GetSample(f, c);
        int32_t expected = bits == 8 ? raw - 127 : bits == 24 ? (raw << 8) >> 8 : raw;
        ASSERT_EQ(v->Data()[f], expected) << f;
      }
    }
    for (double factor : {0.5, -1.25, 3.7, 1.0 / 3, 300000.0, 1e6, -1.5e12, 1e300,
                          std::numeric_limits<double>::infinity(), std::nan("")}) {
      SCOPED_TRACE(factor);
      IALAudioBuffer s = TALAudioBuffer::Share(*b);
      s->MultiplyBy(factor);
      for (uint32_t f = 0; f < frames; ++f)
        for (uint16_t c = 0; c < 3; ++c) {
          const int32_t raw = b->GetSample(f, c);
          const int32_t value = bits == 24 ? (raw << 8) >> 8 : raw;
          TALAudioBuffer one(44100, bits, 1, 1);
          one.SetSample(0, 0, ScaledByHand(value, factor));
          ASSERT_EQ(s->GetSample(f, c), one.GetSample(0, 0)) << f << " " << c;
        }
    }
  }
}

// A buffer of 0 frames has no sample block: every call that walks samples
// takes it without touching one.
TEST(TALAudioBuffer, ZeroFrameBuffersTakeEveryCall) {
  for (uint16_t bits : {8, 16, 24, 32}) {
    IALAudioBuffer b = TALAudioBuffer::Create(44100, bits, 2, 0);
    IALAudioBuffer other = TALAudioBuffer::Create(44100, 16, 2, 4);
    EXPECT_EQ(b->GetChannelIntegers(1)->Size(), 0u);
    b->MultiplyBy(0.5);
    b->Clear();
    b->MixAdd(*other);
    other->MixAdd(*b);
    b->CopyTo(0, *other, 4, 0);
    other->CopyTo(4, *b, 0, 0);
    IALAudioBuffer s = TALAudioBuffer::Share(*b);
    s->WriteData();
    s->SetFrameCount(0, false);
    EXPECT_EQ(b->ByteCount(), 0u);
    EXPECT_THROW(b->GetSample(0, 0), EALAudioBufferError);
  }
}

// The longest delay line (60 s at 192 kHz, 32-bit stereo: about 88 MiB) made
// and dropped again and again, as switching the line off and on does: its
// sample blocks go back to the system and the free lists keep nothing more.
TEST(TALAudioBuffer, ALongDelayMadeAgainAndAgainKeepsNothingMore) {
  const std::size_t before = TOWNodePool::FreeBlockBytes();
  for (int round = 0; round < 4; ++round) {
    IALAudioBuffer delay = TALAudioBuffer::Create(192000, 32, 2, 60 * 192000, 0);
    delay->Clear();
    ASSERT_GT(delay->ByteCount(), std::size_t{64} << 20);
    delay.reset();
    ASSERT_EQ(TOWNodePool::FreeBlockBytes(), before) << "round " << round;
  }
}
