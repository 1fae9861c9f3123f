// Exact real-input DFTs of length N whose input is zero beyond its first few
// samples, as the note detector's analysers see it: about a tenth of N holds
// sound, the rest is padding.
//
// The N-point DFT is computed as a convolution with a chirp (Bluestein's
// form), which needs only Capacity + Bins points when only the first Capacity
// inputs and Bins consecutive bins take part. TShortInputDft gives bins 0 ..
// N/2 (used for lengths with a large prime factor, such as 11026 = 2 x 37 x
// 149 at 11025 Hz, which the library transforms slowly); TBinRangeDft gives
// one window of bins of any length (a refinement reads no other).
//
// TDecimatedDft gives bins 0 .. N/2 for lengths that split into five rows of
// a smooth length, and their magnitudes without the spectrum.
//
// All give the DFT up to rounding (a few units in the last place of the
// largest bin), as any transform other than the library's own plan would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fftw_interface.h"

class TShortInputDft {
 public:
  virtual ~TShortInputDft() = default;
  TShortInputDft(const TShortInputDft&) = delete;
  TShortInputDft& operator=(const TShortInputDft&) = delete;

  int32_t Size() const { return FSize; }
  // The most input samples Execute accepts.
  int64_t Capacity() const { return FCapacity; }

  // Spectrum[0 .. N/2] := the unnormalised forward DFT of Input[0 .. Length -
  // 1] followed by zeros, 0 <= Length <= Capacity. Allocates nothing.
  virtual void Execute(const double* Input, int64_t Length, Tfftw_complex* Spectrum) = 0;

  // The short-input transforms that pay for a real DFT of length N, ordered by
  // capacity (the smallest first); none when the library's own plan for N is
  // as fast. Planning is estimate-only.
  static std::vector<std::unique_ptr<TShortInputDft>> CreateFor(int32_t N);

  // The transform for a given capacity (at least Capacity: rounded up to
  // what the convolution's length holds), whatever N is.
  static std::unique_ptr<TShortInputDft> CreateChirp(int32_t N, int64_t Capacity);

  // The same with bins 0 .. N/2 in Ranges consecutive windows that share the
  // transform of the input: one forward and Ranges backward transforms of
  // about Capacity + (N/2 + 1) / Ranges points, shorter and so cheaper than
  // the two of the single window.
  static std::unique_ptr<TShortInputDft> CreateChirpRanges(int32_t N, int64_t Capacity,
                                                           int32_t Ranges);

 protected:
  TShortInputDft(int32_t N, int64_t Capacity) : FSize(N), FCapacity(Capacity) {}
  int32_t FSize;
  int64_t FCapacity;
};

class TChirpCore;

// Bins First .. Last of the real DFT of length N only, for a caller that
// reads one window of the spectrum (a chirp transform of about Capacity +
// MaxBins points, whatever N is).
class TBinRangeDft {
 public:
  TBinRangeDft(int32_t N, int64_t Capacity, int64_t MaxBins);
  ~TBinRangeDft();
  TBinRangeDft(const TBinRangeDft&) = delete;
  TBinRangeDft& operator=(const TBinRangeDft&) = delete;

  int64_t Capacity() const;
  int64_t MaxBins() const;
  // Spectrum[First .. Last] := those bins of the DFT of Input[0 .. Length -
  // 1] followed by zeros; Spectrum's other elements are left alone. False
  // (and nothing written) unless Length <= Capacity, 0 <= First <= Last < N
  // and the range holds at most MaxBins bins. Allocates nothing.
  bool Execute(const double* Input, int64_t Length, int64_t First, int64_t Last,
               Tfftw_complex* Spectrum);

 private:
  int32_t FSize;
  std::unique_ptr<TChirpCore> FCore;
};

// The same DFT for N = 5 M (M even, no prime factor of M above 7) and inputs
// of at most M samples, by decimation in frequency: bin 5 q + r is bin q of
// the M-point DFT of x[n] w^(r n), w = e^(-2 pi i / N). Row 0 is a real
// transform, rows 1 and 2 complex ones, and rows 3 and 4 are their mirror
// images (bin N - k is the conjugate of bin k). Each row is M points, small
// enough to stay in cache, and ExecuteMagnitudes writes the magnitudes
// straight from the rows: the whole spectrum never passes through memory,
// which roughly halves what the note detector's whole transform at 44100 Hz
// reads and writes compared with the library's plan for N.
class TDecimatedDft : public TShortInputDft {
 public:
  // nullptr when N does not split so.
  static std::unique_ptr<TDecimatedDft> CreateFor(int32_t N);

  // Magnitudes[0 .. N/2] := the magnitude of each bin of the spectrum Execute
  // gives for the same input, to the last bit (as SpectrumMagnitudes computes
  // it). 0 <= Length <= Capacity. Allocates nothing.
  virtual void ExecuteMagnitudes(const double* Input, int64_t Length, double* Magnitudes) = 0;

 protected:
  using TShortInputDft::TShortInputDft;
};

// Magnitudes[k] := |Spectrum[k]| = sqrt(re * re + im * im), k < Count: two
// products, one sum and a correctly rounded square root per value, never
// fused, so every processor's variant gives the same bits.
void SpectrumMagnitudes(const Tfftw_complex* Spectrum, double* Magnitudes, size_t Count);

// The table sets that the transforms' shared tables keep alive: those of
// every transform that exists, and those of the last few sizes asked for.
size_t ShortInputDftTableSets();

// The largest prime factor of N (N >= 1; 1 for N = 1).
int64_t LargestPrimeFactor(int64_t N);
// The smallest M >= N whose prime factors are all 2, 3, 5 or 7.
int64_t NextSmoothSize(int64_t N);
