#include "uKeyFoundry.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Numeric.h"
#include "PropertyTable.h"
#include "TClassRegistry.h"
#include "TThread.h"

int64_t RoundHalfUp(double X) {
  return static_cast<int64_t>(std::floor(X + 0.5));
}

// ---------------------------------------------------------------------------
// TFFTRecognizer

TFFTRecognizer::TFFTRecognizer(int32_t SampleRate, double WindowSeconds, TTransformChoice Choice,
                               bool WindowedBins) {
  if (SampleRate <= 0)
    throw EKeyFoundryError("FFT analyser: sample rate " + std::to_string(SampleRate) +
                           " Hz is not positive");
  // Refused before anything is allocated: the transform grows with the rate.
  if (static_cast<uint32_t>(SampleRate) > MaxStreamSampleRate)
    throw EKeyFoundryError("FFT analyser: sample rate " + std::to_string(SampleRate) +
                           " Hz is above the highest supported rate, " +
                           std::to_string(MaxStreamSampleRate) + " Hz");
  const double length = std::trunc(static_cast<double>(SampleRate) * WindowSeconds);
  // A transform needs at least one sample; the upper bound keeps N + 1 an int.
  if (!(length >= 1.0) || length > static_cast<double>(std::numeric_limits<int32_t>::max() - 1))
    throw EKeyFoundryError("FFT analyser: window of " + std::to_string(WindowSeconds) + " s at " +
                           std::to_string(SampleRate) +
                           " Hz does not give a usable transform length");
  int32_t n = static_cast<int32_t>(length);
  if (n % 2 != 0) ++n;

  FSampleRate = SampleRate;
  FSize = n;
  FNyquist = SampleRate / 2.0;
  FBinWidth = FNyquist / (n / 2.0);
  FInput.assign(static_cast<size_t>(n), 0.0);
  FSpectrum.assign(static_cast<size_t>(n / 2 + 1), Tfftw_complex(0.0, 0.0));
  FMagnitudes.assign(static_cast<size_t>(n / 2 + 1), 0.0);
  // Estimate-only planning costs no measurement runs and leaves the arrays alone.
  FPlan = fftw_interface_plan_dft_r2c_1d(n, FInput.data(), FSpectrum.data(), FFTW_ESTIMATE);
  if (Choice == tcFastest) {
    FShortTransforms = TShortInputDft::CreateFor(n);
    // A refinement window costs two short transforms instead of one of N:
    // 1024 points for up to 801 bins (a tenth either side of 400 Hz on 0.1 Hz
    // bins) of up to 224 samples (a 100 ms window taken at 1024 Hz), 2048
    // points for up to 1024 bins of up to 1025 samples (a one-second window).
    if (WindowedBins && n > 4096) {
      FBinRanges.push_back(std::make_unique<TBinRangeDft>(n, 224, 801));
      FBinRanges.push_back(std::make_unique<TBinRangeDft>(n, 1025, 1024));
    }
    // A long transform whose magnitudes alone are read (the coarse
    // analyser's, 44100 points at 44100 Hz) runs by rows where N splits: the
    // rows stay in cache and the spectrum is not written, where the library's
    // plan for N moves about twice as much memory.
    if (!WindowedBins && FShortTransforms.empty() && n > 4096) FRows = TDecimatedDft::CreateFor(n);
  }
}

TFFTRecognizer::~TFFTRecognizer() {
  if (FPlan != nullptr) {
    fftw_interface_destroy_plan(FPlan);
    FPlan = nullptr;
  }
}

void TFFTRecognizer::Analyze(const TDynDoubleArray& Samples, int32_t SampleRate) {
  Load(Samples, SampleRate);
  Transform();
}

