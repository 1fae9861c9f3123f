#include "ShortInputDft.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <tuple>

#include "CpuFeatures.h"
#include "KeyFoundryError.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// |re + i im| of N values in FFTW's layout (re, im pairs). Every variant
// makes the same IEEE operations per bin (two products, one sum, a correctly
// rounded square root, never fused), so all give the same bits.
void MagnitudesPlain(const double* S, double* M, size_t N) {
  for (size_t k = 0; k < N; ++k) {
    const double re = S[2 * k];
    const double im = S[2 * k + 1];
    M[k] = std::sqrt(re * re + im * im);
  }
}

#if defined(__x86_64__)
// Two bins per step (SSE2 is part of every x86-64 processor).
void MagnitudesSse2(const double* S, double* M, size_t N) {
  size_t k = 0;
  for (; k + 2 <= N; k += 2) {
    __m128d a = _mm_loadu_pd(S + 2 * k);      // re0 im0
    __m128d b = _mm_loadu_pd(S + 2 * k + 2);  // re1 im1
    a = _mm_mul_pd(a, a);
    b = _mm_mul_pd(b, b);
    const __m128d sum = _mm_add_pd(_mm_unpacklo_pd(a, b), _mm_unpackhi_pd(a, b));
    _mm_storeu_pd(M + k, _mm_sqrt_pd(sum));
  }
  MagnitudesPlain(S + 2 * k, M + k, N - k);
}

// Four bins per step.
__attribute__((target("avx2"))) void MagnitudesAvx2(const double* S, double* M, size_t N) {
  size_t k = 0;
  for (; k + 4 <= N; k += 4) {
    __m256d a = _mm256_loadu_pd(S + 2 * k);      // re0 im0 re1 im1
    __m256d b = _mm256_loadu_pd(S + 2 * k + 4);  // re2 im2 re3 im3
    a = _mm256_mul_pd(a, a);
    b = _mm256_mul_pd(b, b);
    // re0+im0 re2+im2 re1+im1 re3+im3, then back into bin order.
    const __m256d sum = _mm256_add_pd(_mm256_unpacklo_pd(a, b), _mm256_unpackhi_pd(a, b));
    _mm256_storeu_pd(M + k, _mm256_sqrt_pd(_mm256_permute4x64_pd(sum, 0xD8)));
  }
  MagnitudesPlain(S + 2 * k, M + k, N - k);
}
#endif

using TMagnitudesKernel = void (*)(const double*, double*, size_t);

TMagnitudesKernel MagnitudesKernel() {
#if defined(__x86_64__)
  static const TMagnitudesKernel kernel = CpuHasAvx2() ? MagnitudesAvx2 : MagnitudesSse2;
  return kernel;
#else
  return MagnitudesPlain;
#endif
}

}  // namespace

void SpectrumMagnitudes(const Tfftw_complex* Spectrum, double* Magnitudes, size_t Count) {
  MagnitudesKernel()(reinterpret_cast<const double*>(Spectrum), Magnitudes, Count);
}

int64_t LargestPrimeFactor(int64_t N) {
  int64_t largest = 1;
  for (int64_t p = 2; p * p <= N; ++p)
    while (N % p == 0) {
      largest = p;
      N /= p;
    }
  return N > 1 ? std::max(largest, N) : largest;
}

int64_t NextSmoothSize(int64_t N) {
  for (int64_t m = std::max<int64_t>(N, 1);; ++m) {
    int64_t r = m;
    for (int64_t p : {2, 3, 5, 7})
      while (r % p == 0) r /= p;
    if (r == 1) return m;
  }
}

