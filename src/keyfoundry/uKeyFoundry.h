// Note detection: the FFT analyser, the stream analysis and the keyboard
// component that maps a detected fundamental to one of 88 piano keys.
//
// TFFTRecognizer and TMusicInstrument are plain, single-threaded objects;
// TPianoKeys calls them only inside its lock's write section.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ClassLibError.h"
#include "KeyFoundryError.h"
#include "ShortInputDft.h"
#include "TALAudioBuffer.h"
#include "TComponent.h"
#include "TOWPins.h"
#include "TWaveFormatExtensible.h"
#include "fftw_interface.h"

// Dynamic array of Double, indexed from 0.
using TDynDoubleArray = std::vector<double>;

// Constants of the spectral search.
constexpr double MinFrequency = 25.0;        // lowest frequency FindFundamental searches
constexpr int32_t SubharmonicCount = 3;      // first divisor tried; divisors run down to 1
constexpr double SearchTolerance = 0.1;      // half-width of a subharmonic window, relative
constexpr double PeakDivisor = 5.0;          // a candidate must exceed peak / PeakDivisor
constexpr double MeanFactor = 3.0;           // ... and MeanFactor x the mean magnitude
constexpr double RefineMinFrequency = 25.0;  // floor of RefineFrequency's window

// Nearest integer with halves going up: floor(x + 0.5).
int64_t RoundHalfUp(double X);

// How an analyser computes its spectrum: tcFastest uses a transform made for
// short inputs (ShortInputDft.h) whenever the loaded samples fit one, and the
// library's plan for the whole length otherwise; tcLibrary always uses the
// library's plan. Both give the same spectrum up to rounding.
enum TTransformChoice : uint8_t { tcFastest = 0, tcLibrary = 1 };

// A real-input FFT of fixed length and rate with a peak search and a local
// refinement on its magnitude spectrum. The arrays are allocated once by the
// constructor and never resized, since the plan refers to their storage.
class TFFTRecognizer : public TObject {
 public:
  // N = Trunc(SampleRate x WindowSeconds), made even. Raises EKeyFoundryError
  // when SampleRate <= 0 or N would be below 2. WindowedBins prepares the
  // short transforms TransformBins uses (with tcFastest); an analyser that
  // only ever transforms whole does without them and their storage.
  TFFTRecognizer(int32_t SampleRate, double WindowSeconds, TTransformChoice Choice = tcFastest,
                 bool WindowedBins = true);
  ~TFFTRecognizer() override;

  // Loads Samples (taken at SampleRate) into the zero-filled input, copying
  // them when SampleRate equals the analyser's rate and otherwise taking the
  // sample at or just before each of the analyser's instants; then transforms
  // and computes the magnitudes. Allocates nothing. Analyze = Load, then
  // Transform; a caller that may not need the spectrum loads now and
  // transforms later, if at all.
  void Analyze(const TDynDoubleArray& Samples, int32_t SampleRate);
  void Load(const TDynDoubleArray& Samples, int32_t SampleRate);
  void Transform();
  // Magnitude of every bin of the latest transform.
  void ComputeMagnitudes();
  // Transforms the loaded input, but computes the spectrum and magnitudes of
  // bins First .. Last only (clamped to 0 .. N/2); other bins may keep the
  // values of an earlier transform, and an empty range computes nothing. For
  // a caller that reads one window of bins.
  void TransformBins(int64_t First, int64_t Last);
  // The bins RefineFrequency(Frequency, Tolerance) reads, as First .. Last;
  // false when it reads none.
  bool RefineBins(double Frequency, double Tolerance, int64_t& First, int64_t& Last) const;
  // The fundamental in Hz of the current magnitude spectrum, or 0 when none.
  double FindFundamental() const;
  // The frequency of the strongest bin within +-Tolerance (relative) of
  // Frequency; the centre bin wins ties. Frequency is returned unchanged when
  // the window lies below the floor bin or Frequency lies outside 0 ..
  // Nyquist.
  double RefineFrequency(double Frequency, double Tolerance) const;

