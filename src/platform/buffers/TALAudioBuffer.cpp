#include "TALAudioBuffer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "Numeric.h"
#include "TALSampleCodec.h"
#include "TOWNodePool.h"
#include "TWaveFormatExtensible.h"

static_assert(std::endian::native == std::endian::little,
              "sample access assumes a little-endian host (PCM is little-endian)");

// The shared sample block. Holders counts the TALAudioBuffer objects that use
// it; a writer that finds itself the only holder may write in place. The count
// is released by a holder that lets go and acquired by the writer that tests
// it, so every read a former sibling made happens before the write.
struct TALAudioBuffer::TBlock {
  // The samples come from the node pool's block classes: a stream of buffers
  // reuses a few freed blocks instead of allocating samples for each buffer.
  std::vector<uint8_t, TOWBlockAllocator<uint8_t>> Data;
  TALTimeStamp Stamp;
  std::atomic<int> Holders{0};
};

std::shared_ptr<TALAudioBuffer::TBlock> TALAudioBuffer::NewBlock(size_t Capacity) {
  auto block = std::allocate_shared<TBlock>(TOWPoolAllocator<TBlock>());
  block->Data.reserve(Capacity);
  return block;
}

namespace {

uint8_t SilenceByte(uint16_t Bits) {
  return Bits == 8 ? 127 : 0;
}

using sample_codec::TWidth;

// Raw sample as GetSample gives it.
int32_t LoadRaw(const uint8_t* P, uint16_t Bits) {
  return sample_codec::WithWidth(
      Bits, [P](auto Tag) { return sample_codec::LoadRaw<decltype(Tag)::value>(P); });
}

// Stores the low Bits bits of V.
void StoreLow(uint8_t* P, uint16_t Bits, uint32_t V) {
  sample_codec::WithWidth(Bits,
                          [P, V](auto Tag) { sample_codec::StoreLow<decltype(Tag)::value>(P, V); });
}

// A sample of Bits bits as a left-justified signed 32-bit value, and back.
int32_t ToWide(const uint8_t* P, uint16_t Bits) {
  return sample_codec::WithWidth(
      Bits, [P](auto Tag) { return sample_codec::LoadWide<decltype(Tag)::value>(P); });
}

void FromWide(uint8_t* P, uint16_t Bits, int32_t V) {
  sample_codec::WithWidth(
      Bits, [P, V](auto Tag) { sample_codec::StoreWide<decltype(Tag)::value>(P, V); });
}

// A list of one int per channel, kept inline for the usual channel counts,
// so that the channel maps of CopyTo and MixAdd (built for every buffer of
// differing layouts) allocate nothing.
class TChannelList {
 public:
  size_t size() const { return FSize; }
  int* begin() { return Data(); }
  int* end() { return Data() + FSize; }
  const int* begin() const { return Data(); }
  const int* end() const { return Data() + FSize; }
  int& operator[](size_t I) { return Data()[I]; }
  int operator[](size_t I) const { return Data()[I]; }
  void reserve(size_t N) {
    if (N > Inline) FMore.reserve(N);
  }
  void push_back(int V) {
    if (FSize < Inline) {
      FInline[FSize] = V;
    } else {
      if (FSize == Inline) FMore.assign(FInline.begin(), FInline.end());
      FMore.push_back(V);
    }
    ++FSize;
  }
  void assign(size_t N, int V) {
    FSize = 0;
    FMore.clear();
    for (size_t i = 0; i < N; ++i) push_back(V);
  }