namespace {

// e^(-i pi Numerator / Denominator) for 0 <= Numerator < 2 x Denominator,
// the numerator reduced exactly beforehand so large arguments lose nothing.
Tfftw_complex UnitRoot(int64_t Numerator, int64_t Denominator) {
  const double angle = M_PI * static_cast<double>(Numerator) / static_cast<double>(Denominator);
  return {std::cos(angle), -std::sin(angle)};
}

// A x B written out: std::complex's product takes a slow path for infinities.
inline Tfftw_complex Mul(Tfftw_complex A, Tfftw_complex B) {
  return {A.real() * B.real() - A.imag() * B.imag(), A.real() * B.imag() + A.imag() * B.real()};
}

void CheckPlan(Tfftw_plan Plan, int64_t Size) {
  if (Plan == nullptr)
    throw EKeyFoundryError("FFT analyser: no transform plan for " + std::to_string(Size) +
                           " points");
}

struct TPlan {
  Tfftw_plan Plan = nullptr;
  TPlan() = default;
  TPlan(const TPlan&) = delete;
  TPlan& operator=(const TPlan&) = delete;
  ~TPlan() { fftw_interface_destroy_plan(Plan); }
};

// Table sets alive in all caches (in use or among the recently used).
std::atomic<size_t> LiveTableSets{0};

// Counts a table set from its making to its end.
struct TCountedTables {
  TCountedTables() { LiveTableSets.fetch_add(1, std::memory_order_relaxed); }
  TCountedTables(const TCountedTables&) = delete;
  TCountedTables& operator=(const TCountedTables&) = delete;
  ~TCountedTables() { LiveTableSets.fetch_sub(1, std::memory_order_relaxed); }
};

// The tables of one kind by their sizes. Transforms of the same sizes share
// one set while any of them lives; the set goes with its last user, except
// that the sets of the last few sizes asked for stay, so a stream that
// restarts at its rate builds nothing again. A program may analyse files of any rate, so nothing
// else is kept. Thread-safe: streams start on any thread.
template <class Key, class T>
class TTableCache {
 public:
  template <class Build>
  std::shared_ptr<const T> Get(const Key& K, Build&& Make) {
    std::lock_guard<std::mutex> lock(FMutex);
    std::shared_ptr<const T> tables = FLive[K].lock();
    if (!tables) {
      tables = Make();
      FLive[K] = tables;
    }
    // Most recent first; an older entry of the same sizes moves to the front.
    auto it = std::find(FRecent.begin(), FRecent.end(), tables);
    if (it == FRecent.end()) it = FRecent.end() - 1;
    std::rotate(FRecent.begin(), it, it + 1);
    FRecent.front() = tables;
    std::erase_if(FLive, [](const auto& Entry) { return Entry.second.expired(); });
    return tables;
  }

 private:
  // One rate's analyser asks for up to four sizes of one kind.
  static constexpr size_t Recent = 4;
  std::mutex FMutex;
  std::map<Key, std::weak_ptr<const T>> FLive;
  std::array<std::shared_ptr<const T>, Recent> FRecent;
};

}  // namespace

size_t ShortInputDftTableSets() {
  return LiveTableSets.load(std::memory_order_relaxed);
}

