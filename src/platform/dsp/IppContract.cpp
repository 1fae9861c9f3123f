#include "IppContract.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

#include "Numeric.h"

// ---- FIR ----

// The delay line is a linear run: Line[Fill - (N - 1) .. Fill) are the last
// N - 1 inputs, oldest first, and new inputs are appended at Fill. The window
// of an output (the N inputs ending at its own sample) is then one contiguous
// run, so a block of outputs reads straight out of the line. When the line is
// full, the last N - 1 inputs move to its front: one copy of N - 1 values per
// chunk of at least 1024 samples. LinePad zeros follow the line's capacity, so
// a kernel may read a few values past the newest input.
struct IppsFIRState_64f {
  int TapsLen = 0;
  std::vector<double> ReversedTaps;  // taps[N - 1 - j] at j
  std::vector<double> ShiftedStore;  // the shifted rows, with room to align them
  ipp_detail::TFirTaps Taps{};
  std::vector<double> Line;  // N - 1 + chunk values, then LinePad zeros
  size_t Capacity = 0;       // N - 1 + chunk
  size_t Fill = 0;
};

namespace {

constexpr size_t LinePad = 16;

// The FIR kernel. Every output is one dot product of the reversed taps with
// its window, summed in one fixed order shared by all variants: eight lane
// sums s0..s7 over the taps in steps of eight (lane l takes the taps i with
// i % 8 == l, below the last multiple of eight, in increasing order), folded
// as ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7)), then the taps past the
// last multiple of eight one by one. The lanes are GCC vector-extension
// operations, which round the same in every instruction set, and the tree is
// built with -ffp-contract=off (no fused multiply-adds), so every variant
// gives the same bits. The order differs from a plain left-to-right sum by
// rounding only (|difference| <= N * 2^-52 * sum of |products|).
//
// A variant computes M outputs per pass over the taps: each tap vector is
// loaded once for M windows, and the M independent sums keep the adders busy
// instead of waiting on one sum's latency.
typedef double V2D __attribute__((vector_size(16)));
typedef double V4D __attribute__((vector_size(32)));
typedef double V8D __attribute__((vector_size(64)));

// V is the register type: the eight lanes of a step are P = 8 / lanes(V)
// registers, so an instruction set's variant uses its own width without a
// change of the lane sums.
template <typename V, int M>
__attribute__((always_inline)) inline void DotProducts(const double* RT, int N, const double* W,
                                                       double* Out) {
  constexpr int Lanes = static_cast<int>(sizeof(V) / sizeof(double));
  constexpr int P = 8 / Lanes;
  V acc[M][P];
#pragma GCC unroll 16
  for (int m = 0; m < M; ++m)
#pragma GCC unroll 4
    for (int p = 0; p < P; ++p) acc[m][p] = V{};
  int i = 0;
  for (; i + 8 <= N; i += 8) {
    V t[P];
#pragma GCC unroll 4
    for (int p = 0; p < P; ++p) std::memcpy(&t[p], RT + i + p * Lanes, sizeof(V));
#pragma GCC unroll 16
    for (int m = 0; m < M; ++m) {
#pragma GCC unroll 4
      for (int p = 0; p < P; ++p) {
        V w;
        std::memcpy(&w, W + m + i + p * Lanes, sizeof w);
        acc[m][p] += t[p] * w;
      }
    }
  }
#pragma GCC unroll 16
  for (int m = 0; m < M; ++m) {
    double a[8];
    std::memcpy(a, acc[m], sizeof a);
    double sum = ((a[0] + a[4]) + (a[1] + a[5])) + ((a[2] + a[6]) + (a[3] + a[7]));
    for (int k = i; k < N; ++k) sum += RT[k] * W[m + k];
    Out[m] = sum;
  }
}

template <typename V, int M>
__attribute__((always_inline)) inline void RunKernel(const double* RT, int N, const double* W,
                                                     double* Out, int Count) {
  int j = 0;
  for (; j + M <= Count; j += M) DotProducts<V, M>(RT, N, W + j, Out + j);
  for (; j < Count; ++j) DotProducts<V, 1>(RT, N, W + j, Out + j);
}

#if defined(__x86_64__)
// Groups of eight outputs with 512-bit registers, from the shifted tap rows.
// Output m of a group reads its window from the group's own start: its lane
// sums then fall on lanes rotated by m, and row m (the taps moved m places
// on, zeros around them) puts every tap against the right input. A lane
// starts with zero products (the zeros of the row against older inputs) and
// ends with some, which leave a finite sum exactly as it is, so each lane
// adds the same products in the same order as the direct form. One window
// load per group and step serves eight outputs, one aligned tap row load
// serves every group, so no load crosses a cache line needlessly.

// The helpers of the 512-bit variant, compiled for its instruction set.
#define V4_INLINE __attribute__((always_inline, target("arch=x86-64-v4"))) inline

// X rotated down by M lanes: lane L holds X[(L + M) % 8].
template <int M>
V4_INLINE V8D RotateLanes(V8D X) {
  return __builtin_shufflevector(X, X, M & 7, (M + 1) & 7, (M + 2) & 7, (M + 3) & 7, (M + 4) & 7,
                                 (M + 5) & 7, (M + 6) & 7, (M + 7) & 7);
}

// s_l + s_(l+4) for l = 0..3 of two outputs: [a 0..3, b 0..3].
V4_INLINE V8D FoldLevel1(V8D A, V8D B) {
  return __builtin_shufflevector(A, B, 0, 1, 2, 3, 8, 9, 10, 11) +
         __builtin_shufflevector(A, B, 4, 5, 6, 7, 12, 13, 14, 15);
}

// Pairs of those: [a x01, c x01, a x23, c x23, b x01, d x01, b x23, d x23]
// for outputs a, b (first argument) and c, d (second).
V4_INLINE V8D FoldLevel2(V8D A, V8D C) {
  return __builtin_shufflevector(A, C, 0, 8, 2, 10, 4, 12, 6, 14) +
         __builtin_shufflevector(A, C, 1, 9, 3, 11, 5, 13, 7, 15);
}

// The fold of the eight outputs of a group, lane m of the result being output
// m: ((s0 + s4) + (s1 + s5)) + ((s2 + s6) + (s3 + s7)) over its direct-form
// lanes s0..s7, which are A[m] rotated down by m. The three levels of the
// tree run on whole vectors, two outputs' partial sums side by side (an
// addition's two operands may swap: the sum is the same).
V4_INLINE V8D FoldRotated(const V8D (&A)[8]) {
  const V8D r0 = A[0], r1 = RotateLanes<1>(A[1]), r2 = RotateLanes<2>(A[2]),
            r3 = RotateLanes<3>(A[3]), r4 = RotateLanes<4>(A[4]), r5 = RotateLanes<5>(A[5]),
            r6 = RotateLanes<6>(A[6]), r7 = RotateLanes<7>(A[7]);
  const V8D p01 = FoldLevel1(r0, r1), p23 = FoldLevel1(r2, r3), p45 = FoldLevel1(r4, r5),
            p67 = FoldLevel1(r6, r7);
  const V8D q0 = FoldLevel2(p01, p23), q4 = FoldLevel2(p45, p67);
  // x01 + x23 of outputs 0..7, in order.
  return __builtin_shufflevector(q0, q4, 0, 4, 1, 5, 8, 12, 9, 13) +
         __builtin_shufflevector(q0, q4, 2, 6, 3, 7, 10, 14, 11, 15);
}

// G groups of eight outputs in one pass over the taps (8 * G sums in
// registers, one tap row load for G multiplies).
template <int G>
V4_INLINE void DotProductsRows(const ipp_detail::TFirTaps& T, const double* W, double* Out) {
  const int n = T.N;
  const int v = n / 8 * 8;
  const double* rows = T.Shifted;
  const size_t rowLength = static_cast<size_t>(T.RowLength);
  V8D acc[G][8];
#pragma GCC unroll 8
  for (int m = 0; m < 8; ++m)
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) acc[g][m] = V8D{};
  for (int k = 0; k <= v; k += 8) {
    V8D w[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) std::memcpy(&w[g], W + 8 * g + k, sizeof w[g]);
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m) {
      V8D t;
      std::memcpy(&t, rows + m * rowLength + k, sizeof t);
      // One load for every group (the compiler would fold it into each
      // multiply, a load per group).
#if !defined(__clang__)
      __asm__("" : "+v"(t));
#endif
#pragma GCC unroll 4
      for (int g = 0; g < G; ++g) acc[g][m] += t * w[g];
    }
  }
  // The taps past the last multiple of eight one by one, for the eight
  // outputs of a group side by side (lane m is output m).
  const double* rt = T.Reversed;
