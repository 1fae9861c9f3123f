// TTimer: calls OnTimer every Interval milliseconds on the main thread while
// Enabled, Interval > 0 and OnTimer is assigned.
#pragma once

#include <cstdint>
#include <memory>

#include "TComponent.h"
#include "TControl.h"

class QTimer;

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t Value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value);
  // Whether the timer is counting now.
  bool Active() const;

  void GetPublishedProperties(TPropList& List) const override;

 private:
  void UpdateTimer();
  bool FEnabled = true;
  uint32_t FInterval = 1000;
  TNotifyEvent FOnTimer;
  std::unique_ptr<QTimer> FTimer;
};
