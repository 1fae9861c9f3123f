// TALChannelSelector: passes the audio stream of one of its inputs to its
// single output. True on enable pin i selects input i; False on the enable pin
// of the selected input deselects it. On a selection it flushes its output,
// asks downstream who pumps the stream, announces the selected input's format
// and then passes on the newest buffer of that input, at once when it pumps
// itself, or when the pumping component asks for one.
//
// Part of the unit uMusicControls (included from uMusicControls.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TALAudioBuffer.h"
#include "TALAudioFormat.h"
#include "TComponent.h"
#include "TOWPins.h"

struct TInputPinInfo {
  TALOWAudioSinkPin* Pin = nullptr;  // owned by InputPins
  bool Started = false;
  bool Paused = false;
  std::unique_ptr<TALAudioFormatBasic> Format;
  IALAudioBuffer Buffer;  // the newest buffer not yet sent; null = none
};
using TInputPinInfoArr = std::vector<TInputPinInfo>;

class TALChannelSelector : public TComponent {
 public:
  static constexpr uint32_t DefaultChannelCount = 88;

  explicit TALChannelSelector(TComponent* AOwner);
  ~TALChannelSelector() override;

  TALOWAudioSourcePin* OutputPin() const { return FOutputPin; }
  TOWPinList* InputPins() const { return FInputPins; }
  TOWPinList* InputEnablePins() const { return FInputEnablePins; }
  // Stored by descriptions; the channels built by the constructor stay as they are.
  uint32_t ChannelCount() const { return FChannelCount; }
  void SetChannelCount(uint32_t Value);

  // The selected channel, -1 when none.
  int32_t Selected() const { return FSelected; }

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  virtual uint8_t OutputPinOperation(TOWPin* Sender, TOWPinId Id, uint8_t Flag,
                                     const IOWNotifyOperation& Operation);
  virtual uint8_t InputPinOperation(TOWPin* Sender, TOWPinId Id, uint8_t Flag,
                                    const IOWNotifyOperation& Operation);
  virtual void EnableChanged(TOWPin* Sender, bool Value);

 private:
  void BuildChannels();
  void ClearChannels();
  void SelectChannel(int32_t Index);
  void DeselectChannel();
  void ResetOutputState();
  void StartOutput();
  void StopOutput();
  void BufferArrived(const IOWNotifyOperation& Operation, int32_t Index);
  void HandleMasterPump(const IOWNotifyOperation& Operation);
  void AnswerQueryStream();
  bool IsChannelIndex(int32_t Index) const;

  int32_t FSelected = -1;
  TInputPinInfoArr FChannels;
  IOWLock FLock;
  TALOWAudioSourcePin* FOutputPin = nullptr;
  TOWPinList* FInputPins = nullptr;
  TOWPinList* FInputEnablePins = nullptr;
  uint32_t FChannelCount = DefaultChannelCount;
  TComponent* FPumpOwner = nullptr;
  bool FOutputPaused = false;
  bool FOutputStarted = false;
  bool FBufferWanted = false;
};
