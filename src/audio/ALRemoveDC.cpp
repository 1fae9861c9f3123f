#include "ALRemoveDC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Numeric.h"
#include "TClassRegistry.h"

namespace {

// Nearest integer with ties to even, reduced to its low 32 bits. Exact for
// every finite float (one that large is an integer already); a non-finite
// value, which a finite input cannot produce, is stored as 0.
uint32_t LowBitsOfNearest(float Value) {
  if (!std::isfinite(Value)) return 0;
  const double r = std::nearbyint(static_cast<double>(Value));
  double m = std::fmod(r, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

}  // namespace

TALRemoveDC::~TALRemoveDC() {
  TOWLockSection stop = FLock->StopLock();
  FreeStates();
}

float TALRemoveDC::CoefficientForRate(uint32_t SampleRate) {
  return static_cast<float>(1.0 - 40.0 * std::numbers::pi / static_cast<double>(SampleRate));
}

void TALRemoveDC::FreeStates() {
  for (IppsIIRState_32f* state : FStates)
    if (state != nullptr) ippsIIRFree_32f(state);
  FStates.clear();
}

void TALRemoveDC::StartWave(const IOWNotifyOperation& Operation) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  TALCommonFilter::StartWave(Operation);
  FWork = TSLBlockBuffer::Create();
  FreeStates();
  // A stream without a rate has no coefficient: it keeps no states, and its
  // buffers pass unchanged.
  if (FFormat.nSamplesPerSec == 0) return;
  const float a = CoefficientForRate(FFormat.nSamplesPerSec);
  // Numerator b0..b2, then denominator a0..a2; the primitive divides by a0.
  const Ipp32f taps[6] = {0.0f, -1.0f, 1.0f, -1.0f, a, 0.0f};
  FStates.assign(FFormat.nChannels, nullptr);
  for (IppsIIRState_32f*& state : FStates) ippsIIRInitAlloc_32f(&state, taps, 2, nullptr);
}

void TALRemoveDC::ProcessBuffer(const IALAudioBuffer& InBuffer, IALAudioBuffer& OutBuffer, bool&) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  // Before the first start-wave there is neither a state nor a scratch block.
  if (!FWork || FStates.empty()) return;
  const uint16_t channels = FFormat.nChannels;
  const uint16_t bits = FFormat.wBitsPerSample;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return;
  const int bytes = bits / 8;
  const int stride = bytes * channels;
  // A buffer laid out otherwise than the stored format would be read past its
  // end: it passes unchanged.
  if (InBuffer->Channels() != channels || InBuffer->BitsPerSample() != bits) return;
  if (FStates.size() < channels) return;

  const uint32_t frames = InBuffer->FrameCount();
  if (frames == 0) return;
  FWork->SetSize(static_cast<size_t>(frames) * sizeof(Ipp32f));
  Ipp32f* work = FWork->As<Ipp32f>();
  const int len = static_cast<int>(frames);
  const IppiSize column{1, len};
  const uint8_t* src = InBuffer->ReadData();
  // Copies the shared samples before the first change; In keeps the original.
  uint8_t* dst = OutBuffer->WriteData();

  for (uint16_t c = 0; c < channels; ++c) {
    const uint8_t* in = src + c * bytes;
    uint8_t* out = dst + c * bytes;
    switch (bits) {
      case 8:
        ippiConvert_8u32f_C1R(in, stride, work, sizeof(Ipp32f), column);
        break;
      case 16:
        ippiConvert_16s32f_C1R(reinterpret_cast<const Ipp16s*>(in), stride, work, sizeof(Ipp32f),
                               column);
        break;
      case 24:
        for (uint32_t i = 0; i < frames; ++i) {
          const uint8_t* p = in + static_cast<size_t>(i) * stride;
          int32_t v = static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
          if (v & 0x800000) v -= 0x1000000;
          work[i] = static_cast<Ipp32f>(v);
        }
        break;
      case 32:
        for (uint32_t i = 0; i < frames; ++i) {
          int32_t v;
          std::memcpy(&v, in + static_cast<size_t>(i) * stride, 4);
          work[i] = static_cast<Ipp32f>(v);
        }
        break;
    }

    ippsIIR_32f_I(work, len, FStates[c]);

    switch (bits) {
      case 8:
        // The output is centred on zero; it is written back around 127, the
        // platform's 8-bit silence (the same offset as the FIR stages use),
        // nearest with ties to even and saturated to 0..255.
        for (uint32_t i = 0; i < frames; ++i) {
          const float v = std::isnan(work[i]) ? 0.0f : work[i];
          const double s = std::clamp(static_cast<double>(v) + 127.0, 0.0, 255.0);
          out[static_cast<size_t>(i) * stride] = static_cast<uint8_t>(Round(s));
        }
        break;
      case 16:
        ippiConvert_32f16s_C1R(work, sizeof(Ipp32f), reinterpret_cast<Ipp16s*>(out), stride, column,
                               ippRndNear);
        break;
      case 24:
        for (uint32_t i = 0; i < frames; ++i) {
          const float v = work[i];
          uint32_t low = LowBitsOfNearest(v) & 0xFFFFFFu;
          if (v < 0 && std::isfinite(v) && std::nearbyint(v) < 0) low |= 0x800000u;
          uint8_t* p = out + static_cast<size_t>(i) * stride;
          p[0] = static_cast<uint8_t>(low & 0xFF);
          p[1] = static_cast<uint8_t>((low >> 8) & 0xFF);
          p[2] = static_cast<uint8_t>((low >> 16) & 0xFF);
        }
        break;
      case 32:
        for (uint32_t i = 0; i < frames; ++i) {
          const uint32_t low = LowBitsOfNearest(work[i]);
          std::memcpy(out + static_cast<size_t>(i) * stride, &low, 4);
        }
        break;
    }
  }
}

// Descriptions create the stage by class name.
static const bool registeredALRemoveDC = (RegisterComponentClass<TALRemoveDC>("TALRemoveDC"), true);