#pragma GCC unroll 4
  for (int g = 0; g < G; ++g) {
    V8D sum = FoldRotated(acc[g]);
    for (int i = v; i < n; ++i) {
      V8D w;
      std::memcpy(&w, W + 8 * g + i, sizeof w);
      sum += rt[i] * w;
    }
    std::memcpy(Out + 8 * g, &sum, sizeof sum);
  }
}

// Whether Count values are all finite (a zero tap times an infinite or NaN
// input would not be zero): X - X is zero for a finite X and NaN otherwise,
// and a NaN stays in a sum.
V4_INLINE bool AllFinite(const double* X, size_t Count) {
  V8D acc[4] = {};
  size_t i = 0;
  for (; i + 32 <= Count; i += 32)
#pragma GCC unroll 4
    for (int a = 0; a < 4; ++a) {
      V8D x;
      std::memcpy(&x, X + i + 8 * a, sizeof x);
      acc[a] += x - x;
    }
  double sum = 0.0;
  for (; i < Count; ++i) sum += X[i] - X[i];
  const V8D all = (acc[0] + acc[1]) + (acc[2] + acc[3]);
  for (int l = 0; l < 8; ++l) sum += all[l];
  return sum == 0.0;
}

// Groups per pass of the 512-bit variant: 24 sums, a window per group and
// the tap row take 28 of the 32 registers.
constexpr int FirGroups = 3;
#endif  // __x86_64__

