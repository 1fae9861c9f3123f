// Stream and control operations that travel through pins. An operation is
// recognised by its class, a subclass counting as its base
// (OperationIs<TOWStopOperation>(Op) is true for a TOWEndStopOperation).
// An operation is made on the sending thread; every handler of the send
// receives the same object, on that thread.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>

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

// A class without subclasses (final) is recognised by its type alone, which
// is much cheaper than a cast search; handlers test every operation they
// receive against several classes.
template <class T>
T* OperationAs(const IOWNotifyOperation& Op) {
  if constexpr (std::is_final_v<T>) {
    TOWNotifyOperation* op = Op.get();
    return op != nullptr && typeid(*op) == typeid(T) ? static_cast<T*>(op) : nullptr;
  } else {
    return dynamic_cast<T*>(Op.get());
  }
}
template <class T>
bool OperationIs(const IOWNotifyOperation& Op) {
  return OperationAs<T>(Op) != nullptr;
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
class TOWStartWaveOperation final : public TOWStartOperation {
 public:
  TOWStartWaveOperation() = default;
  TOWStartWaveOperation(const TWaveFormatExtensible& AFormat, uint8_t AStartPaused)
      : Format(AFormat), StartPaused(AStartPaused) {}
  TWaveFormatExtensible Format;
  uint8_t StartPaused = 0;
};

// One buffer of a stream.
class TOWSuppliedBufferOperation final : public TOWNotifyOperation {
 public:
  TOWSuppliedBufferOperation() = default;
  explicit TOWSuppliedBufferOperation(IOWDataBuffer ABuffer) : Buffer(std::move(ABuffer)) {}
  IOWDataBuffer Buffer;
};

// A stream ended.
class TOWStopOperation : public TOWNotifyOperation {};
// A stream ended because its source reached its end.
class TOWEndStopOperation final : public TOWStopOperation {};

// A source asks who drives (pumps) its stream. Downstream components that take
// the pumping over write themselves into PumpComponent.
class TOWPumpRequestOperation final : public TOWNotifyOperation {
 public:
  TComponent* PumpComponent = nullptr;
  uint8_t RequestKind = 0;
  int32_t RequestPriority = 0;
  float RequestRate = 0.0f;
};

// The driver of a stream starts pumping.
class TOWStartPumpOperation final : public TOWNotifyOperation {};

// A downstream pumping component asks upstream for the next buffer.
class TOWMasterPumpOperation final : public TOWNotifyOperation {
 public:
  TOWMasterPumpOperation() = default;
  explicit TOWMasterPumpOperation(TComponent* APump) : PumpComponent(APump) {}
  TComponent* PumpComponent = nullptr;
};

// Drop any held data.
class TOWFlushStreamOperation final : public TOWNotifyOperation {};
// Asks upstream whether a stream is coming.
class TOWQueryStreamOperation final : public TOWNotifyOperation {};
// Answer to a query: no stream will come for now.
class TOWIgnoreStreamOperation final : public TOWNotifyOperation {};
// A stream pauses and resumes.
class TOWSLPauseOperation final : public TOWNotifyOperation {};
class TOWSLResumeOperation final : public TOWNotifyOperation {};

// A Boolean value from a Boolean source.
class TOWSuppliedBoolOperation final : public TOWNotifyOperation {
 public:
  explicit TOWSuppliedBoolOperation(bool AValue) : Value(AValue) {}
  bool Value = false;
};
