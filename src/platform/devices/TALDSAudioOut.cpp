#include "TALDSAudioOut.h"

#include <algorithm>
#include <cstring>

#include "TClassRegistry.h"

TALDSAudioOut::TALDSAudioOut(TComponent* AOwner)
    : TALBasicAudioOut(AOwner, TALAudioSystem::asDesktop) {
  FInputPin = std::make_unique<TALOWAudioSinkPin>(
      this, FLock, [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) {
        return FeedDispatch(FInputPin.get(), FFeed, Op);
      });
  FAudioOutputDevice = std::make_unique<TALAudioDeviceSelection>(this);
  FGraph = std::make_unique<TALGraphSettings>(this);
}

TALDSAudioOut::~TALDSAudioOut() {
  // Free() ran BeforeDestruction; this only matters when it did not.
  StopStreaming();
  // A delivery that picked the pin before it was unlinked may still arrive:
  // under the stop section its handler is refused, and freeing the pin waits
  // for it, before the feed goes.
  TOWLockSection stop = FLock->StopLock();
  FInputPin.reset();
}

void TALDSAudioOut::SetPrefillInterval(int32_t Value) {
  FPrefillInterval = std::max<int32_t>(Value, 0);
  ApplyPrefill();
}

void TALDSAudioOut::ApplyPrefill() {
  ApplyPrefill(DeviceRate(), FDevicePeriod);
}

void TALDSAudioOut::ApplyPrefill(uint32_t Rate, uint32_t Period) {
  const auto prefill = static_cast<uint32_t>(static_cast<uint64_t>(FPrefillInterval) * Rate / 1000);
  // A device that asks for less than one of the network's buffers at a time
  // (PulseAudio's quarter-period requests) gets a cushion of one and a half
  // buffers at least: the buffers arrive a whole one at a time, so one
  // buffer of cushion only bridges the wait for the next, and the half
  // buffer more is the room for a late one. (A device period of a whole
  // buffer leaves that room between the device's requests.)
  const auto buffer = static_cast<uint32_t>(static_cast<uint64_t>(DevicePeriodFrames) * Rate /
                                            std::max<uint32_t>(FStreamRate, 1));
  const uint32_t least = Period != 0 && Period < buffer ? buffer + buffer / 2 : 0;
  FFeed.SetPrefillFrames(std::max(prefill, least));
}

void TALDSAudioOut::GetPublishedProperties(TPropList& List) const {
  TALBasicAudioOut::GetPublishedProperties(List);
  List.push_back(PropObject<TALDSAudioOut>("InputPin", &TALDSAudioOut::InputPin));
  List.push_back(PropInt<TALDSAudioOut>("PrefillInterval", &TALDSAudioOut::PrefillInterval,
                                        &TALDSAudioOut::SetPrefillInterval));
  List.push_back(PropObject<TALDSAudioOut>("AudioOutputDevice", &TALDSAudioOut::AudioOutputDevice));
  List.push_back(PropObject<TALDSAudioOut>("Graph", &TALDSAudioOut::Graph));
}

std::vector<TALBasicAudioOut::TFeedRef> TALDSAudioOut::Feeds() const {
  return {TFeedRef{FInputPin.get(), &FFeed}};
}

void TALDSAudioOut::OpenDevice() {
  TALStreamRequest request;
  request.OutputChannels = 2;
  request.SampleRate = FStreamRate;
  request.PeriodFrames = DevicePeriodFrames;
  request.StreamName = std::string(ProductName) + " " + Label();
  StartDevice(Label(), FAudioOutputDevice->Candidates(), request, false);
}

void TALDSAudioOut::DisconnectPins() {
  FInputPin->Disconnect();
}

void TALDSAudioOut::DeviceOpened(const TALAudioStream& Stream) {
  TOWLockSection section = FLock->WriteLock();
  FOutputChannels = Stream.OutputChannels();
  FFeed.Configure(Stream.SampleRate(), std::min<uint32_t>(FOutputChannels, 2), 0,
                  Stream.PeriodFrames());
  FDevicePeriod = Stream.PeriodFrames();
  ApplyPrefill(Stream.SampleRate(), FDevicePeriod);
}

void TALDSAudioOut::DeviceDropout() noexcept {
  FFeed.ReportServerDropout();
}

void TALDSAudioOut::DeviceProcess(const float*, float* Output, uint32_t Frames) noexcept {
  if (Output == nullptr) return;
  // Channels beyond the first two stay silent.
  std::memset(Output, 0, sizeof(float) * Frames * FOutputChannels);
  FFeed.Render(Output, FOutputChannels, 0, Frames);
}

uint32_t TALDSAudioOut::DeviceProcessReady(float* Output, uint32_t Frames) noexcept {
  if (Output == nullptr) return Frames;
  std::memset(Output, 0, sizeof(float) * Frames * FOutputChannels);
  return FFeed.Render(Output, FOutputChannels, 0, Frames, true);
}

namespace {
// Makes "TALDSAudioOut" creatable by its stored class name as soon as this unit is linked in.
[[maybe_unused]] const bool ALDSAudioOutRegistered =
    (RegisterComponentClass<TALDSAudioOut>("TALDSAudioOut"), true);
}  // namespace
