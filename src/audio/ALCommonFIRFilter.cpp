#include "ALCommonFIRFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "IppContract.h"
#include "TALSampleCodec.h"

namespace {

using sample_codec::TWidth;

// The container widths that are filtered: 8 bits or fewer are stored as
// 8-bit samples, 9 to 16 as 16-bit ones.
uint16_t FilteredContainer(uint16_t ContainerBits) {
  if (ContainerBits >= 1 && ContainerBits <= 8) return 8;
  if (ContainerBits >= 9 && ContainerBits <= 16) return 16;
  if (ContainerBits == 24 || ContainerBits == 32) return ContainerBits;
  return 0;
}

// Whether a buffer's samples are laid out as the stored format says; a buffer
// of another shape would be read past its end, so it passes unchanged.
bool LayoutMatches(const TALAudioBuffer& Buffer, uint16_t Container, uint16_t Channels) {
  return Container != 0 && Buffer.Channels() == Channels && Buffer.BitsPerSample() == Container;
}

// Samples go through the filter in runs of this many, converted into a
// scratch block on the stack (no allocation per buffer).
constexpr size_t RunFrames = 1024;

// Filters Count samples of one channel, Stride bytes apart, from In into Out
// (which may be In): each sample is read as its signed value (8-bit less 127,
// the platform's 8-bit silence), filtered, and stored with the symmetric
// clamp and nearest-even rounding. A null state leaves the values as they
// were (the primitive reports an error and does not touch them), so the
// samples only pass the clamps.
template <TWidth W>
void FilterRun(const uint8_t* In, uint8_t* Out, size_t Stride, size_t Count,
               IppsFIRState_64f* State) {
  double scratch[RunFrames];
  for (size_t done = 0; done < Count; done += RunFrames) {
    const size_t n = std::min(RunFrames, Count - done);
    const size_t offset = done * Stride;
    sample_codec::ReadSigned<W>(In + offset, Stride, n, scratch);
    ippsFIR_64f(scratch, scratch, static_cast<int>(n), State);
    sample_codec::WriteSymmetric<W>(Out + offset, Stride, n, scratch);
  }
}

// Eight doubles, and eight 16-bit samples of one or two channels. The
// helpers below are inlined into each instruction set's pass, so the vector
// argument passing the compiler warns about (for this whole file) never
// happens.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double V8D __attribute__((vector_size(64)));
typedef int32_t V8I __attribute__((vector_size(32)));
typedef int16_t V8S __attribute__((vector_size(16)));
typedef int16_t V16S __attribute__((vector_size(32)));

// Eight 16-bit samples as doubles: exact.
__attribute__((always_inline)) inline V8D DecodeS16(V8S X) {
  return __builtin_convertvector(__builtin_convertvector(X, V8I), V8D);
}

// sample_codec::EncodeSymmetric<S16> on eight values at once: NaN to zero,
// the clamp to +-32767, nearest with ties to even by the same addition and
// subtraction, so each value is stored exactly as the one-sample form
// stores it.
__attribute__((always_inline)) inline V8S EncodeSymmetricS16(V8D Y) {
  constexpr double max = 32767.0;
  constexpr double shift = 6755399441055744.0;  // 1.5 * 2^52
  const V8D zero = {};
  V8D y = Y == Y ? Y : zero;
  y = y < -max ? zero - max : y;
  y = y > max ? zero + max : y;
  y = (y + shift) - shift;
  return __builtin_convertvector(__builtin_convertvector(y, V8I), V8S);
}

// Every channel of Frames interleaved 16-bit frames of Ch (1 or 2)
// channels, in place, in runs of RunFrames: one pass over a run's frames
// splits it into one block of values per channel, each block goes through its
// channel's state, and one pass puts the results back, eight frames per step.
// Each sample is converted and filtered exactly as FilterRun does it.
template <int Ch>
__attribute__((always_inline)) inline void FilterFramesS16(uint8_t* Data, size_t Frames,
                                                           IppsFIRState_64f* const* States) {
  constexpr TWidth w = TWidth::S16;
  constexpr size_t stride = 2 * Ch;
  alignas(64) double scratch[Ch][RunFrames];
  for (size_t done = 0; done < Frames; done += RunFrames) {
    const size_t n = std::min(RunFrames, Frames - done);
    uint8_t* p = Data + done * stride;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      if constexpr (Ch == 1) {
        V8S x;
        std::memcpy(&x, p + i * stride, sizeof x);
        const V8D d = DecodeS16(x);
        std::memcpy(&scratch[0][i], &d, sizeof d);
      } else {
        V16S x;
        std::memcpy(&x, p + i * stride, sizeof x);
        const V8D l = DecodeS16(__builtin_shufflevector(x, x, 0, 2, 4, 6, 8, 10, 12, 14));
        const V8D r = DecodeS16(__builtin_shufflevector(x, x, 1, 3, 5, 7, 9, 11, 13, 15));
        std::memcpy(&scratch[0][i], &l, sizeof l);
        std::memcpy(&scratch[1][i], &r, sizeof r);
      }
    }
    for (; i < n; ++i)
      for (int c = 0; c < Ch; ++c)
        scratch[c][i] = sample_codec::LoadSigned<w>(p + i * stride + c * 2u);
    for (int c = 0; c < Ch; ++c)
      ippsFIR_64f(scratch[c], scratch[c], static_cast<int>(n), States[c]);
    i = 0;
    for (; i + 8 <= n; i += 8) {
      V8D l;
      std::memcpy(&l, &scratch[0][i], sizeof l);
      if constexpr (Ch == 1) {
        const V8S y = EncodeSymmetricS16(l);
        std::memcpy(p + i * stride, &y, sizeof y);
      } else {
        V8D r;
        std::memcpy(&r, &scratch[1][i], sizeof r);
        const V8S a = EncodeSymmetricS16(l), b = EncodeSymmetricS16(r);
        const V16S y =
            __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
        std::memcpy(p + i * stride, &y, sizeof y);
      }
    }
    for (; i < n; ++i)
      for (int c = 0; c < Ch; ++c)
        sample_codec::StoreLow<w>(
            p + i * stride + c * 2u,
            static_cast<uint32_t>(sample_codec::EncodeSymmetric<w>(scratch[c][i])));
  }
}