 private:
  static constexpr size_t Inline = 16;
  int* Data() { return FSize <= Inline ? FInline.data() : FMore.data(); }
  const int* Data() const { return FSize <= Inline ? FInline.data() : FMore.data(); }
  std::array<int, Inline> FInline{};
  std::vector<int> FMore;  // every entry, once there are more than Inline
  size_t FSize = 0;
};

// Speaker positions of the channels: channel i stands at the i-th set bit of
// the mask; channels beyond the set bits get positions 32, 33, ... in order.
TChannelList ChannelPositions(uint32_t Mask, uint16_t Channels) {
  TChannelList pos;
  pos.reserve(Channels);
  for (int bit = 0; bit < 32 && pos.size() < Channels; ++bit)
    if (Mask & (1u << bit)) pos.push_back(bit);
  int extra = 32;
  while (pos.size() < Channels) pos.push_back(extra++);
  return pos;
}

// For each channel of Dest: the channel of Src at the same speaker, or -1.
TChannelList ChannelMap(uint32_t SrcMask, uint16_t SrcChannels, uint32_t DestMask,
                        uint16_t DestChannels) {
  const TChannelList src = ChannelPositions(SrcMask, SrcChannels);
  const TChannelList dst = ChannelPositions(DestMask, DestChannels);
  TChannelList map;
  map.assign(DestChannels, -1);
  for (size_t d = 0; d < dst.size(); ++d) {
    auto it = std::find(src.begin(), src.end(), dst[d]);
    if (it != src.end()) map[d] = static_cast<int>(it - src.begin());
  }
  return map;
}

std::string Describe(uint32_t Frame, uint32_t Count, uint32_t Frames) {
  return "frames " + std::to_string(Frame) + ".." + std::to_string(uint64_t{Frame} + Count) +
         " of a buffer of " + std::to_string(Frames) + " frames";
}

}  // namespace

TALAudioBuffer::TALAudioBuffer() {
  Attach(NewBlock(0));
}

TALAudioBuffer::TALAudioBuffer(uint32_t SampleRate, uint16_t ValidBits, uint16_t Channels,
                               uint32_t Frames, uint32_t ChannelMask) {
  if (ValidBits < 1 || ValidBits > 32)
    throw EALAudioBufferError("Audio buffer: " + std::to_string(ValidBits) +
                              " valid bits per sample is not supported (1..32)");
  uint16_t bits = sample_codec::ContainerBitsFor(ValidBits);
  if (uint32_t{Channels} * (bits / 8u) > 0xFFFFu)
    throw EALAudioBufferError("Audio buffer: " + std::to_string(Channels) +
                              " channels do not fit a frame of at most 65535 bytes");
  FSampleRate = SampleRate;
  FChannels = Channels;
  FBits = bits;
  FValidBits = ValidBits;
  FChannelMask = ChannelMask;
  FFrames = Frames;
  auto block = NewBlock(size_t{Frames} * BlockAlign());
  block->Data.assign(size_t{Frames} * BlockAlign(), SilenceByte(bits));
  Attach(std::move(block));
}

TALAudioBuffer::TALAudioBuffer(const TALAudioBuffer& Other) : TOWDataBuffer() {
  Assign(Other);
}

TALAudioBuffer::~TALAudioBuffer() {
  if (FBlock) FBlock->Holders.fetch_sub(1, std::memory_order_release);
}

IALAudioBuffer TALAudioBuffer::Create(uint32_t SampleRate, uint16_t ValidBits, uint16_t Channels,
                                      uint32_t Frames, uint32_t ChannelMask) {
  return std::allocate_shared<TALAudioBuffer>(TOWPoolAllocator<TALAudioBuffer>(), SampleRate,
                                              ValidBits, Channels, Frames, ChannelMask);
}

IALAudioBuffer TALAudioBuffer::Share(const TALAudioBuffer& Other) {
  return std::allocate_shared<TALAudioBuffer>(TOWPoolAllocator<TALAudioBuffer>(), Other);
}

void TALAudioBuffer::Attach(std::shared_ptr<TBlock> Block) {
  Block->Holders.fetch_add(1, std::memory_order_relaxed);
  if (FBlock) FBlock->Holders.fetch_sub(1, std::memory_order_release);
  FBlock = std::move(Block);
}

void TALAudioBuffer::Assign(const TALAudioBuffer& Other) {
  if (&Other == this) return;
  FSampleRate = Other.FSampleRate;
  FChannels = Other.FChannels;
  FBits = Other.FBits;
  FValidBits = Other.FValidBits;
  FChannelMask = Other.FChannelMask;
  FFrames = Other.FFrames;
  Attach(Other.FBlock);
}

bool TALAudioBuffer::IsShared() const {
  return FBlock->Holders.load(std::memory_order_acquire) > 1;
}

