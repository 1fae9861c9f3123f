// The short-input transforms against the library's whole-length plan, and
// the detector with them against the detector with the library's plan only:
// the same answer for every buffer of a large table of streams.
#include "ShortInputDft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "uKeyFoundry.h"

namespace {

// Deterministic noise in -1 .. 1.
class TNoise {
 public:
  explicit TNoise(uint32_t Seed) : FSeed(Seed) {}
  double Next() {
    FSeed = FSeed * 1664525u + 1013904223u;
    return static_cast<double>(FSeed) / 4294967296.0 * 2.0 - 1.0;
  }

 private:
  uint32_t FSeed;
};

// Bins 0 .. N/2 of Input[0 .. Length - 1] by the library's plan.
Tfftw_complexArr LibrarySpectrum(int32_t N, const std::vector<double>& Input) {
  std::vector<double> in(static_cast<size_t>(N), 0.0);
  std::copy(Input.begin(), Input.end(), in.begin());
  Tfftw_complexArr out(static_cast<size_t>(N / 2 + 1));
  Tfftw_plan plan = fftw_interface_plan_dft_r2c_1d(N, in.data(), out.data(), FFTW_ESTIMATE);
  fftw_interface_execute(plan);
  fftw_interface_destroy_plan(plan);
  return out;
}

double LargestMagnitude(const Tfftw_complexArr& S) {
  double m = 0.0;
  for (const Tfftw_complex& v : S) m = std::max(m, std::abs(v));
  return m;
}

// Dft's spectrum of noise loads of every length that matters (full, one
// sample, none, about half, full again after shorter ones) equals the
// library's transform of size N, bin for bin.
void ExpectTheLibrarySpectrum(TShortInputDft& Dft, int32_t N, uint32_t Seed) {
  TNoise noise(Seed);
  for (int64_t length :
       {Dft.Capacity(), int64_t{1}, int64_t{0}, Dft.Capacity() / 2 + 1, Dft.Capacity()}) {
    SCOPED_TRACE("length " + std::to_string(length));
    std::vector<double> input(static_cast<size_t>(length));
    for (double& v : input) v = noise.Next();
    Tfftw_complexArr got(static_cast<size_t>(N / 2 + 1), Tfftw_complex(7.0, 7.0));
    Dft.Execute(input.data(), length, got.data());
    const Tfftw_complexArr want = LibrarySpectrum(N, input);
    const double tolerance = 1e-12 * std::max(1.0, LargestMagnitude(want));
    for (size_t k = 0; k < want.size(); ++k) {
      ASSERT_NEAR(got[k].real(), want[k].real(), tolerance) << "bin " << k;
      ASSERT_NEAR(got[k].imag(), want[k].imag(), tolerance) << "bin " << k;
    }
  }
}

TEST(ShortInputDft, SmoothSizesAndPrimeFactors) {
  EXPECT_EQ(LargestPrimeFactor(11026), 149);
  EXPECT_EQ(LargestPrimeFactor(44100), 7);
  EXPECT_EQ(LargestPrimeFactor(10240), 5);
  EXPECT_EQ(LargestPrimeFactor(2), 2);
  EXPECT_EQ(LargestPrimeFactor(1), 1);
  EXPECT_EQ(LargestPrimeFactor(2 * 1000003), 1000003);
  EXPECT_EQ(NextSmoothSize(6891), 6912);
  EXPECT_EQ(NextSmoothSize(1023), 1024);
  EXPECT_EQ(NextSmoothSize(11), 12);
  EXPECT_EQ(NextSmoothSize(7), 7);
  // Only lengths with a large prime factor get a short-input transform.
  const auto at11025 = TShortInputDft::CreateFor(11026);
  ASSERT_EQ(at11025.size(), 2u);
  // A window of 100 ms and a 200-frame buffer fit the first, by capacity.
  EXPECT_GE(at11025[0]->Capacity(), 1302);
  EXPECT_LT(at11025[0]->Capacity(), at11025[1]->Capacity());
  EXPECT_GE(at11025[1]->Capacity(), 5513);
  EXPECT_TRUE(TShortInputDft::CreateFor(44100).empty());
  EXPECT_TRUE(TShortInputDft::CreateFor(10240).empty());
}

// Every bin of the chirp transform equals the library's within rounding, for
// lengths with and without large prime factors and loads from empty to the
// capacity, reusing one transform for loads that shrink and grow.
TEST(ShortInputDft, ChirpEqualsTheLibraryTransform) {
  struct TCase {
    int32_t N;
    int64_t Capacity;
  };
  for (const TCase& c : {TCase{11026, 1378}, TCase{11026, 5513}, TCase{2 * 1009, 300},
                         TCase{44100, 5512}, TCase{2, 1}, TCase{10, 3}, TCase{22052, 2756}}) {
    SCOPED_TRACE("N = " + std::to_string(c.N));
    auto dft = TShortInputDft::CreateChirp(c.N, c.Capacity);
    ASSERT_EQ(dft->Size(), c.N);
    ASSERT_GE(dft->Capacity(), c.Capacity);
    ASSERT_NO_FATAL_FAILURE(ExpectTheLibrarySpectrum(*dft, c.N, static_cast<uint32_t>(c.N)));
  }
}

// The same for the chirp transform in windows of bins, with windows that
// split the bins evenly and unevenly and a last window that runs past N/2.
TEST(ShortInputDft, ChirpRangesEqualTheLibraryTransform) {
  struct TCase {
    int32_t N;
    int64_t Capacity;
    int32_t Ranges;
  };
  for (const TCase& c : {TCase{11026, 1340, 2}, TCase{11026, 1302, 3}, TCase{2 * 1009, 300, 4},
                         TCase{10, 3, 2}, TCase{2, 1, 1}, TCase{44100, 5434, 2}}) {
    SCOPED_TRACE("N = " + std::to_string(c.N) + " in " + std::to_string(c.Ranges));
    auto dft = TShortInputDft::CreateChirpRanges(c.N, c.Capacity, c.Ranges);
    ASSERT_EQ(dft->Size(), c.N);
    ASSERT_GE(dft->Capacity(), c.Capacity);
    ASSERT_NO_FATAL_FAILURE(
        ExpectTheLibrarySpectrum(*dft, c.N, static_cast<uint32_t>(c.N + c.Ranges)));
  }
  EXPECT_THROW(TShortInputDft::CreateChirpRanges(11026, 1302, 0), EKeyFoundryError);
  EXPECT_THROW(TShortInputDft::CreateChirpRanges(10, 3, 7), EKeyFoundryError);
}

// The transform by rows, for lengths that split into five rows of an even,
// 7-smooth length; its magnitudes are those of its own spectrum to the last
// bit (bin N - k included, written as the mirror of bin k).
TEST(ShortInputDft, RowsEqualTheLibraryTransform) {
  for (int32_t n : {10, 30, 10240, 44100, 48000}) {
    SCOPED_TRACE("N = " + std::to_string(n));
    auto dft = TDecimatedDft::CreateFor(n);
    ASSERT_NE(dft, nullptr);
    ASSERT_EQ(dft->Capacity(), n / 5);
    ASSERT_NO_FATAL_FAILURE(ExpectTheLibrarySpectrum(*dft, n, static_cast<uint32_t>(n + 5)));
    TNoise noise(static_cast<uint32_t>(n));
    for (int64_t length : {dft->Capacity(), int64_t{0}, dft->Capacity() / 3 + 1}) {
      std::vector<double> input(static_cast<size_t>(length));
      for (double& v : input) v = noise.Next();
      Tfftw_complexArr spectrum(static_cast<size_t>(n / 2 + 1));
      dft->Execute(input.data(), length, spectrum.data());
      std::vector<double> want(spectrum.size()), got(spectrum.size(), -1.0);
      SpectrumMagnitudes(spectrum.data(), want.data(), want.size());
      dft->ExecuteMagnitudes(input.data(), length, got.data());
      for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(got[k], want[k]) << "bin " << k;
    }
  }
  // Lengths that do not split: not a multiple of ten, or a row length with a
  // prime factor above 7 (22 = 2 x 11).
  for (int32_t n : {0, 5, 11026, 44105, 110}) EXPECT_EQ(TDecimatedDft::CreateFor(n), nullptr) << n;
}

TEST(ShortInputDft, BinRangesEqualTheLibraryTransform) {
  const int32_t n = 10240;
  TBinRangeDft dft(n, 224, 801);
  ASSERT_EQ(dft.Capacity(), 224);
  ASSERT_EQ(dft.MaxBins(), 801);
  TNoise noise(5);
  std::vector<double> input(127);
  for (double& v : input) v = noise.Next();
  const Tfftw_complexArr want = LibrarySpectrum(n, input);
  const double tolerance = 1e-12 * LargestMagnitude(want);
  struct TRange {
    int64_t First, Last;
  };
  for (const TRange& r : {TRange{0, 800}, TRange{3600, 4400}, TRange{4400, 5120}, TRange{250, 250},
                          TRange{1800, 2200}}) {
    SCOPED_TRACE(std::to_string(r.First) + " .. " + std::to_string(r.Last));
    Tfftw_complexArr got(want.size(), Tfftw_complex(7.0, 7.0));
    ASSERT_TRUE(dft.Execute(input.data(), 127, r.First, r.Last, got.data()));
    for (int64_t k = 0; k < static_cast<int64_t>(got.size()); ++k) {
      if (k < r.First || k > r.Last) {
        ASSERT_EQ(got[k], Tfftw_complex(7.0, 7.0)) << "bin " << k << " outside the range";
        continue;
      }
      ASSERT_NEAR(got[k].real(), want[k].real(), tolerance) << "bin " << k;
      ASSERT_NEAR(got[k].imag(), want[k].imag(), tolerance) << "bin " << k;
    }
  }
  // Requests it cannot serve are refused without writing anything.
  Tfftw_complexArr untouched(static_cast<size_t>(n), Tfftw_complex(7.0, 7.0));
  EXPECT_FALSE(dft.Execute(input.data(), 225, 0, 10, untouched.data()));   // input too long
  EXPECT_FALSE(dft.Execute(input.data(), 127, 0, 801, untouched.data()));  // 802 bins
  EXPECT_FALSE(dft.Execute(input.data(), 127, -1, 10, untouched.data()));
  EXPECT_FALSE(dft.Execute(input.data(), 127, 10, 9, untouched.data()));
  EXPECT_FALSE(dft.Execute(input.data(), 127, n - 5, n, untouched.data()));
  for (const Tfftw_complex& v : untouched) ASSERT_EQ(v, Tfftw_complex(7.0, 7.0));
}

// The analyser picks the short-input transform by the loaded length and falls
// back to the library's plan beyond every capacity; magnitudes agree with the
// library-only analyser throughout, and the peak search finds the same bin.
TEST(ShortInputDft, AnalyserMatchesTheLibraryAtEveryLoadLength) {
  TFFTRecognizer fast(11025, 1.0), library(11025, 1.0, tcLibrary);
  TNoise noise(9);
  for (int64_t length : {int64_t{1302}, int64_t{5600}, int64_t{11026}, int64_t{0}, int64_t{1400},
                         int64_t{200}, int64_t{3000}}) {
    SCOPED_TRACE(length);
    TDynDoubleArray samples(static_cast<size_t>(length));
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = 0.4 * std::sin(2.0 * M_PI * 330.0 * static_cast<double>(i) / 11025.0) +
                   0.05 * noise.Next();
    fast.Analyze(samples, 11025);
    library.Analyze(samples, 11025);
    double largest = 0.0;
    for (double m : library.Magnitudes()) largest = std::max(largest, m);
    for (size_t k = 0; k < fast.Magnitudes().size(); ++k)
      ASSERT_NEAR(fast.Magnitudes()[k], library.Magnitudes()[k], 1e-12 * std::max(largest, 1.0))
          << "bin " << k;
    EXPECT_EQ(fast.FindFundamental(), library.FindFundamental());
  }
}

// A window of bins equals the same bins of a whole transform, through the
// short bin-range transforms and, for windows or inputs beyond them, through
// the whole-length plan.
TEST(ShortInputDft, TransformBinsMatchesTheWholeTransform) {
  TFFTRecognizer windowed(1024, 10.0), whole(1024, 10.0, tcLibrary);
  TNoise noise(31);
  struct TCase {
    int64_t Samples, First, Last;
  };
  for (const TCase& c : {TCase{1302, 3600, 4400}, TCase{5434, 180, 260}, TCase{11025, 0, 1023},
                         TCase{11025, 1000, 3000}, TCase{40000, 4000, 5120}}) {
    SCOPED_TRACE(std::to_string(c.Samples) + " samples, bins " + std::to_string(c.First) + " .. " +
                 std::to_string(c.Last));
    TDynDoubleArray samples(static_cast<size_t>(c.Samples));
    for (double& v : samples) v = noise.Next();
    windowed.Load(samples, 11025);
    windowed.TransformBins(c.First, c.Last);
    whole.Analyze(samples, 11025);
    double largest = 0.0;
    for (double m : whole.Magnitudes()) largest = std::max(largest, m);
    for (int64_t k = c.First; k <= c.Last; ++k)
      ASSERT_NEAR(windowed.Magnitudes()[k], whole.Magnitudes()[k], 1e-12 * largest) << "bin " << k;
    EXPECT_EQ(windowed.RefineFrequency((c.First + c.Last) / 20.0, 0.1),
              whole.RefineFrequency((c.First + c.Last) / 20.0, 0.1));
  }
}

// A stream of samples by index.
using TSignal = std::function<double(int64_t)>;

struct TStreamCase {
  std::string Name;
  TSignal Signal;
  int32_t Buffers;
};

double Tone(double Frequency, double Amplitude, double Phase, int64_t I, int32_t Rate) {
  return Amplitude * std::sin(2.0 * M_PI * Frequency * static_cast<double>(I) / Rate + Phase);
}

// Feeds the stream to the detector both ways and compares every buffer's
// answer exactly; returns the number of buffers that gave a frequency. The
// pair of detectors runs on from stream to stream, as one long stream.
int64_t CompareStream(const TStreamCase& Case, int32_t Frames, TMusicInstrument& Fast,
                      TMusicInstrument& Library) {
  TDynDoubleArray buffer(static_cast<size_t>(Frames));
  int64_t n = 0, answered = 0;
  for (int32_t b = 0; b < Case.Buffers; ++b) {
    for (double& v : buffer) v = Case.Signal(n++);
    Fast.AddSamples(buffer);
    Library.AddSamples(buffer);
    const double want = Library.GetFrequency();
    EXPECT_EQ(Fast.GetFrequency(), want) << Case.Name << ", buffer " << b;
    if (want != 0.0) ++answered;
  }
  return answered;
}

std::vector<TStreamCase> StreamTable(int32_t Rate, int32_t Frames) {
  std::vector<TStreamCase> cases;
  // Enough buffers for the first window and several analyses after it.
  const int32_t settled = static_cast<int32_t>(Rate / 10 / Frames) + 5;
  const double amplitudes[] = {0.9, 0.3, 0.07, 0.03};
  const double mistunings[] = {1.0, 1.012, 0.988, 1.0045, 0.9955};
  const double phases[] = {0.0, 1.0, 2.5, 4.0};
  const std::vector<std::vector<double>> timbres = {
      {1.0}, {1.0, 0.5, 0.3, 0.2}, {0.4, 1.0, 0.5, 0.25}, {0.3, 0.2, 1.0, 0.4, 0.6, 0.3}};
  for (int32_t key = 0; key < PianoKeyCount; ++key) {
    const double f = PianoKeyFrequency(key) * mistunings[key % 5];
    const double a = amplitudes[key % 4];
    const double phase = phases[(key / 4) % 4];
    const std::vector<double>& timbre = timbres[(key / 2) % timbres.size()];
    cases.push_back({"key " + std::to_string(key),
                     [=](int64_t i) {
                       double v = 0.0;
                       for (size_t h = 0; h < timbre.size(); ++h)
                         if (f * static_cast<double>(h + 1) < Rate / 2.0)
                           v += timbre[h] *
                                Tone(f * static_cast<double>(h + 1), a, phase * h, i, Rate);
                       return v / static_cast<double>(timbre.size());
                     },
                     settled});
  }
  // Two tones a few keys apart, the upper one louder in turn.
  for (int32_t key = 3; key < PianoKeyCount; key += 7) {
    const double f1 = PianoKeyFrequency(key - 3), f2 = PianoKeyFrequency(key);
    const double a1 = key % 2 == 0 ? 0.5 : 0.2, a2 = 0.7 - a1;
    cases.push_back(
        {"two tones to key " + std::to_string(key),
         [=](int64_t i) { return Tone(f1, a1, 0.3, i, Rate) + Tone(f2, a2, 1.1, i, Rate); },
         settled});
  }
  cases.push_back({"silence", [](int64_t) { return 0.0; }, settled});
  for (double level : {0.8, 0.04, 1e-6}) {
    cases.push_back(
        {"noise " + std::to_string(level),
         [level, noise = std::make_shared<TNoise>(17)](int64_t) { return level * noise->Next(); },
         settled});
  }
  // Onsets and releases: note, silence, another note, a quiet tail, a note
  // in noise; each part a little longer than a window.
  const int64_t part = Rate / 10 + 3 * Frames + 17;
  cases.push_back({"onset and release",
                   [=, noise = std::make_shared<TNoise>(23)](int64_t i) {
                     switch ((i / part) % 5) {
                       case 0:
                         return Tone(196.0, 0.5, 0.0, i, Rate) + Tone(392.0, 0.3, 0.0, i, Rate);
                       case 1:
                         return 0.0;
                       case 2:
                         return Tone(659.26, 0.6, 0.2, i, Rate);
                       case 3:
                         return Tone(659.26, 0.02, 0.2, i, Rate);
                       default:
                         return Tone(55.0, 0.4, 0.0, i, Rate) + 0.1 * noise->Next();
                     }
                   },
                   static_cast<int32_t>(5 * part / Frames + 2)});
  return cases;
}

struct TShape {
  int32_t Rate, Frames;
};

void PrintTo(const TShape& Shape, std::ostream* Os) {
  *Os << Shape.Rate << " Hz in " << Shape.Frames << "-frame buffers";
}

class SameAnswers : public testing::TestWithParam<TShape> {};

TEST_P(SameAnswers, EveryBufferOfTheTableBothWays) {
  const TShape shape = GetParam();
  int64_t answered = 0;
  const std::vector<TStreamCase> table = StreamTable(shape.Rate, shape.Frames);
  for (TSilenceDetection mode : {sdNone, sdSimple, sdAdvanced}) {
    SCOPED_TRACE("silence detection " + std::to_string(int(mode)));
    TMusicInstrument fast(shape.Rate), library(shape.Rate, tcLibrary);
    fast.SetSilenceDetection(mode);
    library.SetSilenceDetection(mode);
    for (const TStreamCase& c : table) {
      answered += CompareStream(c, shape.Frames, fast, library);
      if (HasFailure()) return;
    }
  }
  // Most buffers of the table are answered: the comparison is not between
  // zeros.
  EXPECT_GT(answered, 1000);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SameAnswers,
                         testing::Values(TShape{11025, 200}, TShape{44100, 1024}),
                         [](const testing::TestParamInfo<TShape>& Info) {
                           return "Rate" + std::to_string(Info.param.Rate);
                         });

}  // namespace

