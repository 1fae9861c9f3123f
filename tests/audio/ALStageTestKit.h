// Small components and helpers for driving one-in-one-out stages in tests: a
// source that starts, feeds and stops a stream and records what comes back
// from downstream, and a sink that records everything it receives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "TALAudioBuffer.h"
#include "TComponent.h"
#include "TOWOperations.h"
#include "TOWPins.h"
#include "TWaveFormatExtensible.h"

namespace stagekit {

inline TWaveFormatExtensible Pcm(uint32_t Rate, uint16_t Channels, uint16_t Bits,
                                 uint16_t ValidBits = 0) {
  return TWaveFormatExtensible::MakePcm(Rate, Channels, Bits, ValidBits ? ValidBits : Bits, 0);
}

class TTestSource : public TComponent {
 public:
  explicit TTestSource(TComponent* AOwner)
      : TComponent(AOwner),
        FLock(TOWLock::Create()),
        Pin(std::make_unique<TALOWAudioSourcePin>(
            this, FLock,
            [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) -> uint8_t {
              std::lock_guard<std::mutex> guard(FMutex);
              FromDownstream.push_back(Op);
              return 0;
            })) {}
  ~TTestSource() override { Pin.reset(); }

  void StartWave(const TWaveFormatExtensible& Format) {
    Pin->Notify(MakeOperation<TOWStartWaveOperation>(Format, uint8_t{0}));
  }
  void Send(const IALAudioBuffer& Buffer) { Pin->SendBuffer(Buffer); }
  void Stop() { Pin->SendStop(); }
  uint8_t Notify(const IOWNotifyOperation& Op) { return Pin->Notify(Op); }

  template <class T>
  int CountFromDownstream() {
    std::lock_guard<std::mutex> guard(FMutex);
    int n = 0;
    for (auto& op : FromDownstream) n += OperationIs<T>(op) ? 1 : 0;
    return n;
  }

  IOWLock FLock;
  std::unique_ptr<TALOWAudioSourcePin> Pin;
  std::mutex FMutex;
  std::vector<IOWNotifyOperation> FromDownstream;
};

class TTestSink : public TComponent {
 public:
  explicit TTestSink(TComponent* AOwner)
      : TComponent(AOwner),
        FLock(TOWLock::Create()),
        Pin(std::make_unique<TALOWAudioSinkPin>(
            this, FLock,
            [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) -> uint8_t {
              std::lock_guard<std::mutex> guard(FMutex);
              Received.push_back(Op);
              if (auto* b = OperationAs<TOWSuppliedBufferOperation>(Op))
                Buffers.push_back(std::dynamic_pointer_cast<TALAudioBuffer>(b->Buffer));
              return 0;
            })) {}
  ~TTestSink() override { Pin.reset(); }

  template <class T>
  int Count() {
    std::lock_guard<std::mutex> guard(FMutex);
    int n = 0;
    for (auto& op : Received) n += OperationIs<T>(op) ? 1 : 0;
    return n;
  }
  // Every operation received, in order, as the class of the operation.
  template <class T>
  bool Is(size_t Index) {
    std::lock_guard<std::mutex> guard(FMutex);
    return Index < Received.size() && OperationIs<T>(Received[Index]);
  }

  IOWLock FLock;
  std::unique_ptr<TALOWAudioSinkPin> Pin;
  std::mutex FMutex;
  std::vector<IOWNotifyOperation> Received;
  std::vector<IALAudioBuffer> Buffers;
};

// Interleaved samples (raw values as SetSample takes them) into a new buffer.
inline IALAudioBuffer MakeBuffer(uint32_t Rate, uint16_t Bits, uint16_t Channels,
                                 const std::vector<int32_t>& Interleaved) {
  const uint32_t frames = static_cast<uint32_t>(Interleaved.size() / Channels);
  IALAudioBuffer b = TALAudioBuffer::Create(Rate, Bits, Channels, frames);
  for (uint32_t f = 0; f < frames; ++f)
    for (uint16_t c = 0; c < Channels; ++c) b->SetSample(f, c, Interleaved[f * Channels + c]);
  return b;
}

// A buffer's samples, interleaved, as GetSample reads them.
inline std::vector<int32_t> Samples(const TALAudioBuffer& B) {
  std::vector<int32_t> out;
  for (uint32_t f = 0; f < B.FrameCount(); ++f)
    for (uint16_t c = 0; c < B.Channels(); ++c) out.push_back(B.GetSample(f, c));
  return out;
}

// All the samples a sink received, concatenated.
inline std::vector<int32_t> AllSamples(TTestSink& Sink) {
  std::vector<int32_t> out;
  for (auto& b : Sink.Buffers) {
    auto s = Samples(*b);
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

// 24-bit raw values as GetSample returns them (zero-extended) from signed ones.
inline int32_t Raw24(int32_t Signed) {
  return Signed & 0xFFFFFF;
}
inline int32_t Signed24(int32_t Raw) {
  return (Raw & 0x800000) ? Raw - 0x1000000 : Raw;
}

// An owner for the components of one test; frees them last created first.
struct TTestRoot {
  TComponentPtr<TComponent> Root{new TComponent(nullptr)};
  TComponent* operator*() const { return Root.get(); }
};

}  // namespace stagekit
