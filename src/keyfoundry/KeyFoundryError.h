// The error type of note detection and of the transforms under it.
#pragma once

#include "ClassLibError.h"

// Raised for analyser settings that cannot describe a transform (a sample
// rate of 0 or less or above MaxStreamSampleRate, a window shorter than one
// sample), for streams whose rate lies outside 1 .. MaxStreamSampleRate, and
// for transform sizes the library cannot plan.
class EKeyFoundryError : public EClassLibError {
  using EClassLibError::EClassLibError;
};
