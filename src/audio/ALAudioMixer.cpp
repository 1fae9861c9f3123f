#include "ALAudioMixer.h"

#include <algorithm>

#include "ClassLibError.h"
#include "Numeric.h"
#include "PropertyTable.h"
#include "TClassRegistry.h"
#include "TThread.h"

namespace {
const bool MixerRegistered = (RegisterComponentClass<TALAudioMixer>("TALAudioMixer"), true);
}  // namespace

// ---------------------------------------------------------------------------
// TALAudioMixerChannelItem

TALAudioMixerChannelItem::TALAudioMixerChannelItem(TCollection* Collection)
    : TOWExtCollectionItem(Collection) {
  FMixer = dynamic_cast<TALAudioMixer*>(OwnerComponent());
  if (FMixer == nullptr)
    throw EInvalidOperation(
        "A TALAudioMixerChannelItem belongs in the channels of a TALAudioMixer");
  FInputPin = FMixer->AddInputPin();
}

TALAudioMixerChannelItem::~TALAudioMixerChannelItem() {
  if (FMixer != nullptr && FInputPin != nullptr) {
    TOWLockSection stop = FMixer->Lock()->StopLock();
    // Frees the pin (the mixer's InputPins owns it).
    FMixer->RemoveInputPin(FInputPin);
    FInputPin = nullptr;
  }
}

void TALAudioMixerChannelItem::BeforeDestruction() {
  if (FMixer != nullptr && FInputPin != nullptr) {
    // Waits until no other thread works in the mixer, so the pin leaves no
    // delivery half done.
    TOWLockSection stop = FMixer->Lock()->StopLock();
    FInputPin->Disconnect();
  }
  TOWExtCollectionItem::BeforeDestruction();
}

TALAudioMixer* TALAudioMixerChannelItem::Mixer() const {
  return FMixer;
}

void TALAudioMixerChannelItem::SetCoefficient(double Value) {
  TOWLockSection section = FMixer->Lock()->WriteLock();
  if (!section) return;
  FCoefficient = Value;
}

bool TALAudioMixerChannelItem::Enabled() const {
  return FInputPin->Enabled();
}

uint64_t TALAudioMixerChannelItem::DroppedFrames() const {
  return FInputPin->DroppedFrames();
}

void TALAudioMixerChannelItem::SetEnabled(bool Value) {
  FInputPin->SetEnabled(Value);
}

void TALAudioMixerChannelItem::SetWaitForDataBefore(TSLMixerChannelWaitType Value) {
  // Read by production on other threads.
  TOWLockSection section = FMixer->Lock()->WriteLock();
  if (!section) return;
  FWaitForDataBefore = Value;
  FMixer->InputsChanged();
}

void TALAudioMixerChannelItem::SetIndex(int Value) {
  const int current = Index();
  if (Value != current && Value >= 0 && Value < Collection()->Count()) {
    // The pin lists are walked by the delivering and clock threads.
    TOWLockSection section = FMixer->Lock()->WriteLock();
    FMixer->InputPins()->Move(current, Value);
    FMixer->InputList()->Move(current, Value);
    FMixer->InputsChanged();
  }
  TOWExtCollectionItem::SetIndex(Value);
}

void TALAudioMixerChannelItem::Assign(TPersistent* Source) {
  if (auto* source = dynamic_cast<TALAudioMixerChannelItem*>(Source)) {
    FCoefficient = source->FCoefficient;
    SetEnabled(source->Enabled());
    return;
  }
  TOWExtCollectionItem::Assign(Source);
}

void TALAudioMixerChannelItem::DefineProperties(TFiler& Filer) {
  TOWExtCollectionItem::DefineProperties(Filer);
  Filer.DefineProperty(
      "CoefData", [this](TReader& Reader) { ReadCoefData(Reader); },
      [this](TWriter& Writer) { WriteCoefData(Writer); }, true);
}

void TALAudioMixerChannelItem::ReadCoefData(TReader& Reader) {
  Reader.ReadListBegin();
  FCoefficient = Reader.ReadFloat();
  Reader.ReadListEnd();
}

void TALAudioMixerChannelItem::WriteCoefData(TWriter& Writer) {
  Writer.WriteListBegin();
  Writer.WriteFloat(FCoefficient);
  Writer.WriteListEnd();
}

void TALAudioMixerChannelItem::GetPublishedProperties(TPropList& List) const {
  TOWExtCollectionItem::GetPublishedProperties(List);
  TPropInfo coefficient =
      PropFloat<TALAudioMixerChannelItem>("Coefficient", &TALAudioMixerChannelItem::Coefficient,
                                          &TALAudioMixerChannelItem::SetCoefficient);
  // Stored through CoefData instead.
  coefficient.Stored = [](const TPersistent&) { return false; };
  List.push_back(std::move(coefficient));

  TPropInfo enabled = PropBool<TALAudioMixerChannelItem>(
      "Enabled", &TALAudioMixerChannelItem::Enabled, &TALAudioMixerChannelItem::SetEnabled);
  enabled.Stored = [](const TPersistent& O) {
    return !static_cast<const TALAudioMixerChannelItem&>(O).Enabled();
  };
  List.push_back(std::move(enabled));

  TPropInfo wait = PropEnum<TALAudioMixerChannelItem, TSLMixerChannelWaitType>(
      "WaitForDataBefore", &TALAudioMixerChannelItem::WaitForDataBefore,
      &TALAudioMixerChannelItem::SetWaitForDataBefore, {"cwNone", "cwStart"});
  wait.Stored = [](const TPersistent& O) {
    return static_cast<const TALAudioMixerChannelItem&>(O).WaitForDataBefore() != cwNone;
  };
  List.push_back(std::move(wait));

  List.push_back(
      PropObject<TALAudioMixerChannelItem>("InputPin", &TALAudioMixerChannelItem::InputPin));
}

