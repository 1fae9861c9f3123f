/*
 * A track bar that owns a TALAmplifier and passes its settings on. Moving the slider sets the
 * amplifier's coefficient, and enabling or disabling the slider does the same to the amplifier.
 * The amplifier's three pins are published as the slider's own.
 */
#include "TClassRegistry.h"
#include "uMusicControls.h"

// The comma expression makes registration run while this static is initialized, so the class can
// be created by name.
static const bool registeredALVisualAmplifier =
    (RegisterComponentClass<TALVisualAmplifier>("TALVisualAmplifier"), true);

TALVisualAmplifier::TALVisualAmplifier(TComponent* AOwner) : TXiTrackBar(AOwner) {
  FAmplifier = new TALAmplifier(this);
  // The description names these pins as the slider's own
  // ("MainForm.ALVisualAmplifier1.InputPin").
  FAmplifier->EnablePin()->SetOwnerComponent(this);
  FAmplifier->InputPin()->SetOwnerComponent(this);
  FAmplifier->OutputPin()->SetOwnerComponent(this);
  StoreColorValue(0, clBlack);
}

TALVisualAmplifier::~TALVisualAmplifier() {
  if (FAmplifier != nullptr) {
    TALAmplifier* amp = FAmplifier;
    // Cleared before Free, so the setters and pin getters see null while the amplifier is going
    // and skip it.
    FAmplifier = nullptr;
    amp->Free();
  }
}

void TALVisualAmplifier::SetPositionValue(int32_t Value) {
  TXiTrackBar::SetPositionValue(Value);
  // The position becomes the gain as it is, so position 3 gives coefficient 3.0.
  if (FAmplifier != nullptr) FAmplifier->SetCoefficient(static_cast<double>(Value));
}

void TALVisualAmplifier::SetEnabled(bool Value) {
  TXiTrackBar::SetEnabled(Value);
  if (FAmplifier != nullptr) FAmplifier->SetEnabled(Value);
}

TALOWAudioSinkPin* TALVisualAmplifier::InputPin() const {
  return FAmplifier != nullptr ? FAmplifier->InputPin() : nullptr;
}

TALOWAudioSourcePin* TALVisualAmplifier::OutputPin() const {
  return FAmplifier != nullptr ? FAmplifier->OutputPin() : nullptr;
}

TOWBoolSinkPin* TALVisualAmplifier::EnablePin() const {
  return FAmplifier != nullptr ? FAmplifier->EnablePin() : nullptr;
}

void TALVisualAmplifier::GetPublishedProperties(TPropList& List) const {
  TXiTrackBar::GetPublishedProperties(List);
  using T = TALVisualAmplifier;
  List.push_back(PropObject<T>("InputPin", &T::InputPin));
  List.push_back(PropObject<T>("OutputPin", &T::OutputPin));
  List.push_back(PropObject<T>("EnablePin", &T::EnablePin));
}
