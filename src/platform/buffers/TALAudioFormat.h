// Audio stream formats: TALAudioFormatBasic (rate, channels, bits, speaker
// mask), TALAudioFormat (adds the buffer size in frames) and
// TALOptionalAudioFormat (adds Enabled, so a component can leave a setting to
// its input).
//
// A format is owned by a component (or another persistent object), shares that
// component's lock and calls the component's change notification after a
// setter changed a value. Setters run inside the lock's write section; when the
// section is refused (the owner is being destroyed) they do nothing. The
// notification runs inside that section, so it sees a consistent format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TOWLock.h"
#include "TObject.h"
#include "TWaveFormatExtensible.h"

// Speaker positions of a channel mask; position p is bit (1 << p) of the
// extensible wave-format record's speaker mask.
enum TALSpeakerPosition : uint8_t {
  spFrontLeft,
  spFrontRight,
  spFrontCenter,
  spLowFrequency,
  spBackLeft,
  spBackRight,
  spFrontLeftOfCenter,
  spFrontRightOfCenter,
  spBackCenter,
  spSideLeft,
  spSideRight,
  spTopCenter,
  spTopFrontLeft,
  spTopFrontCenter,
  spTopFrontRight,
  spTopBackLeft,
  spTopBackCenter,
  spTopBackRight,
};
constexpr int TALSpeakerPositionCount = 18;

// A set of speaker positions, held as the record's speaker mask bits.
using TALChannelMask = uint32_t;

constexpr TALChannelMask SpeakerBit(TALSpeakerPosition Position) {
  return 1u << Position;
}
constexpr bool HasSpeaker(TALChannelMask Mask, TALSpeakerPosition Position) {
  return (Mask & SpeakerBit(Position)) != 0;
}
// The names of the positions, in order ("spFrontLeft", ...), as a description
// stores the set.
const std::vector<std::string>& SpeakerPositionNames();

class TALAudioFormatBasic : public TPersistent {
 public:
  using TChangeNotification = std::function<void()>;

  static constexpr uint32_t DefaultSampleRate = 11025;
  static constexpr uint16_t DefaultChannels = 2;
  static constexpr uint16_t DefaultBits = 16;
  static constexpr TALChannelMask DefaultChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;

  // Owner: the object this format belongs to (for description paths; may be
  // null). OnChange: called after a setter changed a value (may be empty).
  // Lock: the owner's lock (may be null: then setters take no section).
  TALAudioFormatBasic(TPersistent* AOwner, TChangeNotification OnChange, IOWLock Lock);

  uint32_t SampleRate() const { return FSampleRate; }
  // Below 1 is stored as 1.
  void SetSampleRate(uint32_t Value);
  uint16_t Channels() const { return FChannels; }
  // Clamped to 1..32.
  void SetChannels(uint16_t Value);
  // Valid bits per sample; clamped to 1..32. The container width follows
  // (up to 8 -> 8, up to 16 -> 16, up to 24 -> 24, else 32).
  uint16_t Bits() const { return FBits; }
  void SetBits(uint16_t Value);
  uint16_t ContainerBits() const;
  // The speaker positions of the channels; 0 stands for the first Channels positions.
  TALChannelMask ChannelMask() const { return FChannelMask; }
  void SetChannelMask(TALChannelMask Value);

  // The extensible PCM record of this format (40 bytes when written).
  TWaveFormatExtensible FormatRecord() const;
  // Takes rate, channels, valid bits and mask from a record (one notification).
  void SetFromRecord(const TWaveFormatExtensible& Record);

  // Copies every value of another format (of this class or a derived one) and
  // notifies once when anything changed.
  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() const override { return FOwner; }
  void GetPublishedProperties(TPropList& List) const override;

 protected:
  // Calls the change notification (inside the caller's write section).
  void Changed();
  // The write section for a setter; tests false only when the lock refused
  // it (the owner is being destroyed). Without a lock it is always granted.
  struct TWriteScope {
    TOWLockSection Section;
    bool Granted = true;
    explicit operator bool() const { return Granted; }
  };
  TWriteScope LockForWrite() const;
  // Copies the values of Source that this class holds; true when one changed.
  virtual bool CopyValuesFrom(const TALAudioFormatBasic& Source);

 private:
  TPersistent* FOwner;
  TChangeNotification FOnChange;
  IOWLock FLock;
  uint32_t FSampleRate = DefaultSampleRate;
  uint16_t FChannels = DefaultChannels;
  uint16_t FBits = DefaultBits;
  TALChannelMask FChannelMask = DefaultChannelMask;
};

class TALAudioFormat : public TALAudioFormatBasic {
 public:
  static constexpr uint32_t DefaultBufferSize = 1024;
  // The most frames a buffer of this format may hold: about 0.7 s at
  // 384 kHz, 32 MiB at 32 channels of 32 bits. Every buffer of that size is
  // made on an audio thread, so a larger one is refused before it is stored.
  static constexpr uint32_t MaxBufferSize = 262144;

  TALAudioFormat(TPersistent* AOwner, TChangeNotification OnChange, IOWLock Lock);

  // Frames per buffer; below 1 is stored as 1, above MaxBufferSize raises
  // EInvalidOperation and changes nothing.
  uint32_t BufferSize() const { return FBufferSize; }
  void SetBufferSize(uint32_t Value);

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  bool CopyValuesFrom(const TALAudioFormatBasic& Source) override;

 private:
  uint32_t FBufferSize = DefaultBufferSize;
};

class TALOptionalAudioFormat : public TALAudioFormat {
 public:
  TALOptionalAudioFormat(TPersistent* AOwner, TChangeNotification OnChange, IOWLock Lock);

  // False (the default): the owner takes the format from its input instead.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  bool CopyValuesFrom(const TALAudioFormatBasic& Source) override;

 private:
  bool FEnabled = false;
};