// Outputs per pass: as many sums as the vector registers hold (two sums of
// four 128-bit quarters in 16 registers; six sums of two 256-bit halves, 12
// of 16, with two for the taps and one for a window; eight 512-bit sums per
// group of the row kernel in 32).

void FirKernelBaseline(const ipp_detail::TFirTaps& T, const double* W, double* Out, int Count) {
  RunKernel<V2D, 2>(T.Reversed, T.N, W, Out, Count);
}

#if defined(__x86_64__)
__attribute__((target("arch=x86-64-v3"))) void FirKernelV3(const ipp_detail::TFirTaps& T,
                                                           const double* W, double* Out,
                                                           int Count) {
  RunKernel<V4D, 6>(T.Reversed, T.N, W, Out, Count);
}

__attribute__((target("arch=x86-64-v4"))) void FirKernelV4(const ipp_detail::TFirTaps& T,
                                                           const double* W, double* Out,
                                                           int Count) {
  int j = 0;
  if (T.Shifted != nullptr && Count >= 8 &&
      AllFinite(W, static_cast<size_t>(Count) + static_cast<size_t>(T.N) - 1)) {
    for (; j + 8 * FirGroups <= Count; j += 8 * FirGroups)
      DotProductsRows<FirGroups>(T, W + j, Out + j);
    if (j + 16 <= Count) {
      DotProductsRows<2>(T, W + j, Out + j);
      j += 16;
    }
    if (j + 8 <= Count) {
      DotProductsRows<1>(T, W + j, Out + j);
      j += 8;
    }
  }
  RunKernel<V8D, 8>(T.Reversed, T.N, W + j, Out + j, Count - j);
}
#endif