void TFFTRecognizer::Load(const TDynDoubleArray& Samples, int32_t SampleRate) {
  const int64_t length = static_cast<int64_t>(Samples.size());
  int64_t written = 0;  // FInput[0 .. written - 1] now holds samples
  if (SampleRate == FSampleRate) {
    written = std::min<int64_t>(length, FSize);
    std::copy(Samples.begin(), Samples.begin() + written, FInput.begin());
  } else {
    if (SampleRate <= 0)
      throw EKeyFoundryError("FFT analyser: samples taken at " + std::to_string(SampleRate) +
                             " Hz cannot be resampled");
    if (length > 0) {
      // Each input sample is the stream sample at or just before its instant;
      // no anti-alias filter and no interpolation.
      const double step = static_cast<double>(SampleRate) / FSampleRate;
      const int64_t count =
          std::min<int64_t>(FSize - 1, Trunc(static_cast<double>(length - 1) / step));
      for (int64_t i = 0; i <= count; ++i) {
        const int64_t source = std::min<int64_t>(Trunc(static_cast<double>(i) * step), length - 1);
        FInput[static_cast<size_t>(i)] = Samples[static_cast<size_t>(source)];
      }
      written = count + 1;
    }
  }
  // The rest of the input is zero: only what the previous load wrote beyond
  // this one needs clearing (in steady state nothing, or a few samples).
  if (FLoaded > written) std::fill(FInput.begin() + written, FInput.begin() + FLoaded, 0.0);
  FLoaded = written;
}

void TFFTRecognizer::Transform() {
  if (FRows && FLoaded <= FRows->Capacity()) {
    FRows->ExecuteMagnitudes(FInput.data(), FLoaded, FMagnitudes.data());
    FSpectrumPending = true;
    return;
  }
  RunTransform();
  ComputeMagnitudes();
}

const Tfftw_complexArr& TFFTRecognizer::Spectrum() const {
  if (FSpectrumPending) {
    FRows->Execute(FInput.data(), FLoaded, FSpectrum.data());
    FSpectrumPending = false;
  }
  return FSpectrum;
}

void TFFTRecognizer::RunTransform() {
  FSpectrumPending = false;
  // The smallest short-input transform that holds the loaded samples; the
  // input beyond them is zero.
  for (const auto& t : FShortTransforms)
    if (t->Capacity() >= FLoaded) {
      t->Execute(FInput.data(), FLoaded, FSpectrum.data());
      return;
    }
  fftw_interface_execute(FPlan);
}

void TFFTRecognizer::TransformBins(int64_t First, int64_t Last) {
  First = std::max<int64_t>(First, 0);
  Last = std::min<int64_t>(Last, FSize / 2);
  if (First > Last) return;  // no bin asked for
  bool done = false;
  for (const auto& range : FBinRanges)
    if (range->Execute(FInput.data(), FLoaded, First, Last, FSpectrum.data())) {
      done = true;
      break;
    }
  if (!done) RunTransform();
  MagnitudesOf(First, Last);
}

bool TFFTRecognizer::RefineBins(double Frequency, double Tolerance, int64_t& First,
                                int64_t& Last) const {
  const int64_t last = FSize / 2;
  const double centre = Frequency / FBinWidth;
  if (!(centre < static_cast<double>(last) + 0.5) || std::isnan(Tolerance)) return false;
  const int64_t c = Round(centre);
  const int64_t floorBin = Trunc(RefineMinFrequency / FBinWidth);
  const int64_t d = RoundHalfUp(static_cast<double>(c) * Tolerance);
  int64_t high = c + d;
  if (floorBin >= high) return false;
  const int64_t low = std::max(c - d, floorBin);
  high = std::min(high, last);
  // The centre is read as well, even where the window leaves it out.
  First = std::min(low, c);
  Last = std::max(high, c);
  return true;
}

