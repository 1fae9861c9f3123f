/*
 * Routes the audio stream of one selected input pin to a single output pin, choosing the input
 * through a parallel list of boolean enable pins. Enable pin i, input pin i and FChannels[i] share
 * index i; each channel record holds its started and paused state, its last announced format and
 * the newest unsent buffer. Input pin notifications update that record and are mirrored on the
 * output only for the selected index, while output pin notifications drive StartOutput,
 * StopOutput, pausing and pump requests. Buffers go out at once when this component pumps itself,
 * or when a master pump from FPumpOwner asks for one. Every handler takes a write lock on the
 * shared FLock and returns at once when the section is not granted.
 */
#include "uMusicControls_ChannelSelector.h"

#include "PropertyTable.h"
#include "TClassRegistry.h"

TALChannelSelector::TALChannelSelector(TComponent* AOwner) : TComponent(AOwner) {
  // Created before any pin, since every pin made here is constructed with this same lock.
  FLock = TOWLock::Create();
  // The output pin's notifications reach OutputPinOperation through this lambda.
  FOutputPin = new TALOWAudioSourcePin(
      this, FLock, [this](TOWPin* Sender, TOWPinId Id, uint8_t Flag, const IOWNotifyOperation& Op) {
        return OutputPinOperation(Sender, Id, Flag, Op);
      });
  FInputPins = new TOWPinList(this, FLock, true);
  FInputEnablePins = new TOWPinList(this, FLock, true);
  FChannelCount = DefaultChannelCount;
  FSelected = -1;
  // Clears pump owner and output flags before any channel exists.
  ResetOutputState();
  BuildChannels();
}

TALChannelSelector::~TALChannelSelector() {
  // Held to the end: from here on every pin handler is refused. Nothing is
  // sent downstream.
  TOWLockSection stop = FLock->StopLock();
  // Channels go first, while FOutputPin still exists, because ClearChannels removes each input pin
  // from the output pin's function sink list.
  ClearChannels();
  delete FInputPins;
  FInputPins = nullptr;
  delete FInputEnablePins;
  FInputEnablePins = nullptr;
  FOutputPin->Disconnect();
  delete FOutputPin;
  FOutputPin = nullptr;
}

void TALChannelSelector::SetChannelCount(uint32_t Value) {
  TOWLockSection stop = FLock->StopLock();
  if (Value != FChannelCount) FChannelCount = Value;
}

// Checked against the input pin list, not FChannels; BuildChannels grows both by one per channel,
// so they match. Negative indexes, including -1 for no selection, are rejected.
bool TALChannelSelector::IsChannelIndex(int32_t Index) const {
  return Index >= 0 && Index < FInputPins->Count();
}

void TALChannelSelector::BuildChannels() {
  // Starting from empty keeps repeated builds from stacking channels, and it resets the selection
  // to -1.
  ClearChannels();
  // Every enable pin is made before any audio pin.
  for (uint32_t i = 0; i < FChannelCount; ++i)
    FInputEnablePins->Add(new TOWBoolSinkPin(
        this, FLock, [this](TOWPin* Sender, bool Value) { EnableChanged(Sender, Value); }));
  // For a count of 3, enable pins 0..2 come first, then audio pins 0..2; EnableChanged and
  // InputPinOperation find a channel by a pin's position in its list.
  for (uint32_t i = 0; i < FChannelCount; ++i) {
    TInputPinInfo info;
    info.Pin = new TALOWAudioSinkPin(
        this, FLock,
        [this](TOWPin* Sender, TOWPinId Id, uint8_t Flag, const IOWNotifyOperation& Op) {
          return InputPinOperation(Sender, Id, Flag, Op);
        });
    // Each channel owns its own format object, rewritten whenever that input announces a
    // StartWave.
    info.Format = std::make_unique<TALAudioFormatBasic>(this, nullptr, FLock);
    FInputPins->Add(info.Pin);
    // Listed among the output pin's function sink pins; ClearChannels removes it again.
    FOutputPin->FunctionSinkPins().Add(info.Pin);
    // Moved in because the record's unique_ptr format cannot be copied.
    FChannels.push_back(std::move(info));
  }
}

