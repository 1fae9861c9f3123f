// The signal primitives the audio stages call, with the names, arguments and
// status codes of the Intel IPP 5.1 contract, written here in plain C++.
//
// Image-style ("ippi") calls walk a region of roiSize.height rows of
// roiSize.width elements; the steps are the distances between rows in bytes, so
// a step of BlockAlign walks one channel of interleaved PCM frames. Pointers
// into interleaved data need not be aligned to their element size.
//
// Every primitive is re-entrant; a state (FIR, IIR) belongs to one thread at a
// time.
#pragma once

#include <cstdint>
#include <vector>

#include "CpuFeatures.h"

using Ipp8u = uint8_t;
using Ipp16s = int16_t;
using Ipp32s = int32_t;
using Ipp32f = float;
using Ipp64f = double;

enum IppStatus : int {
  ippStsNoErr = 0,
  ippStsBadArgErr = -5,
  ippStsSizeErr = -6,
  ippStsNullPtrErr = -8,
  ippStsMemAllocErr = -9,
  ippStsDivByZeroErr = -10,
  ippStsStepErr = -14,
  ippStsContextMatchErr = -17,
  ippStsIIROrderErr = -25,
  ippStsFIRLenErr = -26,
  ippStsHugeWinErr = -39,
  ippStsRoundModeNotSupportedErr = -213,
};

struct IppiSize {
  int width;
  int height;
};

enum IppRoundMode : int {
  ippRndZero = 0,  // toward zero
  ippRndNear = 1,  // nearest, exact halves to the even neighbour
  ippRndFinancial = 2,
};

// ---- FIR filter on Doubles ----

// Opaque; created by ippsFIRInitAlloc_64f, freed by ippsFIRFree_64f.
struct IppsFIRState_64f;

// A state of tapsLen taps (copied) and a delay line of tapsLen samples, taken
// from pDlyLine (oldest first, as IPP orders it) or all zero when pDlyLine is
// null. ippStsNullPtrErr for a null state pointer or taps, ippStsFIRLenErr for
// tapsLen < 1, ippStsMemAllocErr when memory runs out (*ppState is then null).
IppStatus ippsFIRInitAlloc_64f(IppsFIRState_64f** ppState, const Ipp64f* pTaps, int tapsLen,
                               const Ipp64f* pDlyLine);
// One sample: *pDstVal := sum over k of taps[k] * x[n - k], then the delay line
// moves on by one sample. A null state or destination gives ippStsNullPtrErr
// and leaves *pDstVal unchanged.
IppStatus ippsFIROne_64f(Ipp64f src, Ipp64f* pDstVal, IppsFIRState_64f* pState);
// numIters samples at once: pDst[n] is exactly what ippsFIROne_64f gives for
// pSrc[n] fed after pSrc[0..n-1] (the same sums in the same order, so the
// results are bit-identical), and the delay line moves on by numIters.
// pDst may be pSrc (in place). A null pointer gives ippStsNullPtrErr and a
// negative numIters ippStsSizeErr, both leaving pDst and the state unchanged;
// numIters 0 does nothing.
IppStatus ippsFIR_64f(const Ipp64f* pSrc, Ipp64f* pDst, int numIters, IppsFIRState_64f* pState);
// Frees a state; a null state gives ippStsNullPtrErr.
IppStatus ippsFIRFree_64f(IppsFIRState_64f* pState);

// ---- IIR filter on Singles ----

struct IppsIIRState_32f;

// A direct-form state of the given order from 2 * (order + 1) taps: the
// numerator b0..b(order), then the denominator a0..a(order); all taps are
// divided by a0. y[n] = sum b[k] x[n-k] - sum(k >= 1) a[k] y[n-k]. pDlyLine
// (order values, the transposed-form delays) or a zero history when null.
// The history is kept in double precision.
// ippStsIIROrderErr for order < 1, ippStsDivByZeroErr for a0 == 0,
// ippStsNullPtrErr for a null pointer.
IppStatus ippsIIRInitAlloc_32f(IppsIIRState_32f** ppState, const Ipp32f* pTaps, int order,
                               const Ipp32f* pDlyLine);
// Filters len values in place and keeps the history for the next call.
IppStatus ippsIIR_32f_I(Ipp32f* pSrcDst, int len, IppsIIRState_32f* pState);
IppStatus ippsIIRFree_32f(IppsIIRState_32f* pState);