// Files may come at any rate: transforms made and dropped at a hundred rates
// leave the tables of a few sizes at most, while a transform that lives on
// through them keeps its own tables and still gives the library's spectrum.
// (The tables of every size were once kept for the process: over a GB after
// a hundred rates.)
TEST(ShortInputDft, AHundredRatesLeaveTheTablesOfAFewSizes) {
  const size_t before = ShortInputDftTableSets();
  auto kept = TShortInputDft::CreateChirp(11026, 1378);
  for (int i = 0; i < 100; ++i) {
    const int32_t rate = 1000 + 3833 * i;
    const int32_t n = 2 * (rate / 20);  // a window of 50 ms, made even
    SCOPED_TRACE("N = " + std::to_string(n));
    auto forN = TShortInputDft::CreateFor(n);
    auto decimated = TDecimatedDft::CreateFor(n);
    auto ranges = TShortInputDft::CreateChirpRanges(n, n / 10, 2);
    auto chirp = TShortInputDft::CreateChirp(n, n / 10);
    ASSERT_LE(ShortInputDftTableSets(), before + 18);
  }
  // Four sizes of each of the three kinds stay for a stream that restarts,
  // besides the tables of the transform still alive.
  EXPECT_LE(ShortInputDftTableSets(), before + 13);
  ASSERT_NO_FATAL_FAILURE(ExpectTheLibrarySpectrum(*kept, 11026, 11026));
}
