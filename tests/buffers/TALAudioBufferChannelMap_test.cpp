// Channel matching by speaker position for layouts wider than the channel
// lists keep inline (more than sixteen channels).
#include <gtest/gtest.h>

#include "TALAudioBuffer.h"

namespace {

int32_t Sample16(uint32_t Frame, uint16_t Channel) {
  return static_cast<int32_t>(Frame * 37 + Channel * 101) - 900;
}

IALAudioBuffer Wide16(uint16_t Channels, uint32_t Mask, uint32_t Frames) {
  IALAudioBuffer b = TALAudioBuffer::Create(11025, 16, Channels, Frames, Mask);
  for (uint32_t f = 0; f < Frames; ++f)
    for (uint16_t c = 0; c < Channels; ++c) b->SetSample(f, c, Sample16(f, c));
  return b;
}

}  // namespace

// Source: speakers 0 and 1, then 18 channels without a speaker of the mask.
// Destination: speakers 1 and 2, then 18 such channels. Destination channel 0
// (speaker 1) takes source channel 1, channel 1 (speaker 2) is silent, and
// the extra channels match in order; 16-bit samples widen to 32 bits.
TEST(TALAudioBufferChannelMap, WideLayoutsMatchBySpeakerAndExtraChannelsInOrder) {
  constexpr uint16_t Channels = 20;
  constexpr uint32_t Frames = 5;
  IALAudioBuffer src = Wide16(Channels, 0x3, Frames);
  IALAudioBuffer dst = TALAudioBuffer::Create(11025, 32, Channels, Frames, 0x6);
  src->CopyTo(0, *dst, 0, Frames);
  for (uint32_t f = 0; f < Frames; ++f) {
    EXPECT_EQ(dst->GetSample(f, 0), Sample16(f, 1) * 65536) << "frame " << f;
    EXPECT_EQ(dst->GetSample(f, 1), 0) << "frame " << f;
    for (uint16_t c = 2; c < Channels; ++c)
      EXPECT_EQ(dst->GetSample(f, c), Sample16(f, c) * 65536) << "frame " << f << " channel " << c;
  }
}

TEST(TALAudioBufferChannelMap, WideMixAddAddsEveryMatchingChannel) {
  constexpr uint16_t Channels = 20;
  constexpr uint32_t Frames = 4;
  IALAudioBuffer a = Wide16(Channels, 0, Frames);
  IALAudioBuffer b = Wide16(Channels, 0, Frames);
  a->MixAdd(*b);
  for (uint32_t f = 0; f < Frames; ++f)
    for (uint16_t c = 0; c < Channels; ++c)
      EXPECT_EQ(a->GetSample(f, c), 2 * Sample16(f, c)) << "frame " << f << " channel " << c;
}
