// A source the benchmark drives and a sink that counts the buffers reaching
// it, for benchmarks that time what happens between them.
#pragma once

#include <cstdint>
#include <memory>

#include "TALAudioBuffer.h"
#include "TComponent.h"
#include "TOWLock.h"
#include "TOWPins.h"

class TBenchSource : public TComponent {
 public:
  explicit TBenchSource(TComponent* AOwner) : TComponent(AOwner) {
    Lock = TOWLock::Create();
    Out = std::make_unique<TALOWAudioSourcePin>(this, Lock);
  }
  ~TBenchSource() override {
    TOWLockSection stop = Lock->StopLock();
    Out.reset();
  }
  // Sends Buffer from inside this source's own write section, as a stage does.
  void Send(const IALAudioBuffer& Buffer) {
    TOWLockSection section = Lock->WriteLock();
    Out->SendBuffer(Buffer);
  }
  IOWLock Lock;
  std::unique_ptr<TALOWAudioSourcePin> Out;
};

class TBenchSink : public TComponent {
 public:
  explicit TBenchSink(TComponent* AOwner) : TComponent(AOwner) {
    Lock = TOWLock::Create();
    In = std::make_unique<TALOWAudioSinkPin>(
        this, Lock, [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) {
          TOWLockSection section = Lock->WriteLock();
          if (section && OperationIs<TOWSuppliedBufferOperation>(Op)) ++Buffers;
          return uint8_t{0};
        });
  }
  ~TBenchSink() override {
    TOWLockSection stop = Lock->StopLock();
    In.reset();
  }
  IOWLock Lock;
  std::unique_ptr<TALOWAudioSinkPin> In;
  int64_t Buffers = 0;
};