namespace {

// The first index of the largest of M[From .. To] (From <= To) and the sum of
// M[From .. To]. Eight running sums and maxima side by side: the largest value
// is exact in any order, the sum is rounded in another order than one running
// sum would be. Values that are not numbers make the peak search compare one
// by one, as the plain rule does (a NaN never replaces).
void ScanPeakAndSum(const double* M, int64_t From, int64_t To, int64_t& Peak, double& Sum) {
  constexpr int64_t Lanes = 8;
  int64_t k = From;
  double sum = 0.0, largest = M[From];
#if defined(__x86_64__)
  // Four pairs of lanes (SSE2 is part of every x86-64 processor).
  __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
  __m128d m0 = _mm_set1_pd(M[From]), m1 = m0, m2 = m0, m3 = m0;
  for (; k + Lanes - 1 <= To; k += Lanes) {
    const __m128d a = _mm_loadu_pd(M + k), b = _mm_loadu_pd(M + k + 2);
    const __m128d c = _mm_loadu_pd(M + k + 4), d = _mm_loadu_pd(M + k + 6);
    s0 = _mm_add_pd(s0, a);
    s1 = _mm_add_pd(s1, b);
    s2 = _mm_add_pd(s2, c);
    s3 = _mm_add_pd(s3, d);
    m0 = _mm_max_pd(a, m0);  // m0 stays when a is not a number
    m1 = _mm_max_pd(b, m1);
    m2 = _mm_max_pd(c, m2);
    m3 = _mm_max_pd(d, m3);
  }
  double sums[Lanes], maxima[Lanes];
  _mm_storeu_pd(sums, s0);
  _mm_storeu_pd(sums + 2, s1);
  _mm_storeu_pd(sums + 4, s2);
  _mm_storeu_pd(sums + 6, s3);
  _mm_storeu_pd(maxima, m0);
  _mm_storeu_pd(maxima + 2, m1);
  _mm_storeu_pd(maxima + 4, m2);
  _mm_storeu_pd(maxima + 6, m3);
#else
  double sums[Lanes] = {}, maxima[Lanes];
  for (double& v : maxima) v = M[From];
  for (; k + Lanes - 1 <= To; k += Lanes)
    for (int64_t j = 0; j < Lanes; ++j) {
      const double v = M[k + j];
      sums[j] += v;
      maxima[j] = v > maxima[j] ? v : maxima[j];
    }
#endif
  for (int64_t j = 0; j < Lanes; ++j) {
    sum += sums[j];
    largest = maxima[j] > largest ? maxima[j] : largest;
  }
  for (; k <= To; ++k) {
    sum += M[k];
    largest = M[k] > largest ? M[k] : largest;
  }
  Sum = sum;
  Peak = From;
  if (std::isnan(sum)) {
    for (int64_t i = From; i <= To; ++i)
      if (M[i] > M[Peak]) Peak = i;
    return;
  }
  for (int64_t i = From; i <= To; ++i)
    if (M[i] == largest) {
      Peak = i;
      return;
    }
}

}  // namespace

void TFFTRecognizer::ComputeMagnitudes() {
  // The rows wrote the magnitudes themselves.
  if (FSpectrumPending) return;
  MagnitudesOf(0, FSize / 2);
}

void TFFTRecognizer::MagnitudesOf(int64_t First, int64_t Last) {
  SpectrumMagnitudes(FSpectrum.data() + First, FMagnitudes.data() + First,
                     static_cast<size_t>(Last - First + 1));
}

double TFFTRecognizer::FindFundamental() const {
  const TDynDoubleArray& m = FMagnitudes;
  const int64_t last = FSize / 2;
  const int64_t lo = Trunc(MinFrequency / FBinWidth);
  if (lo > last) return 0.0;

  // Strictly larger replaces, so ties keep the lowest bin.
  int64_t peak = lo;
  double sum = 0.0;
  ScanPeakAndSum(m.data(), lo, last, peak, sum);
  // The sum covers the searched bins; the divisor counts every bin.
  const double mean = sum / static_cast<double>(last + 1);
  if (mean == 0.0) return 0.0;

  // A fundamental weaker than its second or third harmonic: look for it
  // around peak / 3, then peak / 2.
  for (int32_t divisor = SubharmonicCount; divisor >= 2; --divisor) {
    const int64_t c = Round(static_cast<double>(peak) / divisor);
    if (c <= lo) continue;
    const int64_t d = RoundHalfUp(static_cast<double>(c) * SearchTolerance);
    const int64_t from = std::max(c - d, lo);
    const int64_t to = std::min(c + d, last);
    int64_t cand = from;
    for (int64_t k = from + 1; k <= to; ++k)
      if (m[k] > m[cand]) cand = k;
    if (m[cand] > m[peak] / PeakDivisor && m[cand] > MeanFactor * mean)
      return static_cast<double>(cand) * FBinWidth;
  }
  if (m[peak] > MeanFactor * mean) return static_cast<double>(peak) * FBinWidth;
  return 0.0;
}

double TFFTRecognizer::RefineFrequency(double Frequency, double Tolerance) const {
  // Outside 0 .. Nyquist (or not a number), or with a window wholly below
  // the refinement floor, there is no bin to refine to.
  int64_t first = 0, last = -1;
  if (!RefineBins(Frequency, Tolerance, first, last)) return Frequency;
  // Starting from the centre, it wins ties; elsewhere the lowest bin of the
  // largest magnitude wins. (Where the centre lies outside the window, the
  // range reaches it, and reading it again changes nothing.)
  const int64_t c = Round(Frequency / FBinWidth);
  int64_t best = c;
  for (int64_t i = first; i <= last; ++i)
    if (FMagnitudes[i] > FMagnitudes[best]) best = i;
  return static_cast<double>(best) * FBinWidth;
}

