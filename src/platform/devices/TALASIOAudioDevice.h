// TALASIOAudioDevice: one duplex low-latency device for both directions,
// through JACK (PipeWire's JACK serves the same API).
//
// - Device.DeviceName names the device to open; where no device of that name
//   exists, the first of Device.AlternativeDevices that exists, else the
//   default device. It says on standard error which one it opened.
// - The network runs at SampleRate.Rate with buffers of BufferSize.Size
//   frames. Where the server runs at another rate, the device converts both
//   ways with a real resampler, so pitch and timing stay right.
// - InputChannels: one item per captured device input; each item's OutputPin
//   (also OutputPins.Pin [i]) sends that input as a one-channel 16-bit stream
//   from the device's delivery thread: start-wave, one buffer per period, stop.
// - OutputChannels: one item per played device output; each item's InputPin
//   (also InputPins.Pin [i]) plays what reaches it on output i: the first
//   channel of that stream. Each item has its own pin, so the pin decides what
//   the output plays: a network that links one stream to every item plays the
//   same signal on every output, whatever the stream's channel count (a mono
//   capture mixed into a stereo mixer leaves its right channel silent).
// - It starts in its after-loading step and stops in its destruction.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "TALBasicAudioOut.h"
#include "TALDeviceSettings.h"
#include "TCollection.h"

class TALASIOAudioDevice;

class TALASIOInputChannel : public TOWExtCollectionItem {
 public:
  explicit TALASIOInputChannel(TCollection* ACollection);
  ~TALASIOInputChannel() override;
  void BeforeDestruction() override;
  TALOWAudioSourcePin* OutputPin() const { return FOutputPin.get(); }
  void GetPublishedProperties(TPropList& List) const override;

 private:
  std::unique_ptr<TALOWAudioSourcePin> FOutputPin;
};

class TALASIOOutputChannel : public TOWExtCollectionItem {
 public:
  explicit TALASIOOutputChannel(TCollection* ACollection);
  ~TALASIOOutputChannel() override;
  void BeforeDestruction() override;
  TALOWAudioSinkPin* InputPin() const { return FInputPin.get(); }
  TALPlaybackFeed& Feed() { return FFeed; }
  const TALPlaybackFeed& Feed() const { return FFeed; }
  void GetPublishedProperties(TPropList& List) const override;

 private:
  std::unique_ptr<TALOWAudioSinkPin> FInputPin;
  TALPlaybackFeed FFeed;
};

// The device's channel lists: a change while the device streams stops it and
// starts it again once the list is whole.
class TALASIOChannelCollection : public TOWExtCollection {
 public:
  TALASIOChannelCollection(TALASIOAudioDevice* Owner, TCollectionItemFactory Factory);

 protected:
  void Update(TCollectionItem* Item) override;
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

 private:
  TALASIOAudioDevice* FDevice;
};

class TALASIOAudioDevice : public TALBasicAudioOut {
 public:
  explicit TALASIOAudioDevice(TComponent* AOwner);
  ~TALASIOAudioDevice() override;

  TALBufferSizeSetting* BufferSize() const { return FBufferSize.get(); }
  TALASIODeviceSelection* Device() const { return FDevice.get(); }
  TALSampleRateSetting* SampleRate() const { return FSampleRate.get(); }
  TALASIOChannelCollection* InputChannels() const { return FInputChannels.get(); }
  TALASIOChannelCollection* OutputChannels() const { return FOutputChannels.get(); }
  // Sinks: what to play on each output channel.
  TOWPinList* InputPins() const { return FInputPins.get(); }
  // Sources: each captured input channel.
  TOWPinList* OutputPins() const { return FOutputPins.get(); }

  // The network's rate: SampleRate.Rate rounded.
  uint32_t NetworkRate() const;
  uint64_t CaptureOverrunFrames() const { return FCapture.OverrunFrames(); }
  // The playback counts and cushion of output channel Index (null when there
  // is no such channel).
  const TALPlaybackFeed* Playback(int Index) const;

  void GetPublishedProperties(TPropList& List) const override;

  // The handler of an output channel item's pin.
  uint8_t DispatchChannel(TALOWAudioSinkPin* Pin, TALPlaybackFeed& Feed,
                          const IOWNotifyOperation& Operation) {
    return FeedDispatch(Pin, Feed, Operation);
  }

  // Called by the channel collections and items (main thread).
  void ChannelsChanging();
  void ChannelsChanged();

 protected:
  std::vector<TFeedRef> Feeds() const override;
  void OpenDevice() override;
  void DisconnectPins() override;
  void DeviceOpened(const TALAudioStream& Stream) override;
  void DeviceProcess(const float* Input, float* Output, uint32_t Frames) noexcept override;
  // A JACK xrun: every output's cushion grows.
  void DeviceDropout() noexcept override;
  bool WorkerWanted() noexcept override;
  void WorkerBegin() override;
  void WorkerStep() override;
  void WorkerEnd() override;
  std::chrono::milliseconds WorkerInterval() const override;

 private:
  std::unique_ptr<TALBufferSizeSetting> FBufferSize;
  std::unique_ptr<TALASIODeviceSelection> FDevice;
  std::unique_ptr<TALSampleRateSetting> FSampleRate;
  // The pin lists outlive the collections whose items hold their pins.
  std::unique_ptr<TOWPinList> FInputPins;
  std::unique_ptr<TOWPinList> FOutputPins;
  std::unique_ptr<TALASIOChannelCollection> FInputChannels;
  std::unique_ptr<TALASIOChannelCollection> FOutputChannels;
  bool FRestartPending = false;
  bool FDestroyingChannels = false;

  // Fixed while the device runs.
  uint32_t FRate = 0;
  uint32_t FFrames = 0;
  uint32_t FPeriodMs = 5;
  uint32_t FIdleMs = 5;
  // Written by the worker: whether the output pumped at the last step (the
  // worker then polls every FPeriodMs and is woken after every period, else
  // it polls every FIdleMs and is woken once a buffer is captured).
  std::atomic<bool> FPumping{true};
  std::vector<TALOWAudioSourcePin*> FSendPins;
  std::vector<TALPlaybackFeed*> FRenderFeeds;
  uint32_t FDeviceOutputs = 0;
  TALCaptureDelivery FCapture;
  std::vector<float> FBlock;
  int64_t FRunningTime = 0;
};