struct TFirKernelTable {
  ipp_detail::TFirKernel Kernels[3];
  int Count = 0;
  TFirKernelTable() {
    Kernels[Count++] = {"x86-64", FirKernelBaseline};
#if defined(__x86_64__)
    const int level = ipp_detail::CpuLevel();
    const bool v3 = level >= 3;
    const bool v4 = level >= 4;
    if (v3) Kernels[Count++] = {"x86-64-v3", FirKernelV3};
    if (v4) Kernels[Count++] = {"x86-64-v4", FirKernelV4};
#endif
  }
};

const TFirKernelTable& KernelTable() {
  static const TFirKernelTable table;
  return table;
}

size_t FirChunk(int TapsLen) {
  return std::max<size_t>(1024, static_cast<size_t>(TapsLen));
}

}  // namespace

namespace ipp_detail {

const TFirKernel* FirKernels(int& Count) {
  Count = KernelTable().Count;
  return KernelTable().Kernels;
}

const TFirKernel& FirKernelInUse() {
  const TFirKernelTable& t = KernelTable();
  return t.Kernels[t.Count - 1];
}

void BuildShiftedTaps(const double* Reversed, int N, std::vector<double>& Store, TFirTaps& Taps) {
  const size_t v = static_cast<size_t>(N) / 8 * 8;
  const size_t row = v + 8;
  // Eight rows, and room to move the first onto a 64-byte boundary.
  Store.assign(8 * row + 8, 0.0);
  double* base = Store.data();
  while (reinterpret_cast<uintptr_t>(base) % 64 != 0) ++base;
  for (size_t m = 0; m < 8; ++m) std::copy(Reversed, Reversed + v, base + m * row + m);
  Taps.Reversed = Reversed;
  Taps.N = N;
  Taps.Shifted = base;
  Taps.RowLength = static_cast<int>(row);
}

}  // namespace ipp_detail

IppStatus ippsFIRInitAlloc_64f(IppsFIRState_64f** ppState, const Ipp64f* pTaps, int tapsLen,
                               const Ipp64f* pDlyLine) {
  if (!ppState || !pTaps) return ippStsNullPtrErr;
  *ppState = nullptr;
  if (tapsLen < 1) return ippStsFIRLenErr;
  auto* state = new (std::nothrow) IppsFIRState_64f;
  if (!state) return ippStsMemAllocErr;
  const size_t history = static_cast<size_t>(tapsLen) - 1;
  try {
    state->TapsLen = tapsLen;
    state->ReversedTaps.assign(pTaps, pTaps + tapsLen);
    std::reverse(state->ReversedTaps.begin(), state->ReversedTaps.end());
    ipp_detail::BuildShiftedTaps(state->ReversedTaps.data(), tapsLen, state->ShiftedStore,
                                 state->Taps);
    state->Capacity = history + FirChunk(tapsLen);
    state->Line.assign(state->Capacity + LinePad, 0.0);
  } catch (const std::bad_alloc&) {
    delete state;
    return ippStsMemAllocErr;
  }
  // pDlyLine holds the last tapsLen inputs, oldest first; the oldest leaves
  // the window with the next input, so the line keeps the newer tapsLen - 1.
  if (pDlyLine) std::copy(pDlyLine + 1, pDlyLine + tapsLen, state->Line.begin());
  state->Fill = history;
  *ppState = state;
  return ippStsNoErr;
}

namespace {

// Appends up to Count inputs to the line (making room first when it is full)
// and returns how many it took; with Pad the values after them are zero (the
// block kernels may read a few of them; one output alone reads none).
size_t AppendInputs(IppsFIRState_64f& S, const double* Src, size_t Count, bool Pad) {
  const size_t history = static_cast<size_t>(S.TapsLen) - 1;
  if (S.Fill == S.Capacity) {
    std::memmove(S.Line.data(), S.Line.data() + S.Fill - history, history * sizeof(double));
    S.Fill = history;
  }
  const size_t n = std::min(Count, S.Capacity - S.Fill);
  std::memcpy(S.Line.data() + S.Fill, Src, n * sizeof(double));
  S.Fill += n;
  if (Pad) std::fill_n(S.Line.data() + S.Fill, LinePad, 0.0);
  return n;
}

}  // namespace

