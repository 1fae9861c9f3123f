// TALMultiInput: the frame of components that join several audio streams into
// one output stream. It owns the output pin and the list of queued input pins,
// settles the output format, starts the output stream downstream and decides
// when every input that counts has one output buffer's worth queued; what an
// output buffer holds is the subclass's Produce.
//
// Threads: inputs deliver on their sources' threads, downstream requests come
// on the threads of the components below, and a subclass may add its own
// thread. Every handler and every step that touches the frame's or a pin's
// state runs in the write section of FLock; the pin framework releases the
// lock while a linked component handles what the frame sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "TALAudioBuffer.h"
#include "TALAudioFormat.h"
#include "TComponent.h"
#include "TOWPins.h"
#include "TWaveFormatExtensible.h"

class TALMultiInput;

// FIFO of received buffers, read in output-sized pieces. A partly read buffer
// stays at the head; FReadPos says how much of it is gone. The handles sit in
// a ring that keeps its room: once it has grown to the most buffers an input
// holds at a time, queuing and reading allocate nothing.
class TALVariantQueue : public TObject {
 public:
  TALVariantQueue() = default;
  ~TALVariantQueue() override = default;

  // Queues the buffer by reference (its samples are not copied).
  void Push(const IALAudioBuffer& Buffer);
  // Fills Dest completely (its FrameCount frames, converted to its layout and
  // width) from the oldest queued frames; reads nothing and returns false when
  // fewer frames are queued.
  bool Read(TALAudioBuffer& Dest);

  // Drops the oldest frames until at most MaxFrames are queued; returns how
  // many were dropped.
  uint32_t Trim(uint32_t MaxFrames);

  uint32_t Frames() const { return FFrames; }
  uint32_t ReadPos() const { return FReadPos; }
  int Count() const { return static_cast<int>(FCount); }

 private:
  const IALAudioBuffer& Head() const { return FRing[FHead]; }
  void PopHead();

  std::vector<IALAudioBuffer> FRing;  // FCount handles from FHead on, wrapping
  size_t FHead = 0;
  size_t FCount = 0;
  uint32_t FFrames = 0;
  uint32_t FReadPos = 0;
};

// An audio input with a queue, a quota and the input's stream state. All
// fields are guarded by the owning frame's lock (the pin's own lock).
class TALOWQueuedAudioSinkPin : public TALOWAudioSinkPin {
 public:
  TALOWQueuedAudioSinkPin(TComponent* AOwner, IOWLock ALock, TOWPinOperationHandler AHandler);
  ~TALOWQueuedAudioSinkPin() override;

  // The channel's enable flag. A change while the frame is started recomputes
  // the quota. Takes the lock's write section so that a setter on the main
  // thread never races production; ignored while the frame is being destroyed.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);

  // A start-wave arrived with this format.
  void StoreFormat(const TWaveFormatExtensible& Format);
  // A stop arrived; StopAndForget also drops the format.
  void StopStream();
  void StopAndForget();
  // Queues the buffer; beyond QueueLimit frames the oldest queued frames are
  // dropped (and counted), so an input that keeps delivering while another
  // one stalls holds about a second of audio, not all of it.
  void Enqueue(const IALAudioBuffer& Buffer);
  // The most frames this input queues: a second at its rate (the output's
  // rate before its own start-wave), and never less than two quotas.
  uint32_t QueueLimit() const;
  // Frames dropped from the front of the queue since the pin was created.
  uint64_t DroppedFrames() const { return FDroppedFrames.load(std::memory_order_relaxed); }
  // Frames of this input that make one output buffer of BufferSize frames at
  // MixRate: Round(rate * BufferSize / MixRate), the product in 32-bit
  // unsigned arithmetic and MixRate in single precision.
  void SetQuota(uint32_t BufferSize, float MixRate);
  uint32_t QueuedFrames() const { return FQueue->Frames(); }

  // Whether this input lets production go on; clears FSkip once a skipping
  // input has a full quota (or has ended).
  bool IsReady();
  // Whether negotiation may go on without waiting for this input; asks the
  // source with a query-stream when it has announced nothing yet.
  bool QueryStream();
  // Passes rate/MixRate master pumps upstream per master pump on average.
  void RelayPump(const IOWNotifyOperation& Operation, double MixRate);
  // Reads one output buffer's worth into Dest (BufferSize frames in the output
  // format), resampling by nearest neighbour when the quota differs from Dest's
  // length; false when more input is needed.
  bool ReadInto(IALAudioBuffer& Dest);