// X[k0 + j] = c[j] sum_n (x[n] w^(n k0) c[n]) conj(c[j - n]), c[m] = e^(-i pi
// m^2 / N), w = e^(-2 pi i / N), since n j = (n^2 + j^2 - (j - n)^2) / 2. The
// sum is a circular convolution of M >= Capacity + Bins - 1 points: the kernel
// conj(c[j]) is laid out for j = -(Capacity - 1) .. Bins - 1, and its
// transform (scaled by 1/M) is kept.
namespace {

// What a chirp transform of given N, capacity and bins precomputes; the same
// for every transform of those sizes, so streams of one rate share it.
struct TChirpTables : TCountedTables {
  int32_t Size = 0;       // N
  int64_t Bins = 0;       // bins per call at most
  int64_t Capacity = 0;   // input samples at most
  int64_t Length = 0;     // M, the convolution's length
  int64_t StepCount = 0;  // S: w^j for j < S in FineRoots, w^(h S) in CoarseRoots
  Tfftw_buffer<Tfftw_complex> Chirp, FineRoots, CoarseRoots, Kernel;
};

std::shared_ptr<const TChirpTables> BuildChirpTables(int32_t N, int64_t Capacity, int64_t Bins) {
  auto t = std::make_shared<TChirpTables>();
  t->Size = N;
  t->Bins = Bins;
  t->Length = NextSmoothSize(Bins + std::max<int64_t>(Capacity, 1) - 1);
  t->Capacity = t->Length - Bins + 1;
  const int64_t chirps = std::max<int64_t>(Bins, t->Capacity);
  t->Chirp = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(chirps));
  const int64_t twoN = 2 * static_cast<int64_t>(N);
  for (int64_t m = 0; m < chirps; ++m) t->Chirp[m] = UnitRoot((m * m) % twoN, N);
  t->StepCount = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(N))));
  const int64_t coarse = (N + t->StepCount - 1) / t->StepCount;
  t->FineRoots = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(t->StepCount));
  t->CoarseRoots = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(coarse));
  for (int64_t j = 0; j < t->StepCount; ++j) t->FineRoots[j] = UnitRoot((2 * j) % twoN, N);
  for (int64_t h = 0; h < coarse; ++h)
    t->CoarseRoots[h] = UnitRoot((2 * h * t->StepCount) % twoN, N);

  // The kernel conj(c[j]) for j = -(Capacity - 1) .. Bins - 1, transformed and
  // scaled by 1/M.
  const int64_t m = t->Length;
  auto in = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(m));
  t->Kernel = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(m));
  for (int64_t j = 0; j < Bins; ++j) in[j] = std::conj(t->Chirp[j]);
  for (int64_t j = 1; j < t->Capacity; ++j) in[m - j] = std::conj(t->Chirp[j]);
  TPlan plan;
  plan.Plan = fftw_interface_plan_dft_1d(static_cast<int>(m), in.get(), t->Kernel.get(),
                                         FFTW_FORWARD, FFTW_ESTIMATE);
  CheckPlan(plan.Plan, m);
  fftw_interface_execute(plan.Plan);
  const double scale = 1.0 / static_cast<double>(m);
  for (int64_t i = 0; i < m; ++i) t->Kernel[i] *= scale;
  return t;
}

// The tables for (N, Capacity, Bins), shared by the transforms of those sizes.
std::shared_ptr<const TChirpTables> SharedChirpTables(int32_t N, int64_t Capacity, int64_t Bins) {
  // Never destroyed: transforms may outlive other statics.
  static auto* cache = new TTableCache<std::tuple<int32_t, int64_t, int64_t>, TChirpTables>();
  return cache->Get({N, Capacity, Bins}, [&] { return BuildChirpTables(N, Capacity, Bins); });
}

}  // namespace

class TChirpCore {
 public:
  TChirpCore(int32_t N, int64_t Capacity, int64_t Bins)
      : FTables(SharedChirpTables(N, Capacity, Bins)),
        FSize(N),
        FBins(Bins),
        FCapacity(FTables->Capacity),
        FLength(FTables->Length),
        FStepCount(FTables->StepCount) {
    FIn = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(FLength));
    FFreq = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(FLength));
    FOut = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(FLength));
    const int size = static_cast<int>(FLength);
    FForward.Plan =
        fftw_interface_plan_dft_1d(size, FIn.get(), FFreq.get(), FFTW_FORWARD, FFTW_ESTIMATE);
    CheckPlan(FForward.Plan, FLength);
    FBackward.Plan =
        fftw_interface_plan_dft_1d(size, FFreq.get(), FOut.get(), FFTW_BACKWARD, FFTW_ESTIMATE);
    CheckPlan(FBackward.Plan, FLength);
  }

  int64_t Capacity() const { return FCapacity; }
  int64_t Bins() const { return FBins; }

  // Out[0 .. Count - 1] := bins First .. First + Count - 1 of Input[0 ..
  // Length - 1]; Length <= Capacity, Count <= Bins, 0 <= First < N.
  void Run(const double* Input, int64_t Length, int64_t First, int64_t Count, Tfftw_complex* Out) {
    const Tfftw_complex* c = FTables->Chirp.get();
    if (First == 0) {
      for (int64_t n = 0; n < Length; ++n) FIn[n] = c[n] * Input[n];
    } else {
      // w^(n k0) = w^j, j = n k0 mod N (exact), from two small tables:
      // w^j = w^(hi S) w^lo with j = hi S + lo.
      const int64_t step = First % FSize, s = FStepCount;
      for (int64_t n = 0, j = 0; n < Length; ++n) {
        const Tfftw_complex w = Mul(FTables->CoarseRoots[j / s], FTables->FineRoots[j % s]);
        FIn[n] = Mul(c[n], w) * Input[n];
        j += step;
        if (j >= FSize) j -= FSize;
      }
    }
    // FIn beyond Length is zero: only what the previous call wrote is cleared.
    if (FLoaded > Length) std::fill(FIn.get() + Length, FIn.get() + FLoaded, Tfftw_complex());
    FLoaded = Length;
    fftw_interface_execute(FForward.Plan);
    Tfftw_complex* f = FFreq.get();
    const Tfftw_complex* k = FTables->Kernel.get();
    for (int64_t i = 0; i < FLength; ++i) f[i] = Mul(f[i], k[i]);
    fftw_interface_execute(FBackward.Plan);
    const Tfftw_complex* out = FOut.get();
    for (int64_t j = 0; j < Count; ++j) Out[j] = Mul(c[j], out[j]);
  }

 private:
  std::shared_ptr<const TChirpTables> FTables;
  int32_t FSize;        // N
  int64_t FBins;        // bins per call at most
  int64_t FCapacity;    // input samples at most
  int64_t FLength;      // M, the convolution's length
  int64_t FStepCount;   // S of the root tables
  int64_t FLoaded = 0;  // FIn[FLoaded ..] is zero
  Tfftw_buffer<Tfftw_complex> FIn, FFreq, FOut;
  TPlan FForward, FBackward;
};

