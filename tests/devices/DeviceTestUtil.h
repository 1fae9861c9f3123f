// Helpers of the device tests: a recording sink, a driving source, waiting
// with a deadline, and a fixture that installs the test backend and collects
// reported device errors.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TALAudioBuffer.h"
#include "TALAudioDeviceError.h"
#include "TALTestAudioBackend.h"
#include "TComponent.h"
#include "TOWLock.h"
#include "TOWPins.h"
#include "TestSink.h"

// Polls Ready until it holds or Timeout passes (generous: threads may be slow
// on a loaded machine; a passing test never waits long).
inline bool WaitFor(const std::function<bool()>& Ready,
                    std::chrono::milliseconds Timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + Timeout;
  while (!Ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What a recording sink saw.
struct TRecordedOp {
  enum TKind { Start, Buffer, Stop, Other } Kind;
  TWaveFormatExtensible Format;  // Start
  uint32_t Frames = 0;           // Buffer
  uint32_t Rate = 0;
  uint16_t Channels = 0;
  uint16_t Bits = 0;
  TALTimeStamp Stamp;
  std::vector<int32_t> Samples;  // interleaved raw samples (GetSample)
};

class TRecordingSink : public TTestSink {
 public:
  explicit TRecordingSink(TComponent* AOwner) : TTestSink(AOwner) {}
  ~TRecordingSink() override { Detach(); }

  std::vector<TRecordedOp> Ops() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return FOps;
  }
  size_t Count(TRecordedOp::TKind Kind) const {
    std::lock_guard<std::mutex> lock(FMutex);
    size_t n = 0;
    for (const TRecordedOp& op : FOps) n += op.Kind == Kind;
    return n;
  }
  // Every buffer's channel Channel as floats (-1..1) of 16-bit samples.
  std::vector<float> Channel16(uint16_t Channel) const {
    std::vector<float> result;
    for (const TRecordedOp& op : Ops())
      if (op.Kind == TRecordedOp::Buffer)
        for (uint32_t f = 0; f < op.Frames; ++f)
          result.push_back(static_cast<int16_t>(op.Samples[f * op.Channels + Channel]) / 32768.0f);
    return result;
  }

 protected:
  void Receive(const IOWNotifyOperation& Op) override {
    TOWLockSection section = Lock().WriteLock();
    if (!section) return;
    TRecordedOp rec{TRecordedOp::Other, {}, 0, 0, 0, 0, {}, {}};
    if (auto* start = OperationAs<TOWStartWaveOperation>(Op)) {
      rec.Kind = TRecordedOp::Start;
      rec.Format = start->Format;
    } else if (auto* supplied = OperationAs<TOWSuppliedBufferOperation>(Op)) {
      auto* buffer = dynamic_cast<TALAudioBuffer*>(supplied->Buffer.get());
      if (buffer == nullptr) return;
      rec.Kind = TRecordedOp::Buffer;
      rec.Frames = buffer->FrameCount();
      rec.Rate = buffer->SampleRate();
      rec.Channels = buffer->Channels();
      rec.Bits = buffer->BitsPerSample();
      rec.Stamp = buffer->TimeStamp();
      for (uint32_t f = 0; f < rec.Frames; ++f)
        for (uint16_t c = 0; c < rec.Channels; ++c) rec.Samples.push_back(buffer->GetSample(f, c));
    } else if (OperationIs<TOWStopOperation>(Op)) {
      rec.Kind = TRecordedOp::Stop;
    }
    std::lock_guard<std::mutex> lock(FMutex);
    FOps.push_back(std::move(rec));
  }

 private:
  mutable std::mutex FMutex;
  std::vector<TRecordedOp> FOps;
};

// A source the test drives; counts the requests that reach it from downstream.
class TDrivingSource : public TComponent {
 public:
  explicit TDrivingSource(TComponent* AOwner) : TComponent(AOwner) {
    FLock = TOWLock::Create();
    FOutputPin = std::make_unique<TALOWAudioSourcePin>(
        this, FLock, [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) {
          if (OperationIs<TOWMasterPumpOperation>(Op)) {
            ++FMasterPumps;
            if (OnMasterPump) OnMasterPump();
          }
          return uint8_t{0};
        });
  }
  ~TDrivingSource() override {
    TOWLockSection stop = FLock->StopLock();
    FOutputPin.reset();
  }
  void BeforeDestruction() override {
    {
      TOWLockSection stop = FLock->StopLock();
      FOutputPin->Disconnect();
    }
    TComponent::BeforeDestruction();
  }
  TALOWAudioSourcePin* OutputPin() const { return FOutputPin.get(); }

  void StartWave(uint32_t Rate, uint16_t Channels, uint16_t Bits = 16) {
    FOutputPin->Notify(MakeOperation<TOWStartWaveOperation>(
        TWaveFormatExtensible::MakePcm(Rate, Channels, Bits, Bits, 0), 0));
  }
  // A 16-bit buffer whose samples are Value(frame, channel).
  void Send(uint32_t Rate, uint16_t Channels, uint32_t Frames,
            const std::function<int16_t(uint32_t, uint16_t)>& Value) {
    IALAudioBuffer buffer = TALAudioBuffer::Create(Rate, 16, Channels, Frames);
    for (uint32_t f = 0; f < Frames; ++f)
      for (uint16_t c = 0; c < Channels; ++c) buffer->SetSample(f, c, Value(f, c));
    FOutputPin->SendBuffer(buffer);
  }
  void Stop() { FOutputPin->SendStop(); }
  // Runs on the thread that sends the master pump, inside its delivery.
  std::function<void()> OnMasterPump;
  int MasterPumps() const { return FMasterPumps; }

 private:
  IOWLock FLock;
  std::unique_ptr<TALOWAudioSourcePin> FOutputPin;
  std::atomic<int> FMasterPumps{0};
};

// Installs the test backend with one stereo card and collects reported errors.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    System = TALTestAudioSystem::Install();
    {
      std::lock_guard<std::mutex> lock(ErrorMutex);
      Errors.clear();
    }
    SetAudioDeviceErrorHandler([this](const EAudioDeviceError& e) {
      std::lock_guard<std::mutex> lock(ErrorMutex);
      Errors.push_back(e.what());
    });
  }
  void TearDown() override {
    SetAudioDeviceErrorHandler({});
    TALTestAudioSystem::Uninstall();
  }
  void AddCard(const std::string& Name = "Card", std::vector<uint32_t> Rates = {},
               uint32_t Preferred = 0, uint32_t In = 2, uint32_t Out = 2, bool Default = true) {
    System->AddDevice({Name, In, Out, std::move(Rates), Preferred, Default, Default});
  }
  std::vector<std::string> ErrorsSoFar() {
    std::lock_guard<std::mutex> lock(ErrorMutex);
    return Errors;
  }

  std::shared_ptr<TALTestAudioSystem> System;
  std::mutex ErrorMutex;
  std::vector<std::string> Errors;
};

