#include "ALMultiInput.h"

#include <algorithm>
#include <limits>

#include "DiscardedErrors.h"
#include "Numeric.h"
#include "PropertyTable.h"

// ---------------------------------------------------------------------------
// TALVariantQueue

void TALVariantQueue::Push(const IALAudioBuffer& Buffer) {
  if (!Buffer) return;
  const uint32_t frames = Buffer->FrameCount();
  // An empty buffer adds no frames; keeping it out keeps the head item non-empty.
  if (frames == 0) return;
  if (FCount == FRing.size()) {
    // Full: a ring twice the size, the queued handles moved to its front.
    std::vector<IALAudioBuffer> ring(std::max<size_t>(8, 2 * FRing.size()));
    for (size_t i = 0; i < FCount; ++i) ring[i] = std::move(FRing[(FHead + i) % FRing.size()]);
    FRing.swap(ring);
    FHead = 0;
  }
  FRing[(FHead + FCount) % FRing.size()] = Buffer;
  ++FCount;
  FFrames += frames;
}

void TALVariantQueue::PopHead() {
  FRing[FHead].reset();
  FHead = FHead + 1 == FRing.size() ? 0 : FHead + 1;
  --FCount;
}

bool TALVariantQueue::Read(TALAudioBuffer& Dest) {
  const uint32_t n = Dest.FrameCount();
  if (n > FFrames) return false;
  uint32_t pos = 0;
  uint32_t left = n;
  while (left > 0) {
    const IALAudioBuffer& head = Head();
    const uint32_t avail = head->FrameCount() - FReadPos;
    if (left >= avail) {
      head->CopyTo(FReadPos, Dest, pos, avail);
      PopHead();
      pos += avail;
      left -= avail;
      FReadPos = 0;
    } else {
      head->CopyTo(FReadPos, Dest, pos, left);
      FReadPos += left;
      left = 0;
    }
  }
  FFrames -= n;
  return true;
}

uint32_t TALVariantQueue::Trim(uint32_t MaxFrames) {
  uint32_t dropped = 0;
  while (FFrames > MaxFrames) {
    const uint32_t excess = FFrames - MaxFrames;
    const uint32_t avail = Head()->FrameCount() - FReadPos;
    if (excess >= avail) {
      PopHead();
      FReadPos = 0;
      FFrames -= avail;
      dropped += avail;
    } else {
      // Part of the oldest buffer goes; the rest stays at the head.
      FReadPos += excess;
      FFrames -= excess;
      dropped += excess;
    }
  }
  return dropped;
}

// ---------------------------------------------------------------------------
// TALOWQueuedAudioSinkPin

TALOWQueuedAudioSinkPin::TALOWQueuedAudioSinkPin(TComponent* AOwner, IOWLock ALock,
                                                 TOWPinOperationHandler AHandler)
    : TALOWAudioSinkPin(AOwner, std::move(ALock), std::move(AHandler)),
      FQueue(std::make_unique<TALVariantQueue>()) {}

TALOWQueuedAudioSinkPin::~TALOWQueuedAudioSinkPin() {
  // Detached here, before the queue goes and before the object stops being a
  // queued pin: a delivery may be on its way into this pin until then.
  DetachPin();
}

TALMultiInput* TALOWQueuedAudioSinkPin::Frame() const {
  return dynamic_cast<TALMultiInput*>(OwnerComponent());
}

void TALOWQueuedAudioSinkPin::SetEnabled(bool Value) {
  // The flag and the quota are read by production on the delivering and clock
  // threads, so the write goes through the frame's write section.
  TOWLockSection section;
  if (FLock) {
    section = FLock->WriteLock();
    if (!section) return;
  }
  if (Value == FEnabled) return;
  FEnabled = Value;
  TALMultiInput* frame = Frame();
  if (frame != nullptr && frame->Started())
    SetQuota(frame->AudioFormat()->BufferSize(), static_cast<float>(frame->MixRate()));
  if (frame != nullptr) frame->InputsChanged();
}

void TALOWQueuedAudioSinkPin::StoreFormat(const TWaveFormatExtensible& Format) {
  FPumpPhase = 0.0;
  FFormat = Format;
  FFormatReceived = true;
  FStreaming = true;
}

void TALOWQueuedAudioSinkPin::StopStream() {
  FSkip = false;
  FNoStream = true;
  FStreaming = false;
}

