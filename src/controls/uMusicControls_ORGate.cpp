/*
 * Drives a boolean output pin with the OR of its boolean input pins, gated by an enable flag set
 * directly or through a state pin. Each input change recomputes the output from the values of all
 * inputs under the shared lock. While the flag is false, the next input change drives the output
 * false. Input pins are reached by 1-based number through InputPins.
 */
#include "ClassLibError.h"
#include "TClassRegistry.h"
#include "uMusicControls.h"

static const bool registeredOWORGate = (RegisterComponentClass<TOWORGate>("TOWORGate"), true);

TOWORGate::TOWORGate(TComponent* AOwner) : TComponent(AOwner) {
  // Enabled from the start, before any pin exists.
  FEnable.store(true);
  FLock = TOWLock::Create();
  FEnablePin = std::make_unique<TOWBoolStatePin>(
      this, FLock, [this](TOWPin* Sender, bool Value) { EnableChanged(Sender, Value); });
  for (auto& pin : FInputPins)
    pin = std::make_unique<TOWBoolSinkPin>(
        this, FLock, [this](TOWPin* Sender, bool Value) { InputChanged(Sender, Value); });
  FOutputPin = std::make_unique<TOWBoolSourcePin>(this, FLock);
  // Every input pin is registered as a function sink of the output pin.
  for (auto& pin : FInputPins) FOutputPin->FunctionSinkPins().Add(pin.get());
}

TOWORGate::~TOWORGate() {
  // Held to the end: from here on other threads' deliveries are refused, and
  // the handlers ignore what this thread might still deliver.
  TOWLockSection stop = FLock->StopLock();
  FDestroying = true;
  FEnablePin.reset();
  for (auto& pin : FInputPins) pin.reset();
  FOutputPin.reset();
}

TOWBoolSinkPin* TOWORGate::InputPins(int Number) const {
  // Numbers are 1-based: 1 to InputCount map to slots 0 to InputCount - 1, and anything else
  // throws EListError.
  if (Number < 1 || Number > InputCount)
    throw EListError("OR gate input " + std::to_string(Number) + " does not exist (1 to 7)");
  return FInputPins[Number - 1].get();
}

void TOWORGate::EnableChanged(TOWPin*, bool Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section || FDestroying) return;
  SetEnable(Value);
}

void TOWORGate::InputChanged(TOWPin*, bool) {
  TOWLockSection section = FLock->WriteLock();
  // FOutputPin is tested because the destructor resets it.
  if (!section || FDestroying || !FOutputPin) return;
  bool out = false;
  // Stops at the first true input; an input pin already reset counts as false.
  if (FEnable.load())
    for (const auto& pin : FInputPins)
      if (pin && pin->Value()) {
        out = true;
        break;
      }
  // Set on every input change, even when the result is unchanged.
  FOutputPin->SetValue(out);
}

void TOWORGate::GetPublishedProperties(TPropList& List) const {
  TComponent::GetPublishedProperties(List);
  using T = TOWORGate;
  List.push_back(PropBool<T>("Enable", &T::Enable, &T::SetEnable));
  List.push_back(PropObject<T>("EnablePin", &T::EnablePin));
  List.push_back(PropObject<T>("InputPin1", &T::InputPin1));
  List.push_back(PropObject<T>("InputPin2", &T::InputPin2));
  List.push_back(PropObject<T>("InputPin3", &T::InputPin3));
  List.push_back(PropObject<T>("InputPin4", &T::InputPin4));
  List.push_back(PropObject<T>("InputPin5", &T::InputPin5));
  List.push_back(PropObject<T>("InputPin6", &T::InputPin6));
  List.push_back(PropObject<T>("InputPin7", &T::InputPin7));
  List.push_back(PropObject<T>("OutputPin", &T::OutputPin));
}
