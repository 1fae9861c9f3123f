// The stored settings objects of the device components: device choice
// (AudioCaptureDevice, AudioOutputDevice, Device), source selection
// (AudioSources), extra graph filters (Graph), and the duplex device's
// SampleRate and BufferSize. They are plain values read on the main thread;
// a device applies them when it starts.
//
// String lists (AlternativeDevices, Selections, AdditionalFilters) are stored
// as a list of strings, ( 'a' 'b' ); an empty list, nil or a single string
// are read as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PropertyTable.h"
#include "TObject.h"

using TALStringList = std::vector<std::string>;

// Reads a string list value (list of strings or identifiers, nil, or one string).
TALStringList ReadStringListValue(TReader& Reader);
void WriteStringListValue(TWriter& Writer, const TALStringList& Value);

template <class C, class G, class S>
TPropInfo PropStringList(const char* Name, G Get, S Set) {
  TPropInfo p;
  p.Name = Name;
  p.Kind = TPropKind::String;
  p.Read = [Set](TPersistent& o, TReader& r) {
    (prop_detail::As<C>(o).*Set)(ReadStringListValue(r));
  };
  p.Write = [Get](const TPersistent& o, TWriter& w) {
    WriteStringListValue(w, (prop_detail::As<C>(o).*Get)());
  };
  return p;
}

// A sub-object owned by a component (its owner in description paths).
class TALDeviceSetting : public TPersistent {
 public:
  explicit TALDeviceSetting(TPersistent* AOwner) : FOwner(AOwner) {}
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  TPersistent* FOwner;
};

// Which device to open: the first of AlternativeDevices that exists, else the
// system's default device.
class TALAudioDeviceSelection : public TALDeviceSetting {
 public:
  using TALDeviceSetting::TALDeviceSetting;
  const TALStringList& AlternativeDevices() const { return FAlternativeDevices; }
  void SetAlternativeDevices(const TALStringList& Value) { FAlternativeDevices = Value; }
  // The names to try, in order.
  virtual TALStringList Candidates() const { return FAlternativeDevices; }
  void GetPublishedProperties(TPropList& List) const override;

 private:
  TALStringList FAlternativeDevices;
};

// The duplex device's choice: DeviceName first, then AlternativeDevices, then
// the default device.
class TALASIODeviceSelection : public TALAudioDeviceSelection {
 public:
  static constexpr const char* DefaultDeviceName = "ASIO4ALL v2";
  using TALAudioDeviceSelection::TALAudioDeviceSelection;
  const std::string& DeviceName() const { return FDeviceName; }
  void SetDeviceName(const std::string& Value) { FDeviceName = Value; }
  TALStringList Candidates() const override;
  void GetPublishedProperties(TPropList& List) const override;

 private:
  std::string FDeviceName = DefaultDeviceName;
};

// Capture source selection. Stored for the description; the sound server
// picks the source of its default capture device, so these change nothing.
class TALAudioSources : public TALDeviceSetting {
 public:
  using TALDeviceSetting::TALDeviceSetting;
  bool LinkRelated() const { return FLinkRelated; }
  void SetLinkRelated(bool Value) { FLinkRelated = Value; }
  const TALStringList& Selections() const { return FSelections; }
  void SetSelections(const TALStringList& Value) { FSelections = Value; }
  void GetPublishedProperties(TPropList& List) const override;

 private:
  bool FLinkRelated = false;
  TALStringList FSelections;
};

// Extra filters between the device and the component. Stored for the
// description; the sound server applies its own, so these change nothing.
class TALGraphSettings : public TALDeviceSetting {
 public:
  using TALDeviceSetting::TALDeviceSetting;
  const TALStringList& AdditionalFilters() const { return FAdditionalFilters; }
  void SetAdditionalFilters(const TALStringList& Value) { FAdditionalFilters = Value; }
  void GetPublishedProperties(TPropList& List) const override;

 private:
  TALStringList FAdditionalFilters;
};

// The duplex device's network rate in Hz; clamped to 1000..384000.
class TALSampleRateSetting : public TALDeviceSetting {
 public:
  static constexpr double DefaultRate = 44100.0;
  using TALDeviceSetting::TALDeviceSetting;
  double Rate() const { return FRate; }
  void SetRate(double Value);
  void GetPublishedProperties(TPropList& List) const override;

 private:
  double FRate = DefaultRate;
};

// The duplex device's buffer size in frames; clamped to 16..65536.
class TALBufferSizeSetting : public TALDeviceSetting {
 public:
  static constexpr int32_t DefaultSize = 1024;
  using TALDeviceSetting::TALDeviceSetting;
  int32_t Size() const { return FSize; }
  void SetSize(int32_t Value);
  void GetPublishedProperties(TPropList& List) const override;

 private:
  int32_t FSize = DefaultSize;
};
