#include "ALAmplifier.h"

#include <cmath>

#include "TClassRegistry.h"
#include "TFiler.h"

TALAmplifier::TALAmplifier(TComponent* AOwner) : TALCommonFilter(AOwner) {
  FCoefficient = 1.0;
}

TALAmplifier::~TALAmplifier() {
  if (FInputPin) FInputPin->Disconnect();
}

double TALAmplifier::Coefficient() const {
  // The read section excludes a writer on another thread; the thread that
  // holds the write section reads its own value.
  if (FLock->HeldByCurrentThread()) return FCoefficient;
  TOWLockSection section = FLock->ReadLock();
  return FCoefficient;
}

void TALAmplifier::SetCoefficient(double Value) {
  if (std::isnan(Value) || Value < 0.0) Value = 0.0;
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FCoefficient = Value;
}

void TALAmplifier::GetPublishedProperties(TPropList& List) const {
  TALCommonFilter::GetPublishedProperties(List);
  // Published, but never stored under its own name: CoefficientValue carries
  // the value. A description may still set it by name (through the setter).
  TPropInfo p = PropFloat<TALAmplifier>("Coefficient", &TALAmplifier::Coefficient,
                                        &TALAmplifier::SetCoefficient);
  p.Write = nullptr;
  List.push_back(std::move(p));
}

void TALAmplifier::DefineProperties(TFiler& Filer) {
  TALCommonFilter::DefineProperties(Filer);
  Filer.DefineProperty(
      "CoefficientValue", [this](TReader& Reader) { ReadCoefficientValue(Reader); },
      [this](TWriter& Writer) { WriteCoefficientValue(Writer); }, true);
}

void TALAmplifier::ReadCoefficientValue(TReader& Reader) {
  // The value is consumed from the stream even when the store is refused, so
  // the rest of the description still reads in step. ReadFloat raises the
  // class library's invalid-property-value error for other value types.
  double value = Reader.ReadFloat();
  // Stored as read (a negative factor included); only a NaN, which has no
  // product, becomes 0.
  if (std::isnan(value)) value = 0.0;
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FCoefficient = value;
}

void TALAmplifier::WriteCoefficientValue(TWriter& Writer) {
  double value;
  {
    TOWLockSection section = FLock->ReadLock();
    value = FCoefficient;
  }
  Writer.WriteFloat(value);
}

void TALAmplifier::ProcessBuffer(const IALAudioBuffer& InBuffer, IALAudioBuffer& OutBuffer, bool&) {
  OutBuffer->Assign(*InBuffer);
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // Writes through OutBuffer's write access: the shared samples are copied
  // first, so upstream and sibling sinks keep theirs.
  OutBuffer->MultiplyBy(FCoefficient);
}

// Descriptions create the stage by class name.
static const bool registeredALAmplifier =
    (RegisterComponentClass<TALAmplifier>("TALAmplifier"), true);
