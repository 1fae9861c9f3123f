/*
 * Implements the three format levels declared in the header: a base holding sample rate, channels,
 * valid bits and speaker mask, a level that adds frames per buffer, and one that adds an enabled
 * flag. Each setter takes the owner's write section through LockForWrite, clamps the value, stores
 * it and calls Changed only when the stored value differs. Assign and SetFromRecord update several
 * fields under one section and notify at most once. CopyValuesFrom is virtual: each level runs its
 * base's copy first, then copies its own field only when the source is of that level too.
 */
#include "TALAudioFormat.h"

#include <algorithm>
#include <string>

#include "ClassLibError.h"
#include "PropertyTable.h"

// The names follow enum order, so name i stands for bit (1 << i). The local static is built once,
// on the first call.
const std::vector<std::string>& SpeakerPositionNames() {
  static const std::vector<std::string> names = {
      "spFrontLeft",     "spFrontRight",     "spFrontCenter",       "spLowFrequency",
      "spBackLeft",      "spBackRight",      "spFrontLeftOfCenter", "spFrontRightOfCenter",
      "spBackCenter",    "spSideLeft",       "spSideRight",         "spTopCenter",
      "spTopFrontLeft",  "spTopFrontCenter", "spTopFrontRight",     "spTopBackLeft",
      "spTopBackCenter", "spTopBackRight"};
  return names;
}

namespace {

// The channel mask as a set property: stored as the names of its positions.
TPropInfo PropChannelMask() {
  TPropInfo p;
  p.Name = "ChannelMask";
  p.Kind = TPropKind::Set;
  p.EnumNames = SpeakerPositionNames();
  p.Read = [](TPersistent& o, TReader& r) {
    TALChannelMask mask = 0;
    // Each name maps to its index in the list; for example {"spFrontLeft", "spFrontCenter"} gives
    // bits 0 and 2, a mask of 5. The whole mask is built first and set once, so the owner is
    // notified only once.
    for (const std::string& name : r.ReadSet())
      mask |= 1u << prop_detail::EnumIndex(SpeakerPositionNames(), name, "ChannelMask");
    static_cast<TALAudioFormatBasic&>(o).SetChannelMask(mask);
  };
  p.Write = [](const TPersistent& o, TWriter& w) {
    TALChannelMask mask = static_cast<const TALAudioFormatBasic&>(o).ChannelMask();
    std::vector<std::string> names;
    // Only bits below TALSpeakerPositionCount have names, so only those bits are written.
    for (int i = 0; i < TALSpeakerPositionCount; ++i)
      if (mask & (1u << i)) names.push_back(SpeakerPositionNames()[i]);
    w.WriteSet(names);
  };
  return p;
}

}  // namespace

// ---- TALAudioFormatBasic ----

TALAudioFormatBasic::TALAudioFormatBasic(TPersistent* AOwner, TChangeNotification OnChange,
                                         IOWLock Lock)
    : FOwner(AOwner), FOnChange(std::move(OnChange)), FLock(std::move(Lock)) {}

// Without a lock, Section stays empty and Granted keeps its default of true. With a lock, Granted
// is true only if WriteLock returned a section. The caller holds the returned scope until it
// returns, so Changed runs inside the section.
TALAudioFormatBasic::TWriteScope TALAudioFormatBasic::LockForWrite() const {
  TWriteScope scope;
  if (FLock) {
    scope.Section = FLock->WriteLock();
    scope.Granted = static_cast<bool>(scope.Section);
  }
  return scope;
}

void TALAudioFormatBasic::Changed() {
  if (FOnChange) FOnChange();
}

// Every setter: take the write section, store the clamped value, notify only
// on a change. A refused section (owner being destroyed) changes nothing.
void TALAudioFormatBasic::SetSampleRate(uint32_t Value) {
  auto scope = LockForWrite();
  if (!scope) return;
  // The clamp comes before the comparison, so setting 0 when the rate is already 1 sends no
  // notification.
  Value = std::max<uint32_t>(Value, 1);
  if (FSampleRate == Value) return;
  FSampleRate = Value;
  Changed();
}

void TALAudioFormatBasic::SetChannels(uint16_t Value) {
  auto scope = LockForWrite();
  if (!scope) return;
  // For example, 40 channels are stored as 32 and 0 as 1.
  Value = std::clamp<uint16_t>(Value, 1, 32);
  if (FChannels == Value) return;
  FChannels = Value;
  Changed();
}

void TALAudioFormatBasic::SetBits(uint16_t Value) {
  auto scope = LockForWrite();
  if (!scope) return;
  Value = std::clamp<uint16_t>(Value, 1, 32);
  if (FBits == Value) return;
  FBits = Value;
  Changed();
}

void TALAudioFormatBasic::SetChannelMask(TALChannelMask Value) {
  auto scope = LockForWrite();
  if (!scope) return;
  if (FChannelMask == Value) return;
  FChannelMask = Value;
  Changed();
}

// For example, 12 valid bits need a 16-bit container, and 20 need a 24-bit one.
uint16_t TALAudioFormatBasic::ContainerBits() const {
  if (FBits <= 8) return 8;
  if (FBits <= 16) return 16;
  if (FBits <= 24) return 24;
  return 32;
}

TWaveFormatExtensible TALAudioFormatBasic::FormatRecord() const {
  return TWaveFormatExtensible::MakePcm(FSampleRate, FChannels, ContainerBits(), FBits,
                                        FChannelMask);
}

