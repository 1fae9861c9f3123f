// TALAudioBuffer: interleaved PCM frames in a stream's format, used through the
// counted handle IALAudioBuffer.
//
// The sample block is shared between buffers (Assign, or constructing from
// another buffer) and copied on the first write (WriteData and every mutating
// call), so a stage that changes samples never changes its upstream's or its
// siblings'. The time stamp lives with the shared block: every holder of the
// same block sees it, and a copy made on write keeps it.
//
// Sample widths: 8-bit unsigned (silence 127), 16-bit signed, 24-bit packed
// signed little-endian (three bytes), 32-bit signed. A channel mask of 0 stands
// for the first channel-count speaker positions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ClassLibError.h"
#include "TOWOperations.h"

// Bad arguments to an audio buffer (frame ranges, channel indices, widths).
class EALAudioBufferError : public EClassLibError {
  using EClassLibError::EClassLibError;
};

class TALAudioBuffer;
using IALAudioBuffer = std::shared_ptr<TALAudioBuffer>;

// Times in 100-ns units.
struct TALTimeStamp {
  bool Valid = false;
  int64_t StartTime = 0;
  int64_t EndTime = 0;
};

// One channel of a buffer as signed 32-bit values (GetChannelIntegers).
class TSLIntegerBuffer {
 public:
  explicit TSLIntegerBuffer(std::vector<int32_t> Values) : FData(std::move(Values)) {}
  const int32_t* Data() const { return FData.data(); }
  int32_t* Data() { return FData.data(); }
  size_t Size() const { return FData.size(); }

 private:
  std::vector<int32_t> FData;
};
using ISLIntegerBuffer = std::shared_ptr<TSLIntegerBuffer>;

class TALAudioBuffer : public TOWDataBuffer {
 public:
  // An empty buffer (0 frames, 0 channels); Assign gives it another's block.
  TALAudioBuffer();
  // A silent buffer of Frames frames. The container width follows ValidBits
  // (up to 8 -> 8, up to 16 -> 16, up to 24 -> 24, else 32). ValidBits must be
  // 1..32 (EALAudioBufferError otherwise).
  TALAudioBuffer(uint32_t SampleRate, uint16_t ValidBits, uint16_t Channels, uint32_t Frames,
                 uint32_t ChannelMask = 0);
  // A new buffer sharing Other's sample block (no samples copied).
  explicit TALAudioBuffer(const TALAudioBuffer& Other);
  ~TALAudioBuffer() override;
  TALAudioBuffer& operator=(const TALAudioBuffer&) = delete;

  static IALAudioBuffer Create(uint32_t SampleRate, uint16_t ValidBits, uint16_t Channels,
                               uint32_t Frames, uint32_t ChannelMask = 0);
  // A new buffer object sharing Other's samples.
  static IALAudioBuffer Share(const TALAudioBuffer& Other);

  // Shares Other's sample block and shape.
  void Assign(const TALAudioBuffer& Other);

  uint32_t FrameCount() const;
  // Changes the frame count; with Keep the first Min(old, new) frames are kept
  // (the rest silent), otherwise all frames are silent.
  void SetFrameCount(uint32_t Count, bool Keep = true);

  uint32_t SampleRate() const;
  uint16_t Channels() const;
  uint16_t BitsPerSample() const;  // container bits: 8, 16, 24 or 32
  uint16_t ValidBits() const;
  uint16_t BlockAlign() const;   // bytes per frame
  uint32_t ChannelMask() const;  // the effective mask (never 0 for Channels > 0)

  // The raw interleaved bytes. ReadData never copies; WriteData copies the
  // block first when it is shared.
  const uint8_t* ReadData() const;
  uint8_t* WriteData();
  size_t ByteCount() const;
  bool IsShared() const;  // another buffer holds the same block

  TALTimeStamp& TimeStamp();
  const TALTimeStamp& TimeStamp() const;

  // Copies Count frames from SrcFrame into Dest at DestFrame, converting the
  // sample width and matching channels by speaker position; Dest channels whose
  // speaker this buffer lacks receive silence. Both ranges must lie inside
  // their buffers (EALAudioBufferError). Dest may be this buffer (overlapping
  // ranges are copied as if through a temporary).
  //
  // Width conversion shifts by the width difference, like moving the binary
  // point: a sample is widened to a left-justified 32-bit value and narrowed by
  // an arithmetic right shift (rounding toward minus infinity). 8-bit samples
  // take 127 as zero (the platform's 8-bit silence), so an 8-bit s becomes the
  // signed (s - 127) << 8 in 16 bits, saturated (255 gives 32767), and a
  // 16-bit v becomes (v >> 8) + 127, limited to 0..255.
  //
  // Speakers: channel i stands at the i-th set bit of the channel mask.
  // Channels beyond the mask's set bits have no speaker of the mask; they match
  // the other buffer's extra channels in order.
  void CopyTo(uint32_t SrcFrame, TALAudioBuffer& Dest, uint32_t DestFrame, uint32_t Count) const;
  // Silence in every sample (8-bit: 127, others 0).
  void Clear();
  // One sample, raw: 8-bit as the unsigned byte, 16-bit sign-extended, 24-bit
  // zero-extended (the three bytes), 32-bit as is. SetSample stores the low bits.
  int32_t GetSample(uint32_t Frame, uint16_t Channel) const;
  void SetSample(uint32_t Frame, uint16_t Channel, int32_t Value);
  // One channel as signed values: 8-bit less 127, 16/24-bit sign-extended, 32-bit as is.
  ISLIntegerBuffer GetChannelIntegers(uint16_t Channel) const;
  // The same values into Out (FrameCount of them), allocating nothing: for
  // callers that read every buffer of a stream into storage of their own.
  void ReadChannelIntegers(uint16_t Channel, int32_t* Out) const;

  // Every sample s := Round(Factor * s), kept in the sample's width by dropping
  // higher bits (8-bit on the unsigned byte value); Factor exactly 1.0 leaves
  // the buffer untouched (and unshared). A product that is not finite stores 0.
  void MultiplyBy(double Factor);
  // Adds Other's samples over Min(both frame counts) frames, channels matched by
  // speaker position; a one-channel Other is added into every channel. 8-bit:
  // (d + s - 127) mod 256; 16-bit saturating; 24/32-bit wrapping. An Other of
  // another width is first converted to this width as CopyTo converts. A
  // channel whose speaker Other lacks is left as it is.
  void MixAdd(const TALAudioBuffer& Other);

 private:
  struct TBlock;
  // An empty sample block with room for at least Capacity bytes (its storage
  // comes from the node pool's blocks).
  static std::shared_ptr<TBlock> NewBlock(size_t Capacity);
  void MakeUnique();
  void Attach(std::shared_ptr<TBlock> Block);
  std::shared_ptr<TBlock> FBlock;
  // The shape is this buffer's own; the block only holds bytes and the stamp.
  uint32_t FSampleRate = 0;
  uint16_t FChannels = 0;
  uint16_t FBits = 0;
  uint16_t FValidBits = 0;
  uint32_t FChannelMask = 0;
  uint32_t FFrames = 0;
};