// ---------------------------------------------------------------------------
// TMusicInstrument

TMusicInstrument::TMusicInstrument(int32_t SampleRate, TTransformChoice Choice)
    : FSampleRate(SampleRate),
      // The coarse analyser is only ever transformed whole.
      FCoarse(std::make_unique<TFFTRecognizer>(SampleRate, 1.0, Choice, false)),
      FFine(std::make_unique<TFFTRecognizer>(1024, 10.0, Choice)) {}

TMusicInstrument::~TMusicInstrument() {
  FFine.reset();
  FCoarse.reset();
}

int32_t TMusicInstrument::WindowLength() const {
  // The product is taken as a 32-bit integer.
  const int32_t product = static_cast<int32_t>(static_cast<int64_t>(FSampleRate) * FWindowInterval);
  return Div(product, 1000);
}

int32_t TMusicInstrument::ConfirmLength() const {
  const int32_t product =
      static_cast<int32_t>(static_cast<int64_t>(FSilenceConfirmInterval) * FSampleRate);
  return Div(product, 1000);
}

bool TMusicInstrument::IsLoud(double Sample) const {
  return std::fabs(Sample) >= FSignalLevel / 100.0;
}

int64_t TMusicInstrument::SimpleStart(const double* S, int64_t Count) const {
  for (int64_t i = 0; i < Count; ++i)
    if (IsLoud(S[i])) return i == Count - 1 ? -1 : i;
  return -1;
}

int64_t TMusicInstrument::AdvancedStart(const double* S, int64_t Count) const {
  // The beginning counts as a sound still going on, so a note carried over
  // from earlier buffers is not cut.
  const int64_t confirm = ConfirmLength();
  int64_t start = 0;
  int64_t last = 0;
  for (int64_t i = 0; i < Count; ++i) {
    if (IsLoud(S[i])) last = i;
    if (i == last && start == -1) start = i;  // a new sound begins
    // Also made while start = -1: then it reads last + 1 >= C.
    if (last - start >= confirm) break;   // the sound has lasted long enough
    if (i - last >= confirm) start = -1;  // a confirmed silence discards all so far
  }
  if (start == -1 || start == Count - 1) return -1;
  return start;
}

TDynDoubleArray TMusicInstrument::TrimSimple(const TDynDoubleArray& Samples) const {
  const int64_t start = SimpleStart(Samples.data(), static_cast<int64_t>(Samples.size()));
  if (start < 0) return {};
  return TDynDoubleArray(Samples.begin() + start, Samples.end());
}

TDynDoubleArray TMusicInstrument::TrimAdvanced(const TDynDoubleArray& Samples) const {
  const int64_t start = AdvancedStart(Samples.data(), static_cast<int64_t>(Samples.size()));
  if (start < 0) return {};
  return TDynDoubleArray(Samples.begin() + start, Samples.end());
}

void TMusicInstrument::AddSamples(const TDynDoubleArray& Samples) {
  FBuffer.insert(FBuffer.end(), Samples.begin(), Samples.end());

  // Trimming works in place on everything accumulated, the retained window
  // included; the kept part is the same as TrimSimple/TrimAdvanced return.
  int64_t start = 0;
  const int64_t count = static_cast<int64_t>(FBuffer.size());
  switch (FSilenceDetection) {
    case sdSimple:
      start = SimpleStart(FBuffer.data(), count);
      break;
    case sdAdvanced:
      start = AdvancedStart(FBuffer.data(), count);
      break;
    default:
      break;
  }
  if (start < 0)
    FBuffer.clear();
  else if (start > 0)
    FBuffer.erase(FBuffer.begin(), FBuffer.begin() + start);

  const int64_t window = WindowLength();
  if (static_cast<int64_t>(FBuffer.size()) >= window) {
    // The whole accumulation is analysed: in steady state the previous
    // window plus the newest buffer.
    FCoarse->Analyze(FBuffer, FSampleRate);
    FFine->Load(FBuffer, FSampleRate);
    // The fine transform runs only when its spectrum is read: for a coarse
    // estimate above 400 Hz it is not used, and refining 0 gives 0 without
    // reading it.
    const double coarse = FCoarse->FindFundamental();
    if (coarse > 400.0) {
      FFrequency = coarse;
    } else if (coarse == 0.0) {
      FFrequency = 0.0;
    } else {
      // Only the bins the refinement reads are computed.
      int64_t first = 0, last = -1;
      if (FFine->RefineBins(coarse, 0.1, first, last)) FFine->TransformBins(first, last);
      FFrequency = FFine->RefineFrequency(coarse, 0.1);
    }
    const int64_t keep = std::max<int64_t>(window, 0);
    FBuffer.erase(FBuffer.begin(), FBuffer.end() - keep);
  }
}

