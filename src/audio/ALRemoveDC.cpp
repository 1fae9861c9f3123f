#include "ALRemoveDC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Numeric.h"
#include "TALSampleCodec.h"
#include "TClassRegistry.h"

namespace {

using sample_codec::TWidth;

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
  // A 0-frame buffer has nothing to filter (and may have no sample block).
  if (frames == 0) return;
  FWork->SetSize(static_cast<size_t>(frames) * sizeof(Ipp32f));
  Ipp32f* work = FWork->As<Ipp32f>();
  const int len = static_cast<int>(frames);
  const uint8_t* src = InBuffer->ReadData();
  // Copies the shared samples before the first change; In keeps the original.
  uint8_t* dst = OutBuffer->WriteData();

  sample_codec::WithWidth(bits, [&](auto Tag) {
    constexpr TWidth w = decltype(Tag)::value;
    for (uint16_t c = 0; c < channels; ++c) {
      const uint8_t* in = src + c * bytes;
      uint8_t* out = dst + c * bytes;
      // Into single precision: 8-bit as the stored value 0..255, the others
      // signed (32-bit to the nearest float).
      if constexpr (w == TWidth::U8) {
        sample_codec::ReadChannel(in, stride, frames, work, [](const uint8_t* P) {
          return static_cast<Ipp32f>(sample_codec::LoadRaw<TWidth::U8>(P));
        });
      } else {
        sample_codec::ReadSigned<w>(in, stride, frames, work);
      }

      ippsIIR_32f_I(work, len, FStates[c]);

      if constexpr (w == TWidth::U8) {
        // The output is centred on zero; it is written back around 127, the
        // platform's 8-bit silence (the same offset as the FIR stages use),
        // nearest with ties to even and saturated to 0..255.
        sample_codec::WriteChannel<w>(out, stride, frames, work, [](Ipp32f V) {
          return sample_codec::EncodeSymmetric<TWidth::U8>(static_cast<double>(V));
        });
      } else if constexpr (w == TWidth::S16) {
        // Nearest with ties to even, saturated to -32768..32767.
        sample_codec::WriteChannel<w>(out, stride, frames, work, [](Ipp32f V) {
          return sample_codec::EncodeSaturated<TWidth::S16>(static_cast<double>(V));
        });
      } else if (sample_codec::AllWithinRoundLimit(work, frames)) {
        // 24 and 32 bits: the nearest integer's low bits, no saturation; a
        // negative 24-bit result also sets the top bit of the third byte.
        sample_codec::WriteChannel<w>(out, stride, frames, work, [](Ipp32f V) {
          const int64_t r = sample_codec::EncodeWrapped(static_cast<double>(V));
          uint32_t low = static_cast<uint32_t>(r);
          if constexpr (w == TWidth::S24) low = (low & 0xFFFFFFu) | (r < 0 ? 0x800000u : 0u);
          return low;
        });
      } else {
        // Values beyond 2^51 or not finite (only from extreme inputs): the
        // same results through the general reduction.
        for (uint32_t i = 0; i < frames; ++i) {
          const float v = work[i];
          uint32_t low = LowBitsOfNearest(static_cast<double>(v));
          if constexpr (w == TWidth::S24) {
            low &= 0xFFFFFFu;
            if (v < 0 && std::isfinite(v) && NearestEven(static_cast<double>(v)) < 0)
              low |= 0x800000u;
          }
          sample_codec::StoreLow<w>(out + static_cast<size_t>(i) * stride, low);
        }
      }
    }
  });
}

// Descriptions create the stage by class name.
static const bool registeredALRemoveDC = (RegisterComponentClass<TALRemoveDC>("TALRemoveDC"), true);