void TALAudioBuffer::MakeUnique() {
  if (!IsShared()) return;
  auto copy = NewBlock(FBlock->Data.size());
  copy->Data = FBlock->Data;
  copy->Stamp = FBlock->Stamp;
  Attach(std::move(copy));
}

uint32_t TALAudioBuffer::FrameCount() const {
  return FFrames;
}

void TALAudioBuffer::SetFrameCount(uint32_t Count, bool Keep) {
  if (Keep && Count == FFrames) return;
  const size_t newBytes = size_t{Count} * BlockAlign();
  const uint8_t silence = SilenceByte(FBits);
  if (IsShared()) {
    // Siblings keep the old shape and samples: build a new block.
    auto block = NewBlock(newBytes);
    block->Stamp = FBlock->Stamp;
    block->Data.assign(newBytes, silence);
    if (Keep) {
      size_t keep = std::min(newBytes, FBlock->Data.size());
      std::memcpy(block->Data.data(), FBlock->Data.data(), keep);
    }
    Attach(std::move(block));
  } else {
    auto& data = FBlock->Data;
    if (Keep) {
      data.resize(newBytes, silence);
    } else {
      data.assign(newBytes, silence);
    }
  }
  FFrames = Count;
}

uint32_t TALAudioBuffer::SampleRate() const {
  return FSampleRate;
}
uint16_t TALAudioBuffer::Channels() const {
  return FChannels;
}
uint16_t TALAudioBuffer::BitsPerSample() const {
  return FBits;
}
uint16_t TALAudioBuffer::ValidBits() const {
  return FValidBits;
}
uint16_t TALAudioBuffer::BlockAlign() const {
  return static_cast<uint16_t>(FChannels * (FBits / 8));
}
uint32_t TALAudioBuffer::ChannelMask() const {
  if (FChannels == 0) return FChannelMask;
  return FChannelMask != 0 ? FChannelMask : DefaultChannelMask(FChannels);
}

const uint8_t* TALAudioBuffer::ReadData() const {
  return FBlock->Data.data();
}

uint8_t* TALAudioBuffer::WriteData() {
  MakeUnique();
  return FBlock->Data.data();
}

size_t TALAudioBuffer::ByteCount() const {
  return size_t{FFrames} * BlockAlign();
}

TALTimeStamp& TALAudioBuffer::TimeStamp() {
  return FBlock->Stamp;
}
const TALTimeStamp& TALAudioBuffer::TimeStamp() const {
  return FBlock->Stamp;
}

void TALAudioBuffer::CopyTo(uint32_t SrcFrame, TALAudioBuffer& Dest, uint32_t DestFrame,
                            uint32_t Count) const {
  if (uint64_t{SrcFrame} + Count > FFrames)
    throw EALAudioBufferError("Audio buffer CopyTo: source " + Describe(SrcFrame, Count, FFrames) +
                              " is out of range");
  if (uint64_t{DestFrame} + Count > Dest.FFrames)
    throw EALAudioBufferError("Audio buffer CopyTo: destination " +
                              Describe(DestFrame, Count, Dest.FFrames) + " is out of range");
  if (Count == 0 || Dest.FChannels == 0) return;
  if (&Dest == this) {
    // Overlapping ranges of one block: go through a private copy.
    TALAudioBuffer temp(FSampleRate, FValidBits, FChannels, Count, FChannelMask);
    CopyTo(SrcFrame, temp, 0, Count);
    temp.CopyTo(0, Dest, DestFrame, Count);
    return;
  }
  // Dest gets a private block first; when it shared ours, ours stays as it was.
  uint8_t* dst = Dest.WriteData() + size_t{DestFrame} * Dest.BlockAlign();
  const uint8_t* src = ReadData() + size_t{SrcFrame} * BlockAlign();
  // The same layout (width, channels, speakers) maps every channel onto
  // itself: copy the frames without building the speaker map, which costs
  // three allocations per call on the per-buffer paths (history rings,
  // delay line, input queues).
  if (FBits == Dest.FBits && FChannels == Dest.FChannels && ChannelMask() == Dest.ChannelMask()) {
    std::memcpy(dst, src, size_t{Count} * BlockAlign());
    return;
  }
  const TChannelList map = ChannelMap(ChannelMask(), FChannels, Dest.ChannelMask(), Dest.FChannels);
  const size_t srcAlign = BlockAlign(), dstAlign = Dest.BlockAlign();
  const size_t srcBytes = FBits / 8, dstBytes = Dest.FBits / 8;

  bool identity = FBits == Dest.FBits && FChannels == Dest.FChannels;
  for (size_t c = 0; identity && c < map.size(); ++c) identity = map[c] == static_cast<int>(c);
  if (identity) {
    std::memcpy(dst, src, size_t{Count} * srcAlign);
    return;
  }
  const uint8_t silence = SilenceByte(Dest.FBits);
  for (uint32_t f = 0; f < Count; ++f) {
    const uint8_t* s = src + f * srcAlign;
    uint8_t* d = dst + f * dstAlign;
    for (size_t c = 0; c < map.size(); ++c) {
      uint8_t* dc = d + c * dstBytes;
      if (map[c] < 0) {
        std::memset(dc, silence, dstBytes);
      } else if (FBits == Dest.FBits) {
        std::memcpy(dc, s + map[c] * srcBytes, dstBytes);
      } else {
        FromWide(dc, Dest.FBits, ToWide(s + map[c] * srcBytes, FBits));
      }
    }
  }
}