void TALOWQueuedAudioSinkPin::StopAndForget() {
  StopStream();
  FFormatReceived = false;
}

void TALOWQueuedAudioSinkPin::Enqueue(const IALAudioBuffer& Buffer) {
  FQueue->Push(Buffer);
  const uint32_t dropped = FQueue->Trim(QueueLimit());
  if (dropped > 0) FDroppedFrames.fetch_add(dropped, std::memory_order_relaxed);
}

uint32_t TALOWQueuedAudioSinkPin::QueueLimit() const {
  // Rates of 8 kHz and below count as 8 kHz, so a second is never tiny.
  constexpr uint32_t MinRate = 8000;
  uint32_t rate = FFormatReceived ? FFormat.nSamplesPerSec : 0;
  if (rate == 0) {
    const TALMultiInput* frame = Frame();
    if (frame != nullptr) rate = frame->AudioFormat()->SampleRate();
  }
  rate = std::max(rate, MinRate);
  const uint64_t twoQuotas = 2 * static_cast<uint64_t>(FQuota);
  return static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(rate, twoQuotas),
                                                  std::numeric_limits<uint32_t>::max()));
}

void TALOWQueuedAudioSinkPin::SetQuota(uint32_t BufferSize, float MixRate) {
  // The product wraps in 32 bits, as the unsigned arithmetic of the quota does.
  const uint32_t product = FFormat.nSamplesPerSec * BufferSize;
  if (!(MixRate > 0.0f)) {
    // No mix rate yet: nothing can be read in proportion to it.
    FQuota = 0;
    return;
  }
  const double quota = static_cast<double>(product) / static_cast<double>(MixRate);
  if (quota >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
    FQuota = std::numeric_limits<uint32_t>::max();
    return;
  }
  FQuota = static_cast<uint32_t>(Round(quota));
}

bool TALOWQueuedAudioSinkPin::IsReady() {
  if (FSkip) {
    const bool ready = FFormatReceived && (!FStreaming || QueuedFrames() >= FQuota);
    if (ready) FSkip = false;
    return true;
  }
  if (!FFormatReceived) return false;
  if (!FStreaming) return true;
  return QueuedFrames() >= FQuota;
}

bool TALOWQueuedAudioSinkPin::QueryStream() {
  if (FFormatReceived || !IsConnected() || !FEnabled) return true;
  FNoStream = false;
  // A source without a stream answers at once, on this thread, with an
  // ignore-stream, which sets FNoStream through the frame's input handler.
  Notify(MakeOperation<TOWQueryStreamOperation>());
  return FNoStream;
}

void TALOWQueuedAudioSinkPin::RelayPump(const IOWNotifyOperation& Operation, double MixRate) {
  if (!FFormatReceived) return;
  if (!(MixRate > 0.0)) return;  // no mix rate: no ratio to relay by
  FPumpPhase += static_cast<double>(FFormat.nSamplesPerSec) / MixRate;
  while (FPumpPhase >= 1.0) {
    FPumpPhase -= 1.0;
    Notify(Operation);
  }
}

