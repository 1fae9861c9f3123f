#include "TALASIOAudioDevice.h"

#include <algorithm>
#include <cstring>

#include "Numeric.h"
#include "TALAudioBuffer.h"
#include "TClassRegistry.h"

namespace {
TALASIOAudioDevice* DeviceOf(const TOWExtCollectionItem& Item) {
  return dynamic_cast<TALASIOAudioDevice*>(Item.OwnerComponent());
}
}  // namespace

// ---------------------------------------------------------------------------
// Channel items

TALASIOInputChannel::TALASIOInputChannel(TCollection* ACollection)
    : TOWExtCollectionItem(ACollection) {
  TALASIOAudioDevice* device = DeviceOf(*this);
  // Requests from downstream end here: the device delivers at its own pace.
  FOutputPin = std::make_unique<TALOWAudioSourcePin>(
      device, device ? device->Lock() : TOWLock::Create(),
      [](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation&) { return uint8_t{0}; });
}

TALASIOInputChannel::~TALASIOInputChannel() = default;

void TALASIOInputChannel::BeforeDestruction() {
  if (TALASIOAudioDevice* device = DeviceOf(*this)) device->ChannelsChanging();
  FOutputPin->Disconnect();
  TOWExtCollectionItem::BeforeDestruction();
}

void TALASIOInputChannel::GetPublishedProperties(TPropList& List) const {
  TOWExtCollectionItem::GetPublishedProperties(List);
  List.push_back(PropObject<TALASIOInputChannel>("OutputPin", &TALASIOInputChannel::OutputPin));
}

TALASIOOutputChannel::TALASIOOutputChannel(TCollection* ACollection)
    : TOWExtCollectionItem(ACollection) {
  TALASIOAudioDevice* device = DeviceOf(*this);
  FInputPin = std::make_unique<TALOWAudioSinkPin>(
      device, device ? device->Lock() : TOWLock::Create(),
      [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) -> uint8_t {
        TALASIOAudioDevice* owner = DeviceOf(*this);
        return owner ? owner->DispatchChannel(FInputPin.get(), FFeed, Op) : uint8_t{0};
      });
}

TALASIOOutputChannel::~TALASIOOutputChannel() = default;

void TALASIOOutputChannel::BeforeDestruction() {
  if (TALASIOAudioDevice* device = DeviceOf(*this)) device->ChannelsChanging();
  FInputPin->Disconnect();
  TOWExtCollectionItem::BeforeDestruction();
}

void TALASIOOutputChannel::GetPublishedProperties(TPropList& List) const {
  TOWExtCollectionItem::GetPublishedProperties(List);
  List.push_back(PropObject<TALASIOOutputChannel>("InputPin", &TALASIOOutputChannel::InputPin));
}

TALASIOChannelCollection::TALASIOChannelCollection(TALASIOAudioDevice* Owner,
                                                   TCollectionItemFactory Factory)
    : TOWExtCollection(Owner, std::move(Factory)), FDevice(Owner) {}

void TALASIOChannelCollection::Update(TCollectionItem* Item) {
  TOWExtCollection::Update(Item);
  FDevice->ChannelsChanged();
}

void TALASIOChannelCollection::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  TOWExtCollection::Notify(Item, Action);
  // The device thread walks the channels: stop it before the list changes.
  FDevice->ChannelsChanging();
}

// ---------------------------------------------------------------------------
// TALASIOAudioDevice

TALASIOAudioDevice::TALASIOAudioDevice(TComponent* AOwner)
    : TALBasicAudioOut(AOwner, TALAudioSystem::asLowLatency) {
  FBufferSize = std::make_unique<TALBufferSizeSetting>(this);
  FDevice = std::make_unique<TALASIODeviceSelection>(this);
  FSampleRate = std::make_unique<TALSampleRateSetting>(this);
  FInputPins = std::make_unique<TOWPinList>(this, FLock, false);
  FOutputPins = std::make_unique<TOWPinList>(this, FLock, false);
  FInputChannels = std::make_unique<TALASIOChannelCollection>(
      this, CollectionItemFactory<TALASIOInputChannel>());
  FOutputChannels = std::make_unique<TALASIOChannelCollection>(
      this, CollectionItemFactory<TALASIOOutputChannel>());
  // One input and two outputs, as the device is used.
  FInputChannels->Add();
  FOutputChannels->Add();
  FOutputChannels->Add();
}

TALASIOAudioDevice::~TALASIOAudioDevice() {
  StopStreaming();
  FDestroyingChannels = true;
  // Deliveries that picked an item's pin before it was unlinked are refused
  // under the stop section, and freeing the pins waits for them.
  TOWLockSection stop = FLock->StopLock();
  FInputChannels.reset();
  FOutputChannels.reset();
}

uint32_t TALASIOAudioDevice::NetworkRate() const {
  return static_cast<uint32_t>(Round(FSampleRate->Rate()));
}

