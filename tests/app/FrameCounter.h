// A sink that counts the frames reaching its input, for tests and tools that
// wait until a period has been carried through a network.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "TALAudioBuffer.h"
#include "TComponent.h"
#include "TOWLock.h"
#include "TOWPins.h"

// Counts the frames that reach its input (on the delivering thread).
class TFrameCounter : public TComponent {
 public:
  explicit TFrameCounter(TComponent* AOwner) : TComponent(AOwner) {
    FLock = TOWLock::Create();
    FInputPin = std::make_unique<TALOWAudioSinkPin>(
        this, FLock, [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) {
          TOWLockSection section = FLock->WriteLock();
          if (!section) return uint8_t{0};
          if (auto* supplied = OperationAs<TOWSuppliedBufferOperation>(Op))
            if (auto* buffer = dynamic_cast<TALAudioBuffer*>(supplied->Buffer.get()))
              FFrames += buffer->FrameCount();
          return uint8_t{0};
        });
  }
  ~TFrameCounter() override {
    TOWLockSection stop = FLock->StopLock();
    FInputPin.reset();
  }
  void BeforeDestruction() override {
    {
      TOWLockSection stop = FLock->StopLock();
      FInputPin->Disconnect();
    }
    TComponent::BeforeDestruction();
  }
  TALOWAudioSinkPin* InputPin() const { return FInputPin.get(); }
  uint64_t Frames() const { return FFrames.load(); }

 private:
  IOWLock FLock;
  std::unique_ptr<TALOWAudioSinkPin> FInputPin;
  std::atomic<uint64_t> FFrames{0};
};
