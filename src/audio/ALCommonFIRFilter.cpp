#include "ALCommonFIRFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Numeric.h"

namespace {

// How a container width is filtered; the byte count of one sample.
enum class TSampleKind { None, U8, S16, S24, S32 };

TSampleKind KindOf(uint16_t ContainerBits) {
  if (ContainerBits >= 1 && ContainerBits <= 8) return TSampleKind::U8;
  if (ContainerBits >= 9 && ContainerBits <= 16) return TSampleKind::S16;
  if (ContainerBits == 24) return TSampleKind::S24;
  if (ContainerBits == 32) return TSampleKind::S32;
  return TSampleKind::None;
}

uint32_t BytesOf(TSampleKind Kind) {
  switch (Kind) {
    case TSampleKind::U8:
      return 1;
    case TSampleKind::S16:
      return 2;
    case TSampleKind::S24:
      return 3;
    case TSampleKind::S32:
      return 4;
    case TSampleKind::None:
      break;
  }
  return 0;
}

// Whether a buffer's samples are laid out as the stored format says; a buffer
// of another shape would be read past its end, so it passes unchanged.
bool LayoutMatches(const TALAudioBuffer& Buffer, TSampleKind Kind, uint16_t Channels) {
  return Kind != TSampleKind::None && Buffer.Channels() == Channels &&
         Buffer.BitsPerSample() == BytesOf(Kind) * 8;
}

// The value a stored sample passes to the filter. The 8-bit offset is 127 on
// both sides, the platform's 8-bit silence.
template <TSampleKind Kind>
inline double ReadSample(const uint8_t* P) {
  if constexpr (Kind == TSampleKind::U8) {
    return static_cast<double>(P[0]) - 127.0;
  } else if constexpr (Kind == TSampleKind::S16) {
    int16_t v;
    std::memcpy(&v, P, 2);
    return v;
  } else if constexpr (Kind == TSampleKind::S24) {
    int32_t v = static_cast<int32_t>(P[0] | (P[1] << 8) | (P[2] << 16));
    if (v & 0x800000) v -= 0x1000000;
    return v;
  } else {
    int32_t v;
    std::memcpy(&v, P, 4);
    return v;
  }
}

// Stores a filter output: offset, symmetric clamp, then nearest with ties to
// even. A NaN (taps designed from a non-finite parameter) is stored as silence.
template <TSampleKind Kind>
inline void WriteSample(uint8_t* P, double Y) {
  if (std::isnan(Y)) Y = 0.0;
  if constexpr (Kind == TSampleKind::U8) {
    const double v = std::clamp(Y + 127.0, 0.0, 255.0);
    P[0] = static_cast<uint8_t>(Round(v));
  } else if constexpr (Kind == TSampleKind::S16) {
    const int16_t v = static_cast<int16_t>(Round(std::clamp(Y, -32767.0, 32767.0)));
    std::memcpy(P, &v, 2);
  } else if constexpr (Kind == TSampleKind::S24) {
    const int32_t v = static_cast<int32_t>(Round(std::clamp(Y, -8388607.0, 8388607.0)));
    P[0] = static_cast<uint8_t>(v & 0xFF);
    P[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    P[2] = static_cast<uint8_t>((v >> 16) & 0xFF);
  } else {
    const int32_t v = static_cast<int32_t>(Round(std::clamp(Y, -2147483647.0, 2147483647.0)));
    std::memcpy(P, &v, 4);
  }
}

// Filters one channel in place: Count samples Stride bytes apart. A null
// state leaves every value as it was (the primitive reports an error and
// does not touch the destination), so the samples only pass the clamps.
template <TSampleKind Kind>
void FilterChannel(uint8_t* P, size_t Stride, uint32_t Count, IppsFIRState_64f* State) {
  for (uint32_t i = 0; i < Count; ++i, P += Stride) {
    const double x = ReadSample<Kind>(P);
    double y = x;
    ippsFIROne_64f(x, &y, State);
    WriteSample<Kind>(P, y);
  }
}

template <TSampleKind Kind>
void FilterBuffer(uint8_t* Data, uint16_t Channels, uint32_t Frames,
                  const std::vector<IppsFIRState_64f*>& States) {
  const size_t bytes = BytesOf(Kind);
  const size_t stride = bytes * Channels;
  for (uint16_t c = 0; c < Channels; ++c) {
    IppsFIRState_64f* state = c < States.size() ? States[c] : nullptr;
    FilterChannel<Kind>(Data + c * bytes, stride, Frames, state);
  }
}

// Feeds one channel of the ring through State, oldest frame first, writing
// the outputs to the same positions of Out.
template <TSampleKind Kind>
void PrimeChannel(const uint8_t* Ring, uint8_t* Out, size_t Stride, uint32_t Frames,
                  uint32_t OldestPos, IppsFIRState_64f* State) {
  for (uint32_t k = 0; k < Frames; ++k) {
    const uint32_t pos = (OldestPos + k) % Frames;
    const double x = ReadSample<Kind>(Ring + pos * Stride);
    double y = x;
    ippsFIROne_64f(x, &y, State);
    WriteSample<Kind>(Out + pos * Stride, y);
  }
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
  const TSampleKind kind = KindOf(FFormat.wBitsPerSample);
  const uint16_t channels = FFormat.nChannels;
  if (!FHistory || !FPrimeOut || !LayoutMatches(*FHistory, kind, channels)) return;
  const uint32_t frames = FHistory->FrameCount();
  if (frames == 0) return;
  const size_t bytes = BytesOf(kind);
  const size_t stride = bytes * channels;
  const uint32_t oldest = static_cast<uint32_t>(FHistoryPos) % frames;
  const uint8_t* ring = FHistory->ReadData();
  uint8_t* out = FPrimeOut->WriteData();
  for (uint16_t c = 0; c < channels; ++c) {
    IppsFIRState_64f* state = c < FStates.size() ? FStates[c] : nullptr;
    const uint8_t* r = ring + c * bytes;
    uint8_t* o = out + c * bytes;
    switch (kind) {
      case TSampleKind::U8:
        PrimeChannel<TSampleKind::U8>(r, o, stride, frames, oldest, state);
        break;
      case TSampleKind::S16:
        PrimeChannel<TSampleKind::S16>(r, o, stride, frames, oldest, state);
        break;
      case TSampleKind::S24:
        PrimeChannel<TSampleKind::S24>(r, o, stride, frames, oldest, state);
        break;
      case TSampleKind::S32:
        PrimeChannel<TSampleKind::S32>(r, o, stride, frames, oldest, state);
        break;
      case TSampleKind::None:
        break;
    }
  }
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
  const TSampleKind kind = KindOf(FFormat.wBitsPerSample);
  const uint16_t channels = FFormat.nChannels;
  if (!LayoutMatches(*InBuffer, kind, channels)) return;

  if (FRedesignPending) RebuildFilter(false);
  UpdateHistory(*InBuffer);

  const uint32_t frames = InBuffer->FrameCount();
  // Makes In's block private first, so upstream keeps its samples.
  uint8_t* data = InBuffer->WriteData();
  switch (kind) {
    case TSampleKind::U8:
      FilterBuffer<TSampleKind::U8>(data, channels, frames, FStates);
      break;
    case TSampleKind::S16:
      FilterBuffer<TSampleKind::S16>(data, channels, frames, FStates);
      break;
    case TSampleKind::S24:
      FilterBuffer<TSampleKind::S24>(data, channels, frames, FStates);
      break;
    case TSampleKind::S32:
      FilterBuffer<TSampleKind::S32>(data, channels, frames, FStates);
      break;
    case TSampleKind::None:
      break;
  }
  OutBuffer = InBuffer;
}
