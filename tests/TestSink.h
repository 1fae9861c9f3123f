// A component with one audio sink pin, for tests and tools that watch what a
// network delivers. Derived classes handle each operation in Receive, on the
// delivering thread; the pin is disconnected and freed under the stop
// section, so no delivery reaches a sink that is going away.
#pragma once

#include <cstdint>
#include <memory>

#include "TComponent.h"
#include "TOWLock.h"
#include "TOWPins.h"

class TTestSink : public TComponent {
 public:
  explicit TTestSink(TComponent* AOwner) : TComponent(AOwner) {
    FLock = TOWLock::Create();
    FInputPin = std::make_unique<TALOWAudioSinkPin>(
        this, FLock, [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) {
          Receive(Op);
          return uint8_t{0};
        });
  }
  ~TTestSink() override { Detach(); }
  void BeforeDestruction() override {
    {
      TOWLockSection stop = FLock->StopLock();
      if (FInputPin) FInputPin->Disconnect();
    }
    TComponent::BeforeDestruction();
  }
  TALOWAudioSinkPin* InputPin() const { return FInputPin.get(); }

 protected:
  // Frees the pin. A late delivery is refused under the stop section, and
  // freeing the pin waits for one already running.
  void Detach() {
    TOWLockSection stop = FLock->StopLock();
    FInputPin.reset();
  }
  // One operation reaching the pin, on the delivering thread.
  virtual void Receive(const IOWNotifyOperation& Op) = 0;
  TOWLock& Lock() const { return *FLock; }

 private:
  IOWLock FLock;
  std::unique_ptr<TALOWAudioSinkPin> FInputPin;
};