using TFilterFrames = void (*)(uint8_t* Data, size_t Frames, IppsFIRState_64f* const* States);

// The passes compiled for each instruction set level; the results are the
// same in each (integer conversions, comparisons, and one rounding addition
// and an exact subtraction per sample).
template <int Ch>
void FilterFramesBaseline(uint8_t* Data, size_t Frames, IppsFIRState_64f* const* States) {
  FilterFramesS16<Ch>(Data, Frames, States);
}

#if defined(__x86_64__)
template <int Ch>
__attribute__((target("arch=x86-64-v3"))) void FilterFramesV3(uint8_t* Data, size_t Frames,
                                                              IppsFIRState_64f* const* States) {
  FilterFramesS16<Ch>(Data, Frames, States);
}

template <int Ch>
__attribute__((target("arch=x86-64-v4"))) void FilterFramesV4(uint8_t* Data, size_t Frames,
                                                              IppsFIRState_64f* const* States) {
  FilterFramesS16<Ch>(Data, Frames, States);
}

#endif

template <int Ch>
TFilterFrames FilterFramesFor() {
#if defined(__x86_64__)
  switch (ipp_detail::CpuLevel()) {
    case 4:
      return FilterFramesV4<Ch>;
    case 3:
      return FilterFramesV3<Ch>;
    default:
      break;
  }
#endif
  return FilterFramesBaseline<Ch>;
}

}  // namespace

TALCommonFIRFilter::TALCommonFIRFilter(TComponent* AOwner) : TALCommonFilter(AOwner) {
  FWindowType = wtHamming;
  FNumTaps = 41;
  FAlpha = 1.0;
  FHistoryPos = 0;
  FDesigned = false;
  FRedesignPending = false;
}