void TALAudioBuffer::Clear() {
  if (ByteCount() == 0) return;
  const uint8_t silence = SilenceByte(FBits);
  if (IsShared()) {
    // No need to copy samples that are about to be overwritten.
    auto block = NewBlock(ByteCount());
    block->Stamp = FBlock->Stamp;
    block->Data.assign(ByteCount(), silence);
    Attach(std::move(block));
    return;
  }
  std::fill(FBlock->Data.begin(), FBlock->Data.end(), silence);
}

int32_t TALAudioBuffer::GetSample(uint32_t Frame, uint16_t Channel) const {
  if (Frame >= FFrames || Channel >= FChannels)
    throw EALAudioBufferError("Audio buffer GetSample: frame " + std::to_string(Frame) +
                              ", channel " + std::to_string(Channel) + " outside " +
                              std::to_string(FFrames) + " frames of " + std::to_string(FChannels) +
                              " channels");
  return LoadRaw(ReadData() + size_t{Frame} * BlockAlign() + Channel * (FBits / 8), FBits);
}

void TALAudioBuffer::SetSample(uint32_t Frame, uint16_t Channel, int32_t Value) {
  if (Frame >= FFrames || Channel >= FChannels)
    throw EALAudioBufferError("Audio buffer SetSample: frame " + std::to_string(Frame) +
                              ", channel " + std::to_string(Channel) + " outside " +
                              std::to_string(FFrames) + " frames of " + std::to_string(FChannels) +
                              " channels");
  StoreLow(WriteData() + size_t{Frame} * BlockAlign() + Channel * (FBits / 8), FBits,
           static_cast<uint32_t>(Value));
}

ISLIntegerBuffer TALAudioBuffer::GetChannelIntegers(uint16_t Channel) const {
  std::vector<int32_t> values(Channel < FChannels ? FFrames : 0);
  ReadChannelIntegers(Channel, values.data());
  return std::make_shared<TSLIntegerBuffer>(std::move(values));
}

void TALAudioBuffer::ReadChannelIntegers(uint16_t Channel, int32_t* Out) const {
  if (Channel >= FChannels)
    throw EALAudioBufferError("Audio buffer GetChannelIntegers: channel " +
                              std::to_string(Channel) + " of a buffer of " +
                              std::to_string(FChannels) + " channels");
  // A 0-frame buffer may have no sample block to address.
  if (!sample_codec::HasSamples(ReadData(), FFrames)) return;
  const size_t align = BlockAlign();
  sample_codec::WithWidth(FBits, [&](auto Tag) {
    constexpr TWidth w = decltype(Tag)::value;
    sample_codec::ReadSigned<w>(ReadData() + Channel * sample_codec::Bytes<w>, align, FFrames, Out);
  });
}