void TALASIOAudioDevice::GetPublishedProperties(TPropList& List) const {
  TALBasicAudioOut::GetPublishedProperties(List);
  List.push_back(PropObject<TALASIOAudioDevice>("BufferSize", &TALASIOAudioDevice::BufferSize));
  List.push_back(PropObject<TALASIOAudioDevice>("Device", &TALASIOAudioDevice::Device));
  List.push_back(PropObject<TALASIOAudioDevice>("SampleRate", &TALASIOAudioDevice::SampleRate));
  List.push_back(
      PropCollection<TALASIOAudioDevice>("InputChannels", &TALASIOAudioDevice::InputChannels));
  List.push_back(
      PropCollection<TALASIOAudioDevice>("OutputChannels", &TALASIOAudioDevice::OutputChannels));
  List.push_back(PropObject<TALASIOAudioDevice>("InputPins", &TALASIOAudioDevice::InputPins));
  List.push_back(PropObject<TALASIOAudioDevice>("OutputPins", &TALASIOAudioDevice::OutputPins));
}

void TALASIOAudioDevice::ChannelsChanging() {
  if (FDestroyingChannels) return;
  if (DeviceActive()) {
    StopStreaming();
    FRestartPending = true;
  }
}

void TALASIOAudioDevice::ChannelsChanged() {
  if (FDestroyingChannels || !FInputChannels || !FOutputChannels) return;
  FInputPins->Clear();
  for (int i = 0; i < FOutputChannels->Count(); ++i)
    FInputPins->Add(static_cast<TALASIOOutputChannel*>(FOutputChannels->Items(i))->InputPin());
  FOutputPins->Clear();
  for (int i = 0; i < FInputChannels->Count(); ++i)
    FOutputPins->Add(static_cast<TALASIOInputChannel*>(FInputChannels->Items(i))->OutputPin());
  if (FRestartPending && !IsDestroying()) {
    FRestartPending = false;
    StartReportingDeviceErrors([this] { StartStreaming(); });
  }
}

const TALPlaybackFeed* TALASIOAudioDevice::Playback(int Index) const {
  if (!FOutputChannels || Index < 0 || Index >= FOutputChannels->Count()) return nullptr;
  return &static_cast<TALASIOOutputChannel*>(FOutputChannels->Items(Index))->Feed();
}

std::vector<TALBasicAudioOut::TFeedRef> TALASIOAudioDevice::Feeds() const {
  std::vector<TFeedRef> result;
  if (!FOutputChannels) return result;
  for (int i = 0; i < FOutputChannels->Count(); ++i) {
    auto* item = static_cast<TALASIOOutputChannel*>(FOutputChannels->Items(i));
    result.push_back(TFeedRef{item->InputPin(), &item->Feed()});
  }
  return result;
}

void TALASIOAudioDevice::OpenDevice() {
  TALStreamRequest request;
  request.InputChannels = static_cast<uint32_t>(FInputChannels->Count());
  request.OutputChannels = static_cast<uint32_t>(FOutputChannels->Count());
  request.SampleRate = NetworkRate();
  request.PeriodFrames = static_cast<uint32_t>(FBufferSize->Size());
  request.StreamName = ProductName;
  StartDevice(Label(), FDevice->Candidates(), request, true);
}

void TALASIOAudioDevice::DisconnectPins() {
  for (int i = 0; i < FInputChannels->Count(); ++i)
    static_cast<TALASIOInputChannel*>(FInputChannels->Items(i))->OutputPin()->Disconnect();
  for (int i = 0; i < FOutputChannels->Count(); ++i)
    static_cast<TALASIOOutputChannel*>(FOutputChannels->Items(i))->InputPin()->Disconnect();
}