// Interleaved float frames of a sine.
inline std::vector<float> Sine(double Freq, double Rate, uint32_t Frames, uint32_t Channels,
                               double Amplitude, uint64_t FirstFrame = 0) {
  std::vector<float> out(static_cast<size_t>(Frames) * Channels);
  for (uint32_t f = 0; f < Frames; ++f) {
    const double v = Amplitude * std::sin(2 * M_PI * Freq * double(FirstFrame + f) / Rate);
    for (uint32_t c = 0; c < Channels; ++c) out[f * Channels + c] = static_cast<float>(v);
  }
  return out;
}

// The frequency of a tone by counting rising zero crossings (skipping Skip samples).
inline double ToneFrequency(const std::vector<float>& Samples, double Rate, size_t Skip = 0) {
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = Skip + 1; i < Samples.size(); ++i) {
    if (Samples[i - 1] < 0 && Samples[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * Rate / double(last - first);
}

inline double Rms(const std::vector<float>& Samples, size_t Skip = 0) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = Skip; i < Samples.size(); ++i, ++n) sum += double(Samples[i]) * Samples[i];
  return n ? std::sqrt(sum / n) : 0;
}

// Frees a streaming component while its device thread keeps delivering: the
// Round-th stream the backend opened gets 64-frame periods of a stereo sine
// at Rate from a thread of its own until Free has ended the component (once
// Delivered holds, or 2 s passed); the stream must be closed by then.
inline void FreeWhileStreaming(TALTestAudioSystem& System, size_t Round, double Rate,
                               const std::function<bool()>& Delivered,
                               const std::function<void()>& Free) {
  auto port = System.WaitForStream(Round);
  ASSERT_NE(port, nullptr);
  std::atomic<bool> done{false};
  std::thread device([&] {
    uint64_t frame = 0;
    while (!done.load()) {
      port->Process(Sine(440, Rate, 64, 2, 0.3, frame), 64);
      frame += 64;
      std::this_thread::yield();
    }
  });
  WaitFor(Delivered, std::chrono::seconds(2));
  Free();
  done = true;
  device.join();
  EXPECT_TRUE(port->Closed());
}
