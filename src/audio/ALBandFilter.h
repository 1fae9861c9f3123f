// TALBandFilter: a FIR filter with a pass band from FreqLow to FreqHigh (Hz).
// Abstract: the band-pass design lives in TALBandPass.
//
// The setters keep 0 < FreqLow < FreqHigh: an edge that crosses the other one
// pushes it just past itself. They run on any thread inside the write section
// and request a redesign for the next buffer.
#pragma once

#include "ALCommonFIRFilter.h"

class TALBandFilter : public TALCommonFIRFilter {
 public:
  explicit TALBandFilter(TComponent* AOwner);

  double FreqLow() const { return FFreqLow; }
  // Ignored when not above 0 or equal to the current value.
  void SetFreqLow(double Value);
  double FreqHigh() const { return FFreqHigh; }
  // Ignored when not above 0 or equal to the current value.
  void SetFreqHigh(double Value);

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  double FFreqLow = 1500.0;
  double FFreqHigh = 3500.0;
};