void TALAudioBuffer::MultiplyBy(double Factor) {
  if (Factor == 1.0 || ByteCount() == 0) return;
  uint8_t* p = WriteData();
  const size_t count = size_t{FFrames} * FChannels;
  // Every product stays below 2^51 when |Factor| is below 2^19 (samples are
  // below 2^32 in magnitude): the nearest integer is then rounded inline.
  // Larger or non-finite factors take the general reduction per sample.
  const bool inline_round = std::fabs(Factor) < 524288.0;
  sample_codec::WithWidth(FBits, [&](auto Tag) {
    constexpr TWidth w = decltype(Tag)::value;
    constexpr size_t bytes = sample_codec::Bytes<w>;
    // 8-bit: the unsigned stored value is scaled (about 0, not about 127).
    auto load = [](const uint8_t* S) {
      if constexpr (w == TWidth::U8)
        return sample_codec::LoadRaw<w>(S);
      else
        return sample_codec::LoadSigned<w>(S);
    };
    if (inline_round) {
      for (size_t i = 0; i < count; ++i)
        sample_codec::StoreLow<w>(
            p + bytes * i,
            static_cast<uint32_t>(sample_codec::EncodeWrapped(Factor * load(p + bytes * i))));
    } else {
      for (size_t i = 0; i < count; ++i)
        sample_codec::StoreLow<w>(p + bytes * i, LowBitsOfNearest(Factor * load(p + bytes * i)));
    }
  });
}

void TALAudioBuffer::MixAdd(const TALAudioBuffer& Other) {
  const uint32_t frames = std::min(FFrames, Other.FFrames);
  if (frames == 0 || FChannels == 0 || Other.FChannels == 0) return;

  // Other's samples in this buffer's width.
  const TALAudioBuffer* src = &Other;
  std::optional<TALAudioBuffer> converted;  // made only for another width
  if (Other.FBits != FBits) {
    converted.emplace(Other.FSampleRate, FValidBits, Other.FChannels, frames, Other.FChannelMask);
    Other.CopyTo(0, *converted, 0, frames);
    src = &*converted;
  }
  TChannelList map;
  if (src->FChannels == 1) {
    map.assign(FChannels, 0);
  } else {
    map = ChannelMap(src->ChannelMask(), src->FChannels, ChannelMask(), FChannels);
  }
  uint8_t* d = WriteData();
  // Read Other only after our own block is private (Other may be this buffer).
  const uint8_t* s = src->ReadData();
  const size_t dAlign = BlockAlign(), sAlign = src->BlockAlign();
  // Every channel onto the same channel of a buffer of the same layout: one
  // run over all samples. Otherwise one run per mapped channel.
  bool identity = src->FChannels == FChannels;
  for (size_t c = 0; identity && c < map.size(); ++c) identity = map[c] == static_cast<int>(c);
  sample_codec::WithWidth(FBits, [&](auto Tag) {
    constexpr TWidth w = decltype(Tag)::value;
    constexpr size_t bytes = sample_codec::Bytes<w>;
    // 8-bit: (d + s - 127) mod 256; 16-bit saturating; 24/32-bit wrapping.
    auto add = [](uint8_t* Dp, const uint8_t* Sp) {
      if constexpr (w == TWidth::U8) {
        Dp[0] = static_cast<uint8_t>(Dp[0] + Sp[0] - 127);
      } else if constexpr (w == TWidth::S16) {
        const int32_t sum = sample_codec::LoadSigned<w>(Dp) + sample_codec::LoadSigned<w>(Sp);
        sample_codec::StoreLow<w>(Dp, static_cast<uint32_t>(std::clamp(sum, -32768, 32767)));
      } else {
        sample_codec::StoreLow<w>(Dp, static_cast<uint32_t>(sample_codec::LoadRaw<w>(Dp)) +
                                          static_cast<uint32_t>(sample_codec::LoadRaw<w>(Sp)));
      }
    };
    if (identity) {
      const size_t count = size_t{frames} * FChannels;
      for (size_t i = 0; i < count; ++i) add(d + i * bytes, s + i * bytes);
      return;
    }
    for (size_t c = 0; c < map.size(); ++c) {
      if (map[c] < 0) continue;
      uint8_t* dc = d + c * bytes;
      const uint8_t* sc = s + static_cast<size_t>(map[c]) * bytes;
      for (uint32_t f = 0; f < frames; ++f) add(dc + f * dAlign, sc + f * sAlign);
    }
  });
}
