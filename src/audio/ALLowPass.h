// TALLowPass: the windowed-sinc low-pass FIR filter with cutoff Frequency (Hz).
#pragma once

#include "ALCommonFIRFilter.h"

class TALLowPass : public TALCommonFIRFilter {
 public:
  explicit TALLowPass(TComponent* AOwner);

  double Frequency() const { return FFrequency; }
  // A value not above 0 keeps the cutoff but still requests a redesign; the
  // current value again does nothing.
  void SetFrequency(double Value);

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  // Designs at the stored rate; a cutoff at or above half the rate is
  // designed at 0.49999 of it. Frequency keeps its value.
  void DesignTaps(TSLAReal& Taps) override;

  double FFrequency = 1500.0;
};
