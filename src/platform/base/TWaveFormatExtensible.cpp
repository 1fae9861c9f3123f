/*
 * Converts the 40-byte extensible wave-format record to and from bytes, and builds a PCM record
 * from a stream's shape. Each field sits at a fixed offset and is written low byte first, so the
 * layout does not depend on the host. FromBytes uses the same offsets as ToBytes, so a record
 * survives the round trip and compares equal.
 */
#include "TWaveFormatExtensible.h"

namespace {
// KSDATAFORMAT_SUBTYPE_PCM {00000001-0000-0010-8000-00AA00389B71}
constexpr std::array<uint8_t, 16> kPcmSubFormat = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Shifting out each byte, rather than copying memory, makes the order little-endian on any host.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

std::array<uint8_t, TWaveFormatExtensible::ByteSize> TWaveFormatExtensible::ToBytes() const {
  std::array<uint8_t, ByteSize> b{};
  Put16(&b[0], wFormatTag);
  Put16(&b[2], nChannels);
  Put32(&b[4], nSamplesPerSec);
  Put32(&b[8], nAvgBytesPerSec);
  Put16(&b[12], nBlockAlign);
  Put16(&b[14], wBitsPerSample);
  Put16(&b[16], cbSize);
  Put16(&b[18], wValidBitsPerSample);
  Put32(&b[20], dwChannelMask);
  // The sub-format identifier is copied byte for byte into offsets 24 to 39, not reordered.
  for (size_t i = 0; i < 16; ++i) b[24 + i] = SubFormat[i];
  return b;
}

TWaveFormatExtensible TWaveFormatExtensible::FromBytes(const uint8_t* b) {
  TWaveFormatExtensible f;
  f.wFormatTag = Get16(&b[0]);
  f.nChannels = Get16(&b[2]);
  f.nSamplesPerSec = Get32(&b[4]);
  f.nAvgBytesPerSec = Get32(&b[8]);
  f.nBlockAlign = Get16(&b[12]);
  f.wBitsPerSample = Get16(&b[14]);
  f.cbSize = Get16(&b[16]);
  f.wValidBitsPerSample = Get16(&b[18]);
  f.dwChannelMask = Get32(&b[20]);
  for (size_t i = 0; i < 16; ++i) f.SubFormat[i] = b[24 + i];
  return f;
}

TWaveFormatExtensible TWaveFormatExtensible::MakePcm(uint32_t SampleRate, uint16_t Channels,
                                                     uint16_t ContainerBits, uint16_t ValidBits,
                                                     uint32_t ChannelMask) {
  TWaveFormatExtensible f;
  f.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.nChannels = Channels;
  f.nSamplesPerSec = SampleRate;
  f.wBitsPerSample = ContainerBits;
  // Example: 2 channels of 24-bit containers give 2 * 3 = 6 bytes per frame; at 48000 Hz,
  // nAvgBytesPerSec is 288000.
  f.nBlockAlign = static_cast<uint16_t>(Channels * (ContainerBits / 8));
  f.nAvgBytesPerSec = SampleRate * f.nBlockAlign;
  // 22 extension bytes follow the 18-byte base: valid bits (2), mask (4) and sub-format (16), for
  // 40 in all.
  f.cbSize = 22;
  f.wValidBitsPerSample = ValidBits;
  // A mask of 0 becomes the first Channels positions; 2 channels give 0x3.
  f.dwChannelMask = ChannelMask != 0 ? ChannelMask : DefaultChannelMask(Channels);
  f.SubFormat = kPcmSubFormat;
  return f;
}
