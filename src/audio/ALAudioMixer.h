// TALAudioMixer: adds audio streams with a weight per channel. Every output
// buffer is the sum, in channel order, of one output buffer's worth of each
// input multiplied by its channel's Coefficient. A clock thread asks for
// production once per output-buffer period, so the mixer keeps sending
// (silence) after its inputs have stopped.
//
// While the inputs' deliveries do all the producing (a tick would find
// nothing to do until more input arrives), the clock dozes: whatever makes a
// tick worth its while (an input that stops or pauses, leftover quotas, a new
// quota or enable flag) wakes it again under the lock, and it ticks at the
// next instant of its unchanged schedule. A change no operation announces (a
// link made or cut) is seen at the dozing clock's sparse ticks.
//
// Threads: inputs deliver on their sources' threads, the clock ticks on its
// own thread, requests from downstream arrive on theirs; all of them work in
// the frame's write section. Whichever thread finds the inputs ready produces,
// and the mix travels downstream on that thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ALMultiInput.h"
#include "SLCommonFilter.h"
#include "TCollection.h"
#include "TFiler.h"
#include "TSLClockGen.h"
#include "TThread.h"

class TALAudioMixer;

// One mixer channel: an input pin and its weight.
class TALAudioMixerChannelItem : public TOWExtCollectionItem {
 public:
  // Creates the channel's input pin through the owning mixer.
  explicit TALAudioMixerChannelItem(TCollection* Collection);
  ~TALAudioMixerChannelItem() override;
  void BeforeDestruction() override;

  double Coefficient() const { return FCoefficient; }
  // Under the mixer's write section; no limit (a negative weight inverts).
  void SetCoefficient(double Value);
  // Kept in the input pin's enable flag.
  bool Enabled() const;
  // Frames this channel's input dropped from the front of its queue while the
  // mix was held back (its queue keeps about a second).
  uint64_t DroppedFrames() const;
  void SetEnabled(bool Value);
  TSLMixerChannelWaitType WaitForDataBefore() const { return FWaitForDataBefore; }
  void SetWaitForDataBefore(TSLMixerChannelWaitType Value);
  TALOWQueuedAudioSinkPin* InputPin() const { return FInputPin; }

  // Moves the channel and its input pin together.
  void SetIndex(int Value) override;
  // From another channel: weight and enable flag (not the wait type, not the link).
  void Assign(TPersistent* Source) override;
  // Adds "CoefData" (the weight as a one-element list of an extended float).
  void DefineProperties(TFiler& Filer) override;
  void GetPublishedProperties(TPropList& List) const override;

  virtual void ReadCoefData(TReader& Reader);
  virtual void WriteCoefData(TWriter& Writer);

 private:
  TALAudioMixer* Mixer() const;

  TALOWQueuedAudioSinkPin* FInputPin = nullptr;
  double FCoefficient = 1.0;
  TSLMixerChannelWaitType FWaitForDataBefore = cwNone;
  TALAudioMixer* FMixer = nullptr;
};

class TALAudioMixerChannels : public TOWExtCollection {
 public:
  explicit TALAudioMixerChannels(TALAudioMixer* Mixer);
  TALAudioMixerChannelItem* Items(int Index) const {
    return static_cast<TALAudioMixerChannelItem*>(TCollection::Items(Index));
  }
  TALAudioMixerChannelItem* Add() {
    return static_cast<TALAudioMixerChannelItem*>(TCollection::Add());
  }
  TALAudioMixer* Mixer() const { return FMixer; }

 private:
  TALAudioMixer* FMixer;
};

class TALAudioMixer : public TALMultiInput {
 public:
  explicit TALAudioMixer(TComponent* AOwner);
  ~TALAudioMixer() override;

  TOWPinList* InputPins() const { return FInputPins.get(); }
  TALAudioMixerChannels* Channels() const { return FChannels.get(); }
  // Copies the given channels into the owned collection.
  void SetChannels(TALAudioMixerChannels* Value);

  void GetPublishedProperties(TPropList& List) const override;
  // Adds the legacy "BuffersAhead" (read and discarded, never written).
  void DefineProperties(TFiler& Filer) override;

  bool ForgetFormatOnStop() override;
  bool CanMix() override;
  bool StopCheck() override;
  void Evaluate() override;
  void Produce() override;
  void StopOutput() override;
  // Sends the stop after every mix produced before it.
  void SendOutputStop() override;
  TALOWQueuedAudioSinkPin* AddInputPin() override;
  void RemoveInputPin(TALOWQueuedAudioSinkPin* Pin) override;
  // Wakes a dozing clock when a tick has something to do.
  void InputsChanged() override;

  // Starts the production clock (one tick per output-buffer period) unless it runs.
  void StartClock();
  // Ends the clock thread and waits for it.
  void StopClock();
  // Runs on the clock thread.
  void ClockTick(uint64_t Generation);

  // The period Round(9999999 / (Rate / BufferSize)) in 100-ns units.
  static int64_t ClockInterval(uint32_t Rate, uint32_t BufferSize);

  // State for tests and diagnostics.
  bool Hold() const { return FHold; }
  bool ClockRunning() const { return FClock != nullptr; }
  // Whether the clock dozes (ticks sparsely) now; false without a clock.
  bool ClockDozing() const { return FClock != nullptr && FClock->Suspended(); }
  int64_t ClockIntervalInUse() const;

 private:
  void ReadBuffersAhead(TReader& Reader);
  // Sends a produced mix after every mix produced before it (under the lock);
  // a mix whose output run was stopped while it waited is dropped.
  void SendInOrder(const IALAudioBuffer& Mix);
  // Takes the next send ticket and waits, with the lock let go, until every
  // send with an earlier ticket has finished.
  void WaitForTurn();

  std::unique_ptr<TALAudioMixerChannels> FChannels;
  std::unique_ptr<TOWPinList> FInputPins;
  bool FHold = true;
  std::unique_ptr<TSLClockGen> FClock;
  // Identifies the running clock; a tick of a clock being ended finds a newer
  // number and does nothing.
  uint64_t FClockGeneration = 0;
  // Send order of produced buffers: the lock is let go while a mix travels
  // downstream, so a second thread may produce the next one meanwhile; it
  // waits for its turn before sending, so buffers leave in production order.
  uint64_t FNextTicket = 0;
  std::atomic<uint64_t> FSendingTicket{0};
  // Counts the stops of the output: a mix made in one run never follows the
  // stop that ended it.
  uint64_t FOutputRun = 0;
  TThreadSignal FTurnPassed;  // FSendingTicket moved on
};
