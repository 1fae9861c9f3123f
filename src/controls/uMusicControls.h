// Routing and control components: the gain slider, the seven-input OR gate,
// the gate radio button, the channel selector and the random WAV player.
// Each class has its own source file (uMusicControls_<Class>.cpp); the
// channel selector and the WAV player keep their declarations in their own
// headers, included at the end.
#pragma once

#include <atomic>
#include <memory>

#include "ALAmplifier.h"
#include "TOWLock.h"
#include "TOWPins.h"
#include "TRadioButton.h"
#include "XiTrackBar.h"

// ---------------------------------------------------------------- gain slider

// A track bar that is also a gain stage: it owns a TALAmplifier whose
// Coefficient follows Position on every position change, and publishes the
// amplifier's three pins as its own (their paths name the slider). Enabled
// switches the control and the stage together; the amplifier's EnablePin
// switches only the stage. Position and Enabled change on the main thread;
// the amplifier's lock keeps those writes out of a buffer in progress.
class TALVisualAmplifier : public TXiTrackBar {
 public:
  explicit TALVisualAmplifier(TComponent* AOwner);
  ~TALVisualAmplifier() override;

  void SetPositionValue(int32_t Value) override;
  void SetEnabled(bool Value) override;

  TALOWAudioSinkPin* InputPin() const;
  TALOWAudioSourcePin* OutputPin() const;
  TOWBoolSinkPin* EnablePin() const;
  TALAmplifier* Amplifier() const { return FAmplifier; }

  void GetPublishedProperties(TPropList& List) const override;

 private:
  TALAmplifier* FAmplifier = nullptr;
};

// ---------------------------------------------------------------- OR gate

// The OR of seven Boolean inputs, gated by Enable, on one Boolean output.
// Every value delivered to an input (a repeat included) rewrites the output
// from all seven inputs, inside the gate's write section, on the delivering
// thread; a change of Enable takes effect at the next delivery. The output
// sends only when its value changes.
class TOWORGate : public TComponent {
 public:
  static constexpr int InputCount = 7;

  explicit TOWORGate(TComponent* AOwner);
  ~TOWORGate() override;

  bool Enable() const { return FEnable.load(); }
  // Stores the value and does nothing else.
  void SetEnable(bool Value) { FEnable.store(Value); }

  TOWBoolStatePin* EnablePin() const { return FEnablePin.get(); }
  // Input 1 to 7; any other number raises EListError.
  TOWBoolSinkPin* InputPins(int Number) const;
  TOWBoolSinkPin* InputPin1() const { return FInputPins[0].get(); }
  TOWBoolSinkPin* InputPin2() const { return FInputPins[1].get(); }
  TOWBoolSinkPin* InputPin3() const { return FInputPins[2].get(); }
  TOWBoolSinkPin* InputPin4() const { return FInputPins[3].get(); }
  TOWBoolSinkPin* InputPin5() const { return FInputPins[4].get(); }
  TOWBoolSinkPin* InputPin6() const { return FInputPins[5].get(); }
  TOWBoolSinkPin* InputPin7() const { return FInputPins[6].get(); }
  TOWBoolSourcePin* OutputPin() const { return FOutputPin.get(); }

  void GetPublishedProperties(TPropList& List) const override;

 private:
  void EnableChanged(TOWPin* Sender, bool Value);
  void InputChanged(TOWPin* Sender, bool Value);

  std::atomic<bool> FEnable{true};
  IOWLock FLock;
  std::unique_ptr<TOWBoolSourcePin> FOutputPin;
  std::unique_ptr<TOWBoolSinkPin> FInputPins[InputCount];
  std::unique_ptr<TOWBoolStatePin> FEnablePin;
  bool FDestroying = false;  // set and read on the destroying thread only
};

// ---------------------------------------------------------------- gate radio button

// A radio button that draws itself (black by default, white caption) and
// whose checked state is a Boolean output. Any mouse button checks it on the
// press. Checking sends False from the group's previously checked button,
// then fires OnClick, then sends True from this one. Main thread only.
class TGateRadioButton : public TRadioButton {
 public:
  explicit TGateRadioButton(TComponent* AOwner);
  ~TGateRadioButton() override;

  void SetChecked(bool Value) override;
  TOWBoolSourcePin* OutputPin() const { return FOutputPin.get(); }

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  // A plain window: the platform neither draws it nor turns clicks into checks.
  void CreateParams(TCreateParams& Params) override;
  void PaintWindow(QImage& DC) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  // Draws the whole button on FCanvas.
  virtual void Paint();

 private:
  std::unique_ptr<TControlCanvas> FCanvas;
  IOWLock FLock;
  std::unique_ptr<TOWBoolSourcePin> FOutputPin;
  uint32_t FTextFlags = 0;
};

// ---------------------------------------------------------------- the others

#include "uMusicControls_ChannelSelector.h"
#include "uMusicControls_RandomWavPlayer.h"
