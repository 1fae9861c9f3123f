#include "ALDelayLine.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "ClassLibError.h"
#include "IppContract.h"
#include "Numeric.h"
#include "PropertyTable.h"
#include "TClassRegistry.h"

namespace {
const bool DelayLineRegistered = (RegisterComponentClass<TALDelayLine>("TALDelayLine"), true);
}  // namespace

TALDelayLine::TALDelayLine(TComponent* AOwner) : TALCommonFilter(AOwner) {
  FDelayValue = std::make_unique<TSLDelayValue>(this, FLock, [this] { DelayValueChanged(); });
}

TALDelayLine::~TALDelayLine() {
  TOWLockSection stop = FLock->StopLock();
  FDelayValue.reset();
  FDelayBuf.reset();
}

void TALDelayLine::SetDelayValue(TSLDelayValue* Value) {
  FDelayValue->Assign(Value);
}

void TALDelayLine::GetPublishedProperties(TPropList& List) const {
  TALCommonFilter::GetPublishedProperties(List);
  List.push_back(PropObject<TALDelayLine>("DelayValue", &TALDelayLine::DelayValue));
}

void TALDelayLine::DefineProperties(TFiler& Filer) {
  TALCommonFilter::DefineProperties(Filer);
  Filer.DefineProperty(
      "Delay", [this](TReader& Reader) { ReadDelay(Reader); }, nullptr, false);
}

void TALDelayLine::ReadDelay(TReader& Reader) {
  // The old property counted frames; the mode goes first so that the value
  // is taken in frames.
  FDelayValue->SetMode(dmSamples);
  FDelayValue->SetValue(static_cast<int64_t>(Reader.ReadInteger()));
}

void TALDelayLine::CheckDelayValue(int64_t Value, TSLDelayMode Mode) const {
  const bool inMilliseconds = Mode == dmMilliseconds;
  const int64_t limit = inMilliseconds ? MaxDelayMilliseconds : MaxDelayFrames;
  if (Value <= limit) return;
  const char* unit = inMilliseconds ? " ms" : " frames";
  throw EInvalidOperation(Label() + ": a delay of " + std::to_string(Value) + unit +
                          " is beyond the limit of " + std::to_string(limit) + unit);
}

void TALDelayLine::DelayValueChanged() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // Undoing a refused write notifies again; the delay in force is unchanged.
  if (FRestoring) return;
  const int64_t value = FDelayValue->Value();
  const TSLDelayMode mode = FDelayValue->Mode();
  try {
    CheckDelayValue(value, mode);
    if (FFormatKnown) {
      // Refused before anything changes when the stream's rate makes too
      // many frames of it.
      const int64_t previous = FDelay;
      ComputeDelay();
      FDelay = previous;
    }
  } catch (...) {
    FRestoring = true;
    FDelayValue->SetMode(FAcceptedMode);
    FDelayValue->SetValue(FAcceptedValue);
    FRestoring = false;
    throw;
  }
  FAcceptedValue = value;
  FAcceptedMode = mode;
  FDelayChanged = true;
  ComputeDelay();
}

void TALDelayLine::ComputeDelay() {
  if (FFormatKnown) {
    const int64_t value = FDelayValue->Value();
    int64_t d = value;
    if (FDelayValue->Mode() == dmMilliseconds) {
      const int64_t rate = FFormat.nSamplesPerSec;
      // The value is at most the millisecond limit, so the product cannot
      // overflow.
      d = Div<int64_t>(std::min(value, MaxDelayMilliseconds) * rate, 1000);
    }
    d = std::max<int64_t>(d, 0);
    if (d > MaxDelayFrames) {
      throw EInvalidOperation(Label() + ": a delay of " + std::to_string(value) +
                              (FDelayValue->Mode() == dmMilliseconds ? " ms at " : " frames at ") +
                              std::to_string(FFormat.nSamplesPerSec) + " Hz is " +
                              std::to_string(d) + " frames, beyond the limit of " +
                              std::to_string(MaxDelayFrames) + " frames");
    }
    FDelay = d;
  }
  FDelayChanged = true;
}

std::string TALDelayLine::Label() const {
  return Name().empty() ? ClassName() : ClassName() + " " + Name();
}

IALAudioBuffer TALDelayLine::NewStreamBuffer(uint32_t Frames) const {
  // A plain PCM record may leave the valid bits empty: the container width
  // stands for them then.
  const uint16_t validBits =
      FFormat.wValidBitsPerSample != 0 ? FFormat.wValidBitsPerSample : FFormat.wBitsPerSample;
  return TALAudioBuffer::Create(FFormat.nSamplesPerSec, validBits, FFormat.nChannels, Frames,
                                FFormat.dwChannelMask);
}

