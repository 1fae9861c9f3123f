// A sink that counts the frames reaching its input, for tests and tools that
// wait until a period has been carried through a network.
#pragma once

#include <atomic>
#include <cstdint>

#include "TALAudioBuffer.h"
#include "TestSink.h"

// Counts the frames that reach its input (on the delivering thread).
class TFrameCounter : public TTestSink {
 public:
  explicit TFrameCounter(TComponent* AOwner) : TTestSink(AOwner) {}
  ~TFrameCounter() override { Detach(); }
  uint64_t Frames() const { return FFrames.load(); }

 protected:
  void Receive(const IOWNotifyOperation& Op) override {
    TOWLockSection section = Lock().WriteLock();
    if (!section) return;
    if (auto* supplied = OperationAs<TOWSuppliedBufferOperation>(Op))
      if (auto* buffer = dynamic_cast<TALAudioBuffer*>(supplied->Buffer.get()))
        FFrames += buffer->FrameCount();
  }

 private:
  std::atomic<uint64_t> FFrames{0};
};