IppStatus ippsFIROne_64f(Ipp64f src, Ipp64f* pDstVal, IppsFIRState_64f* pState) {
  if (!pState || !pDstVal) return ippStsNullPtrErr;
  AppendInputs(*pState, &src, 1, false);
  const double* window = pState->Line.data() + pState->Fill - static_cast<size_t>(pState->TapsLen);
  ipp_detail::FirKernelInUse().Run(pState->Taps, window, pDstVal, 1);
  return ippStsNoErr;
}

IppStatus ippsFIR_64f(const Ipp64f* pSrc, Ipp64f* pDst, int numIters, IppsFIRState_64f* pState) {
  if (!pSrc || !pDst || !pState) return ippStsNullPtrErr;
  if (numIters < 0) return ippStsSizeErr;
  const auto run = ipp_detail::FirKernelInUse().Run;
  const size_t history = static_cast<size_t>(pState->TapsLen) - 1;
  size_t done = 0;
  const size_t total = static_cast<size_t>(numIters);
  while (done < total) {
    // The inputs are in the line before their outputs are written, so pDst
    // may be pSrc.
    const size_t count = AppendInputs(*pState, pSrc + done, total - done, true);
    const double* window = pState->Line.data() + pState->Fill - count - history;
    run(pState->Taps, window, pDst + done, static_cast<int>(count));
    done += count;
  }
  return ippStsNoErr;
}

IppStatus ippsFIRFree_64f(IppsFIRState_64f* pState) {
  if (!pState) return ippStsNullPtrErr;
  delete pState;
  return ippStsNoErr;
}

// ---- IIR ----

// Transposed direct form II in double precision: y = b0 x + w0,
// w[i] = b[i+1] x - a[i+1] y + w[i+1]. The history is kept in double, so a
// pole close to the unit circle (the DC remover's) does not drift.
struct IppsIIRState_32f {
  int Order = 0;
  std::vector<double> B, A;  // normalised by a0; A[0] = 1
  std::vector<double> W;     // Order values
};

IppStatus ippsIIRInitAlloc_32f(IppsIIRState_32f** ppState, const Ipp32f* pTaps, int order,
                               const Ipp32f* pDlyLine) {
  if (!ppState || !pTaps) return ippStsNullPtrErr;
  *ppState = nullptr;
  if (order < 1) return ippStsIIROrderErr;
  const double a0 = pTaps[order + 1];
  if (a0 == 0.0) return ippStsDivByZeroErr;
  auto* state = new (std::nothrow) IppsIIRState_32f;
  if (!state) return ippStsMemAllocErr;
  try {
    state->Order = order;
    state->B.resize(order + 1);
    state->A.resize(order + 1);
    state->W.assign(order, 0.0);
  } catch (const std::bad_alloc&) {
    delete state;
    return ippStsMemAllocErr;
  }
  for (int k = 0; k <= order; ++k) {
    state->B[k] = pTaps[k] / a0;
    state->A[k] = pTaps[order + 1 + k] / a0;
  }
  if (pDlyLine)
    for (int k = 0; k < order; ++k) state->W[k] = pDlyLine[k];
  *ppState = state;
  return ippStsNoErr;
}

IppStatus ippsIIR_32f_I(Ipp32f* pSrcDst, int len, IppsIIRState_32f* pState) {
  if (!pSrcDst || !pState) return ippStsNullPtrErr;
  if (len < 1) return ippStsSizeErr;
  const int order = pState->Order;
  const double* b = pState->B.data();
  const double* a = pState->A.data();
  double* w = pState->W.data();
  for (int n = 0; n < len; ++n) {
    const double x = pSrcDst[n];
    const double y = b[0] * x + w[0];
    for (int i = 0; i + 1 < order; ++i) w[i] = b[i + 1] * x - a[i + 1] * y + w[i + 1];
    w[order - 1] = b[order] * x - a[order] * y;
    pSrcDst[n] = static_cast<float>(y);
  }
  return ippStsNoErr;
}

