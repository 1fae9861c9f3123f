/*
 * Reads and writes the string-list values of the device settings, publishes each setting's
 * properties after those of its base class, and keeps the rate and buffer size in range.
 * ReadStringListValue accepts a list, nil or null, or a single value. WriteStringListValue always
 * writes a list, so a single stored string is written back as a one-item list.
 */
#include "TALDeviceSettings.h"

#include <algorithm>
#include <cmath>

#include "ClassLibError.h"
#include "TFiler.h"

// Peeks at the next value's type to choose how to read it, and consumes that value in each case.
// Nil or null gives an empty list; any type other than a list is read as one string.
TALStringList ReadStringListValue(TReader& Reader) {
  TALStringList result;
  switch (Reader.NextValue()) {
    case vaNil:
    case vaNull:
      Reader.ReadValue();
      return result;
    case vaList:
      Reader.ReadListBegin();
      while (!Reader.EndOfList()) {
        const TValueType t = Reader.NextValue();
        // Identifiers and strings can be mixed within one list, and each item keeps its text.
        result.push_back(t == vaIdent ? Reader.ReadIdent() : Reader.ReadString());
      }
      Reader.ReadListEnd();
      return result;
    default:
      result.push_back(Reader.ReadString());
      return result;
  }
}

void WriteStringListValue(TWriter& Writer, const TALStringList& Value) {
  Writer.WriteListBegin();
  for (const std::string& s : Value) Writer.WriteString(s);
  Writer.WriteListEnd();
}

void TALAudioDeviceSelection::GetPublishedProperties(TPropList& List) const {
  TALDeviceSetting::GetPublishedProperties(List);
  List.push_back(PropStringList<TALAudioDeviceSelection>(
      "AlternativeDevices", &TALAudioDeviceSelection::AlternativeDevices,
      &TALAudioDeviceSelection::SetAlternativeDevices));
}

// Puts DeviceName first unless it is empty, then adds the alternatives in order, dropping repeats.
// For example, "A" with {"B","A","B"} gives {"A","B"}.
TALStringList TALASIODeviceSelection::Candidates() const {
  TALStringList result;
  if (!FDeviceName.empty()) result.push_back(FDeviceName);
  for (const std::string& s : AlternativeDevices())
    if (std::find(result.begin(), result.end(), s) == result.end()) result.push_back(s);
  return result;
}

void TALASIODeviceSelection::GetPublishedProperties(TPropList& List) const {
  TALAudioDeviceSelection::GetPublishedProperties(List);
  List.push_back(PropString<TALASIODeviceSelection>(
      "DeviceName", &TALASIODeviceSelection::DeviceName, &TALASIODeviceSelection::SetDeviceName));
}

void TALAudioSources::GetPublishedProperties(TPropList& List) const {
  TALDeviceSetting::GetPublishedProperties(List);
  List.push_back(PropBool<TALAudioSources>("LinkRelated", &TALAudioSources::LinkRelated,
                                           &TALAudioSources::SetLinkRelated));
  List.push_back(PropStringList<TALAudioSources>("Selections", &TALAudioSources::Selections,
                                                 &TALAudioSources::SetSelections));
}

void TALGraphSettings::GetPublishedProperties(TPropList& List) const {
  TALDeviceSetting::GetPublishedProperties(List);
  List.push_back(PropStringList<TALGraphSettings>("AdditionalFilters",
                                                  &TALGraphSettings::AdditionalFilters,
                                                  &TALGraphSettings::SetAdditionalFilters));
}

void TALSampleRateSetting::SetRate(double Value) {
  // A NaN would pass through clamp, because every comparison with it is false, so it is ignored
  // and the previous rate is kept.
  if (std::isnan(Value)) return;
  FRate = std::clamp(Value, 1000.0, 384000.0);
}

void TALSampleRateSetting::GetPublishedProperties(TPropList& List) const {
  TALDeviceSetting::GetPublishedProperties(List);
  List.push_back(PropFloat<TALSampleRateSetting>("Rate", &TALSampleRateSetting::Rate,
                                                 &TALSampleRateSetting::SetRate));
}

void TALBufferSizeSetting::SetSize(int32_t Value) {
  // For example, 0 becomes 16 and 100000 becomes 65536.
  FSize = std::clamp<int32_t>(Value, 16, 65536);
}

void TALBufferSizeSetting::GetPublishedProperties(TPropList& List) const {
  TALDeviceSetting::GetPublishedProperties(List);
  List.push_back(PropInt<TALBufferSizeSetting>("Size", &TALBufferSizeSetting::Size,
                                               &TALBufferSizeSetting::SetSize));
}
