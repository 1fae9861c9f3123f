// TALMasterPumping: whether, and with which bid, an audio output offers to
// drive (pump) the stream that reaches it. TALBasicAudioOut creates one and
// publishes it as MasterPumping.
//
// It sits in the signal layer, below both the audio stages' frame (whose unit
// declares it, through ALCommonFilter.h) and the device components, which
// may not include each other.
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
