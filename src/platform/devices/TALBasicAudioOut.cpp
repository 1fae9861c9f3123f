#include "TALBasicAudioOut.h"

#include "TALAudioBuffer.h"

TALBasicAudioOut::TALBasicAudioOut(TComponent* AOwner, TALAudioSystem System)
    : TComponent(AOwner), TALAudioDeviceHost(System) {
  FLock = TOWLock::Create();
  FMasterPumping = std::make_unique<TALMasterPumping>();
}

TALBasicAudioOut::~TALBasicAudioOut() = default;

std::string TALBasicAudioOut::Label() const {
  return DeviceComponentLabel(*this);
}

void TALBasicAudioOut::Loaded() {
  TComponent::Loaded();
  if (IsDestroying()) return;
  StartReportingDeviceErrors([this] { StartStreaming(); });
}

void TALBasicAudioOut::StartStreaming() {
  OpenDevice();
}

void TALBasicAudioOut::StopStreaming() {
  StopDevice();
}

void TALBasicAudioOut::BeforeDestruction() {
  if (!FStopped) {
    FStopped = true;
    // First the device and its worker, while every hook is whole; then no
    // thread is left inside the component once the stop section is granted.
    StopStreaming();
    TOWLockSection stop = FLock->StopLock();
    DisconnectPins();
  }
  TComponent::BeforeDestruction();
}

void TALBasicAudioOut::GetPublishedProperties(TPropList& List) const {
  TComponent::GetPublishedProperties(List);
  List.push_back(PropObject<TALBasicAudioOut>("MasterPumping", &TALBasicAudioOut::MasterPumping));
}

uint8_t TALBasicAudioOut::FeedDispatch(TALOWAudioSinkPin*, TALPlaybackFeed& Feed,
                                       const IOWNotifyOperation& Operation) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return 0;  // being destroyed
  if (auto* start = OperationAs<TOWStartWaveOperation>(Operation)) {
    Feed.StartWave(start->Format);
  } else if (auto* supplied = OperationAs<TOWSuppliedBufferOperation>(Operation)) {
    if (auto* buffer = dynamic_cast<TALAudioBuffer*>(supplied->Buffer.get())) Feed.Supply(*buffer);
  } else if (OperationIs<TOWStopOperation>(Operation)) {
    Feed.EndStream();
  } else if (auto* request = OperationAs<TOWPumpRequestOperation>(Operation)) {
    if (FMasterPumping->Enabled()) {
      const int32_t bid = FMasterPumping->Priority();
      if (request->PumpComponent == nullptr || request->RequestPriority < bid) {
        request->PumpComponent = this;
        request->RequestPriority = bid;
        Feed.SetPumpRequest(Operation);
      }
    }
  }
  // Every other operation ends here: a device is the end of its stream.
  return 0;
}

std::chrono::milliseconds TALBasicAudioOut::WorkerInterval() const {
  // Without pumping, the worker has nothing to do but watch for a stall.
  return std::chrono::milliseconds(FMasterPumping->Enabled() ? 10 : 100);
}

bool TALBasicAudioOut::WorkerWanted() noexcept {
  return FPumpingSeen.load(std::memory_order_relaxed);
}

void TALBasicAudioOut::WorkerStep() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FPumpingSeen.store(FMasterPumping->Enabled(), std::memory_order_relaxed);
  if (!FMasterPumping->Enabled()) return;
  for (const TFeedRef& ref : Feeds()) {
    const IOWNotifyOperation request = ref.Feed->PumpRequest();
    auto* pump = OperationAs<TOWPumpRequestOperation>(request);
    // Drive only where the last answered request still names this component
    // (a later bidder downstream may have taken it over).
    if (pump == nullptr || pump->PumpComponent != this || !ref.Pin->IsConnected()) continue;
    // Each master pump asks upstream for one buffer, which arrives through the
    // pin's handler on this thread. Stop when upstream has nothing to give.
    for (int tries = 0; tries < 16 && ref.Feed->QueuedFrames() < ref.Feed->LowWaterFrames();
         ++tries) {
      const uint32_t before = ref.Feed->QueuedFrames();
      ref.Pin->Notify(MakeOperation<TOWMasterPumpOperation>(this));
      if (ref.Feed->QueuedFrames() == before) break;
    }
  }
}
