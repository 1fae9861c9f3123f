/*
 * Runs a TTimer on a Qt timer: each setter that takes effect restarts it through UpdateTimer, and
 * each timeout calls OnTimer unless the component is being destroyed.
 */
#include "TTimer.h"

#include <QTimer>
#include <limits>

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FTimer(std::make_unique<QTimer>()) {
  FTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
    if (IsDestroying()) return;
    GuardedCall([this] {
      if (FOnTimer) FOnTimer(this);
    });
  });
}

TTimer::~TTimer() {
  FTimer->stop();
  // Disconnecting before the QTimer is freed keeps a timeout from reaching the lambda that
  // captures this.
  FTimer->disconnect();
}

void TTimer::UpdateTimer() {
  // Stopping first makes each change restart the countdown from a full interval.
  FTimer->stop();
  if (FEnabled && FInterval > 0 && FOnTimer) {
    // QTimer takes an int, so intervals above 2147483647 ms are clamped to that.
    uint32_t ms = std::min<uint32_t>(FInterval, uint32_t(std::numeric_limits<int>::max()));
    FTimer->start(static_cast<int>(ms));
  }
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(uint32_t Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  UpdateTimer();
}

bool TTimer::Active() const {
  return FTimer->isActive();
}

void TTimer::GetPublishedProperties(TPropList& List) const {
  TComponent::GetPublishedProperties(List);
  List.push_back(PropBool<TTimer>("Enabled", &TTimer::Enabled, &TTimer::SetEnabled));
  List.push_back(PropInt<TTimer>("Interval", &TTimer::Interval, &TTimer::SetInterval));
}