  int32_t SampleRate() const { return FSampleRate; }
  int32_t Size() const { return FSize; }
  double Nyquist() const { return FNyquist; }
  double BinWidth() const { return FBinWidth; }
  int32_t BinCount() const { return FSize / 2 + 1; }
  const TDynDoubleArray& Input() const { return FInput; }
  // The spectrum of the latest whole transform. An analyser that transforms
  // whole by rows (TDecimatedDft) computes it only when it is read, from the
  // input loaded then.
  const Tfftw_complexArr& Spectrum() const;
  const TDynDoubleArray& Magnitudes() const { return FMagnitudes; }
  // Whether TransformBins has short transforms for windows of bins.
  bool HasWindowedBins() const { return !FBinRanges.empty(); }

 protected:
  // The transform of the loaded input into FSpectrum, without magnitudes.
  void RunTransform();
  void MagnitudesOf(int64_t First, int64_t Last);

  int32_t FSampleRate;
  int32_t FSize;
  TDynDoubleArray FInput;
  // Filled by the transforms, or when read (see Spectrum).
  mutable Tfftw_complexArr FSpectrum;
  Tfftw_plan FPlan = nullptr;
  double FNyquist;
  double FBinWidth;
  TDynDoubleArray FMagnitudes;
  // FInput[FLoaded ..] is zero; the next load clears only up to FLoaded.
  int64_t FLoaded = 0;
  // Short-input transforms by increasing capacity (none for tcLibrary).
  std::vector<std::unique_ptr<TShortInputDft>> FShortTransforms;
  // Windows of bins for TransformBins, by increasing size (none for
  // tcLibrary).
  std::vector<std::unique_ptr<TBinRangeDft>> FBinRanges;
  // The whole transform by rows, magnitudes only, for an analyser that only
  // ever transforms whole (none for tcLibrary or where N does not split).
  std::unique_ptr<TDecimatedDft> FRows;
  // The magnitudes are FRows' and FSpectrum has not been computed for them.
  mutable bool FSpectrumPending = false;
};

// Trimming rule applied to the accumulated samples of a stream.
enum TSilenceDetection : uint8_t { sdNone = 0, sdSimple = 1, sdAdvanced = 2 };

// The analysis of one running stream: accumulates mono samples (full scale =
// 1.0), trims leading silence, and analyses the latest window whenever the
// accumulated sound covers WindowInterval milliseconds. Settings are used as
// written (the component clamps them).
class TMusicInstrument : public TObject {
 public:
  explicit TMusicInstrument(int32_t SampleRate, TTransformChoice Choice = tcFastest);
  ~TMusicInstrument() override;

  // Appends one buffer's samples, trims, and analyses when a window is full:
  // the coarse transform, and the fine one only when its answer is used.
  void AddSamples(const TDynDoubleArray& Samples);
  // The frequency found by the latest AddSamples, or 0.
  double GetFrequency() const;

  // The trimming rules; each returns a new array and leaves Samples unchanged.
  TDynDoubleArray TrimSimple(const TDynDoubleArray& Samples) const;
  TDynDoubleArray TrimAdvanced(const TDynDoubleArray& Samples) const;

  // Window length W and confirm length C in samples for the current settings.
  int32_t WindowLength() const;
  int32_t ConfirmLength() const;

  int32_t SampleRate() const { return FSampleRate; }
  const TDynDoubleArray& Buffer() const { return FBuffer; }
  const TFFTRecognizer& Coarse() const { return *FCoarse; }
  const TFFTRecognizer& Fine() const { return *FFine; }

  int32_t SignalLevel() const { return FSignalLevel; }
  void SetSignalLevel(int32_t Value) { FSignalLevel = Value; }
  TSilenceDetection SilenceDetection() const { return FSilenceDetection; }
  void SetSilenceDetection(TSilenceDetection Value) { FSilenceDetection = Value; }
  int32_t WindowInterval() const { return FWindowInterval; }
  void SetWindowInterval(int32_t Value) { FWindowInterval = Value; }
  int32_t SilenceConfirmInterval() const { return FSilenceConfirmInterval; }
  void SetSilenceConfirmInterval(int32_t Value) { FSilenceConfirmInterval = Value; }

 protected:
  // Index where the kept part of S[0 .. Count - 1] begins, or -1 when the rule
  // keeps nothing.
  int64_t SimpleStart(const double* S, int64_t Count) const;
  int64_t AdvancedStart(const double* S, int64_t Count) const;
  bool IsLoud(double Sample) const;

