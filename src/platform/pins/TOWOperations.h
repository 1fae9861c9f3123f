// Stream and control operations that travel through pins. An operation is
// recognised by its class, a subclass counting as its base
// (OperationIs<TOWStopOperation>(Op) is true for a TOWEndStopOperation).
#pragma once

#include <cstdint>
#include <memory>

#include "TOWNodePool.h"
#include "TObject.h"
#include "TWaveFormatExtensible.h"

class TComponent;

class TOWNotifyOperation : public TObject {
 public:
  // The operation object (for class tests).
  TOWNotifyOperation* GetInstance() { return this; }
};
using IOWNotifyOperation = std::shared_ptr<TOWNotifyOperation>;

template <class T>
T* OperationAs(const IOWNotifyOperation& Op) {
  return dynamic_cast<T*>(Op.get());
}
template <class T>
bool OperationIs(const IOWNotifyOperation& Op) {
  return dynamic_cast<T*>(Op.get()) != nullptr;
}
// A new operation; operations are made for every buffer, so they come from
// the node pool.
template <class T, class... A>
IOWNotifyOperation MakeOperation(A&&... Args) {
  return std::allocate_shared<T>(TOWPoolAllocator<T>(), std::forward<A>(Args)...);
}

// A data buffer carried by a supplied-buffer operation. Audio buffers derive
// from it.
class TOWDataBuffer : public TObject {};
using IOWDataBuffer = std::shared_ptr<TOWDataBuffer>;

// A plain start of a stream.
class TOWStartOperation : public TOWNotifyOperation {};

// A stream begins; carries its format.
class TOWStartWaveOperation : public TOWStartOperation {
 public:
  TOWStartWaveOperation() = default;
  TOWStartWaveOperation(const TWaveFormatExtensible& AFormat, uint8_t AStartPaused)
      : Format(AFormat), StartPaused(AStartPaused) {}
  TWaveFormatExtensible Format;
  uint8_t StartPaused = 0;
};

// One buffer of a stream.
class TOWSuppliedBufferOperation : public TOWNotifyOperation {
 public:
  TOWSuppliedBufferOperation() = default;
  explicit TOWSuppliedBufferOperation(IOWDataBuffer ABuffer) : Buffer(std::move(ABuffer)) {}
  IOWDataBuffer Buffer;
};

// A stream ended.
class TOWStopOperation : public TOWNotifyOperation {};
// A stream ended because its source reached its end.
class TOWEndStopOperation : public TOWStopOperation {};

// A source asks who drives (pumps) its stream. Downstream components that take
// the pumping over write themselves into PumpComponent.
class TOWPumpRequestOperation : public TOWNotifyOperation {
 public:
  TComponent* PumpComponent = nullptr;
  uint8_t RequestKind = 0;
  int32_t RequestPriority = 0;
  float RequestRate = 0.0f;
};

// The driver of a stream starts pumping.
class TOWStartPumpOperation : public TOWNotifyOperation {};

// A downstream pumping component asks upstream for the next buffer.
class TOWMasterPumpOperation : public TOWNotifyOperation {
 public:
  TOWMasterPumpOperation() = default;
  explicit TOWMasterPumpOperation(TComponent* APump) : PumpComponent(APump) {}
  TComponent* PumpComponent = nullptr;
};

// Drop any held data.
class TOWFlushStreamOperation : public TOWNotifyOperation {};
// Asks upstream whether a stream is coming.
class TOWQueryStreamOperation : public TOWNotifyOperation {};
// Answer to a query: no stream will come for now.
class TOWIgnoreStreamOperation : public TOWNotifyOperation {};
// A stream pauses and resumes.
class TOWSLPauseOperation : public TOWNotifyOperation {};
class TOWSLResumeOperation : public TOWNotifyOperation {};

// A Boolean value from a Boolean source.
class TOWSuppliedBoolOperation : public TOWNotifyOperation {
 public:
  explicit TOWSuppliedBoolOperation(bool AValue) : Value(AValue) {}
  bool Value = false;
};