IppStatus ippsIIRFree_32f(IppsIIRState_32f* pState) {
  if (!pState) return ippStsNullPtrErr;
  delete pState;
  return ippStsNoErr;
}

// ---- Windows ----

namespace {

// Applies w(n) for n up to the centre and mirrors it, so every window is
// exactly symmetric; for odd N the centre tap is multiplied by exactly 1.
template <typename W>
void ApplySymmetric(double* Taps, int N, W Window) {
  for (int n = 0; 2 * n < N - 1; ++n) {
    const double w = Window(n);
    Taps[n] *= w;
    Taps[N - 1 - n] *= w;
  }
}

// The modified Bessel function I0 by its power series sum ((x/2)^k / k!)^2.
// Every term is positive, so the sum has no cancellation; for the |x| <= 308
// that the Kaiser window admits the terms stay far inside the double range.
double BesselI0(double X) {
  const double q = (X / 2) * (X / 2);
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 2000; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

}  // namespace

IppStatus ippsWinBartlett_64f_I(Ipp64f* pSrcDst, int len) {
  if (!pSrcDst) return ippStsNullPtrErr;
  if (len < 3) return ippStsSizeErr;
  const double m = len - 1;
  ApplySymmetric(pSrcDst, len, [m](int n) { return 2.0 * n / m; });
  return ippStsNoErr;
}

IppStatus ippsWinBlackman_64f_I(Ipp64f* pSrcDst, int len, Ipp64f alpha) {
  if (!pSrcDst) return ippStsNullPtrErr;
  if (len < 3) return ippStsSizeErr;
  const double m = len - 1;
  const double pi = std::numbers::pi;
  ApplySymmetric(pSrcDst, len, [=](int n) {
    return (alpha + 1) / 2 - 0.5 * std::cos(2 * pi * n / m) -
           (alpha / 2) * std::cos(4 * pi * n / m);
  });
  return ippStsNoErr;
}

IppStatus ippsWinHamming_64f_I(Ipp64f* pSrcDst, int len) {
  if (!pSrcDst) return ippStsNullPtrErr;
  if (len < 3) return ippStsSizeErr;
  const double m = len - 1;
  const double pi = std::numbers::pi;
  ApplySymmetric(pSrcDst, len, [=](int n) { return 0.54 - 0.46 * std::cos(2 * pi * n / m); });
  return ippStsNoErr;
}

IppStatus ippsWinHann_64f_I(Ipp64f* pSrcDst, int len) {
  if (!pSrcDst) return ippStsNullPtrErr;
  if (len < 3) return ippStsSizeErr;
  const double m = len - 1;
  const double pi = std::numbers::pi;
  ApplySymmetric(pSrcDst, len, [=](int n) { return 0.5 - 0.5 * std::cos(2 * pi * n / m); });
  return ippStsNoErr;
}

IppStatus ippsWinKaiser_64f_I(Ipp64f* pSrcDst, int len, Ipp32f alpha) {
  if (!pSrcDst) return ippStsNullPtrErr;
  if (len < 1) return ippStsSizeErr;
  const double a = alpha;  // the single-precision value, widened exactly
  const double half = (len - 1) / 2.0;
  if (std::fabs(a) * half > 308.0 || std::isnan(a)) return ippStsHugeWinErr;
  const double denom = BesselI0(a * half);
  ApplySymmetric(pSrcDst, len, [=](int n) {
    return BesselI0(a * std::sqrt(static_cast<double>(n) * (len - 1 - n))) / denom;
  });
  return ippStsNoErr;
}

// ---- Copies, conversions, sets ----

IppStatus ippsCopy_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (len < 1) return ippStsSizeErr;
  std::memmove(pDst, pSrc, sizeof(double) * static_cast<size_t>(len));
  return ippStsNoErr;
}