bool TALOWQueuedAudioSinkPin::ReadInto(IALAudioBuffer& Dest) {
  const uint32_t q = FQuota;
  const uint32_t d = Dest->FrameCount();
  if (q == 0) return true;
  if (d == q) return FQueue->Read(*Dest);

  // Another rate: read the quota and pick the nearest input frame for every
  // output frame.
  uint32_t r = q;
  bool full = true;
  if (QueuedFrames() < q) {
    if (!FNoStream) return false;  // more is coming
    // The input has ended or pauses: use what is left, silence after it.
    Dest->Clear();
    FFormatReceived = FStreaming;
    r = QueuedFrames();
    full = false;
  }
  IALAudioBuffer scratch = TALAudioBuffer::Create(Dest->SampleRate(), Dest->ValidBits(),
                                                  Dest->Channels(), r, Dest->ChannelMask());
  FQueue->Read(*scratch);
  const double step = static_cast<double>(q) / static_cast<double>(d);
  const uint32_t count = full ? d : std::min(r, d);
  const uint16_t channels = Dest->Channels();
  for (uint16_t c = 0; c < channels; ++c) {
    double pos = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
      const int64_t idx = std::min<int64_t>(Round(pos), static_cast<int64_t>(r) - 1);
      Dest->SetSample(i, c, scratch->GetSample(static_cast<uint32_t>(idx), c));
      pos += step;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// TALMultiInput

TALMultiInput::TALMultiInput(TComponent* AOwner) : TComponent(AOwner) {
  FLock = TOWLock::Create();
  // The handlers take the write section before they dispatch virtually, so
  // nothing is dispatched into a component whose destruction has begun.
  FOutputPin = std::make_unique<TALOWAudioSourcePin>(
      this, FLock,
      [this](TOWPin* Sender, TOWPinId Id, uint8_t Flags, const IOWNotifyOperation& Op) {
        TOWLockSection section = FLock->WriteLock();
        if (!section) return uint8_t{0};
        return OutputPinDispatch(Sender, Id, Flags, Op);
      });
  FInputs = std::make_unique<TOWPinList>(nullptr, FLock, false);
  FOutFormat = std::make_unique<TALAudioFormat>(this, nullptr, FLock);
  FAudioFormat = std::make_unique<TALOptionalAudioFormat>(
      this, [this] { AudioFormatChanged(); }, FLock);
}

TALMultiInput::~TALMultiInput() {
  {
    TOWLockSection section = FLock->StopLock();
    FInputs.reset();
    FOutputPin.reset();
    FAudioFormat.reset();
    FOutFormat.reset();
  }
  FDestroySection.Release();
}

void TALMultiInput::BeforeDestruction() {
  // From here on other threads' handlers do nothing; the section stays held
  // through the destructors.
  FDestroySection = FLock->StopLock();
  for (int i = 0; i < FInputs->Count(); ++i) FInputs->Pins(i)->Disconnect();
  try {
    StopOutput();
  } catch (...) {
    // A downstream failure on the final stop must not keep the component alive.
    NoteDiscardedError("the final stop of a multi-input frame");
  }
  // The output's handler stops accepting and any request from downstream
  // still in it ends now, while every part of the component is whole. The
  // input pins wait for their own deliveries when their owner frees them.
  FOutputPin->DetachPin();
  TComponent::BeforeDestruction();
}

void TALMultiInput::SetAudioFormat(TALOptionalAudioFormat* Value) {
  FAudioFormat->Assign(Value);
}

void TALMultiInput::GetPublishedProperties(TPropList& List) const {
  TComponent::GetPublishedProperties(List);
  List.push_back(PropObject<TALMultiInput>("OutputPin", &TALMultiInput::OutputPin));
  List.push_back(PropObject<TALMultiInput>("AudioFormat", &TALMultiInput::AudioFormat));
}

TALOWQueuedAudioSinkPin* TALMultiInput::Inputs(int Index) const {
  return static_cast<TALOWQueuedAudioSinkPin*>(FInputs->Pins(Index));
}

uint8_t TALMultiInput::InputPinDispatch(TOWPin* Sender, TOWPinId, uint8_t,
                                        const IOWNotifyOperation& Operation) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return 0;
  auto* pin = dynamic_cast<TALOWQueuedAudioSinkPin*>(Sender);
  if (pin == nullptr || FInputs->IndexOf(pin) < 0) return 0;

  if (auto* start = OperationAs<TOWStartWaveOperation>(Operation)) {
    pin->SetNoStream(start->StartPaused != 0);
    pin->StoreFormat(start->Format);
    Evaluate();
    return 0;
  }
  if (OperationIs<TOWStartPumpOperation>(Operation)) {
    if (!FStarted) {
      FPumpWanted = true;
      return 0;
    }
    return FOutputPin->Notify(Operation);
  }
  if (OperationIs<TOWStopOperation>(Operation)) {
    pin->SetNoStream(true);
    StopCheck();
    if (ForgetFormatOnStop())
      pin->StopAndForget();
    else
      pin->StopStream();
    StopIfAllEnded();
    return 0;
  }
  if (auto* supplied = OperationAs<TOWSuppliedBufferOperation>(Operation)) {
    auto buffer = std::dynamic_pointer_cast<TALAudioBuffer>(supplied->Buffer);
    if (!buffer) return 0;
    // Queued by reference: the samples stay shared until they are read.
    pin->Enqueue(TALAudioBuffer::Share(*buffer));
    TryProduce();
    return 0;
  }
  if (OperationIs<TOWIgnoreStreamOperation>(Operation)) {
    pin->SetNoStream(true);
    return FOutputPin->Notify(Operation);
  }
  if (OperationIs<TOWSLResumeOperation>(Operation)) {
    pin->SetResumed(true);
    pin->SetNoStream(false);
    if (!FStarted) Evaluate();
    return 0;
  }
  if (OperationIs<TOWSLPauseOperation>(Operation)) {
    pin->SetNoStream(true);
    return 0;
  }
  if (OperationIs<TOWPumpRequestOperation>(Operation)) return 0;
  return FOutputPin->Notify(Operation);
}

uint8_t TALMultiInput::DispatchWithoutInput(const IOWNotifyOperation& Operation) {
  if (OperationIs<TOWPumpRequestOperation>(Operation)) return 0;
  if (OperationIs<TOWStartPumpOperation>(Operation)) {
    if (!FStarted) {
      FPumpWanted = true;
      return 0;
    }
    return FOutputPin->Notify(Operation);
  }
  // Operations whose rule changes an input's state have no input to act on:
  // they end here rather than travel back down as if this frame had sent them.
  if (OperationIs<TOWStartWaveOperation>(Operation) || OperationIs<TOWStopOperation>(Operation) ||
      OperationIs<TOWSuppliedBufferOperation>(Operation) ||
      OperationIs<TOWIgnoreStreamOperation>(Operation) ||
      OperationIs<TOWSLResumeOperation>(Operation) || OperationIs<TOWSLPauseOperation>(Operation))
    return 0;
  return FOutputPin->Notify(Operation);
}

uint8_t TALMultiInput::OutputPinDispatch(TOWPin*, TOWPinId, uint8_t,
                                         const IOWNotifyOperation& Operation) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return 0;
  if (OperationIs<TOWMasterPumpOperation>(Operation)) {
    RelayMasterPump(Operation);
    return 0;
  }
  bool anyConnected = false;
  uint8_t result = 0;
  // By index: the lock is released while each source handles the operation.
  for (int i = 0; i < FInputs->Count(); ++i) {
    TOWPin* pin = FInputs->Pins(i);
    if (!pin->IsConnected()) continue;
    anyConnected = true;
    result = pin->Notify(Operation);
  }
  if (anyConnected) return result;
  if (OperationIs<TOWStartOperation>(Operation))
    FOutputPin->Notify(MakeOperation<TOWPumpRequestOperation>());
  return DispatchWithoutInput(Operation);
}