void TALChannelSelector::ClearChannels() {
  FInputEnablePins->Clear();
  for (TInputPinInfo& info : FChannels) {
    // Each audio pin is disconnected and its format freed, and it is taken off the output pin's
    // sinks before FInputPins is cleared below.
    info.Pin->Disconnect();
    info.Format.reset();
    FOutputPin->FunctionSinkPins().Remove(info.Pin);
  }
  FChannels.clear();
  FInputPins->Clear();
  // Any selection pointed at a channel that no longer exists.
  FSelected = -1;
}

void TALChannelSelector::EnableChanged(TOWPin* Sender, bool Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // The sender's position in the enable list is the channel index; a pin not in the list is
  // ignored.
  const int32_t i = FInputEnablePins->IndexOf(Sender);
  if (i < 0) return;
  // Example: with 2 selected, True on pin 5 selects 5; False on pin 5 then deselects; False on pin
  // 3 while 5 is selected changes nothing, and True again on the selected pin does not restart the
  // output.
  if (Value) {
    if (i != FSelected) SelectChannel(i);
  } else if (i == FSelected) {
    DeselectChannel();
  }
}

void TALChannelSelector::SelectChannel(int32_t Index) {
  // An index past the input list leaves the selection as it was.
  if (Index < FInputPins->Count()) {
    FSelected = Index;
    StartOutput();
  }
}

void TALChannelSelector::DeselectChannel() {
  FSelected = -1;
  StopOutput();
}

// Back to not started, no pump owner, no pause and no pending buffer request; every start and stop
// of the output begins here.
void TALChannelSelector::ResetOutputState() {
  FPumpOwner = nullptr;
  FOutputPaused = false;
  FOutputStarted = false;
  FBufferWanted = false;
}

void TALChannelSelector::StartOutput() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // A start always begins with a reset and a flush downstream, so nothing from an earlier
  // selection or start carries over.
  ResetOutputState();
  FOutputPin->Notify(MakeOperation<TOWFlushStreamOperation>());
  // With no valid selection the output is only flushed.
  if (!IsChannelIndex(FSelected)) return;

  // The request offers this component as the pump; the PumpComponent read back after the send
  // becomes FPumpOwner, so whoever downstream fills it in decides who pumps.
  auto request = std::make_shared<TOWPumpRequestOperation>();
  request->PumpComponent = this;
  request->RequestKind = 3;
  request->RequestPriority = 10;
  request->RequestRate = 1.0f;
  FOutputPin->Notify(request);
  FPumpOwner = request->PumpComponent;

  // The selection may have changed while the lock was released for the send.
  if (!IsChannelIndex(FSelected)) return;
  TInputPinInfo& channel = FChannels[static_cast<size_t>(FSelected)];
  // A selected input that has not started has no format to announce; its later StartWave calls
  // StartOutput again.
  if (!channel.Started) return;
  const bool paused = channel.Paused;
  // Announces the format stored from this input's last StartWave; the flag byte is 1 when the
  // input is paused.
  FOutputPin->Notify(MakeOperation<TOWStartWaveOperation>(channel.Format->FormatRecord(),
                                                          static_cast<uint8_t>(paused ? 1 : 0)));
  // When another component pumps and the stream is not paused, it is told to start; when this
  // component pumps itself, BufferArrived pushes buffers instead.
  if (FPumpOwner != this && !paused) FOutputPin->Notify(MakeOperation<TOWStartPumpOperation>());
  // Only from here on may BufferArrived and HandleMasterPump forward buffers.
  FOutputStarted = true;
}

void TALChannelSelector::StopOutput() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // The reset clears FOutputStarted, so buffers arriving afterwards are only held, not sent.
  ResetOutputState();
  FOutputPin->Notify(MakeOperation<TOWFlushStreamOperation>());
  FOutputPin->Notify(MakeOperation<TOWStopOperation>());
}

