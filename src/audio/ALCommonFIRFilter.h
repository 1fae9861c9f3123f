// TALCommonFIRFilter: the abstract frame of the FIR filters (band-pass and
// low-pass). Designs its taps at every stream start from the stream's rate,
// keeps one FIR state per channel for the whole stream, and redesigns before
// the next buffer when a parameter changes while a stream runs, priming the
// new states with the last H input frames (H = NumTaps div 2 at the stream
// start) so the output goes on without a gap.
//
// A channel of a buffer goes through its state in runs of up to 1024 samples
// (ippsFIR_64f, several outputs per pass over the taps), which gives exactly
// the bits that filtering sample by sample gives; the samples are read and
// written through the sample codec (TALSampleCodec.h), except that mono and
// stereo 16-bit frames are split into channels and joined again eight frames
// at a time, with the same conversions and clamps.
//
// Threads: StartWave, ProcessBuffer and ResetStream run on the stream's
// delivering thread inside the component's write section; the setters run on
// any thread and take the same re-entrant section, so a change never lands in
// the middle of a design or of a buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "ALCommonFilter.h"
#include "IppContract.h"
#include "SLWindowFilter.h"

class TALCommonFIRFilter : public TALCommonFilter {
 public:
  explicit TALCommonFIRFilter(TComponent* AOwner);
  ~TALCommonFIRFilter() override;

  TSLWindowType WindowType() const { return FWindowType; }
  void SetWindowType(TSLWindowType Value);
  double Alpha() const { return FAlpha; }
  // A NaN is ignored (no window has a meaning for it).
  void SetAlpha(double Value);
  // The largest tap count: a hundred times the longest filter of the stored
  // networks (579 taps), and small enough that a state and its delay line
  // stay around a megabyte per channel.
  static constexpr int32_t MaxNumTaps = 65535;

  int32_t NumTaps() const { return FNumTaps; }
  // Below 5 becomes 5, above MaxNumTaps becomes MaxNumTaps; an even value
  // becomes the next odd one. Nothing is allocated here: the states and the
  // ring are made at the next stream start or redesign.
  void SetNumTaps(int32_t Value);

  void GetPublishedProperties(TPropList& List) const override;

  // Inspection of the design and the history ring (tests, tools). Read them
  // on the stream's thread or while no stream runs.
  const TSLAReal& Taps() const { return FTaps; }
  bool Designed() const { return FDesigned; }
  bool RedesignPending() const { return FRedesignPending; }
  const IALAudioBuffer& History() const { return FHistory; }
  int32_t HistoryPos() const { return FHistoryPos; }

 protected:
  // Fills Taps (already NumTaps long) from the subclass's frequencies,
  // NumTaps, WindowType, Alpha and the stored sample rate.
  virtual void DesignTaps(TSLAReal& Taps) = 0;

  // Marks a redesign for the next buffer while designed (write section).
  void RequestRedesign();
  // Designs the taps and creates the states: at a stream start with a fresh
  // silent ring, during a stream followed by the priming run.
  void RebuildFilter(bool StreamStart);

  void StartWave(const IOWNotifyOperation& Operation) override;
  void ResetStream() override;
  void ProcessBuffer(const IALAudioBuffer& InBuffer, IALAudioBuffer& OutBuffer,
                     bool& SendOutput) override;

  std::vector<IppsFIRState_64f*> FStates;
  int32_t FNumTaps = 41;
  TSLAReal FTaps;
  TSLWindowType FWindowType = wtHamming;
  double FAlpha = 1.0;
  bool FDesigned = false;
  bool FRedesignPending = false;
  IALAudioBuffer FHistory;
  int32_t FHistoryPos = 0;
  IALAudioBuffer FPrimeOut;

 private:
  void UpdateHistory(const TALAudioBuffer& In);
  void PrimeStates();
};