bool TALMultiInput::ForgetFormatOnStop() {
  return true;
}

bool TALMultiInput::CanMix() {
  return true;
}

bool TALMultiInput::StopCheck() {
  return false;
}

void TALMultiInput::Evaluate() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  if (FStarted) {
    UpdateQuotas();
    return;
  }
  FEvaluating = true;
  struct TClearEvaluating {
    bool& Flag;
    ~TClearEvaluating() { Flag = false; }
  } clearEvaluating{FEvaluating};
  if (!NegotiateFormat()) return;
  FOutFormat->SetSampleRate(static_cast<uint32_t>(Round(FMixRate)));
  if (FStarted) return;
  FOutputPin->Notify(MakeOperation<TOWStartWaveOperation>(FOutFormat->FormatRecord(), 0));
  // Set only after the start-wave went downstream, so no buffer precedes it.
  FStarted = true;
  if (FPumpWanted) FOutputPin->Notify(MakeOperation<TOWPumpRequestOperation>());
  FPumpWanted = false;
}

bool TALMultiInput::NegotiateFormat() {
  if (FAudioFormat->Enabled()) {
    FMixRate = FAudioFormat->SampleRate();
    FRateKnown = true;
  }
  FOutFormat->SetChannels(FAudioFormat->Channels());
  FOutFormat->SetBits(FAudioFormat->Bits());
  FOutFormat->SetChannelMask(FAudioFormat->ChannelMask());
  if (!FRateKnown) {
    FMixRate = 0.0;
    for (int i = 0; i < FInputs->Count(); ++i)
      if (!Inputs(i)->QueryStream()) return false;
    for (int i = 0; i < FInputs->Count(); ++i) {
      TALOWQueuedAudioSinkPin* pin = Inputs(i);
      if (pin->IsConnected() && pin->FormatReceived() &&
          static_cast<double>(pin->Rate()) > FMixRate)
        FMixRate = static_cast<double>(pin->Rate());
    }
    // No input announced a rate: a stream at 0 Hz cannot be started; wait for
    // the next start-wave.
    if (!(FMixRate > 0.0)) return false;
    FRateKnown = true;
  }
  UpdateQuotas();
  return true;
}