void TALAudioFormatBasic::SetFromRecord(const TWaveFormatExtensible& Record) {
  auto scope = LockForWrite();
  if (!scope) return;
  // A record with wValidBitsPerSample of 0 falls back to the container width, so a plain 16-bit
  // record gives 16.
  uint16_t bits =
      Record.wValidBitsPerSample != 0 ? Record.wValidBitsPerSample : Record.wBitsPerSample;
  uint32_t rate = std::max<uint32_t>(Record.nSamplesPerSec, 1);
  uint16_t channels = std::clamp<uint16_t>(Record.nChannels, 1, 32);
  bits = std::clamp<uint16_t>(bits, 1, 32);
  // The comparison uses the clamped values, before any field is stored, so four changed fields
  // still produce one notification.
  bool changed = rate != FSampleRate || channels != FChannels || bits != FBits ||
                 Record.dwChannelMask != FChannelMask;
  FSampleRate = rate;
  FChannels = channels;
  FBits = bits;
  FChannelMask = Record.dwChannelMask;
  if (changed) Changed();
}

// Takes no section itself: Assign calls it while holding the write section. It returns whether any
// field differed, so the caller notifies only once.
bool TALAudioFormatBasic::CopyValuesFrom(const TALAudioFormatBasic& Source) {
  bool changed = FSampleRate != Source.FSampleRate || FChannels != Source.FChannels ||
                 FBits != Source.FBits || FChannelMask != Source.FChannelMask;
  FSampleRate = Source.FSampleRate;
  FChannels = Source.FChannels;
  FBits = Source.FBits;
  FChannelMask = Source.FChannelMask;
  return changed;
}

void TALAudioFormatBasic::Assign(TPersistent* Source) {
  // A source of an unrelated class goes to the base Assign.
  auto* source = dynamic_cast<TALAudioFormatBasic*>(Source);
  if (!source) {
    TPersistent::Assign(Source);  // raises "Cannot assign ..."
    return;
  }
  // Assigning a format to itself returns before taking the section.
  if (source == this) return;
  auto scope = LockForWrite();
  if (!scope) return;
  if (CopyValuesFrom(*source)) Changed();
}

void TALAudioFormatBasic::GetPublishedProperties(TPropList& List) const {
  // The base properties come first, then these four; the derived levels append theirs after these.
  TPersistent::GetPublishedProperties(List);
  using C = TALAudioFormatBasic;
  List.push_back(PropInt<C>("SampleRate", &C::SampleRate, &C::SetSampleRate));
  List.push_back(PropInt<C>("Channels", &C::Channels, &C::SetChannels));
  List.push_back(PropInt<C>("Bits", &C::Bits, &C::SetBits));
  List.push_back(PropChannelMask());
}

// ---- TALAudioFormat ----

TALAudioFormat::TALAudioFormat(TPersistent* AOwner, TChangeNotification OnChange, IOWLock Lock)
    : TALAudioFormatBasic(AOwner, std::move(OnChange), std::move(Lock)) {}

void TALAudioFormat::SetBufferSize(uint32_t Value) {
  // The limit is checked before the section is taken, so a value above MaxBufferSize raises even
  // when the section would be refused.
  if (Value > MaxBufferSize)
    throw EInvalidOperation("A buffer size of " + std::to_string(Value) +
                            " frames is beyond the limit of " + std::to_string(MaxBufferSize) +
                            " frames");
  auto scope = LockForWrite();
  if (!scope) return;
  Value = std::max<uint32_t>(Value, 1);
  if (FBufferSize == Value) return;
  FBufferSize = Value;
  Changed();
}

bool TALAudioFormat::CopyValuesFrom(const TALAudioFormatBasic& Source) {
  bool changed = TALAudioFormatBasic::CopyValuesFrom(Source);
  // When the source is only a basic format, FBufferSize keeps its current value.
  if (auto* s = dynamic_cast<const TALAudioFormat*>(&Source)) {
    changed = changed || FBufferSize != s->FBufferSize;
    FBufferSize = s->FBufferSize;
  }
  return changed;
}

void TALAudioFormat::GetPublishedProperties(TPropList& List) const {
  TALAudioFormatBasic::GetPublishedProperties(List);
  using C = TALAudioFormat;
  List.push_back(PropInt<C>("BufferSize", &C::BufferSize, &C::SetBufferSize));
}

// ---- TALOptionalAudioFormat ----

TALOptionalAudioFormat::TALOptionalAudioFormat(TPersistent* AOwner, TChangeNotification OnChange,
                                               IOWLock Lock)
    : TALAudioFormat(AOwner, std::move(OnChange), std::move(Lock)) {}

void TALOptionalAudioFormat::SetEnabled(bool Value) {
  auto scope = LockForWrite();
  if (!scope) return;
  if (FEnabled == Value) return;
  FEnabled = Value;
  Changed();
}

bool TALOptionalAudioFormat::CopyValuesFrom(const TALAudioFormatBasic& Source) {
  bool changed = TALAudioFormat::CopyValuesFrom(Source);
  // Enabled is copied only from another optional format; any other source leaves it unchanged.
  if (auto* s = dynamic_cast<const TALOptionalAudioFormat*>(&Source)) {
    changed = changed || FEnabled != s->FEnabled;
    FEnabled = s->FEnabled;
  }
  return changed;
}

void TALOptionalAudioFormat::GetPublishedProperties(TPropList& List) const {
  TALAudioFormat::GetPublishedProperties(List);
  using C = TALOptionalAudioFormat;
  List.push_back(PropBool<C>("Enabled", &C::Enabled, &C::SetEnabled));
}
