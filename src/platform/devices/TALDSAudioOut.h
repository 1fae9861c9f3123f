// TALDSAudioOut: plays whatever reaches its InputPin on the system's default
// output device (PulseAudio, else ALSA's default device), in the format of
// the start-wave it receives: any rate is converted to the device's, mono is
// played on both channels, and from more channels the first two are played.
//
// The device opens at StreamRate (11025 Hz, the network's rate) in its
// after-loading step and closes in its destruction.
#pragma once

#include <memory>

#include "TALBasicAudioOut.h"
#include "TALDeviceSettings.h"

class TALDSAudioOut : public TALBasicAudioOut {
 public:
  static constexpr uint32_t DefaultStreamRate = 11025;
  // The device period asked for: the network's own buffer length. Where
  // the device plays shorter periods, the playback cushion holds at least
  // one and a half such buffers (at the device's rate).
  static constexpr uint32_t DevicePeriodFrames = 200;

  explicit TALDSAudioOut(TComponent* AOwner);
  ~TALDSAudioOut() override;

  TALOWAudioSinkPin* InputPin() const { return FInputPin.get(); }
  // Milliseconds of audio queued at each stream start before playing begins;
  // negative values are stored as 0.
  int32_t PrefillInterval() const { return FPrefillInterval; }
  void SetPrefillInterval(int32_t Value);
  TALAudioDeviceSelection* AudioOutputDevice() const { return FAudioOutputDevice.get(); }
  TALGraphSettings* Graph() const { return FGraph.get(); }

  // The rate the device is opened at (applies at the next start).
  uint32_t StreamRate() const { return FStreamRate; }
  void SetStreamRate(uint32_t Value) { FStreamRate = Value == 0 ? DefaultStreamRate : Value; }

  // The playback counts of the running device.
  const TALPlaybackFeed& Playback() const { return FFeed; }

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  std::vector<TFeedRef> Feeds() const override;
  void OpenDevice() override;
  void DisconnectPins() override;
  void DeviceOpened(const TALAudioStream& Stream) override;
  void DeviceProcess(const float* Input, float* Output, uint32_t Frames) noexcept override;
  uint32_t DeviceProcessReady(float* Output, uint32_t Frames) noexcept override;
  void DeviceDropout() noexcept override;

 private:
  void ApplyPrefill();
  void ApplyPrefill(uint32_t Rate, uint32_t Period);

  std::unique_ptr<TALOWAudioSinkPin> FInputPin;
  std::unique_ptr<TALAudioDeviceSelection> FAudioOutputDevice;
  std::unique_ptr<TALGraphSettings> FGraph;
  int32_t FPrefillInterval = 0;
  uint32_t FStreamRate = DefaultStreamRate;
  mutable TALPlaybackFeed FFeed;
  uint32_t FOutputChannels = 0;  // of the open stream; read by the device thread
  uint32_t FDevicePeriod = 0;    // of the open stream
};
