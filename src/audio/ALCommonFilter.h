// TALCommonFilter: the frame of every one-in-one-out audio stage (gain stage,
// DC remover, FIR filters, delay line).
//
// TALMasterPumping, the settings object that audio outputs publish as
// MasterPumping, is declared with this unit (included below); it lives in the
// signal layer so that the device components can use it too.
//
// The frame carries every stream operation from InputPin to OutputPin on the
// delivering thread, stamps buffers that arrive without a time, and hands
// each buffer to the stage's ProcessBuffer only while the stage is enabled and
// its output is linked. A disabled stage passes its buffers on unchanged.
//
// Locking: InputPinDispatch holds the component's write section from entry to
// return (the pin framework releases it around every linked handler it runs).
// The section is re-entrant, so StartWave, DoSetEnabled and ProcessBuffer may
// take it again on the same thread. OutputPinDispatch takes no section, so
// requests from downstream never wait for a buffer in progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "PropertyTable.h"
#include "TALAudioBuffer.h"
#include "TALMasterPumping.h"
#include "TComponent.h"
#include "TOWLock.h"
#include "TOWOperations.h"
#include "TOWPins.h"
#include "TWaveFormatExtensible.h"

class TALCommonFilter : public TComponent {
 public:
  explicit TALCommonFilter(TComponent* AOwner);
  ~TALCommonFilter() override;
  void BeforeDestruction() override;

  bool Enabled() const { return FEnabled; }
  // Every write runs EnabledChanged, the same value included. Waits for the
  // buffer in progress (write section); ignored while the component is
  // being destroyed.
  void SetEnabled(bool Value);

  TALOWAudioSinkPin* InputPin() const { return FInputPin.get(); }
  TALOWAudioSourcePin* OutputPin() const { return FOutputPin.get(); }
  TOWBoolSinkPin* EnablePin() const { return FEnablePin.get(); }

  void GetPublishedProperties(TPropList& List) const override;

  // Stream facts, for inspection (tests, wrappers).
  const TWaveFormatExtensible& Format() const { return FFormat; }
  int64_t RunningTime() const { return FRunningTime; }
  bool FormatKnown() const { return FFormatKnown; }
  const IOWLock& Lock() const { return FLock; }

 protected:
  // The twelve virtual operations, in their slot order.

  // Runs after every write of Enabled, inside the write section; empty here.
  virtual void EnabledChanged();
  // Stores Enabled under the write section, then EnabledChanged.
  virtual void DoSetEnabled(bool Value);
  // Operation handler of InputPin (operations from upstream).
  virtual uint8_t InputPinDispatch(TOWPin* Sender, TOWPinId Id, uint8_t Flags,
                                   const IOWNotifyOperation& Operation);
  // Operation handler of OutputPin (operations from downstream).
  virtual uint8_t OutputPinDispatch(TOWPin* Sender, TOWPinId Id, uint8_t Flags,
                                    const IOWNotifyOperation& Operation);
  // Processes the buffer of a TOWSuppliedBufferOperation (already stamped),
  // then sends it while the output is linked.
  virtual void ProcessSuppliedBuffer(const IOWNotifyOperation& Operation);
  // Runs ProcessBuffer when DoProcess is true.
  virtual void Process(const IALAudioBuffer& InBuffer, IALAudioBuffer& OutBuffer, bool& SendOutput,
                       bool DoProcess);
  // The stage's own work, inside the write section. InBuffer and OutBuffer
  // arrive as two buffer objects sharing the supplied samples; a stage writes
  // into OutBuffer (copied on the first write) or replaces it. Empty here.
  virtual void ProcessBuffer(const IALAudioBuffer& InBuffer, IALAudioBuffer& OutBuffer,
                             bool& SendOutput);
  virtual bool ProcessOnlyWhenConnected();
  // A TOWStartWaveOperation arrived: stores the format, restarts the running
  // time and forwards the operation downstream (also while disabled).
  // Overrides call this first and prepare their own state afterwards.
  virtual void StartWave(const IOWNotifyOperation& Operation);
  // Sends a TOWMasterPumpOperation upstream, whether or not the stage is enabled.
  virtual void ForwardMasterPump(const IOWNotifyOperation& Operation);
  // The stream ended (runs inside the input handler's write section).
  virtual void ResetStream();
  virtual bool ForwardStartWave();

  // Data handler of EnablePin: every value delivered becomes SetEnabled.
  void EnablePinChanged(TOWPin* Sender, bool Value);

  std::unique_ptr<TALOWAudioSinkPin> FInputPin;
  std::unique_ptr<TALOWAudioSourcePin> FOutputPin;
  std::unique_ptr<TOWBoolSinkPin> FEnablePin;
  TWaveFormatExtensible FFormat;
  IOWLock FLock;
  int64_t FRunningTime = 0;
  bool FFormatKnown = false;
  // Written under the write section; atomic so that Enabled() may be read
  // from any thread.
  std::atomic<bool> FEnabled{true};

 private:
  // The stop section taken by BeforeDestruction and held until the end of the
  // destructor, so no other thread enters the component while its derived
  // parts are torn down (the holder's own sections still succeed).
  TOWLockSection FDestructionStop;

  // Gives an unstamped buffer its time, or takes the running time from a
  // stamped one; returns the operation that goes on to ProcessSuppliedBuffer
  // (the one received: the stamp lives in the buffer's shared block).
  const IOWNotifyOperation& StampBuffer(const IOWNotifyOperation& Operation);
};
