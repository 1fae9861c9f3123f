// TALAmplifier: the gain stage. Multiplies every sample of every channel by
// Coefficient while enabled; passes its input on unchanged while disabled.
//
// Coefficient is written from the main thread (gain sliders) while buffers run
// on the audio thread: both the store and the multiply happen under the
// component's write section, so every buffer is scaled by one coefficient.
#pragma once

#include "ALCommonFilter.h"

class TALAmplifier : public TALCommonFilter {
 public:
  explicit TALAmplifier(TComponent* AOwner);
  ~TALAmplifier() override;

  double Coefficient() const;
  // A value below 0 or a NaN becomes 0. Applies from the next buffer on.
  void SetCoefficient(double Value);

  // Declares the filer property CoefficientValue (always written).
  void DefineProperties(TFiler& Filer) override;
  void GetPublishedProperties(TPropList& List) const override;

 protected:
  void ProcessBuffer(const IALAudioBuffer& InBuffer, IALAudioBuffer& OutBuffer,
                     bool& SendOutput) override;

  void ReadCoefficientValue(TReader& Reader);
  void WriteCoefficientValue(TWriter& Writer);

  double FCoefficient = 1.0;
};
