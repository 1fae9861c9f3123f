#include "ALCommonFilter.h"

#include <string>
#include <typeinfo>

#include "ClassLibError.h"
#include "Numeric.h"

namespace {

// The audio buffer a supplied-buffer operation carries, or null when it
// carries another kind of data buffer. Audio buffers are nearly always of the
// class itself, which is recognised without a cast search.
TALAudioBuffer* AudioBufferOf(const IOWDataBuffer& Buffer) {
  TOWDataBuffer* data = Buffer.get();
  if (data == nullptr) return nullptr;
  if (typeid(*data) == typeid(TALAudioBuffer)) return static_cast<TALAudioBuffer*>(data);
  return dynamic_cast<TALAudioBuffer*>(data);
}

}  // namespace

// ---------------------------------------------------------------------------
// TALCommonFilter

TALCommonFilter::TALCommonFilter(TComponent* AOwner) : TComponent(AOwner) {
  FLock = TOWLock::Create();
  FEnabled = true;
  // The handlers take the write section (or test for a stopping lock) before
  // they dispatch virtually, so nothing is dispatched into a component whose
  // destruction has begun.
  FInputPin = std::make_unique<TALOWAudioSinkPin>(
      this, FLock,
      [this](TOWPin* Sender, TOWPinId Id, uint8_t Flags, const IOWNotifyOperation& Op) {
        TOWLockSection section = FLock->WriteLock();
        if (!section) return uint8_t{0};
        return InputPinDispatch(Sender, Id, Flags, Op);
      });
  FOutputPin = std::make_unique<TALOWAudioSourcePin>(
      this, FLock,
      [this](TOWPin* Sender, TOWPinId Id, uint8_t Flags, const IOWNotifyOperation& Op) {
        if (FLock->IsStopping()) return uint8_t{0};
        return OutputPinDispatch(Sender, Id, Flags, Op);
      });
  // Tells the pin framework that the output's stream derives from the input.
  FOutputPin->FunctionSinkPins().Add(FInputPin.get());
  FEnablePin = std::make_unique<TOWBoolSinkPin>(this, FLock, [this](TOWPin* Sender, bool Value) {
    TOWLockSection section = FLock->WriteLock();
    if (section) EnablePinChanged(Sender, Value);
  });
}

TALCommonFilter::~TALCommonFilter() {
  // Operations that still arrive on other threads are refused from here on;
  // the stop section is granted once no other thread is inside the lock.
  {
    TOWLockSection stop = FLock->StopLock();
    FEnablePin.reset();
    FInputPin.reset();
    FOutputPin.reset();
  }
  FDestructionStop.Release();
}

void TALCommonFilter::BeforeDestruction() {
  // The stop section waits for the handlers that hold a section and refuses
  // new ones. The output handler holds none (a request from downstream never
  // waits for a buffer in progress), so one may still be on its way to the
  // input pin: every pin stops accepting and the deliveries in flight end
  // before anything a handler uses goes, here while the object is whole.
  FDestructionStop = FLock->StopLock();
  FInputPin->DetachPin();
  FOutputPin->DetachPin();
  FEnablePin->DetachPin();
  TComponent::BeforeDestruction();
}

void TALCommonFilter::GetPublishedProperties(TPropList& List) const {
  TComponent::GetPublishedProperties(List);
  TPropInfo enabled =
      PropBool<TALCommonFilter>("Enabled", &TALCommonFilter::Enabled, &TALCommonFilter::SetEnabled);
  // A description stores Enabled only when it is False (True is the default).
  enabled.Stored = [](const TPersistent& o) {
    return !static_cast<const TALCommonFilter&>(o).Enabled();
  };
  List.push_back(std::move(enabled));
  List.push_back(PropObject<TALCommonFilter>("InputPin", &TALCommonFilter::InputPin));
  List.push_back(PropObject<TALCommonFilter>("OutputPin", &TALCommonFilter::OutputPin));
  List.push_back(PropObject<TALCommonFilter>("EnablePin", &TALCommonFilter::EnablePin));
}

void TALCommonFilter::SetEnabled(bool Value) {
  DoSetEnabled(Value);
}

void TALCommonFilter::EnabledChanged() {}

void TALCommonFilter::DoSetEnabled(bool Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FEnabled = Value;
  EnabledChanged();
}

void TALCommonFilter::EnablePinChanged(TOWPin*, bool Value) {
  SetEnabled(Value);
}

