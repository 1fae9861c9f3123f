/*
 * Implements the delay value, a Value and Mode pair. Its setters take the owner's write section
 * and return without writing when the section is refused or nothing changes; otherwise they
 * notify. Assign copies both fields and notifies, and GetPublishedProperties publishes both by
 * name.
 */
#include "SLFilterTypes.h"

#include "PropertyTable.h"

TSLDelayValue::TSLDelayValue(TPersistent* AOwner, IOWLock Lock, TChangeNotification OnChange)
    : TLPLockedPersistentNotify(AOwner, std::move(Lock), std::move(OnChange)) {}

int64_t TSLDelayValue::Value() const {
  return FValue;
}

void TSLDelayValue::SetValue(int64_t AValue) {
  auto scope = LockForWrite();
  if (!scope) return;
  // Clamping happens before the equality test, so setting -5 while 0 is stored changes nothing and
  // sends no notification.
  if (AValue < 0) AValue = 0;
  if (AValue == FValue) return;
  FValue = AValue;
  Notify();
}

TSLDelayMode TSLDelayValue::Mode() const {
  return FMode;
}

void TSLDelayValue::SetMode(TSLDelayMode AMode) {
  auto scope = LockForWrite();
  if (!scope) return;
  if (AMode == FMode) return;
  FMode = AMode;
  Notify();
}

void TSLDelayValue::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TSLDelayValue*>(Source);
  if (!source) {
    TPersistent::Assign(Source);  // raises "Cannot assign ..."
    return;
  }
  auto scope = LockForWrite();
  if (!scope) return;
  FValue = source->FValue;
  FMode = source->FMode;
  Notify();
}

void TSLDelayValue::GetPublishedProperties(TPropList& List) const {
  TPersistent::GetPublishedProperties(List);
  using C = TSLDelayValue;
  List.push_back(PropInt64<C>("Value", &C::Value, &C::SetValue));
  List.push_back(
      PropEnum<C, TSLDelayMode>("Mode", &C::Mode, &C::SetMode, {"dmMilliseconds", "dmSamples"}));
}