namespace {

class TChirpDft final : public TShortInputDft {
 public:
  TChirpDft(int32_t N, int64_t Capacity) : TShortInputDft(N, 0), FCore(N, Capacity, N / 2 + 1) {
    FCapacity = FCore.Capacity();
  }
  void Execute(const double* Input, int64_t Length, Tfftw_complex* Spectrum) override {
    FCore.Run(Input, std::clamp<int64_t>(Length, 0, FCapacity), 0, FSize / 2 + 1, Spectrum);
  }

 private:
  TChirpCore FCore;
};

}  // namespace

namespace {

// What a chirp transform in windows of bins precomputes, shared like
// TChirpTables: the chirp for inputs and bins, and for each window starting
// at bin k0 the kernel conj(c[k0 + d]), d = -(Capacity - 1) .. Bins - 1,
// transformed and scaled by 1/M.
struct TChirpRangeTables : TCountedTables {
  int64_t Bins = 0;      // per window
  int64_t Capacity = 0;  // input samples at most
  int64_t Length = 0;    // M
  int32_t Ranges = 0;
  Tfftw_buffer<Tfftw_complex> Chirp;    // c[m], m < max(Capacity, Ranges x Bins)
  Tfftw_buffer<Tfftw_complex> Kernels;  // Ranges x M
};

std::shared_ptr<const TChirpRangeTables> BuildChirpRangeTables(int32_t N, int64_t Capacity,
                                                               int32_t Ranges) {
  auto t = std::make_shared<TChirpRangeTables>();
  const int64_t bins = N / 2 + 1;
  t->Ranges = Ranges;
  t->Bins = (bins + Ranges - 1) / Ranges;
  t->Length = NextSmoothSize(t->Bins + std::max<int64_t>(Capacity, 1) - 1);
  t->Capacity = t->Length - t->Bins + 1;
  const int64_t twoN = 2 * static_cast<int64_t>(N);
  const int64_t chirps = std::max<int64_t>(t->Capacity, Ranges * t->Bins);
  t->Chirp = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(chirps));
  // m^2 mod 2N without overflow for any m below 2^31.
  auto chirp = [twoN, N](int64_t m) {
    m = (m < 0 ? -m : m) % twoN;
    return UnitRoot((m * m) % twoN, N);
  };
  for (int64_t m = 0; m < chirps; ++m) t->Chirp[m] = chirp(m);
  const int64_t length = t->Length;
  t->Kernels = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(Ranges * length));
  auto in = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(length));
  auto out = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(length));
  TPlan plan;
  plan.Plan = fftw_interface_plan_dft_1d(static_cast<int>(length), in.get(), out.get(),
                                         FFTW_FORWARD, FFTW_ESTIMATE);
  CheckPlan(plan.Plan, length);
  const double scale = 1.0 / static_cast<double>(length);
  for (int32_t r = 0; r < Ranges; ++r) {
    const int64_t k0 = r * t->Bins;
    std::fill(in.get(), in.get() + length, Tfftw_complex());
    for (int64_t d = 0; d < t->Bins; ++d) in[d] = std::conj(chirp(k0 + d));
    for (int64_t d = 1; d < t->Capacity; ++d) in[length - d] = std::conj(chirp(k0 - d));
    fftw_interface_execute(plan.Plan);
    Tfftw_complex* kernel = t->Kernels.get() + r * length;
    for (int64_t i = 0; i < length; ++i) kernel[i] = out[i] * scale;
  }
  return t;
}