uint8_t TALCommonFilter::InputPinDispatch(TOWPin*, TOWPinId, uint8_t,
                                          const IOWNotifyOperation& Operation) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return 0;

  // Buffers first: they are nearly every operation, and their class is
  // recognised by its type alone.
  if (OperationIs<TOWSuppliedBufferOperation>(Operation)) {
    ProcessSuppliedBuffer(StampBuffer(Operation));
    return 0;
  }
  if (OperationIs<TOWStartWaveOperation>(Operation)) {
    StartWave(Operation);
    return 0;
  }
  if (OperationIs<TOWStopOperation>(Operation)) {
    ResetStream();
    return FOutputPin->Notify(Operation);
  }
  return FOutputPin->Notify(Operation);
}

const IOWNotifyOperation& TALCommonFilter::StampBuffer(const IOWNotifyOperation& Operation) {
  auto* supplied = OperationAs<TOWSuppliedBufferOperation>(Operation);
  TALAudioBuffer* buffer = AudioBufferOf(supplied->Buffer);
  if (buffer == nullptr) {
    // The sender's SendBuffer discards this error; the stream goes on.
    throw EConvertError(ClassName() + " " + Name() +
                        ": a supplied buffer that is not an audio buffer cannot be processed");
  }
  TALTimeStamp& stamp = buffer->TimeStamp();
  if (stamp.Valid) {
    FRunningTime = stamp.EndTime;
    return Operation;
  }
  stamp.Valid = true;
  stamp.StartTime = FRunningTime;
  // A buffer claiming a rate of 0 has no duration; it must not divide by zero.
  const int64_t rate = buffer->SampleRate();
  if (rate > 0) {
    FRunningTime += Div<int64_t>(static_cast<int64_t>(buffer->FrameCount()) * 10000000, rate);
  }
  stamp.EndTime = FRunningTime;
  // The stamp was written into the buffer's shared block, so the operation
  // as it arrived already carries it.
  return Operation;
}

uint8_t TALCommonFilter::OutputPinDispatch(TOWPin* Sender, TOWPinId Id, uint8_t Flags,
                                           const IOWNotifyOperation& Operation) {
  if (OperationIs<TOWMasterPumpOperation>(Operation)) {
    ForwardMasterPump(Operation);
    return 0;
  }
  if (FInputPin->IsConnected()) return FInputPin->Notify(Operation);
  // Nothing upstream: the request goes back out to this stage's sinks, as if
  // it had come from upstream.
  return InputPinDispatch(Sender, Id, Flags, Operation);
}

void TALCommonFilter::ProcessSuppliedBuffer(const IOWNotifyOperation& Operation) {
  auto* supplied = OperationAs<TOWSuppliedBufferOperation>(Operation);
  const TALAudioBuffer* source = AudioBufferOf(supplied->Buffer);
  if (source == nullptr) return;
  if (!FEnabled) {
    // Bypass: the stage's work does not run, and the buffer goes on as it
    // came (sinks only read what they receive).
    if (FOutputPin->IsConnected()) FOutputPin->ForwardBuffer(Operation);
    return;
  }
  IALAudioBuffer inBuffer = TALAudioBuffer::Share(*source);
  IALAudioBuffer outBuffer = TALAudioBuffer::Share(*inBuffer);
  bool sendOutput = true;
  const bool doProcess = FOutputPin->IsConnected() || !ProcessOnlyWhenConnected();
  Process(inBuffer, outBuffer, sendOutput, doProcess);
  if (sendOutput && outBuffer && FOutputPin->IsConnected()) FOutputPin->SendBuffer(outBuffer);
}

void TALCommonFilter::Process(const IALAudioBuffer& InBuffer, IALAudioBuffer& OutBuffer,
                              bool& SendOutput, bool DoProcess) {
  if (DoProcess) ProcessBuffer(InBuffer, OutBuffer, SendOutput);
}

void TALCommonFilter::ProcessBuffer(const IALAudioBuffer&, IALAudioBuffer&, bool&) {}

bool TALCommonFilter::ProcessOnlyWhenConnected() {
  return true;
}

void TALCommonFilter::StartWave(const IOWNotifyOperation& Operation) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FRunningTime = 0;
  if (auto* start = OperationAs<TOWStartWaveOperation>(Operation)) FFormat = start->Format;
  FFormatKnown = true;
  if (ForwardStartWave()) FOutputPin->Notify(Operation);
}

void TALCommonFilter::ForwardMasterPump(const IOWNotifyOperation& Operation) {
  FInputPin->Notify(Operation);
}

void TALCommonFilter::ResetStream() {
  FFormatKnown = false;
  FRunningTime = 0;
}

bool TALCommonFilter::ForwardStartWave() {
  return true;
}