void TALMultiInput::UpdateQuotas() {
  if (!FRateKnown) return;
  const uint32_t bufferSize = FAudioFormat->BufferSize();
  for (int i = 0; i < FInputs->Count(); ++i) {
    TALOWQueuedAudioSinkPin* pin = Inputs(i);
    if (pin->IsConnected() && pin->FormatReceived())
      pin->SetQuota(bufferSize, static_cast<float>(FMixRate));
    else
      pin->SetSkip(true);
  }
}

void TALMultiInput::RelayMasterPump(const IOWNotifyOperation& Operation) {
  for (int i = 0; i < FInputs->Count(); ++i) Inputs(i)->RelayPump(Operation, FMixRate);
}

void TALMultiInput::TryProduce() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // Nothing follows the stop that ended the output, whichever thread asks
  // (the lock is let go while the stop travels downstream); queued input
  // waits for the next start.
  if (!FStarted) return;
  for (int i = 0; i < FInputs->Count(); ++i) {
    TALOWQueuedAudioSinkPin* pin = Inputs(i);
    if (!pin->IsConnected() || pin->NoStream()) continue;
    if (pin->FormatReceived()) {
      if (!pin->IsReady()) return;
    } else if (!pin->Skip() && !pin->Enabled()) {
      return;
    }
  }
  Produce();
}

bool TALMultiInput::ProductionDue() const {
  // TryProduce's walk, without its effects: an input that still skips but
  // would stop skipping counts as something to do.
  for (int i = 0; i < FInputs->Count(); ++i) {
    const TALOWQueuedAudioSinkPin* pin = Inputs(i);
    if (!pin->IsConnected() || pin->NoStream()) continue;
    if (pin->FormatReceived()) {
      const bool full = !pin->Streaming() || pin->QueuedFrames() >= pin->Quota();
      if (pin->Skip()) {
        if (full) return true;
      } else if (!full) {
        return false;
      }
    } else if (!pin->Skip() && !pin->Enabled()) {
      return false;
    }
  }
  return true;
}

void TALMultiInput::InputsChanged() {}

void TALMultiInput::Produce() {}

void TALMultiInput::StopIfAllEnded() {
  for (int i = 0; i < FInputs->Count(); ++i)
    if (Inputs(i)->FormatReceived()) return;
  StopOutput();
}

void TALMultiInput::StopOutput() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  const bool wasStarted = FStarted;
  // Cleared before the stop goes out, so nothing produced meanwhile follows it.
  FStarted = false;
  FRateKnown = false;
  if (wasStarted) SendOutputStop();
}

void TALMultiInput::SendOutputStop() {
  FOutputPin->SendStop();
}

TALOWQueuedAudioSinkPin* TALMultiInput::AddInputPin() {
  TOWLockSection section = FLock->WriteLock();
  auto* pin = new TALOWQueuedAudioSinkPin(
      this, FLock,
      [this](TOWPin* Sender, TOWPinId Id, uint8_t Flags, const IOWNotifyOperation& Op) {
        TOWLockSection section = FLock->WriteLock();
        if (!section) return uint8_t{0};
        // Also when the operation ends in an exception: the input's state may
        // have changed before it.
        struct TAfter {
          TALMultiInput* Frame;
          ~TAfter() { Frame->InputsChanged(); }
        } after{this};
        return InputPinDispatch(Sender, Id, Flags, Op);
      });
  FInputs->Add(pin);
  FOutputPin->FunctionSinkPins().Add(pin);
  return pin;
}

void TALMultiInput::RemoveInputPin(TALOWQueuedAudioSinkPin* Pin) {
  TOWLockSection section = FLock->WriteLock();
  if (FInputs->IndexOf(Pin) >= 0) FInputs->Remove(Pin);
  FOutputPin->FunctionSinkPins().Remove(Pin);
  if (section) InputsChanged();
}

void TALMultiInput::AudioFormatChanged() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  if (!FEvaluating && FStarted) Evaluate();
}
