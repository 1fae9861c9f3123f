/*
 * Designs band-pass taps into a local vector, copies them into Taps, and registers the class by
 * name.
 */
#include "ALBandPass.h"

#include <algorithm>

#include "TClassRegistry.h"

void TALBandPass::DesignTaps(TSLAReal& Taps) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  const double fs = FFormat.nSamplesPerSec;
  double fl = FFreqLow;
  double fh = FFreqHigh;
  if (fh / fs >= 0.5) fh = 0.49999 * fs;
  if (fl >= fh) fl = 0.99999 * fh;
  TSLAReal local;
  DesignBandPassTaps(local, FNumTaps, FWindowType, fl, fh, fs, FAlpha);
  // Copies the shorter of the two lengths, so Taps is never overrun; any further entries keep what
  // they held.
  ippsCopy_64f(local.data(), Taps.data(), static_cast<int>(std::min(local.size(), Taps.size())));
}

// Descriptions create the stage by class name.
static const bool registeredALBandPass = (RegisterComponentClass<TALBandPass>("TALBandPass"), true);