double TMusicInstrument::GetFrequency() const {
  // Found by the latest analysis: up to 400 Hz the coarse estimate refined on
  // the fine analyser's 0.1 Hz bins (0 stays 0), above it the coarse estimate.
  if (static_cast<int64_t>(FBuffer.size()) < WindowLength()) return 0.0;
  return FFrequency;
}

// ---------------------------------------------------------------------------
// TPianoKeys

double PianoKeyFrequency(int32_t Key) {
  const double exact = 440.0 * std::pow(2.0, (Key - 48) / 12.0);
  // Six significant digits: scale by a power of ten that leaves six digits
  // before the point; dividing the rounded integer by an exact power of ten
  // gives the same Double as the decimal literal.
  const int32_t digits = 5 - static_cast<int32_t>(std::floor(std::log10(exact)));
  if (digits >= 0) {
    const double scale = std::pow(10.0, digits);
    return static_cast<double>(Round(exact * scale)) / scale;
  }
  const double scale = std::pow(10.0, -digits);
  return static_cast<double>(Round(exact / scale)) * scale;
}

TPianoKeys::TPianoKeys(TComponent* AOwner) : TComponent(AOwner) {
  FLock = TOWLock::Create();
  FInputPin = new TALOWAudioSinkPin(
      this, FLock,
      [this](TOWPin* Sender, TOWPinId Id, uint8_t Flags, const IOWNotifyOperation& Operation) {
        return InputPinDispatch(Sender, Id, Flags, Operation);
      });
  FEnablePin = new TOWBoolStatePin(
      this, FLock, [this](TOWPin* Sender, bool Value) { EnablePinChange(Sender, Value); }, nullptr);
  FOutputEnablePins = new TOWPinList(this, FLock, true);
  BuildKeyTable();
}

TPianoKeys::~TPianoKeys() {
  // An event handler that frees this detector returns into
  // RunPendingFreqEvents: it learns here that it must not touch it again.
  // Those calls run on the main thread only; freed on another thread, the
  // detector waits below for a call that is running.
  if (TThread::IsMainThread())
    for (TEventRun* run = FEventRuns; run != nullptr; run = run->Outer) run->Freed = true;
  // Marked first, so that no pending event runs from here on.
  Destroying();
  if (!TThread::IsMainThread()) {
    std::unique_lock<std::mutex> lock(FEventsMutex);
    FEventsEnded.wait(lock, [this] { return FRunningEvents == 0; });
  }
  // Waits for a handler running on another thread, and refuses every later
  // write section, so nothing reaches the pins or the instrument from here on.
  TOWLockSection stop = FLock->StopLock();
  FInputPin->Disconnect();
  delete FInputPin;
  FInputPin = nullptr;
  delete FEnablePin;
  FEnablePin = nullptr;
  delete FOutputEnablePins;  // frees the 88 key pins
  FOutputEnablePins = nullptr;
  FKeys.clear();
  delete FInstrument;
  FInstrument = nullptr;
}

void TPianoKeys::BuildKeyTable() {
  for (int32_t key = 0; key < PianoKeyCount; ++key)
    AddKey(PianoKeyFrequency(key), PianoKeyTolerance);
}

void TPianoKeys::AddKey(double Frequency, double Tolerance) {
  TRangeItem item;
  item.Frequency = Frequency;
  item.Tolerance = std::fabs(Tolerance);
  item.Pin = new TOWBoolSourcePin(this, FLock);
  FOutputEnablePins->Add(item.Pin);  // the list owns the pin from here on
  // The key pin's value derives from the audio input.
  item.Pin->FunctionSinkPins().Add(FInputPin);
  FKeys.push_back(item);
}

