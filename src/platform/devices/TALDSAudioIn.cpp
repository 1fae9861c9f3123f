#include "TALDSAudioIn.h"

#include <algorithm>

#include "TALAudioBuffer.h"
#include "TClassRegistry.h"

TALDSAudioIn::TALDSAudioIn(TComponent* AOwner)
    : TComponent(AOwner), TALAudioDeviceHost(TALAudioSystem::asDesktop) {
  FLock = TOWLock::Create();
  // Requests from downstream end here: a live device delivers at its own pace.
  FOutputPin = std::make_unique<TALOWAudioSourcePin>(
      this, FLock,
      [](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation&) { return uint8_t{0}; });
  FAudioFormat = std::make_unique<TALAudioFormat>(this, nullptr, FLock);
  FAudioCaptureDevice = std::make_unique<TALAudioDeviceSelection>(this);
  FAudioSources = std::make_unique<TALAudioSources>(this);
  FGraph = std::make_unique<TALGraphSettings>(this);
}

TALDSAudioIn::~TALDSAudioIn() {
  StopStreaming();
  // Requests still on their way from downstream are refused and waited for.
  TOWLockSection stop = FLock->StopLock();
  FOutputPin.reset();
}

std::string TALDSAudioIn::Label() const {
  return DeviceComponentLabel(*this);
}

void TALDSAudioIn::Loaded() {
  TComponent::Loaded();
  if (IsDestroying()) return;
  StartReportingDeviceErrors([this] { StartStreaming(); });
}

void TALDSAudioIn::BeforeDestruction() {
  if (!FStopped) {
    FStopped = true;
    // The delivery thread sends its stop while the component is whole, then
    // the stop section waits out every thread still inside.
    StopStreaming();
    TOWLockSection stop = FLock->StopLock();
    FOutputPin->Disconnect();
  }
  TComponent::BeforeDestruction();
}

void TALDSAudioIn::StartStreaming() {
  TALStreamRequest request;
  {
    TOWLockSection section = FLock->WriteLock();
    FRate = FAudioFormat->SampleRate();
    FChannels = FAudioFormat->Channels();
    FBits = FAudioFormat->Bits();
    FMask = FAudioFormat->ChannelMask();
    request.InputChannels = FChannels;
    request.SampleRate = FRate;
    request.PeriodFrames = std::min<uint32_t>(FAudioFormat->BufferSize(), 4096);
  }
  request.StreamName = std::string(ProductName) + " " + Label();
  StartDevice(Label(), FAudioCaptureDevice->Candidates(), request, false);
}

void TALDSAudioIn::StopStreaming() {
  StopDevice();
}

void TALDSAudioIn::GetPublishedProperties(TPropList& List) const {
  TComponent::GetPublishedProperties(List);
  List.push_back(PropObject<TALDSAudioIn>("AudioFormat", &TALDSAudioIn::AudioFormat));
  List.push_back(PropObject<TALDSAudioIn>("AudioCaptureDevice", &TALDSAudioIn::AudioCaptureDevice));
  List.push_back(PropObject<TALDSAudioIn>("AudioSources", &TALDSAudioIn::AudioSources));
  List.push_back(PropObject<TALDSAudioIn>("Graph", &TALDSAudioIn::Graph));
  List.push_back(PropObject<TALDSAudioIn>("OutputPin", &TALDSAudioIn::OutputPin));
}

void TALDSAudioIn::DeviceOpened(const TALAudioStream& Stream) {
  const uint32_t deviceChannels = std::max<uint32_t>(Stream.InputChannels(), 1);
  FCapture.Configure(Stream.SampleRate(), deviceChannels, FRate, Stream.PeriodFrames());
  // Network channel c takes device channel c; a device with fewer channels
  // repeats its last one.
  FMap.resize(FChannels);
  for (uint32_t c = 0; c < FChannels; ++c) FMap[c] = std::min(c, deviceChannels - 1);
  // Every callback that completes a buffer wakes the worker at once (the host
  // posts a wake for it), so the worker's own poll only serves the stall
  // watchdog: two periods, so that a waiting worker does not wake several
  // times a period for nothing (each wake-up costs the network's thread a
  // system call).
  const uint32_t period = std::max<uint32_t>(Stream.PeriodFrames(), 1);
  FPeriodMs =
      std::clamp<uint32_t>(period * 1000 / std::max<uint32_t>(Stream.SampleRate(), 1) * 2, 1, 100);
}

void TALDSAudioIn::DeviceProcess(const float* Input, float*, uint32_t Frames) noexcept {
  FCapture.Push(Input, Frames);
}

bool TALDSAudioIn::WorkerWanted() noexcept {
  // Periods shorter than a buffer wake the worker only once a buffer is whole.
  return FCapture.BlockDue();
}

std::chrono::milliseconds TALDSAudioIn::WorkerInterval() const {
  return std::chrono::milliseconds(FPeriodMs);
}

void TALDSAudioIn::WorkerBegin() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FRunningTime = 0;
  const TWaveFormatExtensible format = FAudioFormat->FormatRecord();
  // The stream's shape was fixed at the start; the record says the same.
  FOutputPin->Notify(MakeOperation<TOWStartWaveOperation>(
      TWaveFormatExtensible::MakePcm(FRate, FChannels, format.wBitsPerSample, FBits, FMask), 0));
}

void TALDSAudioIn::WorkerStep() {
  FCapture.Collect();
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  while (true) {
    const uint32_t frames = FAudioFormat->BufferSize();
    if (!FCapture.TakeBlock(frames, FBlock)) {
      // A buffer completed while this step ran goes out at once.
      if (FCapture.AwaitBlock(frames)) WakeWorker();
      break;
    }
    IALAudioBuffer buffer =
        MakePcmBuffer(FBlock.data(), FCapture.DeviceChannels(), frames, FMap, FRate, FBits, FMask);
    TALTimeStamp& stamp = buffer->TimeStamp();
    stamp.Valid = true;
    stamp.StartTime = FRunningTime;
    FRunningTime += static_cast<int64_t>(frames) * 10000000 / static_cast<int64_t>(FRate);
    stamp.EndTime = FRunningTime;
    FOutputPin->SendBuffer(buffer);
  }
}

void TALDSAudioIn::WorkerEnd() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FRunningTime = 0;
  FOutputPin->SendStop();
}

namespace {
// Makes "TALDSAudioIn" creatable by its stored class name as soon as this unit is linked in.
[[maybe_unused]] const bool ALDSAudioInRegistered =
    (RegisterComponentClass<TALDSAudioIn>("TALDSAudioIn"), true);
}  // namespace