void TALDelayLine::AllocateDelayBuffer() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  FDelayBuf = NewStreamBuffer(static_cast<uint32_t>(FDelay));
  FDelayBuf->Clear();
  FDelayChanged = false;
}

void TALDelayLine::ResizeDelayBuffer() {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  const uint32_t oldFrames = FDelayBuf->FrameCount();
  const uint32_t d = static_cast<uint32_t>(FDelay);
  FDelayBuf->SetFrameCount(d, true);
  if (oldFrames < d) {
    if (oldFrames == 0) {
      // Nothing held to repeat: the grown delay starts as silence.
      FDelayBuf->Clear();
    } else {
      // Hold the last old frame: each channel's grown tail repeats its sample.
      const uint16_t channels = FDelayBuf->Channels();
      const uint16_t blockAlign = FDelayBuf->BlockAlign();
      const uint16_t bits = FDelayBuf->BitsPerSample();
      const int bytesPerSample = bits / 8;
      const IppiSize roi{1, static_cast<int>(d - oldFrames)};
      std::vector<int32_t> last(channels);
      for (uint16_t c = 0; c < channels; ++c) last[c] = FDelayBuf->GetSample(oldFrames - 1, c);
      uint8_t* data = FDelayBuf->WriteData();
      for (uint16_t c = 0; c < channels; ++c) {
        uint8_t* dst = data + static_cast<size_t>(oldFrames) * blockAlign +
                       static_cast<size_t>(c) * static_cast<size_t>(bytesPerSample);
        const int32_t v = last[c];
        switch (bits) {
          case 8:
            ippiSet_8u_C1R(static_cast<Ipp8u>(v & 0xFF), dst, blockAlign, roi);
            break;
          case 16:
            ippiSet_16s_C1R(static_cast<Ipp16s>(static_cast<uint16_t>(v & 0xFFFF)),
                            reinterpret_cast<Ipp16s*>(dst), blockAlign, roi);
            break;
          case 24:
            ippiSet_24s_C1R(v, dst, blockAlign, roi);
            break;
          case 32:
            ippiSet_32s_C1R(v, reinterpret_cast<Ipp32s*>(dst), blockAlign, roi);
            break;
          default:
            break;
        }
      }
    }
  }
  FDelayChanged = false;
}

void TALDelayLine::StartWave(const IOWNotifyOperation& Operation) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  TALCommonFilter::StartWave(Operation);
  try {
    ComputeDelay();
  } catch (...) {
    // The stream's rate makes too many frames of the delay: its buffers pass
    // undelayed, and the error reaches the sender of the start-wave.
    FDelayBuf.reset();
    FDelayChanged = false;
    throw;
  }
  AllocateDelayBuffer();
}

void TALDelayLine::DoSetEnabled(bool Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  TALCommonFilter::DoSetEnabled(Value);
  // Every write, a repeated value included, starts the delay over with silence.
  if (FDelayBuf) FDelayBuf->Clear();
}

void TALDelayLine::ProcessBuffer(const IALAudioBuffer& InBuffer, IALAudioBuffer& OutBuffer, bool&) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // No stream was announced yet: there is no format to hold frames in, so the
  // buffer goes on undelayed.
  if (!FDelayBuf) return;
  if (FDelayChanged) ResizeDelayBuffer();

  const uint32_t n = InBuffer->FrameCount();
  const uint32_t d = FDelayBuf->FrameCount();
  // No delay, or nothing to delay: OutBuffer already shares the input, and
  // an empty buffer leaves the held frames as they are.
  if (d == 0 || n == 0) return;
  if (n > d) {
    IALAudioBuffer t = NewStreamBuffer(d);
    InBuffer->CopyTo(n - d, *t, 0, d);
    InBuffer->CopyTo(0, *OutBuffer, d, n - d);
    FDelayBuf->CopyTo(0, *OutBuffer, 0, d);
    FDelayBuf = std::move(t);
  } else if (n < d) {
    IALAudioBuffer t = NewStreamBuffer(d);
    InBuffer->CopyTo(0, *t, d - n, n);
    FDelayBuf->CopyTo(0, *OutBuffer, 0, n);
    FDelayBuf->CopyTo(n, *t, 0, d - n);
    FDelayBuf = std::move(t);
  } else {
    // Equal lengths: the held frames go out and the input is held, without
    // copying a sample.
    OutBuffer->Assign(*FDelayBuf);
    FDelayBuf = InBuffer;
  }
}