std::shared_ptr<const TChirpRangeTables> SharedChirpRangeTables(int32_t N, int64_t Capacity,
                                                                int32_t Ranges) {
  static auto* cache = new TTableCache<std::tuple<int32_t, int64_t, int32_t>, TChirpRangeTables>();
  return cache->Get({N, Capacity, Ranges},
                    [&] { return BuildChirpRangeTables(N, Capacity, Ranges); });
}

// X[k0 + j] = c[k0 + j] sum_n (x[n] c[n]) conj(c[k0 + j - n]): the transform
// of u = x c is the same for every window, only the kernel moves with k0.
class TChirpRangesDft final : public TShortInputDft {
 public:
  TChirpRangesDft(int32_t N, int64_t Capacity, int32_t Ranges)
      : TShortInputDft(N, 0), FTables(SharedChirpRangeTables(N, Capacity, Ranges)) {
    FCapacity = FTables->Capacity;
    const int64_t m = FTables->Length;
    FIn = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(m));
    FU = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(m));
    FWork = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(m));
    FOut = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(m));
    FForward.Plan = fftw_interface_plan_dft_1d(static_cast<int>(m), FIn.get(), FU.get(),
                                               FFTW_FORWARD, FFTW_ESTIMATE);
    CheckPlan(FForward.Plan, m);
    FBackward.Plan = fftw_interface_plan_dft_1d(static_cast<int>(m), FWork.get(), FOut.get(),
                                                FFTW_BACKWARD, FFTW_ESTIMATE);
    CheckPlan(FBackward.Plan, m);
  }

  void Execute(const double* Input, int64_t Length, Tfftw_complex* Spectrum) override {
    Length = std::clamp<int64_t>(Length, 0, FCapacity);
    const Tfftw_complex* c = FTables->Chirp.get();
    for (int64_t n = 0; n < Length; ++n) FIn[n] = c[n] * Input[n];
    // FIn beyond Length is zero: only what the previous call wrote is cleared.
    if (FLoaded > Length) std::fill(FIn.get() + Length, FIn.get() + FLoaded, Tfftw_complex());
    FLoaded = Length;
    fftw_interface_execute(FForward.Plan);
    const int64_t m = FTables->Length, bins = FSize / 2 + 1;
    const Tfftw_complex* u = FU.get();
    Tfftw_complex* f = FWork.get();
    const Tfftw_complex* out = FOut.get();
    for (int32_t r = 0; r < FTables->Ranges; ++r) {
      const int64_t k0 = r * FTables->Bins;
      const int64_t count = std::min(FTables->Bins, bins - k0);
      if (count <= 0) break;
      const Tfftw_complex* kernel = FTables->Kernels.get() + r * m;
      for (int64_t i = 0; i < m; ++i) f[i] = Mul(u[i], kernel[i]);
      fftw_interface_execute(FBackward.Plan);
      for (int64_t j = 0; j < count; ++j) Spectrum[k0 + j] = Mul(c[k0 + j], out[j]);
    }
  }

 private:
  std::shared_ptr<const TChirpRangeTables> FTables;
  Tfftw_buffer<Tfftw_complex> FIn, FU, FWork, FOut;
  TPlan FForward, FBackward;
  int64_t FLoaded = 0;  // FIn[FLoaded ..] is zero
};

}  // namespace

std::unique_ptr<TShortInputDft> TShortInputDft::CreateChirpRanges(int32_t N, int64_t Capacity,
                                                                  int32_t Ranges) {
  if (N < 2 || Ranges < 1 || Ranges > N / 2 + 1)
    throw EKeyFoundryError("FFT analyser: no chirp transform of " + std::to_string(N) +
                           " points in " + std::to_string(Ranges) + " windows of bins");
  return std::make_unique<TChirpRangesDft>(N, Capacity, Ranges);
}