namespace {

// Common argument checks of the region calls: pointers, a non-empty region,
// and rows that do not overlap (a step of at least one row's bytes).
IppStatus CheckRegion(const void* Src, int SrcStep, int SrcElem, const void* Dst, int DstStep,
                      int DstElem, IppiSize Roi) {
  if ((SrcElem && !Src) || !Dst) return ippStsNullPtrErr;
  if (Roi.width < 1 || Roi.height < 1) return ippStsSizeErr;
  if (SrcElem && SrcStep < static_cast<long long>(Roi.width) * SrcElem) return ippStsStepErr;
  if (DstStep < static_cast<long long>(Roi.width) * DstElem) return ippStsStepErr;
  return ippStsNoErr;
}

// Walks a region element by element with byte pointers, so unaligned
// interleaved samples are read and written through memcpy only.
template <typename F>
void ForRegion(const void* Src, int SrcStep, int SrcElem, void* Dst, int DstStep, int DstElem,
               IppiSize Roi, F Element) {
  for (int y = 0; y < Roi.height; ++y) {
    const uint8_t* s = static_cast<const uint8_t*>(Src) + static_cast<ptrdiff_t>(y) * SrcStep;
    uint8_t* d = static_cast<uint8_t*>(Dst) + static_cast<ptrdiff_t>(y) * DstStep;
    for (int x = 0; x < Roi.width; ++x) Element(s + x * SrcElem, d + x * DstElem);
  }
}

int16_t SaturateTo16(double V) {
  if (std::isnan(V)) return 0;
  if (V >= 32767.0) return 32767;
  if (V <= -32768.0) return -32768;
  return static_cast<int16_t>(V);
}

}  // namespace

IppStatus ippiConvert_16s32f_C1R(const Ipp16s* pSrc, int srcStep, Ipp32f* pDst, int dstStep,
                                 IppiSize roiSize) {
  IppStatus st = CheckRegion(pSrc, srcStep, 2, pDst, dstStep, 4, roiSize);
  if (st != ippStsNoErr) return st;
  ForRegion(pSrc, srcStep, 2, pDst, dstStep, 4, roiSize, [](const uint8_t* s, uint8_t* d) {
    int16_t v;
    std::memcpy(&v, s, 2);
    float f = v;
    std::memcpy(d, &f, 4);
  });
  return ippStsNoErr;
}

IppStatus ippiConvert_8u32f_C1R(const Ipp8u* pSrc, int srcStep, Ipp32f* pDst, int dstStep,
                                IppiSize roiSize) {
  IppStatus st = CheckRegion(pSrc, srcStep, 1, pDst, dstStep, 4, roiSize);
  if (st != ippStsNoErr) return st;
  ForRegion(pSrc, srcStep, 1, pDst, dstStep, 4, roiSize, [](const uint8_t* s, uint8_t* d) {
    float f = s[0];
    std::memcpy(d, &f, 4);
  });
  return ippStsNoErr;
}

IppStatus ippiConvert_32f16s_C1R(const Ipp32f* pSrc, int srcStep, Ipp16s* pDst, int dstStep,
                                 IppiSize roiSize, IppRoundMode roundMode) {
  IppStatus st = CheckRegion(pSrc, srcStep, 4, pDst, dstStep, 2, roiSize);
  if (st != ippStsNoErr) return st;
  if (roundMode != ippRndNear && roundMode != ippRndZero) return ippStsRoundModeNotSupportedErr;
  const bool nearest = roundMode == ippRndNear;
  ForRegion(pSrc, srcStep, 4, pDst, dstStep, 2, roiSize, [nearest](const uint8_t* s, uint8_t* d) {
    float f;
    std::memcpy(&f, s, 4);
    double r = nearest ? NearestEven(static_cast<double>(f)) : std::trunc(static_cast<double>(f));
    int16_t v = SaturateTo16(r);
    std::memcpy(d, &v, 2);
  });
  return ippStsNoErr;
}

