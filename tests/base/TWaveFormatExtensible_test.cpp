#include "TWaveFormatExtensible.h"

#include <gtest/gtest.h>

namespace {

TEST(TWaveFormatExtensible, PcmRecordBytesAndRoundTrip) {
  TWaveFormatExtensible f = TWaveFormatExtensible::MakePcm(11025, 2, 16, 16, 0);
  auto b = f.ToBytes();
  const std::array<uint8_t, 40> expected = {
      0xFE, 0xFF,              // extensible
      0x02, 0x00,              // 2 channels
      0x11, 0x2B, 0x00, 0x00,  // 11025 frames per second
      0x44, 0xAC, 0x00, 0x00,  // 44100 bytes per second
      0x04, 0x00,              // 4 bytes per frame
      0x10, 0x00,              // 16-bit containers
      0x16, 0x00,              // 22 bytes of extension
      0x10, 0x00,              // 16 valid bits
      0x03, 0x00, 0x00, 0x00,  // front left | front right
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};  // PCM sub-format
  EXPECT_EQ(b, expected);
  EXPECT_EQ(TWaveFormatExtensible::FromBytes(b.data()), f);

  TWaveFormatExtensible g = TWaveFormatExtensible::MakePcm(44100, 1, 24, 20, 0x4);
  auto gb = g.ToBytes();
  EXPECT_EQ(TWaveFormatExtensible::FromBytes(gb.data()), g);
  EXPECT_EQ(g.nBlockAlign, 3);
  EXPECT_EQ(g.nAvgBytesPerSec, 132300u);
}

}  // namespace