void TALChannelSelector::BufferArrived(const IOWNotifyOperation& Operation, int32_t Index) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  if (!IsChannelIndex(Index)) return;
  TInputPinInfo& channel = FChannels[static_cast<size_t>(Index)];
  // The held buffer is dropped first, so a channel keeps at most one, the newest.
  channel.Buffer.reset();
  if (!channel.Started || channel.Paused) return;
  auto* supplied = OperationAs<TOWSuppliedBufferOperation>(Operation);
  // Anything that is not an audio buffer is ignored and leaves nothing held.
  auto* audio = supplied ? dynamic_cast<TALAudioBuffer*>(supplied->Buffer.get()) : nullptr;
  if (audio == nullptr) return;
  // Held for every channel, selected or not, so a later master pump or selection finds it.
  channel.Buffer = TALAudioBuffer::Share(*audio);
  if (!FOutputStarted || FOutputPaused || Index != FSelected) return;
  // Sent at once when this component pumps itself, or when the pump owner asked earlier and found
  // no buffer (FBufferWanted).
  if (FPumpOwner == this || FBufferWanted) {
    IALAudioBuffer buffer = std::move(channel.Buffer);  // leaves none held
    FBufferWanted = false;
    FOutputPin->SendBuffer(buffer);
  }
}

void TALChannelSelector::HandleMasterPump(const IOWNotifyOperation& Operation) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  auto* pump = OperationAs<TOWMasterPumpOperation>(Operation);
  // Only pumps from the component that answered the pump request are served.
  if (pump == nullptr || pump->PumpComponent != FPumpOwner) return;
  if (!FOutputStarted || FOutputPaused || !IsChannelIndex(FSelected)) return;
  TInputPinInfo& channel = FChannels[static_cast<size_t>(FSelected)];
  if (!channel.Started || channel.Paused) return;
  // With no buffer yet, the request is remembered so BufferArrived sends the selected channel's
  // next buffer straight away.
  if (!channel.Buffer) {
    FBufferWanted = true;
    return;
  }
  IALAudioBuffer buffer = std::move(channel.Buffer);  // leaves none held
  FBufferWanted = false;
  // A plain Notify: an error downstream reaches whoever sent the master pump.
  FOutputPin->Notify(MakeOperation<TOWSuppliedBufferOperation>(buffer));
}

void TALChannelSelector::AnswerQueryStream() {
  // Replies with ignore-stream only when there is no selection or the selected input has not
  // started; otherwise the query gets no reply.
  if (IsChannelIndex(FSelected) && FChannels[static_cast<size_t>(FSelected)].Started) return;
  FOutputPin->Notify(MakeOperation<TOWIgnoreStreamOperation>());
}