uint8_t TPianoKeys::InputPinDispatch(TOWPin* Sender, TOWPinId, uint8_t,
                                     const IOWNotifyOperation& Operation) {
  // Runs on the delivering thread. Refused while the destructor holds the
  // stop section.
  TOWLockSection section = FLock->WriteLock();
  if (!section) return 0;
  if (dynamic_cast<TALOWAudioSinkPin*>(Sender) == nullptr) return 0;
  if (auto* buffer = OperationAs<TOWSuppliedBufferOperation>(Operation)) {
    if (FEnable) ProcessBuffer(*buffer);
  } else if (auto* start = OperationAs<TOWStartWaveOperation>(Operation)) {
    StartWave(*start);
  } else if (OperationIs<TOWStopOperation>(Operation)) {
    StopWave();
  }
  return 0;
}

void TPianoKeys::CheckStreamRate(uint32_t SampleRate) {
  // Checked on the unsigned field, so a huge rate is named as it is, and
  // before the analysis (sized by the rate) allocates anything.
  if (SampleRate == 0 || SampleRate > MaxStreamSampleRate)
    throw EKeyFoundryError("Note detector: stream sample rate " + std::to_string(SampleRate) +
                           " Hz is outside 1 .. " + std::to_string(MaxStreamSampleRate) + " Hz");
}

void TPianoKeys::StartWave(TOWStartWaveOperation& Operation) {
  // A second start without a stop keeps the running stream and its rate.
  if (FInstrument != nullptr) return;
  CheckStreamRate(Operation.Format.nSamplesPerSec);
  FCurrentKey = 0.0;  // the pins keep their values
  auto* instrument = new TMusicInstrument(static_cast<int32_t>(Operation.Format.nSamplesPerSec));
  instrument->SetSignalLevel(FSignalLevel);
  instrument->SetSilenceDetection(FSilenceDetection);
  instrument->SetSilenceConfirmInterval(FSilenceConfirmInterval);
  instrument->SetWindowInterval(FWindowInterval);
  FInstrument = instrument;
}

void TPianoKeys::StopWave() {
  // The current key, the frequency and the key pins stay as they are.
  delete FInstrument;
  FInstrument = nullptr;
}

void TPianoKeys::ProcessBuffer(TOWSuppliedBufferOperation& Operation) {
  IALAudioBuffer buffer = std::dynamic_pointer_cast<TALAudioBuffer>(Operation.Buffer);
  if (!buffer || FInstrument == nullptr) return;
  // A buffer without frames carries no sound: no analysis, no event, no key.
  if (buffer->FrameCount() == 0) return;
  BufferToSamples(buffer, FSamples);
  FInstrument->AddSamples(FSamples);
  FFrequency = FInstrument->GetFrequency();

  // Once the owner has begun destroying its components no event is posted:
  // the main thread is about to free this component.
  if (IsDestroying()) return;
  if (FSynchronize)
    PostFreqDetect(FFrequency);  // never waits for the main thread
  else
    DoFreqDetect();
  // Switching pins sends to linked components, which may be being freed.
  if (IsDestroying()) return;
  SelectKey(FFrequency);
}

void TPianoKeys::DoFreqDetect() {
  if (FOnFreqDetect) FOnFreqDetect(this, FFrequency);
}

static_assert(std::atomic<double>::is_always_lock_free &&
                  std::atomic<uint64_t>::is_always_lock_free,
              "posting a frequency event must not take a lock");