// ---------------------------------------------------------------------------
// TALAudioMixerChannels

TALAudioMixerChannels::TALAudioMixerChannels(TALAudioMixer* Mixer)
    : TOWExtCollection(Mixer, CollectionItemFactory<TALAudioMixerChannelItem>()), FMixer(Mixer) {}

// ---------------------------------------------------------------------------
// TALAudioMixer

TALAudioMixer::TALAudioMixer(TComponent* AOwner) : TALMultiInput(AOwner) {
  FHold = true;
  FInputPins = std::make_unique<TOWPinList>(this, FLock, true);
  FChannels = std::make_unique<TALAudioMixerChannels>(this);
}

TALAudioMixer::~TALAudioMixer() {
  TOWLockSection stop = FLock->StopLock();
  StopClock();
  // Each channel takes its pin out of both lists and frees it.
  FChannels.reset();
  FInputPins.reset();
}

void TALAudioMixer::SetChannels(TALAudioMixerChannels* Value) {
  FChannels->Assign(Value);
}

void TALAudioMixer::GetPublishedProperties(TPropList& List) const {
  TALMultiInput::GetPublishedProperties(List);
  List.push_back(PropObject<TALAudioMixer>("InputPins", &TALAudioMixer::InputPins));
  List.push_back(PropCollection<TALAudioMixer>("Channels", &TALAudioMixer::Channels));
}

void TALAudioMixer::DefineProperties(TFiler& Filer) {
  TALMultiInput::DefineProperties(Filer);
  Filer.DefineProperty(
      "BuffersAhead", [this](TReader& Reader) { ReadBuffersAhead(Reader); }, nullptr, false);
}

void TALAudioMixer::ReadBuffersAhead(TReader& Reader) {
  // A setting of older versions; it has no effect any more.
  (void)Reader.ReadInteger();
}

bool TALAudioMixer::ForgetFormatOnStop() {
  return false;
}

bool TALAudioMixer::CanMix() {
  const int count = std::min(FChannels->Count(), FInputs->Count());
  for (int i = 0; i < count; ++i)
    if (FChannels->Items(i)->WaitForDataBefore() == cwStart && !Inputs(i)->Resumed()) return false;
  return true;
}

bool TALAudioMixer::StopCheck() {
  bool hold = false;
  const int count = std::min(FChannels->Count(), FInputs->Count());
  for (int i = 0; i < count; ++i) {
    if (FChannels->Items(i)->WaitForDataBefore() == cwStart && !Inputs(i)->Streaming()) {
      hold = true;
      break;
    }
  }
  FHold = hold;
  return FHold;
}

void TALAudioMixer::Evaluate() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // The mix rate is the output format's: AudioFormat's rate when it is
  // enabled, otherwise the rate the output already holds.
  FMixRate = FOutFormat->SampleRate();
  FRateKnown = true;
  TALMultiInput::Evaluate();
  FHold = false;
  if (FStarted) StartClock();
  InputsChanged();
}

void TALAudioMixer::Produce() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  if (!CanMix()) return;
  const uint32_t frames = FAudioFormat->BufferSize();
  auto newMixBuffer = [&] {
    return TALAudioBuffer::Create(FOutFormat->SampleRate(), FOutFormat->Bits(),
                                  FOutFormat->Channels(), frames, FOutFormat->ChannelMask());
  };
  IALAudioBuffer mix = newMixBuffer();
  // The scratch buffer for the second and later inputs; made (silent) when
  // the first of them is read, so a single input costs no second block.
  IALAudioBuffer temp;
  bool empty = true;
  if (FHold) {
    mix->Clear();
  } else {
    const int count = std::min(FChannels->Count(), FInputs->Count());
    for (int i = 0; i < count; ++i) {
      TALOWQueuedAudioSinkPin* pin = Inputs(i);
      if (pin->Skip() || !pin->IsConnected() || !pin->FormatReceived()) continue;
      TALAudioMixerChannelItem* channel = FChannels->Items(i);
      if (empty) {
        if (!pin->ReadInto(mix)) mix->Clear();
        if (channel->Enabled())
          mix->MultiplyBy(channel->Coefficient());
        else
          mix->Clear();
        empty = false;
      } else {
        if (!temp) temp = newMixBuffer();
        // An input without a quota leaves the scratch buffer as it is; it must
        // not add the previous channel's samples a second time.
        if (pin->Quota() == 0) temp->Clear();
        if (!pin->ReadInto(temp)) temp->Clear();
        if (channel->Enabled()) {
          temp->MultiplyBy(channel->Coefficient());
          mix->MixAdd(*temp);
        }
      }
    }
  }
  if (empty) {
    for (int i = 0; i < FInputs->Count(); ++i)
      if (!Inputs(i)->NoStream()) return;
    mix->Clear();
    empty = false;
  }
  SendInOrder(mix);
}