TALCommonFIRFilter::~TALCommonFIRFilter() {
  TOWLockSection stop = FLock->StopLock();
  ResetStream();
}

void TALCommonFIRFilter::GetPublishedProperties(TPropList& List) const {
  TALCommonFilter::GetPublishedProperties(List);
  List.push_back(PropEnum<TALCommonFIRFilter, TSLWindowType>(
      "WindowType", &TALCommonFIRFilter::WindowType, &TALCommonFIRFilter::SetWindowType,
      SLWindowTypeNames));
  List.push_back(PropFloat<TALCommonFIRFilter>("Alpha", &TALCommonFIRFilter::Alpha,
                                               &TALCommonFIRFilter::SetAlpha));
  List.push_back(PropInt<TALCommonFIRFilter>("NumTaps", &TALCommonFIRFilter::NumTaps,
                                             &TALCommonFIRFilter::SetNumTaps));
}

void TALCommonFIRFilter::SetNumTaps(int32_t Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  if (Value < 5) Value = 5;
  if (Value > MaxNumTaps) Value = MaxNumTaps;
  if (Value % 2 == 0) ++Value;
  if (Value == FNumTaps) return;
  FNumTaps = Value;
  RequestRedesign();
}

void TALCommonFIRFilter::SetAlpha(double Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  if (std::isnan(Value) || Value == FAlpha) return;
  FAlpha = Value;
  RequestRedesign();
}

void TALCommonFIRFilter::SetWindowType(TSLWindowType Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  if (Value == FWindowType) return;
  FWindowType = Value;
  RequestRedesign();
}

void TALCommonFIRFilter::RequestRedesign() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // Without a design the next stream start uses the new values anyway.
  if (FDesigned) FRedesignPending = true;
}

void TALCommonFIRFilter::StartWave(const IOWNotifyOperation& Operation) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // The start-wave has gone downstream before the taps are designed; the
  // stream's buffers follow on this thread.
  TALCommonFilter::StartWave(Operation);
  RebuildFilter(true);
}

void TALCommonFIRFilter::ResetStream() {
  TALCommonFilter::ResetStream();
  if (!FDesigned) return;
  for (IppsFIRState_64f*& state : FStates) {
    if (state != nullptr) ippsFIRFree_64f(state);
    state = nullptr;
  }
  FDesigned = false;
}

void TALCommonFIRFilter::RebuildFilter(bool StreamStart) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  ResetStream();
  // A design that fails (a stream without a usable rate) leaves the stage
  // without a ring, so the stream's buffers pass unchanged.
  if (StreamStart) {
    FHistory.reset();
    FPrimeOut.reset();
  }
  FTaps.assign(static_cast<size_t>(FNumTaps), 0.0);
  DesignTaps(FTaps);

  const uint16_t channels = FFormat.nChannels;
  FStates.assign(channels, nullptr);
  for (IppsFIRState_64f*& state : FStates)
    ippsFIRInitAlloc_64f(&state, FTaps.data(), FNumTaps, nullptr);
  FDesigned = true;
  FRedesignPending = false;

  if (StreamStart) {
    // The ring takes the stream's container width so that frames go in and
    // out of it unconverted.
    const uint16_t bits = FFormat.wBitsPerSample == 0   ? 8
                          : FFormat.wBitsPerSample > 32 ? 32
                                                        : FFormat.wBitsPerSample;
    const uint32_t frames = static_cast<uint32_t>(FNumTaps / 2);
    FHistory = TALAudioBuffer::Create(FFormat.nSamplesPerSec, bits, channels, frames,
                                      FFormat.dwChannelMask);
    FHistory->Clear();
    FPrimeOut = TALAudioBuffer::Create(FFormat.nSamplesPerSec, bits, channels, frames,
                                       FFormat.dwChannelMask);
    FHistoryPos = 0;
  } else {
    PrimeStates();
  }
}