void TPianoKeys::PostFreqDetect(double Frequency) {
  const uint64_t n = FPosted.load(std::memory_order_relaxed);
  TFreqSlot& slot = FPending[n % MaxPendingFreqEvents];
  slot.Sequence.store(2 * n + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.Frequency.store(Frequency, std::memory_order_relaxed);
  slot.Sequence.store(2 * n + 2, std::memory_order_release);
  FPosted.store(n + 1, std::memory_order_release);
}

void TPianoKeys::RunPendingFreqEvents() {
  // Counted while this call runs, so that a destructor on another thread
  // waits for it; registered, so that a handler freeing the detector (as the
  // last thing it does with it) ends the loop instead of leaving it on a
  // freed object.
  struct TRun {
    TPianoKeys* Self;
    TEventRun Run;
    explicit TRun(TPianoKeys* ASelf) : Self(ASelf), Run{false, ASelf->FEventRuns} {
      std::lock_guard<std::mutex> lock(Self->FEventsMutex);
      ++Self->FRunningEvents;
      Self->FEventRuns = &Run;
    }
    ~TRun() {
      if (Run.Freed) return;
      // Notified under the mutex: the waiting destructor goes on only once
      // this call no longer touches the detector.
      std::lock_guard<std::mutex> lock(Self->FEventsMutex);
      Self->FEventRuns = Run.Outer;
      --Self->FRunningEvents;
      Self->FEventsEnded.notify_all();
    }
  } run(this);
  for (;;) {
    if (IsDestroying()) return;
    const uint64_t posted = FPosted.load(std::memory_order_acquire);
    uint64_t taken = FTaken.load(std::memory_order_relaxed);
    if (taken == posted) return;
    if (posted - taken > MaxPendingFreqEvents) {
      // Overwritten before they were read: the oldest still in the ring next.
      FPassedOver.fetch_add(static_cast<int64_t>(posted - taken - MaxPendingFreqEvents));
      taken = posted - MaxPendingFreqEvents;
    }
    const TFreqSlot& slot = FPending[taken % MaxPendingFreqEvents];
    const uint64_t before = slot.Sequence.load(std::memory_order_acquire);
    const double frequency = slot.Frequency.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint64_t after = slot.Sequence.load(std::memory_order_relaxed);
    FTaken.store(taken + 1, std::memory_order_release);
    if (before != 2 * taken + 2 || after != before) {
      FPassedOver.fetch_add(1);  // being overwritten by a newer event
      continue;
    }
    TOnFreqDetect handler;
    {
      std::lock_guard<std::mutex> lock(FHandlerMutex);
      handler = FOnFreqDetect;
    }
    if (handler) handler(this, frequency);
    if (run.Run.Freed) return;
  }
}

int32_t TPianoKeys::PendingFreqEvents() const {
  const uint64_t taken = FTaken.load(std::memory_order_acquire);
  const uint64_t posted = FPosted.load(std::memory_order_acquire);
  return static_cast<int32_t>(std::min<uint64_t>(posted - taken, MaxPendingFreqEvents));
}

int64_t TPianoKeys::DroppedFreqEvents() const {
  const uint64_t taken = FTaken.load(std::memory_order_acquire);
  const uint64_t posted = FPosted.load(std::memory_order_acquire);
  const uint64_t behind = posted - taken;
  return FPassedOver.load() +
         static_cast<int64_t>(behind > MaxPendingFreqEvents ? behind - MaxPendingFreqEvents : 0);
}

void TPianoKeys::BufferToSamples(const IALAudioBuffer& Buffer, TDynDoubleArray& Samples) {
  Samples.clear();
  if (!Buffer) return;
  const uint32_t frames = Buffer->FrameCount();
  if (frames == 0) return;  // no channel data to read
  Samples.assign(frames, 0.0);
  const uint16_t channels = Buffer->Channels();
  // Each delivering thread reads channels into storage of its own that keeps
  // its room, so a stream's buffers are converted without allocating.
  thread_local std::vector<int32_t> values;
  if (values.size() < frames) values.resize(frames);
  const int32_t* data = values.data();
  for (uint16_t c = 0; c < channels; ++c) {
    Buffer->ReadChannelIntegers(c, values.data());
    const size_t count = frames;
    // Larger magnitude replaces, so on equal magnitudes the lower channel keeps it.
    for (size_t i = 0; i < count; ++i) {
      const double v = data[i];
      if (std::fabs(v) > std::fabs(Samples[i])) Samples[i] = v;
    }
  }
  double divisor;
  switch (Buffer->ValidBits()) {
    case 8:
      divisor = 128.0;
      break;
    case 16:
      divisor = 32768.0;
      break;
    case 24:
      divisor = 8388608.0;
      break;
    case 32:
      divisor = 2147483648.0;
      break;
    default:
      divisor = 32768.0;
      break;
  }
  for (double& s : Samples) s /= divisor;
}

void TPianoKeys::SelectKey(double Frequency) {
  double match = 0.0;
  // The last matching key wins, which in an overlap is the higher key.
  for (const TRangeItem& key : FKeys)
    if (key.Frequency * key.Tolerance >= std::fabs(key.Frequency - Frequency))
      match = key.Frequency;
  if (match == 0.0 || match == FCurrentKey) return;
  FCurrentKey = match;
  // A source pin sends only on a change, so only the old and the new key's
  // pins send, in key order.
  for (const TRangeItem& key : FKeys) key.Pin->SetValue(key.Frequency == FCurrentKey);
}

void TPianoKeys::EnablePinChange(TOWPin*, bool Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  if (Value != FEnable) FEnable = Value;
}

void TPianoKeys::SetOnFreqDetect(TOnFreqDetect Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // The main thread reads the handler under this mutex.
  std::lock_guard<std::mutex> lock(FHandlerMutex);
  FOnFreqDetect = std::move(Value);
}

void TPianoKeys::SetEnable(bool Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FEnable = Value;
}

void TPianoKeys::SetSynchronize(bool Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FSynchronize = Value;
}

void TPianoKeys::SetSignalLevel(int32_t Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FSignalLevel = std::clamp(Value, 0, 100);
  if (FInstrument != nullptr) FInstrument->SetSignalLevel(FSignalLevel);
}

void TPianoKeys::SetSilenceDetection(TSilenceDetection Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FSilenceDetection = Value;
  if (FInstrument != nullptr) FInstrument->SetSilenceDetection(FSilenceDetection);
}

void TPianoKeys::SetWindowInterval(int32_t Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // The confirm interval is not clamped again against the new window.
  FWindowInterval = std::clamp(Value, 50, 1000);
  if (FInstrument != nullptr) FInstrument->SetWindowInterval(FWindowInterval);
}

void TPianoKeys::SetSilenceConfirmInterval(int32_t Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  int32_t value = std::max(Value, 10);
  const int32_t half = Div(FWindowInterval, 2);
  if (value > half) value = half;
  FSilenceConfirmInterval = value;
  if (FInstrument != nullptr) FInstrument->SetSilenceConfirmInterval(FSilenceConfirmInterval);
}

void TPianoKeys::GetPublishedProperties(TPropList& List) const {
  TComponent::GetPublishedProperties(List);
  List.push_back(PropObject<TPianoKeys>("InputPin", &TPianoKeys::InputPin));
  List.push_back(PropEvent("OnFreqDetect", [](TPersistent& Obj, const std::any& Method) {
    const auto* handler = std::any_cast<TOnFreqDetect>(&Method);
    if (handler == nullptr)
      throw EReadError("OnFreqDetect: the bound method is not of the type (Sender, Frequency)");
    static_cast<TPianoKeys&>(Obj).SetOnFreqDetect(*handler);
  }));
  List.push_back(PropBool<TPianoKeys>("Enable", &TPianoKeys::Enable, &TPianoKeys::SetEnable));
  List.push_back(PropObject<TPianoKeys>("EnablePin", &TPianoKeys::EnablePin));
  List.push_back(PropObject<TPianoKeys>("OutputEnablePins", &TPianoKeys::OutputEnablePins));
  List.push_back(
      PropBool<TPianoKeys>("Synchronize", &TPianoKeys::Synchronize, &TPianoKeys::SetSynchronize));
  List.push_back(
      PropInt<TPianoKeys>("SignalLevel", &TPianoKeys::SignalLevel, &TPianoKeys::SetSignalLevel));
  List.push_back(PropEnum<TPianoKeys, TSilenceDetection>(
      "SilenceDetection", &TPianoKeys::SilenceDetection, &TPianoKeys::SetSilenceDetection,
      {"sdNone", "sdSimple", "sdAdvanced"}));
  List.push_back(PropInt<TPianoKeys>("WindowInterval", &TPianoKeys::WindowInterval,
                                     &TPianoKeys::SetWindowInterval));
  List.push_back(PropInt<TPianoKeys>("SilenceConfirmInterval", &TPianoKeys::SilenceConfirmInterval,
                                     &TPianoKeys::SetSilenceConfirmInterval));
}

namespace {
// Makes "TPianoKeys" creatable by name as soon as this unit is linked in.
[[maybe_unused]] const bool PianoKeysRegistered =
    (RegisterComponentClass<TPianoKeys>("TPianoKeys"), true);
}  // namespace
