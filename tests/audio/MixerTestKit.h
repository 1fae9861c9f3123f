// Small components that feed and record audio streams for the tests of the
// multi-input frame, the mixer and the delay line.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "TALAudioBuffer.h"
#include "TComponent.h"
#include "TOWLock.h"
#include "TOWOperations.h"
#include "TOWPins.h"
#include "TWaveFormatExtensible.h"

namespace mixkit {

inline TWaveFormatExtensible Pcm(uint32_t Rate, uint16_t Channels = 1, uint16_t Bits = 16) {
  const uint16_t container = Bits <= 8 ? 8 : Bits <= 16 ? 16 : Bits <= 24 ? 24 : 32;
  return TWaveFormatExtensible::MakePcm(Rate, Channels, container, Bits, 0);
}

// A buffer whose frame f holds First + f in every channel (low bits kept).
inline IALAudioBuffer Counting(uint32_t Rate, uint32_t Frames, int32_t First, uint16_t Channels = 1,
                               uint16_t Bits = 16) {
  IALAudioBuffer b = TALAudioBuffer::Create(Rate, Bits, Channels, Frames);
  for (uint32_t f = 0; f < Frames; ++f)
    for (uint16_t c = 0; c < Channels; ++c) b->SetSample(f, c, First + static_cast<int32_t>(f));
  return b;
}

// A buffer with the given samples in every channel.
inline IALAudioBuffer Filled(uint32_t Rate, uint32_t Frames, int32_t Value, uint16_t Channels = 1,
                             uint16_t Bits = 16) {
  IALAudioBuffer b = TALAudioBuffer::Create(Rate, Bits, Channels, Frames);
  for (uint32_t f = 0; f < Frames; ++f)
    for (uint16_t c = 0; c < Channels; ++c) b->SetSample(f, c, Value);
  return b;
}

// Signed sample of channel 0 (or Channel).
inline int32_t Sample(const TALAudioBuffer& B, uint32_t Frame, uint16_t Channel = 0) {
  const int32_t raw = B.GetSample(Frame, Channel);
  switch (B.BitsPerSample()) {
    case 8:
      return raw - 127;
    case 16:
      return static_cast<int16_t>(raw);
    case 24:
      return (raw & 0x800000) ? raw - 0x1000000 : raw;
    default:
      return raw;
  }
}

// An upstream component: sends stream operations through its output pin and
// records what comes back from downstream. Optionally answers a query with an
// ignore-stream.
class TTestSource : public TComponent {
 public:
  explicit TTestSource(TComponent* AOwner) : TComponent(AOwner) {
    Lock = TOWLock::Create();
    Out = std::make_unique<TALOWAudioSourcePin>(
        this, Lock,
        [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) { return Handle(Op); });
  }
  ~TTestSource() override {
    TOWLockSection stop = Lock->StopLock();
    Out.reset();
  }

  void StartWave(const TWaveFormatExtensible& Format, bool Paused = false) {
    Out->Notify(MakeOperation<TOWStartWaveOperation>(Format, Paused ? 1 : 0));
  }
  void Send(const IALAudioBuffer& Buffer) { Out->SendBuffer(Buffer); }
  void Stop() { Out->SendStop(); }
  uint8_t Op(const IOWNotifyOperation& Operation) { return Out->Notify(Operation); }

  bool AnswerQueryWithIgnore = false;
  int MasterPumps = 0;
  int Queries = 0;
  int Others = 0;

  IOWLock Lock;
  std::unique_ptr<TALOWAudioSourcePin> Out;

 private:
  uint8_t Handle(const IOWNotifyOperation& Op) {
    if (OperationIs<TOWMasterPumpOperation>(Op)) {
      ++MasterPumps;
    } else if (OperationIs<TOWQueryStreamOperation>(Op)) {
      ++Queries;
      if (AnswerQueryWithIgnore) Out->Notify(MakeOperation<TOWIgnoreStreamOperation>());
    } else {
      ++Others;
    }
    return 0;
  }
};

// A downstream component: records every operation its input receives, in
// order; thread-safe so that producing threads may deliver into it.
class TTestSink : public TComponent {
 public:
  enum class TKind { StartWave, Buffer, Stop, PumpRequest, Ignore, Query, Flush, StartPump, Other };
  struct TEvent {
    TKind Kind;
    TWaveFormatExtensible Format{};
    IALAudioBuffer Buffer;
  };