TBinRangeDft::TBinRangeDft(int32_t N, int64_t Capacity, int64_t MaxBins)
    : FSize(N), FCore(std::make_unique<TChirpCore>(N, Capacity, MaxBins)) {}

TBinRangeDft::~TBinRangeDft() = default;

int64_t TBinRangeDft::Capacity() const {
  return FCore->Capacity();
}

int64_t TBinRangeDft::MaxBins() const {
  return FCore->Bins();
}

bool TBinRangeDft::Execute(const double* Input, int64_t Length, int64_t First, int64_t Last,
                           Tfftw_complex* Spectrum) {
  const int64_t count = Last - First + 1;
  if (Length < 0 || Length > Capacity() || First < 0 || Last >= FSize || count < 1 ||
      count > MaxBins())
    return false;
  FCore->Run(Input, Length, First, count, Spectrum + First);
  return true;
}

namespace {

constexpr int32_t DecimationRows = 5;

// The twiddles w^(r n) of rows 1 and 2, n < M; the same for every transform
// of one N, so the analysers of one rate share them.
struct TDecimationTables : TCountedTables {
  Tfftw_buffer<Tfftw_complex> Twiddles[2];
};

std::shared_ptr<const TDecimationTables> SharedDecimationTables(int32_t N) {
  static auto* cache = new TTableCache<int32_t, TDecimationTables>();
  return cache->Get(N, [N] {
    auto t = std::make_shared<TDecimationTables>();
    const int64_t m = N / DecimationRows, twoN = 2 * static_cast<int64_t>(N);
    for (int64_t r = 1; r <= 2; ++r) {
      t->Twiddles[r - 1] = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(m));
      for (int64_t n = 0; n < m; ++n) t->Twiddles[r - 1][n] = UnitRoot((2 * r * n) % twoN, N);
    }
    return t;
  });
}