IppStatus ippiSet_8u_C1R(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roiSize) {
  IppStatus st = CheckRegion(nullptr, 0, 0, pDst, dstStep, 1, roiSize);
  if (st != ippStsNoErr) return st;
  ForRegion(nullptr, 0, 0, pDst, dstStep, 1, roiSize,
            [value](const uint8_t*, uint8_t* d) { d[0] = value; });
  return ippStsNoErr;
}

IppStatus ippiSet_16s_C1R(Ipp16s value, Ipp16s* pDst, int dstStep, IppiSize roiSize) {
  IppStatus st = CheckRegion(nullptr, 0, 0, pDst, dstStep, 2, roiSize);
  if (st != ippStsNoErr) return st;
  ForRegion(nullptr, 0, 0, pDst, dstStep, 2, roiSize,
            [value](const uint8_t*, uint8_t* d) { std::memcpy(d, &value, 2); });
  return ippStsNoErr;
}

IppStatus ippiSet_32s_C1R(Ipp32s value, Ipp32s* pDst, int dstStep, IppiSize roiSize) {
  IppStatus st = CheckRegion(nullptr, 0, 0, pDst, dstStep, 4, roiSize);
  if (st != ippStsNoErr) return st;
  ForRegion(nullptr, 0, 0, pDst, dstStep, 4, roiSize,
            [value](const uint8_t*, uint8_t* d) { std::memcpy(d, &value, 4); });
  return ippStsNoErr;
}

IppStatus ippiSet_24s_C1R(Ipp32s value, Ipp8u* pDst, int dstStep, IppiSize roiSize) {
  IppStatus st = CheckRegion(nullptr, 0, 0, pDst, dstStep, 3, roiSize);
  if (st != ippStsNoErr) return st;
  const uint32_t u = static_cast<uint32_t>(value);
  const uint8_t b0 = static_cast<uint8_t>(u), b1 = static_cast<uint8_t>(u >> 8),
                b2 = static_cast<uint8_t>(u >> 16);
  ForRegion(nullptr, 0, 0, pDst, dstStep, 3, roiSize, [=](const uint8_t*, uint8_t* d) {
    d[0] = b0;
    d[1] = b1;
    d[2] = b2;
  });
  return ippStsNoErr;
}

IppStatus ippiAdd_16s_C1IRSfs(const Ipp16s* pSrc, int srcStep, Ipp16s* pSrcDst, int srcDstStep,
                              IppiSize roiSize, int scaleFactor) {
  IppStatus st = CheckRegion(pSrc, srcStep, 2, pSrcDst, srcDstStep, 2, roiSize);
  if (st != ippStsNoErr) return st;
  // A scale factor beyond +-31 leaves nothing (or saturates everything); clamp
  // it so the shifts below stay defined.
  const int sf = std::clamp(scaleFactor, -31, 31);
  ForRegion(pSrc, srcStep, 2, pSrcDst, srcDstStep, 2, roiSize, [sf](const uint8_t* s, uint8_t* d) {
    int16_t a, b;
    std::memcpy(&a, s, 2);
    std::memcpy(&b, d, 2);
    int64_t sum = int64_t{a} + b;
    if (sf > 0) {
      // Divide by 2^sf, the nearest value, halves to even.
      const int64_t q = sum >> sf;  // floor
      const int64_t rem = sum - (q * (int64_t{1} << sf));
      const int64_t half = int64_t{1} << (sf - 1);
      sum = q + ((rem > half || (rem == half && (q & 1))) ? 1 : 0);
    } else if (sf < 0) {
      sum *= int64_t{1} << -sf;
    }
    int16_t r = static_cast<int16_t>(std::clamp<int64_t>(sum, -32768, 32767));
    std::memcpy(d, &r, 2);
  });
  return ippStsNoErr;
}
