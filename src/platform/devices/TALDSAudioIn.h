// TALDSAudioIn: captures from the system's default capture device
// (PulseAudio, else ALSA's default device) and sends the stream on OutputPin:
// a start-wave carrying AudioFormat, then one buffer of AudioFormat.BufferSize
// frames per period, then a stop, all on its own delivery thread.
//
// It starts in its after-loading step and stops in its destruction; no other
// code starts or stops it. Buffers are stamped from 0 at the start-wave:
// start = running time, end = start + frames * 10 000 000 div rate.
// The device opens at AudioFormat's rate where it can, and the capture is
// converted to that rate where the device runs at another one. Changes to the
// rate or channel count apply at the next start; BufferSize applies from the
// next buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "PropertyTable.h"
#include "TALAudioDeviceHost.h"
#include "TALAudioFormat.h"
#include "TALDeviceConversion.h"
#include "TALDeviceSettings.h"
#include "TComponent.h"
#include "TOWLock.h"
#include "TOWPins.h"

class TALDSAudioIn : public TComponent, public TALAudioDeviceHost {
 public:
  explicit TALDSAudioIn(TComponent* AOwner);
  ~TALDSAudioIn() override;

  void Loaded() override;
  void BeforeDestruction() override;

  // Opens and starts the device (main thread); raises EAudioDeviceError. The
  // component calls it in Loaded; after a failure it can be called again.
  void StartStreaming();
  void StopStreaming();

  TALAudioFormat* AudioFormat() const { return FAudioFormat.get(); }
  TALAudioDeviceSelection* AudioCaptureDevice() const { return FAudioCaptureDevice.get(); }
  TALAudioSources* AudioSources() const { return FAudioSources.get(); }
  TALGraphSettings* Graph() const { return FGraph.get(); }
  TALOWAudioSourcePin* OutputPin() const { return FOutputPin.get(); }
  const IOWLock& Lock() const { return FLock; }

  // Captured frames lost because the delivery thread fell a second behind.
  uint64_t OverrunFrames() const { return FCapture.OverrunFrames(); }

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  void DeviceOpened(const TALAudioStream& Stream) override;
  void DeviceProcess(const float* Input, float* Output, uint32_t Frames) noexcept override;
  bool WorkerWanted() noexcept override;
  void WorkerBegin() override;
  void WorkerStep() override;
  void WorkerEnd() override;
  std::chrono::milliseconds WorkerInterval() const override;

 private:
  std::string Label() const;

  IOWLock FLock;
  std::unique_ptr<TALOWAudioSourcePin> FOutputPin;
  std::unique_ptr<TALAudioFormat> FAudioFormat;
  std::unique_ptr<TALAudioDeviceSelection> FAudioCaptureDevice;
  std::unique_ptr<TALAudioSources> FAudioSources;
  std::unique_ptr<TALGraphSettings> FGraph;
  bool FStopped = false;

  // The stream's format, fixed at its start (worker thread after that).
  uint32_t FRate = 0;
  uint16_t FChannels = 0;
  uint16_t FBits = 0;
  uint32_t FMask = 0;
  uint32_t FPeriodMs = 5;
  std::vector<uint32_t> FMap;
  int64_t FRunningTime = 0;
  TALCaptureDelivery FCapture;
  std::vector<float> FBlock;
};
