// TALMasterPumping: whether, and with which bid, an audio output offers to
// drive (pump) the stream that reaches it. TALBasicAudioOut creates one and
// publishes it as MasterPumping.
//
// Header-only on purpose: the audio stages' frame and the device components
// both name this type, and neither layer may include the other, so each can
// include this header on its own without a link dependency.
#pragma once

#include <cstdint>

#include "PropertyTable.h"
#include "TObject.h"

class TALMasterPumping : public TPersistent {
 public:
  TALMasterPumping() = default;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  int32_t Priority() const { return FPriority; }
  void SetPriority(int32_t Value) { FPriority = Value; }

  void GetPublishedProperties(TPropList& List) const override {
    TPersistent::GetPublishedProperties(List);
    List.push_back(PropBool<TALMasterPumping>("Enabled", &TALMasterPumping::Enabled,
                                              &TALMasterPumping::SetEnabled));
    List.push_back(PropInt<TALMasterPumping>("Priority", &TALMasterPumping::Priority,
                                             &TALMasterPumping::SetPriority));
  }

 protected:
  void AssignTo(TPersistent* Dest) const override {
    if (auto* d = dynamic_cast<TALMasterPumping*>(Dest)) {
      d->FEnabled = FEnabled;
      d->FPriority = FPriority;
      return;
    }
    TPersistent::AssignTo(Dest);
  }

 private:
  bool FEnabled = false;
  int32_t FPriority = 0;
};
