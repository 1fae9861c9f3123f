// Windowed-sinc tap design for the FIR filters, in double precision.
//
// The procedures keep no state and may run on any thread. Designs are
// symmetric about the centre tap and not normalised: the passband gain is
// what the windowed ideal response gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SLFilterTypes.h"

// The tap array of the design procedures.
using TSLAReal = std::vector<double>;

// Names of the window types, in ordinal order, as descriptions store them.
extern const std::vector<std::string> SLWindowTypeNames;

// Multiplies the whole array by the chosen window of length Taps.size();
// wtRect leaves it unchanged. Blackman takes Alpha as its parameter, Kaiser
// takes Alpha in single precision. A window the primitives refuse (fewer than
// three taps; a Kaiser window wider than the primitive allows) leaves the
// taps as they are.
void ApplyWindow(TSLAReal& Taps, TSLWindowType WindowType, double Alpha);

// Resizes Taps to NumTaps (an even count becomes the next odd one) and fills
// it with a windowed low-pass at Frequency Hz for the given sample rate.
// Raises EInvalidOperation for a negative tap count or a sample rate that is
// not a positive number.
void DesignLowPassTaps(TSLAReal& Taps, int32_t NumTaps, TSLWindowType WindowType, double Frequency,
                       double SampleRate, double Alpha);

// As DesignLowPassTaps, with a windowed band-pass from FreqLow to FreqHigh Hz:
// the low-pass at FreqHigh minus the low-pass at FreqLow.
void DesignBandPassTaps(TSLAReal& Taps, int32_t NumTaps, TSLWindowType WindowType, double FreqLow,
                        double FreqHigh, double SampleRate, double Alpha);
