// TALRemoveDC: removes the constant (DC) part of each channel with a
// first-order recursion in single precision,
//   y[n] = x[n-1] - x[n-2] + a * y[n-1],  a = 1 - 40*pi / rate,
// one state per channel carried from buffer to buffer and rebuilt from zero
// at every start-wave. The output is the DC-blocked input one frame late.
//
// All work runs on the delivering thread under the component's write section.
#pragma once

#include <vector>

#include "ALCommonFilter.h"
#include "IppContract.h"
#include "TSLBlockBuffer.h"

class TALRemoveDC : public TALCommonFilter {
 public:
  using TALCommonFilter::TALCommonFilter;
  ~TALRemoveDC() override;

  // The recursion coefficient for a rate, in single precision.
  static float CoefficientForRate(uint32_t SampleRate);

 protected:
  void StartWave(const IOWNotifyOperation& Operation) override;
  void ProcessBuffer(const IALAudioBuffer& InBuffer, IALAudioBuffer& OutBuffer,
                     bool& SendOutput) override;

  std::vector<IppsIIRState_32f*> FStates;
  ISLBlockBuffer FWork;

 private:
  void FreeStates();
};
