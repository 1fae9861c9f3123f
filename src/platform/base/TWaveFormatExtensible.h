// The 40-byte extensible wave-format record that a start-wave carries,
// little-endian: format tag, channels, frames per second, average bytes per
// second, bytes per frame, container bits, extension size, valid bits, speaker
// mask, sub-format identifier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint16_t WAVE_FORMAT_PCM = 0x0001;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The highest sample rate in Hz that the system's components take (the WAV
// player plays files up to it; the note detector refuses streams above it).
constexpr uint32_t MaxStreamSampleRate = 384000;

struct TWaveFormatExtensible {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
  uint16_t wValidBitsPerSample = 0;
  uint32_t dwChannelMask = 0;
  std::array<uint8_t, 16> SubFormat{};

  static constexpr size_t ByteSize = 40;

  std::array<uint8_t, ByteSize> ToBytes() const;
  static TWaveFormatExtensible FromBytes(const uint8_t* Bytes);  // reads 40 bytes

  // An extensible PCM record (sub-format KSDATAFORMAT_SUBTYPE_PCM) for the
  // given shape; a ChannelMask of 0 stands for the first Channels speaker positions.
  static TWaveFormatExtensible MakePcm(uint32_t SampleRate, uint16_t Channels,
                                       uint16_t ContainerBits, uint16_t ValidBits,
                                       uint32_t ChannelMask);

  bool operator==(const TWaveFormatExtensible&) const = default;
};

// Speaker-position bits of the channel mask.
constexpr uint32_t SPEAKER_FRONT_LEFT = 0x1;
constexpr uint32_t SPEAKER_FRONT_RIGHT = 0x2;
constexpr uint32_t SPEAKER_FRONT_CENTER = 0x4;

// The mask that stands for the first Channels speaker positions.
inline uint32_t DefaultChannelMask(unsigned Channels) {
  return Channels >= 32 ? 0xFFFFFFFFu : ((1u << Channels) - 1u);
}
