// TALBandPass: the windowed-sinc band-pass FIR filter.
#pragma once

#include "ALBandFilter.h"

class TALBandPass : public TALBandFilter {
 public:
  using TALBandFilter::TALBandFilter;

 protected:
  // Designs at the stored rate; an upper edge at or above half the rate is
  // designed at 0.49999 of it, a lower edge at or above the upper one at
  // 0.99999 of that. The properties keep their values.
  void DesignTaps(TSLAReal& Taps) override;
};