  // The input's state, for the frame, its subclasses and diagnostics.
  uint32_t Quota() const { return FQuota; }
  bool FormatReceived() const { return FFormatReceived; }
  bool Streaming() const { return FStreaming; }
  bool NoStream() const { return FNoStream; }
  void SetNoStream(bool Value) { FNoStream = Value; }
  bool Resumed() const { return FResumed; }
  void SetResumed(bool Value) { FResumed = Value; }
  bool Skip() const { return FSkip; }
  void SetSkip(bool Value) { FSkip = Value; }
  const TWaveFormatExtensible& Format() const { return FFormat; }
  uint32_t Rate() const { return FFormat.nSamplesPerSec; }
  double PumpPhase() const { return FPumpPhase; }
  TALVariantQueue& Queue() { return *FQueue; }

 private:
  TALMultiInput* Frame() const;

  uint32_t FQuota = 0;
  std::unique_ptr<TALVariantQueue> FQueue;
  bool FEnabled = true;
  bool FFormatReceived = false;
  bool FStreaming = false;
  TWaveFormatExtensible FFormat{};
  bool FNoStream = false;
  bool FResumed = false;
  bool FSkip = false;
  double FPumpPhase = 0.0;
  // Written under the frame's lock, read from any thread.
  std::atomic<uint64_t> FDroppedFrames{0};
};

class TALMultiInput : public TComponent {
 public:
  explicit TALMultiInput(TComponent* AOwner);
  ~TALMultiInput() override;
  void BeforeDestruction() override;

  TALOWAudioSourcePin* OutputPin() const { return FOutputPin.get(); }
  TALOptionalAudioFormat* AudioFormat() const { return FAudioFormat.get(); }
  // Copies the given format into the owned one.
  void SetAudioFormat(TALOptionalAudioFormat* Value);

  void GetPublishedProperties(TPropList& List) const override;

  // Pin handlers (the pin framework's handler signature).
  virtual uint8_t InputPinDispatch(TOWPin* Sender, TOWPinId Id, uint8_t Flags,
                                   const IOWNotifyOperation& Operation);
  virtual uint8_t OutputPinDispatch(TOWPin* Sender, TOWPinId Id, uint8_t Flags,
                                    const IOWNotifyOperation& Operation);
  // Whether an input that stops forgets its format at once.
  virtual bool ForgetFormatOnStop();
  // Whether Produce may mix now.
  virtual bool CanMix();
  // Runs when a stop arrives at an input, before the input's state changes.
  virtual bool StopCheck();
  // Settles the output format and starts the output, or updates the quotas.
  virtual void Evaluate();
  // Calls Produce when the output is started and every input that counts has
  // its quota queued.
  virtual void TryProduce();
  // Whether TryProduce would do anything now: call Produce, or settle an
  // input's skip flag. Reads the inputs only (under the lock).
  bool ProductionDue() const;
  // Runs under the lock after something that may change whether production
  // is due: any operation at an input, a new enable flag or quota, an input
  // taken out. Nothing here.
  virtual void InputsChanged();
  // Makes and sends one output buffer; nothing here.
  virtual void Produce();
  // Ends the output stream: from here on nothing is produced until the next
  // start, and the stop is the last thing downstream receives.
  virtual void StopOutput();
  // Sends the stop that ends the output (under the lock, FStarted cleared).
  virtual void SendOutputStop();
  // Creates, lists and returns a new input pin; the caller owns it.
  virtual TALOWQueuedAudioSinkPin* AddInputPin();
  // Takes a pin out of the input list; neither frees nor disconnects it.
  virtual void RemoveInputPin(TALOWQueuedAudioSinkPin* Pin);
  // Re-evaluates when AudioFormat changes while the output runs.
  virtual void AudioFormatChanged();

  bool NegotiateFormat();
  void UpdateQuotas();
  void RelayMasterPump(const IOWNotifyOperation& Operation);
  void StopIfAllEnded();

  // State for subclasses, tests and diagnostics (read under the lock).
  bool Started() const { return FStarted; }
  bool RateKnown() const { return FRateKnown; }
  double MixRate() const { return FMixRate; }
  const IOWLock& Lock() const { return FLock; }
  TALAudioFormat* OutFormat() const { return FOutFormat.get(); }
  int InputCount() const { return FInputs->Count(); }
  TALOWQueuedAudioSinkPin* Inputs(int Index) const;
  TOWPinList* InputList() const { return FInputs.get(); }

 protected:
  // Handles an operation as the input table does for operations that involve
  // no input state (shared by both dispatchers).
  uint8_t DispatchWithoutInput(const IOWNotifyOperation& Operation);

  std::unique_ptr<TALOWAudioSourcePin> FOutputPin;
  std::unique_ptr<TOWPinList> FInputs;
  bool FStarted = false;
  bool FPumpWanted = false;
  bool FRateKnown = false;
  IOWLock FLock;
  // The stop section taken by BeforeDestruction and held until the frame's
  // destructor ends, so no other thread's handler runs while subclass parts
  // are already gone.
  TOWLockSection FDestroySection;
  std::unique_ptr<TALOptionalAudioFormat> FAudioFormat;
  std::unique_ptr<TALAudioFormat> FOutFormat;
  double FMixRate = 0.0;
  bool FEvaluating = false;
};
