// Types shared by the filter stages: the FIR window selector and the delay
// value of the delay line.
#pragma once

#include <cstdint>

#include "TLPLockedPersistentNotify.h"

// The window of a FIR design; stored by name in descriptions, in this order.
enum TSLWindowType : uint8_t { wtRect, wtBartlett, wtBlackman, wtHamming, wtHanning, wtKaiser };

// The unit of a delay value.
enum TSLDelayMode : uint8_t { dmMilliseconds, dmSamples };

// A delay: Value in the unit of Mode. Setters write inside the owner's lock
// and notify only when the stored value changes; Assign always notifies.
class TSLDelayValue : public TLPLockedPersistentNotify {
 public:
  static constexpr int64_t DefaultValue = 100;

  TSLDelayValue(TPersistent* AOwner, IOWLock Lock, TChangeNotification OnChange);

  int64_t Value() const;
  // A negative value is stored as 0.
  void SetValue(int64_t AValue);
  TSLDelayMode Mode() const;
  void SetMode(TSLDelayMode AMode);

  // Copies Value and Mode of another TSLDelayValue and notifies, changed or not.
  void Assign(TPersistent* Source) override;
  void GetPublishedProperties(TPropList& List) const override;

 private:
  int64_t FValue = DefaultValue;
  TSLDelayMode FMode = dmMilliseconds;
};
