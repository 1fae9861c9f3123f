// Small components for the pin tests: each owns a lock and publishes pins and
// pin lists through its property table, as the real components do.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "PropertyTable.h"
#include "TComponent.h"
#include "TOWLock.h"
#include "TOWPins.h"

// An audio stage: input, output, a Boolean enable input, a Boolean output and
// a state pin. The input handler records what arrives and runs OnInput (if set)
// inside the component's write section, as a real stage does.
class TTestNode : public TComponent {
 public:
  // Every pin is created with this component and the shared FLock, which its default initializer
  // has already made by the time the constructor body runs.
  explicit TTestNode(TComponent* AOwner, const std::string& AName = "") : TComponent(AOwner) {
    if (!AName.empty()) SetName(AName);
    FInputPin = new TALOWAudioSinkPin(
        this, FLock, [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) -> uint8_t {
          // A refused write section, as when a stop is pending, makes the handler return 0 without
          // recording the operation.
          auto section = FLock->WriteLock();
          if (!section) return 0;
          Received.push_back(Op);
          // When OnInput is set, its result is the one sent back. Otherwise the fixed InputResult
          // is returned.
          return OnInput ? OnInput(Op) : InputResult;
        });
    FOutputPin = new TALOWAudioSourcePin(
        this, FLock, [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) -> uint8_t {
          // Operations sent back upstream by the linked sink are recorded without taking a
          // section.
          FromDownstream.push_back(Op);
          return 0;
        });
    FEnablePin = new TOWBoolSinkPin(this, FLock, [this](TOWPin*, bool Value) {
      auto section = FLock->WriteLock();
      EnableValues.push_back(Value);
    });
    FStatePin = new TOWBoolStatePin(this, FLock,
                                    [this](TOWPin*, bool Value) { StateValues.push_back(Value); });
    FBoolOut = new TOWBoolSourcePin(this, FLock);
  }

  ~TTestNode() override {
    // The stop section waits for threads still inside this component and refuses new ones, so no
    // handler runs while its pin is being deleted.
    auto stop = FLock->StopLock();
    delete FBoolOut;
    delete FStatePin;
    delete FEnablePin;
    delete FInputPin;
    delete FOutputPin;
  }

  void BeforeDestruction() override {
    {
      // The input is unlinked under a stop section before the base class's BeforeDestruction. This
      // way no upstream source can deliver into a stage that is being torn down.
      auto stop = FLock->StopLock();
      FInputPin->Disconnect();
    }
    TComponent::BeforeDestruction();
  }

  TALOWAudioSinkPin* InputPin() const { return FInputPin; }
  TALOWAudioSourcePin* OutputPin() const { return FOutputPin; }
  TOWBoolSinkPin* EnablePin() const { return FEnablePin; }
  TOWBoolStatePin* StatePin() const { return FStatePin; }
  TOWBoolSourcePin* BoolOut() const { return FBoolOut; }

  // Each pin is published under its own name as an object property, so dotted paths such as
  // "InputPin" can be read the way the loader reads them.
  void GetPublishedProperties(TPropList& List) const override {
    TComponent::GetPublishedProperties(List);
    List.push_back(PropObject<TTestNode>("InputPin", &TTestNode::InputPin));
    List.push_back(PropObject<TTestNode>("OutputPin", &TTestNode::OutputPin));
    List.push_back(PropObject<TTestNode>("EnablePin", &TTestNode::EnablePin));
    List.push_back(PropObject<TTestNode>("StatePin", &TTestNode::StatePin));
    List.push_back(PropObject<TTestNode>("BoolOut", &TTestNode::BoolOut));
  }

  IOWLock FLock = TOWLock::Create();
  std::vector<IOWNotifyOperation> Received;
  std::vector<IOWNotifyOperation> FromDownstream;
  std::vector<bool> EnableValues;
  std::vector<bool> StateValues;
  // This takes precedence over InputResult whenever it is set.
  std::function<uint8_t(const IOWNotifyOperation&)> OnInput;
  uint8_t InputResult = 0;

 private:
  TALOWAudioSinkPin* FInputPin;
  TALOWAudioSourcePin* FOutputPin;
  TOWBoolSinkPin* FEnablePin;
  TOWBoolStatePin* FStatePin;
  TOWBoolSourcePin* FBoolOut;
};

// A component with pin lists: Boolean key outputs and Boolean enable inputs,
// as the note detector and the channel selector have.
class TTestKeys : public TComponent {
 public:
  TTestKeys(TComponent* AOwner, const std::string& AName, int Count) : TComponent(AOwner) {
    SetName(AName);
    FOutputEnablePins = new TOWPinList(this, FLock, true);
    FInputEnablePins = new TOWPinList(this, FLock, true);
    // Values is sized before any sink exists, so sink i always finds its own vector at Values[i].
    // For example, Count 3 gives Values[0..2].
    Values.resize(static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i) {
      FOutputEnablePins->Add(new TOWBoolSourcePin(this, FLock));
      // i is captured by value, so each sink appends only to its own entry.
      FInputEnablePins->Add(new TOWBoolSinkPin(this, FLock, [this, i](TOWPin*, bool Value) {
        Values[static_cast<size_t>(i)].push_back(Value);
      }));
    }
  }
  ~TTestKeys() override {
    // Both lists are deleted under the stop section, with the inputs first.
    auto stop = FLock->StopLock();
    delete FInputEnablePins;
    delete FOutputEnablePins;
  }

  TOWPinList* OutputEnablePins() const { return FOutputEnablePins; }
  TOWPinList* InputEnablePins() const { return FInputEnablePins; }
  TOWBoolSourcePin* Key(int I) const {
    return static_cast<TOWBoolSourcePin*>(FOutputEnablePins->Pins(I));
  }
  TOWBoolSinkPin* Enable(int I) const {
    return static_cast<TOWBoolSinkPin*>(FInputEnablePins->Pins(I));
  }

  void GetPublishedProperties(TPropList& List) const override {
    TComponent::GetPublishedProperties(List);
    List.push_back(PropObject<TTestKeys>("OutputEnablePins", &TTestKeys::OutputEnablePins));
    List.push_back(PropObject<TTestKeys>("InputEnablePins", &TTestKeys::InputEnablePins));
  }

  IOWLock FLock = TOWLock::Create();
  // Values holds one vector per enable input, recording every value that input received, in order.
  std::vector<std::vector<bool>> Values;

 private:
  TOWPinList* FOutputEnablePins;
  TOWPinList* FInputEnablePins;
};
