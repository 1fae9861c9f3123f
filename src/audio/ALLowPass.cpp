/*
 * Implements the low-pass FIR stage: SetFrequency stores the cutoff and asks the base class for a
 * redesign, and DesignTaps designs the taps at the stream's rate and copies them into the base
 * class's tap array.
 */
#include "ALLowPass.h"

#include <algorithm>

#include "TClassRegistry.h"

TALLowPass::TALLowPass(TComponent* AOwner) : TALCommonFIRFilter(AOwner) {
  FFrequency = 1500.0;
}

void TALLowPass::GetPublishedProperties(TPropList& List) const {
  TALCommonFIRFilter::GetPublishedProperties(List);
  List.push_back(
      PropFloat<TALLowPass>("Frequency", &TALLowPass::Frequency, &TALLowPass::SetFrequency));
}

void TALLowPass::SetFrequency(double Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  if (Value == FFrequency) return;
  if (Value > 0.0) FFrequency = Value;
  RequestRedesign();
}

void TALLowPass::DesignTaps(TSLAReal& Taps) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  const double fs = FFormat.nSamplesPerSec;
  double f = FFrequency;
  // For example, at 44100 Hz a 30000 Hz cutoff is designed at 22049.559 Hz.
  if (f / fs >= 0.5) f = 0.49999 * fs;
  TSLAReal local;
  DesignLowPassTaps(local, FNumTaps, FWindowType, f, fs, FAlpha);
  // Copies only the shorter length, so Taps keeps its size, and any entries past a shorter design
  // keep their old values.
  ippsCopy_64f(local.data(), Taps.data(), static_cast<int>(std::min(local.size(), Taps.size())));
}

// Descriptions create the stage by class name.
static const bool registeredALLowPass = (RegisterComponentClass<TALLowPass>("TALLowPass"), true);