void TALASIOAudioDevice::DeviceOpened(const TALAudioStream& Stream) {
  TOWLockSection section = FLock->WriteLock();
  FRate = NetworkRate();
  FFrames = static_cast<uint32_t>(FBufferSize->Size());
  const uint32_t deviceRate = Stream.SampleRate();
  const uint32_t period = std::max<uint32_t>(Stream.PeriodFrames(), 1);
  const uint32_t periodMs = period * 1000 / std::max<uint32_t>(deviceRate, 1);
  // A pumping output asks upstream for more a few times a period.
  FPeriodMs = std::clamp<uint32_t>(periodMs / 4, 1, 10);
  // With a capture and no pumping, the callback that completes a buffer wakes
  // the worker at once (the host posts a wake for it), so the worker's own
  // poll only serves the stall watchdog: two periods, so that it does not wake
  // several times a period for nothing (each wake-up costs the network's
  // thread a system call).
  FIdleMs = std::clamp<uint32_t>(periodMs * 2, 1, 100);
  FPumping.store(true, std::memory_order_relaxed);

  FSendPins.clear();
  for (int i = 0; i < FInputChannels->Count(); ++i)
    FSendPins.push_back(static_cast<TALASIOInputChannel*>(FInputChannels->Items(i))->OutputPin());
  if (Stream.InputChannels() > 0)
    FCapture.Configure(deviceRate, Stream.InputChannels(), FRate, period);

  // With a captured input at the network's rate, what the outputs play comes
  // from the network that this device's capture drives: one network buffer
  // right after each buffer's worth of periods (at 256-frame periods, a
  // 1024-frame buffer every fourth period). Where periods and buffers divide
  // each other, such bursts keep a fixed rhythm: they are paced, not late,
  // and the queue needs nothing beyond the cushion for them. A converted rate
  // or an uneven division makes the rhythm irregular by up to a period.
  const bool clocked = Stream.InputChannels() > 0 && deviceRate == FRate && FFrames > 0 &&
                       (FFrames % period == 0 || period % FFrames == 0);
  FDeviceOutputs = Stream.OutputChannels();
  FRenderFeeds.clear();
  for (int i = 0; i < FOutputChannels->Count(); ++i) {
    TALPlaybackFeed& feed = static_cast<TALASIOOutputChannel*>(FOutputChannels->Items(i))->Feed();
    feed.Configure(deviceRate, 1, 0, period);
    feed.SetCaptureClocked(clocked);
    FRenderFeeds.push_back(&feed);
  }
}

void TALASIOAudioDevice::DeviceProcess(const float* Input, float* Output,
                                       uint32_t Frames) noexcept {
  FCapture.Push(Input, Frames);
  if (Output == nullptr) return;
  std::memset(Output, 0, sizeof(float) * Frames * FDeviceOutputs);
  for (size_t i = 0; i < FRenderFeeds.size(); ++i)
    FRenderFeeds[i]->Render(Output, FDeviceOutputs, static_cast<uint32_t>(i), Frames);
}

void TALASIOAudioDevice::DeviceDropout() noexcept {
  for (TALPlaybackFeed* feed : FRenderFeeds) feed->ReportServerDropout();
}

bool TALASIOAudioDevice::WorkerWanted() noexcept {
  // Periods shorter than a buffer wake the worker only once a buffer is
  // whole, unless the output pumps.
  return FPumping.load(std::memory_order_relaxed) || FCapture.BlockDue();
}

std::chrono::milliseconds TALASIOAudioDevice::WorkerInterval() const {
  return std::chrono::milliseconds(FPumping.load(std::memory_order_relaxed) ? FPeriodMs : FIdleMs);
}

void TALASIOAudioDevice::WorkerBegin() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FRunningTime = 0;
  const TWaveFormatExtensible format = TWaveFormatExtensible::MakePcm(FRate, 1, 16, 16, 0);
  for (TALOWAudioSourcePin* pin : FSendPins)
    pin->Notify(MakeOperation<TOWStartWaveOperation>(format, 0));
}

void TALASIOAudioDevice::WorkerStep() {
  if (!FSendPins.empty() && FCapture.DeviceChannels() > 0) {
    FCapture.Collect();
    TOWLockSection section = FLock->WriteLock();
    if (!section) return;
    while (FCapture.TakeBlock(FFrames, FBlock)) {
      const int64_t start = FRunningTime;
      FRunningTime += static_cast<int64_t>(FFrames) * 10000000 / static_cast<int64_t>(FRate);
      for (size_t i = 0; i < FSendPins.size(); ++i) {
        // Input item i carries device input i; a device with fewer inputs
        // repeats its last one.
        const uint32_t map[1] = {
            std::min<uint32_t>(static_cast<uint32_t>(i), FCapture.DeviceChannels() - 1)};
        IALAudioBuffer buffer =
            MakePcmBuffer(FBlock.data(), FCapture.DeviceChannels(), FFrames, map, 1, FRate, 16, 0);
        TALTimeStamp& stamp = buffer->TimeStamp();
        stamp.Valid = true;
        stamp.StartTime = start;
        stamp.EndTime = FRunningTime;
        FSendPins[i]->SendBuffer(buffer);
      }
    }
    // Read where the base step reads it, under the lock; a change shows
    // within one idle interval.
    FPumping.store(MasterPumping()->Enabled(), std::memory_order_relaxed);
    // A buffer completed while this step ran goes out at once.
    if (FCapture.AwaitBlock(FFrames)) WakeWorker();
  }
  TALBasicAudioOut::WorkerStep();
}

void TALASIOAudioDevice::WorkerEnd() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FRunningTime = 0;
  for (TALOWAudioSourcePin* pin : FSendPins) pin->SendStop();
}

namespace {
// Makes "TALASIOAudioDevice" creatable by its stored class name as soon as this unit is linked in.
[[maybe_unused]] const bool ALASIOAudioDeviceRegistered =
    (RegisterComponentClass<TALASIOAudioDevice>("TALASIOAudioDevice"), true);
}  // namespace
