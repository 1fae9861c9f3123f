/*
 * Designs symmetric windowed-sinc FIR taps. Each design checks its arguments and sizes the array
 * through PrepareTaps, which also returns the centre index. It then writes the centre tap and
 * mirrored pairs of the ideal response outward from it. Last, it hands the array to ApplyWindow,
 * which multiplies the array in place by the chosen window.
 */
#include "SLWindowFilter.h"

#include <cmath>
#include <numbers>
#include <string>

#include "ClassLibError.h"
#include "IppContract.h"

const std::vector<std::string> SLWindowTypeNames = {"wtRect",    "wtBartlett", "wtBlackman",
                                                    "wtHamming", "wtHanning",  "wtKaiser"};

void ApplyWindow(TSLAReal& Taps, TSLWindowType WindowType, double Alpha) {
  const int n = static_cast<int>(Taps.size());
  // The primitives' statuses are ignored on purpose: a refused window (too
  // short, or a Kaiser window too wide) leaves the plain taps in place.
  switch (WindowType) {
    case wtRect:
      break;
    case wtBartlett:
      ippsWinBartlett_64f_I(Taps.data(), n);
      break;
    case wtBlackman:
      ippsWinBlackman_64f_I(Taps.data(), n, Alpha);
      break;
    case wtHamming:
      ippsWinHamming_64f_I(Taps.data(), n);
      break;
    case wtHanning:
      ippsWinHann_64f_I(Taps.data(), n);
      break;
    case wtKaiser:
      ippsWinKaiser_64f_I(Taps.data(), n, static_cast<Ipp32f>(Alpha));
      break;
  }
}

namespace {

// The centre index after the tap count has been made odd; checks the
// arguments that would otherwise give a negative size or non-finite taps.
int32_t PrepareTaps(TSLAReal& Taps, int32_t NumTaps, double SampleRate, const char* Procedure) {
  // A zero count is accepted and becomes a single tap, the centre alone. NaN fails the
  // greater-than test, so it is rejected along with the infinities.
  if (NumTaps < 0)
    throw EInvalidOperation(std::string(Procedure) + ": tap count " + std::to_string(NumTaps) +
                            " is negative");
  if (!(SampleRate > 0.0) || !std::isfinite(SampleRate))
    throw EInvalidOperation(std::string(Procedure) + ": sample rate " + std::to_string(SampleRate) +
                            " is not a positive number");
  int64_t n = NumTaps;
  // For example, 4 taps become 5, and the function returns 2 as the centre.
  if (n % 2 == 0) ++n;
  Taps.assign(static_cast<size_t>(n), 0.0);
  return static_cast<int32_t>((n - 1) / 2);
}

}  // namespace

void DesignLowPassTaps(TSLAReal& Taps, int32_t NumTaps, TSLWindowType WindowType, double Frequency,
                       double SampleRate, double Alpha) {
  const int32_t c = PrepareTaps(Taps, NumTaps, SampleRate, "DesignLowPassTaps");
  // g is the cut-off as a fraction of half the sample rate, and it is also the limit of sin(g*h)/h
  // as h goes to 0, which makes it the centre tap. For 11025 Hz at 44100 Hz, g = 0.5, the taps at
  // c±1 are sin(pi/2)/pi, about 0.318, and the taps at c±2 are 0.
  const double g = 2.0 * Frequency / SampleRate;
  Taps[static_cast<size_t>(c)] = g;
  for (int32_t i = 1; i <= c; ++i) {
    const double h = i * std::numbers::pi;
    const double v = std::sin(g * h) / h;
    Taps[static_cast<size_t>(c + i)] = v;
    Taps[static_cast<size_t>(c - i)] = v;
  }
  ApplyWindow(Taps, WindowType, Alpha);
}

void DesignBandPassTaps(TSLAReal& Taps, int32_t NumTaps, TSLWindowType WindowType, double FreqLow,
                        double FreqHigh, double SampleRate, double Alpha) {
  const int32_t c = PrepareTaps(Taps, NumTaps, SampleRate, "DesignBandPassTaps");
  const double a = 2.0 * FreqLow / SampleRate;
  const double b = 2.0 * FreqHigh / SampleRate;
  Taps[static_cast<size_t>(c)] = b - a;
  const double halfWidth = (b - a) / 2.0;
  const double centre = (b + a) / 2.0;
  for (int32_t i = 1; i <= c; ++i) {
    const double h = i * std::numbers::pi;
    // By the sum-to-product rule this equals sin(b*h)/h - sin(a*h)/h: the low-pass at FreqHigh
    // minus the low-pass at FreqLow. The centre b - a is that same difference at h = 0.
    const double v = 2.0 * std::sin(halfWidth * h) * std::cos(centre * h) / h;
    Taps[static_cast<size_t>(c + i)] = v;
    Taps[static_cast<size_t>(c - i)] = v;
  }
  ApplyWindow(Taps, WindowType, Alpha);
}
