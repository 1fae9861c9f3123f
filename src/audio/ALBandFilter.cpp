/*
 * Stores and publishes the two band edges of a band-pass FIR stage, after the base FIR properties,
 * and sends every accepted edge change through RequestRedesign.
 */
#include "ALBandFilter.h"

TALBandFilter::TALBandFilter(TComponent* AOwner) : TALCommonFIRFilter(AOwner) {
  FFreqLow = 1500.0;
  FFreqHigh = 3500.0;
}

void TALBandFilter::GetPublishedProperties(TPropList& List) const {
  TALCommonFIRFilter::GetPublishedProperties(List);
  List.push_back(
      PropFloat<TALBandFilter>("FreqLow", &TALBandFilter::FreqLow, &TALBandFilter::SetFreqLow));
  List.push_back(
      PropFloat<TALBandFilter>("FreqHigh", &TALBandFilter::FreqHigh, &TALBandFilter::SetFreqHigh));
}

void TALBandFilter::SetFreqLow(double Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // The negated comparison also rejects NaN, which fails every comparison.
  if (Value == FFreqLow || !(Value > 0.0)) return;
  FFreqLow = Value;
  // Example: FreqHigh 3500 and a new FreqLow of 4000 give FreqHigh 4000 / 0.99999, about 4000.04,
  // so the low edge stays strictly below it.
  if (FFreqLow >= FFreqHigh) FFreqHigh = FFreqLow / 0.99999;
  RequestRedesign();
}

void TALBandFilter::SetFreqHigh(double Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  if (Value == FFreqHigh || !(Value > 0.0)) return;
  FFreqHigh = Value;
  if (FFreqLow >= FFreqHigh) FFreqLow = FFreqHigh * 0.99999;
  RequestRedesign();
}