void TALCommonFIRFilter::PrimeStates() {
  const uint16_t container = FilteredContainer(FFormat.wBitsPerSample);
  const uint16_t channels = FFormat.nChannels;
  if (!FHistory || !FPrimeOut || !LayoutMatches(*FHistory, container, channels)) return;
  const uint32_t frames = FHistory->FrameCount();
  if (frames == 0 || channels == 0) return;
  const size_t bytes = container / 8u;
  const size_t stride = bytes * channels;
  const uint32_t oldest = static_cast<uint32_t>(FHistoryPos) % frames;
  const uint8_t* ring = FHistory->ReadData();
  uint8_t* out = FPrimeOut->WriteData();
  sample_codec::WithWidth(container, [&](auto Tag) {
    constexpr TWidth w = decltype(Tag)::value;
    for (uint16_t c = 0; c < channels; ++c) {
      IppsFIRState_64f* state = c < FStates.size() ? FStates[c] : nullptr;
      // Oldest first: from the oldest position to the end, then from 0 on;
      // each output goes to its input's position.
      const size_t first = size_t{oldest} * stride + c * bytes;
      FilterRun<w>(ring + first, out + first, stride, frames - oldest, state);
      FilterRun<w>(ring + c * bytes, out + c * bytes, stride, oldest, state);
    }
  });
}

void TALCommonFIRFilter::UpdateHistory(const TALAudioBuffer& In) {
  const uint32_t l = In.FrameCount();
  const uint32_t h = FHistory->FrameCount();
  if (h == 0 || l == 0) return;
  const uint32_t p = static_cast<uint32_t>(FHistoryPos);
  if (l > h) {
    In.CopyTo(l - h, *FHistory, 0, h);
    FHistoryPos = static_cast<int32_t>(h);
  } else if (p + l > h) {
    const uint32_t first = h - p;
    if (first > 0) In.CopyTo(0, *FHistory, p, first);
    In.CopyTo(first, *FHistory, 0, l - first);
    FHistoryPos = static_cast<int32_t>(p + l - h);
  } else {
    In.CopyTo(0, *FHistory, p, l);
    FHistoryPos = static_cast<int32_t>(p + l);
  }
}

void TALCommonFIRFilter::ProcessBuffer(const IALAudioBuffer& InBuffer, IALAudioBuffer& OutBuffer,
                                       bool&) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // Before the first start-wave there is no ring and no format: the buffer
  // passes unchanged.
  if (!FHistory) return;
  const uint16_t container = FilteredContainer(FFormat.wBitsPerSample);
  const uint16_t channels = FFormat.nChannels;
  if (!LayoutMatches(*InBuffer, container, channels)) return;

  if (FRedesignPending) RebuildFilter(false);
  UpdateHistory(*InBuffer);

  const uint32_t frames = InBuffer->FrameCount();
  // Makes In's block private first, so upstream keeps its samples.
  uint8_t* data = InBuffer->WriteData();
  // A 0-frame buffer may have no sample block at all: nothing to filter.
  if (sample_codec::HasSamples(data, frames) && channels > 0) {
    const size_t bytes = container / 8u;
    const size_t stride = bytes * channels;
    sample_codec::WithWidth(container, [&](auto Tag) {
      constexpr TWidth w = decltype(Tag)::value;
      // Mono and stereo 16-bit frames split and join in one pass each.
      if constexpr (w == TWidth::S16) {
        if (FStates.size() == channels && (channels == 1 || channels == 2)) {
          static const TFilterFrames mono = FilterFramesFor<1>();
          static const TFilterFrames stereo = FilterFramesFor<2>();
          (channels == 1 ? mono : stereo)(data, frames, FStates.data());
          return;
        }
      }
      for (uint16_t c = 0; c < channels; ++c) {
        IppsFIRState_64f* state = c < FStates.size() ? FStates[c] : nullptr;
        uint8_t* p = data + c * bytes;
        FilterRun<w>(p, p, stride, frames, state);
      }
    });
  }
  OutBuffer = InBuffer;
}