  // Both analysers are created once and live as long as the stream, so no
  // plan is rebuilt while it runs.
  int32_t FSampleRate;
  std::unique_ptr<TFFTRecognizer> FCoarse;  // (FSampleRate, 1.0 s)
  std::unique_ptr<TFFTRecognizer> FFine;    // (1024 Hz, 10.0 s)
  TDynDoubleArray FBuffer;
  double FFrequency = 0.0;  // the latest analysis's answer
  int32_t FSignalLevel = 5;
  TSilenceDetection FSilenceDetection = sdAdvanced;
  int32_t FWindowInterval = 100;
  int32_t FSilenceConfirmInterval = 10;
};

// Handler of a detected frequency: Sender is the component, Frequency the
// frequency in Hz (0 = none).
using TOnFreqDetect = std::function<void(TObject* Sender, double Frequency)>;

// One key of the keyboard table.
struct TRangeItem {
  double Frequency = 0.0;           // nominal frequency in Hz
  double Tolerance = 0.0;           // relative match tolerance (absolute value)
  TOWBoolSourcePin* Pin = nullptr;  // owned by OutputEnablePins
};
using TRange = std::vector<TRangeItem>;

// Frequency events of one detector that may wait for the main thread; beyond
// them the oldest are dropped. About five seconds of events at the system's
// buffer rates (55 per second at 11025 Hz in 200 frames, 43 at 44100 Hz in
// 1024 frames).
constexpr int32_t MaxPendingFreqEvents = 256;

// Number of keys on the keyboard (A0 .. C8) and the key tolerance.
constexpr int32_t PianoKeyCount = 88;
constexpr double PianoKeyTolerance = 0.03;

// Nominal frequency of key Key (0 = A0, 48 = A4, 87 = C8): 440 x
// 2^((Key - 48) / 12) Hz rounded to six significant digits.
double PianoKeyFrequency(int32_t Key);

// The note detector: analyses the stream arriving on InputPin, reports the
// frequency of every processed buffer through OnFreqDetect and keeps the pin
// of the key last detected on and every other key pin off.
//
// Threads: stream operations arrive on the delivering thread and are handled
// inside the component's write section, and the key pins are switched there.
// With Synchronize set the event is handed to the main thread without waiting
// for it, and without a lock or a call to the main thread's queue, since the
// delivering thread is an audio thread: each buffer's frequency joins a
// bounded lock-free queue of pending events, which the main thread works off
// in order when it calls RunPendingFreqEvents (the window does on a timer).
// When the main thread falls more than MaxPendingFreqEvents behind, the
// oldest are dropped, so the newest event is always the last to run. The key
// is selected on the delivering thread at once. Without Synchronize the
// event runs on the delivering thread before the key is selected.
class TPianoKeys : public TComponent {
 public:
  explicit TPianoKeys(TComponent* AOwner);
  ~TPianoKeys() override;

  TALOWAudioSinkPin* InputPin() const { return FInputPin; }
  TOWBoolStatePin* EnablePin() const { return FEnablePin; }
  TOWPinList* OutputEnablePins() const { return FOutputEnablePins; }

  const TOnFreqDetect& OnFreqDetect() const { return FOnFreqDetect; }
  void SetOnFreqDetect(TOnFreqDetect Value);
  bool Enable() const { return FEnable; }
  void SetEnable(bool Value);
  bool Synchronize() const { return FSynchronize; }
  void SetSynchronize(bool Value);
  int32_t SignalLevel() const { return FSignalLevel; }
  void SetSignalLevel(int32_t Value);
  TSilenceDetection SilenceDetection() const { return FSilenceDetection; }
  void SetSilenceDetection(TSilenceDetection Value);
  int32_t WindowInterval() const { return FWindowInterval; }
  void SetWindowInterval(int32_t Value);
  int32_t SilenceConfirmInterval() const { return FSilenceConfirmInterval; }
  void SetSilenceConfirmInterval(int32_t Value);

  // The frequency found in the latest processed buffer (0 = none), and the
  // nominal frequency of the key signalled now (0 = none).
  double Frequency() const { return FFrequency; }
  double CurrentKey() const { return FCurrentKey; }
  const TRange& Keys() const { return FKeys; }
  // The running stream's analysis, or nullptr while idle.
  const TMusicInstrument* Instrument() const { return FInstrument; }

  void GetPublishedProperties(TPropList& List) const override;