class TDecimatedDftImpl final : public TDecimatedDft {
 public:
  explicit TDecimatedDftImpl(int32_t N)
      : TDecimatedDft(N, N / DecimationRows), FTables(SharedDecimationTables(N)) {
    const int64_t m = FCapacity;
    FReal = fftw_interface_alloc<double>(static_cast<size_t>(m));
    FRealOut = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(m / 2 + 1));
    FRow = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(m));
    FRowOut = fftw_interface_alloc<Tfftw_complex>(static_cast<size_t>(m));
    FScratch = fftw_interface_alloc<double>(static_cast<size_t>(m));
    FRealPlan.Plan = fftw_interface_plan_dft_r2c_1d(static_cast<int>(m), FReal.get(),
                                                    FRealOut.get(), FFTW_ESTIMATE);
    CheckPlan(FRealPlan.Plan, m);
    FRowPlan.Plan = fftw_interface_plan_dft_1d(static_cast<int>(m), FRow.get(), FRowOut.get(),
                                               FFTW_FORWARD, FFTW_ESTIMATE);
    CheckPlan(FRowPlan.Plan, m);
  }

  void Execute(const double* Input, int64_t Length, Tfftw_complex* Spectrum) override {
    Run(Input, Length, nullptr, Spectrum);
  }

  void ExecuteMagnitudes(const double* Input, int64_t Length, double* Magnitudes) override {
    Run(Input, Length, Magnitudes, nullptr);
  }

 private:
  // The rows' transforms, each written out as magnitudes, as bins, or both.
  void Run(const double* Input, int64_t Length, double* Magnitudes, Tfftw_complex* Spectrum) {
    const int64_t m = FCapacity, half = FSize / 2;
    Length = std::clamp<int64_t>(Length, 0, m);
    // Both rows' inputs are zero beyond Length: only what the previous call
    // wrote is cleared.
    std::copy(Input, Input + Length, FReal.get());
    if (FLoaded > Length) {
      std::fill(FReal.get() + Length, FReal.get() + FLoaded, 0.0);
      std::fill(FRow.get() + Length, FRow.get() + FLoaded, Tfftw_complex());
    }
    FLoaded = Length;

    // Row 0: bins 5 q, q = 0 .. M/2, of the real transform.
    fftw_interface_execute(FRealPlan.Plan);
    const int64_t count0 = m / 2 + 1;
    if (Magnitudes != nullptr) {
      SpectrumMagnitudes(FRealOut.get(), FScratch.get(), static_cast<size_t>(count0));
      for (int64_t q = 0; q < count0; ++q) Magnitudes[DecimationRows * q] = FScratch[q];
    }
    if (Spectrum != nullptr)
      for (int64_t q = 0; q < count0; ++q) Spectrum[DecimationRows * q] = FRealOut[q];

    // Rows 1 and 2: bin 5 q + r for q up to (N/2 - r) / 5, and its mirror
    // image N - 5 q - r (a bin of row 5 - r) for the q above.
    for (int64_t r = 1; r <= 2; ++r) {
      const Tfftw_complex* t = FTables->Twiddles[r - 1].get();
      for (int64_t n = 0; n < Length; ++n)
        FRow[n] = Tfftw_complex(Input[n] * t[n].real(), Input[n] * t[n].imag());
      fftw_interface_execute(FRowPlan.Plan);
      const int64_t lastDirect = (half - r) / DecimationRows;
      const int64_t firstMirror = (half - r + DecimationRows - 1) / DecimationRows;
      if (Magnitudes != nullptr) {
        const double* s = FScratch.get();
        SpectrumMagnitudes(FRowOut.get(), FScratch.get(), static_cast<size_t>(m));
        for (int64_t q = 0; q <= lastDirect; ++q) Magnitudes[DecimationRows * q + r] = s[q];
        for (int64_t q = firstMirror; q < m; ++q) Magnitudes[FSize - DecimationRows * q - r] = s[q];
      }
      if (Spectrum != nullptr) {
        const Tfftw_complex* y = FRowOut.get();
        for (int64_t q = 0; q <= lastDirect; ++q) Spectrum[DecimationRows * q + r] = y[q];
        for (int64_t q = firstMirror; q < m; ++q)
          Spectrum[FSize - DecimationRows * q - r] = std::conj(y[q]);
      }
    }
  }

  std::shared_ptr<const TDecimationTables> FTables;
  Tfftw_buffer<double> FReal, FScratch;
  Tfftw_buffer<Tfftw_complex> FRealOut, FRow, FRowOut;
  TPlan FRealPlan, FRowPlan;
  int64_t FLoaded = 0;  // FReal and FRow are zero from FLoaded on
};

}  // namespace

std::unique_ptr<TDecimatedDft> TDecimatedDft::CreateFor(int32_t N) {
  if (N < 2 * DecimationRows || N % (2 * DecimationRows) != 0 ||
      LargestPrimeFactor(N / DecimationRows) > 7)
    return nullptr;
  return std::make_unique<TDecimatedDftImpl>(N);
}

std::unique_ptr<TShortInputDft> TShortInputDft::CreateChirp(int32_t N, int64_t Capacity) {
  return std::make_unique<TChirpDft>(N, Capacity);
}

std::vector<std::unique_ptr<TShortInputDft>> TShortInputDft::CreateFor(int32_t N) {
  std::vector<std::unique_ptr<TShortInputDft>> result;
  if (N < 2) return result;
  // The library falls back to slow general code for a large prime factor;
  // chirp transforms are several times faster. For smooth lengths the
  // library's plan is as fast as anything here.
  if (LargestPrimeFactor(N) > 13) {
    // Inputs of a tenth of N and a buffer (a default window and the next
    // buffer): bins in two windows sharing the input's transform, with
    // convolutions of a power of two points, the capacity whatever that
    // length leaves (1340 samples for N = 11026, in 4096 points; a longer,
    // merely smooth length would cost as much as the single window). Longer
    // inputs, up to N/2: one chirp transform of about N points.
    const int64_t bins = (N / 2 + 2) / 2;
    int64_t length = 1;
    while (length < bins + N / 10) length *= 2;
    result.push_back(CreateChirpRanges(N, length - bins + 1, 2));
    result.push_back(CreateChirp(N, N / 2));
    std::sort(result.begin(), result.end(),
              [](const auto& A, const auto& B) { return A->Capacity() < B->Capacity(); });
  }
  return result;
}