uint8_t TALChannelSelector::InputPinOperation(TOWPin* Sender, TOWPinId, uint8_t,
                                              const IOWNotifyOperation& Operation) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return 0;
  // The sender's position in the input list is the channel index; the checks also keep the index
  // inside FChannels.
  const int32_t i = FInputPins->IndexOf(Sender);
  if (i < 0 || i >= FInputPins->Count() || static_cast<size_t>(i) >= FChannels.size()) return 0;
  TInputPinInfo& channel = FChannels[static_cast<size_t>(i)];

  if (OperationIs<TOWPumpRequestOperation>(Operation)) return 0;  // the source pumps itself
  if (OperationIs<TOWStartPumpOperation>(Operation)) return 0;
  // A StartWave starts and unpauses the channel and copies channel count, valid bits, rate and
  // mask into its format; for the selected channel StartOutput then announces that format.
  if (auto* start = OperationAs<TOWStartWaveOperation>(Operation)) {
    channel.Started = true;
    channel.Paused = false;
    TWaveFormatExtensible record = start->Format;
    TALAudioFormatBasic& format = *channel.Format;
    format.SetChannels(record.nChannels);
    format.SetBits(record.wValidBitsPerSample);
    format.SetSampleRate(record.nSamplesPerSec);
    format.SetChannelMask(record.dwChannelMask);
    if (i == FSelected) StartOutput();
  }
  // Stop forgets the channel's state and held buffer; the output stops only when this was the
  // selected input.
  if (OperationIs<TOWStopOperation>(Operation)) {
    channel.Started = false;
    channel.Paused = false;
    channel.Buffer.reset();
    if (i == FSelected) StopOutput();
  }
  // Pause and resume each drop the held buffer, so no buffer from before the change is sent after
  // it, and are passed on only for the selected channel.
  if (OperationIs<TOWSLPauseOperation>(Operation)) {
    channel.Paused = true;
    channel.Buffer.reset();
    if (i == FSelected) FOutputPin->Notify(MakeOperation<TOWSLPauseOperation>());
  }
  if (OperationIs<TOWSLResumeOperation>(Operation)) {
    channel.Paused = false;
    channel.Buffer.reset();
    if (i == FSelected) FOutputPin->Notify(MakeOperation<TOWSLResumeOperation>());
  }
  // A flush on one input drops only that channel's held buffer.
  if (OperationIs<TOWFlushStreamOperation>(Operation)) {
    FChannels[static_cast<size_t>(i)].Buffer.reset();
  }
  if (OperationIs<TOWSuppliedBufferOperation>(Operation)) BufferArrived(Operation, i);
  // Every operation is answered with 0, handled or not.
  return 0;
}

uint8_t TALChannelSelector::OutputPinOperation(TOWPin* Sender, TOWPinId, uint8_t,
                                               const IOWNotifyOperation& Operation) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return 0;
  // Only notifications from this component's own output pin are handled.
  if (Sender != FOutputPin) return 0;
  if (OperationIs<TOWMasterPumpOperation>(Operation)) HandleMasterPump(Operation);
  // A StartWave or Stop from downstream restarts or stops the output for the current selection.
  if (OperationIs<TOWStartWaveOperation>(Operation)) StartOutput();
  if (OperationIs<TOWStopOperation>(Operation)) StopOutput();
  // FOutputPaused blocks sending in BufferArrived and HandleMasterPump; both pause and resume
  // cancel any pending buffer request.
  if (OperationIs<TOWSLPauseOperation>(Operation)) {
    FOutputPaused = true;
    FBufferWanted = false;
  }
  if (OperationIs<TOWSLResumeOperation>(Operation)) {
    FOutputPaused = false;
    FBufferWanted = false;
  }
  // A downstream flush drops the held buffer of every channel.
  if (OperationIs<TOWFlushStreamOperation>(Operation))
    for (TInputPinInfo& channel : FChannels) channel.Buffer.reset();
  if (OperationIs<TOWQueryStreamOperation>(Operation)) AnswerQueryStream();
  return 0;
}

// Publishes the three pin containers and the channel count, written through SetChannelCount.
void TALChannelSelector::GetPublishedProperties(TPropList& List) const {
  TComponent::GetPublishedProperties(List);
  List.push_back(PropObject<TALChannelSelector>("OutputPin", &TALChannelSelector::OutputPin));
  List.push_back(PropObject<TALChannelSelector>("InputPins", &TALChannelSelector::InputPins));
  List.push_back(
      PropObject<TALChannelSelector>("InputEnablePins", &TALChannelSelector::InputEnablePins));
  List.push_back(PropInt64<TALChannelSelector>("ChannelCount", &TALChannelSelector::ChannelCount,
                                               &TALChannelSelector::SetChannelCount));
}

namespace {
// Makes "TALChannelSelector" creatable by its stored class name as soon as this unit is linked in.
[[maybe_unused]] const bool ALChannelSelectorRegistered =
    (RegisterComponentClass<TALChannelSelector>("TALChannelSelector"), true);
}  // namespace