// ---- Windows (in place on len Doubles) ----

// Bartlett, Blackman (alpha), Hamming, Hann: ippStsSizeErr for len < 3 (taps
// unchanged), ippStsNullPtrErr for a null array.
IppStatus ippsWinBartlett_64f_I(Ipp64f* pSrcDst, int len);
IppStatus ippsWinBlackman_64f_I(Ipp64f* pSrcDst, int len, Ipp64f alpha);
IppStatus ippsWinHamming_64f_I(Ipp64f* pSrcDst, int len);
IppStatus ippsWinHann_64f_I(Ipp64f* pSrcDst, int len);
// Kaiser with alpha in single precision: ippStsSizeErr for len < 1,
// ippStsHugeWinErr when |alpha| * (len - 1) / 2 exceeds 308 (taps unchanged).
IppStatus ippsWinKaiser_64f_I(Ipp64f* pSrcDst, int len, Ipp32f alpha);

// ---- Copies, conversions, sets ----

// ippStsSizeErr for len < 1.
IppStatus ippsCopy_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len);

// Element-wise to float: exact.
IppStatus ippiConvert_16s32f_C1R(const Ipp16s* pSrc, int srcStep, Ipp32f* pDst, int dstStep,
                                 IppiSize roiSize);
IppStatus ippiConvert_8u32f_C1R(const Ipp8u* pSrc, int srcStep, Ipp32f* pDst, int dstStep,
                                IppiSize roiSize);
// Float to 16-bit: ippRndNear rounds to nearest with ties to even, ippRndZero
// truncates; saturated to -32768..32767 (NaN gives 0).
IppStatus ippiConvert_32f16s_C1R(const Ipp32f* pSrc, int srcStep, Ipp16s* pDst, int dstStep,
                                 IppiSize roiSize, IppRoundMode roundMode);

// A value into every element of the region.
IppStatus ippiSet_8u_C1R(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiSet_16s_C1R(Ipp16s value, Ipp16s* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiSet_32s_C1R(Ipp32s value, Ipp32s* pDst, int dstStep, IppiSize roiSize);
// The 24-bit counterpart: the three low bytes of value, little-endian, into
// each element (elements are three bytes wide).
IppStatus ippiSet_24s_C1R(Ipp32s value, Ipp8u* pDst, int dstStep, IppiSize roiSize);

// pSrcDst := saturate(pSrcDst + pSrc) scaled by 2^-scaleFactor (0 for a plain
// saturating add), rounded to nearest even when scaling down.
IppStatus ippiAdd_16s_C1IRSfs(const Ipp16s* pSrc, int srcStep, Ipp16s* pSrcDst, int srcDstStep,
                              IppiSize roiSize, int scaleFactor);

// ---- Inspection for tests and benchmarks ----

namespace ipp_detail {

// The taps of a FIR state as the kernels read them: the reversed taps, and
// eight rows of RowLength values in which row m holds m zeros, the first
// N / 8 * 8 reversed taps, then zeros (64-byte aligned; null when absent).
struct TFirTaps {
  const double* Reversed = nullptr;
  int N = 0;
  const double* Shifted = nullptr;
  int RowLength = 0;
};

// Fills Store with the shifted rows of Reversed and points Taps at both.
void BuildShiftedTaps(const double* Reversed, int N, std::vector<double>& Store, TFirTaps& Taps);

// One compiled variant of the FIR block kernel: Out[j] := the dot product of
// the reversed taps with Window[j..j+N-1] for j in 0..Count-1, summed in the
// order every variant shares. Window must be readable for 8 values past
// Window[Count + N - 2] (any finite values).
struct TFirKernel {
  const char* Name;
  void (*Run)(const TFirTaps& Taps, const double* Window, double* Out, int Count);
};

// The variants this CPU can run, the baseline first; FirKernelInUse() is the
// one the primitives above call.
const TFirKernel* FirKernels(int& Count);
const TFirKernel& FirKernelInUse();
// The processor's x86-64 level, for code compiled per level: 0 (baseline),
// 3 (x86-64-v3) or 4 (x86-64-v4); 0 elsewhere. Found once.
inline int CpuLevel() {
  return CpuX86Level();
}

}  // namespace ipp_detail