namespace {

// Hands the send turn to the next ticket when it goes out of scope, and wakes
// the mixes waiting for their turn.
struct TPassTurn {
  std::atomic<uint64_t>& Sending;
  TThreadSignal& Passed;
  ~TPassTurn() {
    Sending.fetch_add(1);
    Passed.Notify();
  }
};

}  // namespace

void TALAudioMixer::WaitForTurn() {
  const uint64_t ticket = FNextTicket++;
  if (FSendingTicket.load() != ticket) {
    // An earlier mix is still on its way downstream on another thread, which
    // needs this lock back when it returns: wait with the lock let go.
    TOWLockReleaser release(FLock.get());
    FTurnPassed.Wait([&] { return FSendingTicket.load() == ticket; });
  }
}

void TALAudioMixer::SendInOrder(const IALAudioBuffer& Mix) {
  const uint64_t run = FOutputRun;
  WaitForTurn();
  TPassTurn passTurn{FSendingTicket, FTurnPassed};
  // The output was stopped while this mix waited: the stop came after the
  // mixes before this one and is the last thing downstream sees.
  if (!FStarted || run != FOutputRun) return;
  FOutputPin->SendBuffer(Mix);
}

void TALAudioMixer::SendOutputStop() {
  // Mixes of this run that still wait for their turn are dropped.
  ++FOutputRun;
  WaitForTurn();
  TPassTurn passTurn{FSendingTicket, FTurnPassed};
  TALMultiInput::SendOutputStop();
}

void TALAudioMixer::StopOutput() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  try {
    TALMultiInput::StopOutput();
  } catch (...) {
    StopClock();
    throw;
  }
  StopClock();
}

TALOWQueuedAudioSinkPin* TALAudioMixer::AddInputPin() {
  TOWLockSection section = FLock->WriteLock();
  TALOWQueuedAudioSinkPin* pin = TALMultiInput::AddInputPin();
  FInputPins->Add(pin);
  return pin;
}

void TALAudioMixer::RemoveInputPin(TALOWQueuedAudioSinkPin* Pin) {
  TOWLockSection section = FLock->WriteLock();
  TALMultiInput::RemoveInputPin(Pin);
  if (FInputPins->IndexOf(Pin) >= 0) FInputPins->Remove(Pin);
}

int64_t TALAudioMixer::ClockInterval(uint32_t Rate, uint32_t BufferSize) {
  if (Rate == 0 || BufferSize == 0) return 1;
  // Extended precision, with the constant held in single precision as the
  // period has always been computed.
  const float constant = 9999999.0f;
  const long double buffersPerSecond =
      static_cast<long double>(Rate) / static_cast<long double>(BufferSize);
  const long double interval = static_cast<long double>(constant) / buffersPerSecond;
  return Round(static_cast<double>(interval));
}

int64_t TALAudioMixer::ClockIntervalInUse() const {
  return FClock ? FClock->Interval() : 0;
}

void TALAudioMixer::StartClock() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  if (FClock) return;
  const int64_t interval = ClockInterval(FOutFormat->SampleRate(), FAudioFormat->BufferSize());
  const uint64_t generation = ++FClockGeneration;
  FClock = std::make_unique<TSLClockGen>(
      this, [this, generation] { ClockTick(generation); }, interval);
}

void TALAudioMixer::StopClock() {
  // Granted to a destroying thread that holds the stop section as well.
  TOWLockSection section = FLock->WriteLock();
  if (!FClock) return;
  std::unique_ptr<TSLClockGen> clock = std::move(FClock);
  ++FClockGeneration;
  // The clock may be waiting for this lock in a tick while this thread holds
  // it (a stop arriving on a delivering thread). Ending the clock waits for its
  // thread, so the lock is let go meanwhile, as around a send: the pending
  // tick gets in, finds a newer generation and leaves without producing, and
  // the thread ends. During destruction the stop section stays held and the
  // tick is refused at once.
  TOWLockReleaser release(FLock.get());
  clock.reset();
}

void TALAudioMixer::ClockTick(uint64_t Generation) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  if (Generation != FClockGeneration || !FClock) return;
  TryProduce();
  // The lock was let go while a mix travelled downstream: the clock may have
  // been ended meanwhile.
  if (Generation != FClockGeneration || !FClock) return;
  // Until something changes under this lock, the next ticks would find
  // nothing to do: the clock dozes, and InputsChanged wakes it.
  if (ProductionDue())
    FClock->Resume();
  else
    FClock->Suspend();
}

void TALAudioMixer::InputsChanged() {
  if (FClock && ProductionDue()) FClock->Resume();
}