  // Main thread: runs the event for every pending frequency, oldest first
  // (nothing once the detector is being destroyed). An error raised by the
  // handler leaves this call; the events behind it stay pending for the next
  // call. A handler may free the detector; the events after it then never run.
  void RunPendingFreqEvents();
  // Frequency events waiting for the main thread now, and how many were
  // dropped since the component was created because the queue was full.
  // Any thread.
  int32_t PendingFreqEvents() const;
  int64_t DroppedFreqEvents() const;

  // Maps Frequency to a key and switches the key pins (in key order, only on
  // a change of key). Runs on the delivering thread inside the write section.
  void SelectKey(double Frequency);
  // One audio buffer to mono samples: per frame the value, with its sign, of
  // the channel of the largest magnitude, divided by the full scale of the
  // buffer's valid bits.
  static void BufferToSamples(const IALAudioBuffer& Buffer, TDynDoubleArray& Samples);

 protected:
  // Fills the key table and creates the 88 key pins; called once by the
  // constructor.
  virtual void BuildKeyTable();
  void AddKey(double Frequency, double Tolerance);

  uint8_t InputPinDispatch(TOWPin* Sender, TOWPinId Id, uint8_t Flags,
                           const IOWNotifyOperation& Operation);
  // Raises EKeyFoundryError unless the stream's rate lies in 1 ..
  // MaxStreamSampleRate; the running stream, if any, is kept.
  void StartWave(TOWStartWaveOperation& Operation);
  static void CheckStreamRate(uint32_t SampleRate);
  void StopWave();
  void ProcessBuffer(TOWSuppliedBufferOperation& Operation);
  void DoFreqDetect();
  // Delivering thread, inside the write section: adds Frequency to the
  // pending events, overwriting the oldest when the queue is full. Neither
  // locks, allocates nor waits.
  void PostFreqDetect(double Frequency);
  void EnablePinChange(TOWPin* Sender, bool Value);

 private:
  int32_t FSignalLevel = 5;
  TSilenceDetection FSilenceDetection = sdAdvanced;
  int32_t FWindowInterval = 100;
  int32_t FSilenceConfirmInterval = 10;
  TMusicInstrument* FInstrument = nullptr;
  TRange FKeys;
  double FCurrentKey = 0.0;
  IOWLock FLock;
  TALOWAudioSinkPin* FInputPin = nullptr;
  TOWBoolStatePin* FEnablePin = nullptr;
  TOWPinList* FOutputEnablePins = nullptr;
  TOnFreqDetect FOnFreqDetect;
  bool FEnable = true;
  bool FSynchronize = true;
  double FFrequency = 0.0;
  // One buffer's samples for the analyser; kept between buffers so its
  // storage is reused (delivering thread, write section).
  TDynDoubleArray FSamples;

  // Pending frequency events (Synchronize set): a ring of fixed size that
  // the delivering threads (one at a time, inside the write section) write
  // and the main thread reads, without a lock. Event n lives in slot n mod
  // MaxPendingFreqEvents, whose Sequence is 2n + 1 while it is being written
  // and 2n + 2 once it is whole; the reader takes an event only when the
  // Sequence it finds before and after reading the frequency is 2n + 2, and
  // passes over (as dropped) an event that the writer overwrote meanwhile.
  struct TFreqSlot {
    std::atomic<uint64_t> Sequence{0};
    std::atomic<double> Frequency{0.0};
  };
  std::array<TFreqSlot, MaxPendingFreqEvents> FPending;
  std::atomic<uint64_t> FPosted{0};     // events posted so far
  std::atomic<uint64_t> FTaken{0};      // events taken or dropped by the main thread
  std::atomic<int64_t> FPassedOver{0};  // dropped events the main thread passed over
  // RunPendingFreqEvents calls running now (main thread), which a destructor
  // on another thread waits for; under FEventsMutex.
  std::mutex FEventsMutex;
  std::condition_variable FEventsEnded;
  int32_t FRunningEvents = 0;
  // Guards the handler as the main thread reads it.
  mutable std::mutex FHandlerMutex;
  // The RunPendingFreqEvents calls running now on the main thread, innermost
  // first (a handler may run the event loop); the destructor marks each one.
  struct TEventRun {
    bool Freed;
    TEventRun* Outer;
  };
  TEventRun* FEventRuns = nullptr;
};
