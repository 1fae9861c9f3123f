// TALBasicAudioOut: the base of the components that play audio on a device
// (the render component and the duplex device). It owns the component's lock
// and its MasterPumping settings, handles the operations that reach each of
// its played inputs, and starts the device in its after-loading step and
// stops it in its destruction; no other code starts or stops it.
//
// Each played input has a sink pin and a TALPlaybackFeed: buffers arrive on
// whatever thread sends them, are converted to the device's rate and queued
// for the device thread, inside the component's write section.
//
// MasterPumping: with Enabled, the component answers a pump request by naming
// itself the driver with Priority as its bid, unless the request names a
// driver whose bid is at least Priority; once it drives, its worker asks
// upstream for buffers (master pumps) whenever the queue runs low.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "PropertyTable.h"
#include "TALAudioDeviceHost.h"
#include "TALDeviceConversion.h"
#include "TALMasterPumping.h"
#include "TComponent.h"
#include "TOWLock.h"
#include "TOWPins.h"

class TALBasicAudioOut : public TComponent, public TALAudioDeviceHost {
 public:
  TALBasicAudioOut(TComponent* AOwner, TALAudioSystem System);
  ~TALBasicAudioOut() override;

  // Starts the device; an error is handed to the device error handler, so
  // loading the window goes on.
  void Loaded() override;
  // Stops the device (sending the input side's stop) before anything is
  // freed, then unlinks the pins under the stop section.
  void BeforeDestruction() override;

  // Opens and starts the device (main thread). Raises EAudioDeviceError.
  // The component calls it in Loaded; after a failure it can be called again.
  void StartStreaming();
  // Stops and closes the device; never throws.
  void StopStreaming();

  TALMasterPumping* MasterPumping() const { return FMasterPumping.get(); }
  const IOWLock& Lock() const { return FLock; }

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  // A played input: its pin and its feed.
  struct TFeedRef {
    TALOWAudioSinkPin* Pin;
    TALPlaybackFeed* Feed;
  };
  // The played inputs (under the write section or on the main thread).
  virtual std::vector<TFeedRef> Feeds() const = 0;
  // Opens the device through StartDevice with the component's request.
  virtual void OpenDevice() = 0;
  // Unlinks every pin (under the stop section, in destruction).
  virtual void DisconnectPins() = 0;

  // Handler body for the sink pin of a played input.
  uint8_t FeedDispatch(TALOWAudioSinkPin* Pin, TALPlaybackFeed& Feed,
                       const IOWNotifyOperation& Operation);

  // Worker: the master pumps.
  void WorkerStep() override;
  std::chrono::milliseconds WorkerInterval() const override;
  // Device thread: a period wakes the worker only while the output pumps.
  bool WorkerWanted() noexcept override;

  std::string Label() const;

  IOWLock FLock;

 private:
  std::unique_ptr<TALMasterPumping> FMasterPumping;
  // Whether the worker's last step found pumping on (written by the worker).
  std::atomic<bool> FPumpingSeen{true};
  bool FStopped = false;
};