  explicit TTestSink(TComponent* AOwner) : TComponent(AOwner) {
    Lock = TOWLock::Create();
    In = std::make_unique<TALOWAudioSinkPin>(
        this, Lock, [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) {
          Record(Op);
          return Answer;
        });
  }
  ~TTestSink() override {
    TOWLockSection stop = Lock->StopLock();
    In.reset();
  }

  std::vector<TEvent> Events() const {
    std::lock_guard<std::mutex> guard(FMutex);
    return FEvents;
  }
  std::vector<IALAudioBuffer> Buffers() const {
    std::lock_guard<std::mutex> guard(FMutex);
    std::vector<IALAudioBuffer> out;
    for (const TEvent& e : FEvents)
      if (e.Kind == TKind::Buffer) out.push_back(e.Buffer);
    return out;
  }
  size_t BufferCount() const {
    std::lock_guard<std::mutex> guard(FMutex);
    size_t n = 0;
    for (const TEvent& e : FEvents) n += e.Kind == TKind::Buffer ? 1 : 0;
    return n;
  }
  int Count(TKind Kind) const {
    std::lock_guard<std::mutex> guard(FMutex);
    int n = 0;
    for (const TEvent& e : FEvents) n += e.Kind == Kind ? 1 : 0;
    return n;
  }
  std::vector<TKind> Kinds() const {
    std::lock_guard<std::mutex> guard(FMutex);
    std::vector<TKind> out;
    for (const TEvent& e : FEvents) out.push_back(e.Kind);
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(FMutex);
    FEvents.clear();
  }
  // Runs for every buffer after it is recorded (on the delivering thread).
  std::function<void(const IALAudioBuffer&)> OnBuffer;
  // Runs for every stop after it is recorded (on the delivering thread).
  std::function<void()> OnStop;

  uint8_t Answer = 0;
  IOWLock Lock;
  std::unique_ptr<TALOWAudioSinkPin> In;

 private:
  void Record(const IOWNotifyOperation& Op) {
    TEvent e{TKind::Other, {}, nullptr};
    if (auto* sw = OperationAs<TOWStartWaveOperation>(Op)) {
      e.Kind = TKind::StartWave;
      e.Format = sw->Format;
    } else if (auto* sb = OperationAs<TOWSuppliedBufferOperation>(Op)) {
      e.Kind = TKind::Buffer;
      e.Buffer = std::dynamic_pointer_cast<TALAudioBuffer>(sb->Buffer);
    } else if (OperationIs<TOWStopOperation>(Op)) {
      e.Kind = TKind::Stop;
    } else if (OperationIs<TOWPumpRequestOperation>(Op)) {
      e.Kind = TKind::PumpRequest;
    } else if (OperationIs<TOWIgnoreStreamOperation>(Op)) {
      e.Kind = TKind::Ignore;
    } else if (OperationIs<TOWQueryStreamOperation>(Op)) {
      e.Kind = TKind::Query;
    } else if (OperationIs<TOWFlushStreamOperation>(Op)) {
      e.Kind = TKind::Flush;
    } else if (OperationIs<TOWStartPumpOperation>(Op)) {
      e.Kind = TKind::StartPump;
    }
    {
      std::lock_guard<std::mutex> guard(FMutex);
      FEvents.push_back(e);
    }
    if (e.Kind == TKind::Buffer && OnBuffer) OnBuffer(e.Buffer);
    if (e.Kind == TKind::Stop && OnStop) OnStop();
  }

  mutable std::mutex FMutex;
  std::vector<TEvent> FEvents;
};

}  // namespace mixkit
