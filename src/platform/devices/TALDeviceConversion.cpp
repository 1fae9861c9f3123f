/*
 * Moves samples between interleaved float frames and PCM network buffers, in both directions.
 * Capture: the device thread pushes frames into TALCaptureDelivery's ring; the worker calls
 * Collect to move them (resampled where the rates differ) into the pending frames, then TakeBlock
 * to cut blocks, which MakePcmBuffer packs into buffers. AwaitBlock and BlockDue share
 * FMissingFrames so the device thread knows when to wake the worker. Playback: the sending thread
 * decodes each buffer in Supply and resamples it into TALPlaybackFeed's ring; the device thread's
 * Render drains the ring, with TALPlaybackCushion deciding how much plays. Configure must run on
 * each object before any other call.
 */
#include "TALDeviceConversion.h"

#include <algorithm>

#include "TALSampleCodec.h"

// ---------------------------------------------------------------------------
// Sample conversions

namespace {

using sample_codec::TWidth;

}  // namespace

// WithWidth runs the lambda with a compile-time width tag matching ContainerBits; pcm stays 0 if
// the lambda never runs.
int32_t FloatToPcm(float Value, uint16_t ContainerBits) {
  int32_t pcm = 0;
  sample_codec::WithWidth(ContainerBits, [&](auto Tag) {
    pcm = static_cast<int32_t>(sample_codec::EncodeFromFloat<decltype(Tag)::value>(Value));
  });
  return pcm;
}

// Inverse of FloatToPcm, by way of the stored byte layout rather than arithmetic on Raw.
float PcmToFloat(int32_t Raw, uint16_t ContainerBits) {
  // The raw value as GetSample gives it, laid out as stored, then decoded.
  uint8_t bytes[4];
  const uint32_t u = static_cast<uint32_t>(Raw);
  // Lays Raw out low byte first, so a 16-bit value 0x1234 becomes bytes 34 12 00 00, and
  // LoadSigned reads only the width's leading bytes.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(u >> (8 * i));
  float value = 0.0f;
  sample_codec::WithWidth(ContainerBits, [&](auto Tag) {
    constexpr TWidth w = decltype(Tag)::value;
    value = sample_codec::DecodeToFloat<w>(sample_codec::LoadSigned<w>(bytes));
  });
  return value;
}

IALAudioBuffer MakePcmBuffer(const float* Block, uint32_t BlockChannels, uint32_t Frames,
                             const std::vector<uint32_t>& Map, uint32_t Rate, uint16_t ValidBits,
                             uint32_t ChannelMask) {
  // The map's size is narrowed to uint16_t, so a map of more than 65535 entries would wrap.
  return MakePcmBuffer(Block, BlockChannels, Frames, Map.data(), static_cast<uint16_t>(Map.size()),
                       Rate, ValidBits, ChannelMask);
}

IALAudioBuffer MakePcmBuffer(const float* Block, uint32_t BlockChannels, uint32_t Frames,
                             const uint32_t* Map, uint16_t MapChannels, uint32_t Rate,
                             uint16_t ValidBits, uint32_t ChannelMask) {
  const uint16_t channels = MapChannels;
  IALAudioBuffer buffer = TALAudioBuffer::Create(Rate, ValidBits, channels, Frames, ChannelMask);
  uint8_t* data = buffer->WriteData();
  // A buffer without sample storage, or with no channels, goes back empty rather than filled.
  if (!sample_codec::HasSamples(data, Frames) || channels == 0) return buffer;
  const size_t align = buffer->BlockAlign();
  sample_codec::WithWidth(buffer->BitsPerSample(), [&](auto Tag) {
    constexpr TWidth w = decltype(Tag)::value;
    // Channel c is written at byte offset c * sample width within each frame, stepping BlockAlign
    // bytes per frame, and reads block channel Map[c] with a stride of BlockChannels floats.
    for (uint16_t c = 0; c < channels; ++c)
      sample_codec::WriteChannel<w>(
          data + c * sample_codec::Bytes<w>, align, Frames, Block + Map[c],
          [](float V) { return sample_codec::EncodeFromFloat<w>(V); }, BlockChannels);
  });
  return buffer;
}

// ---------------------------------------------------------------------------
// TALCaptureDelivery

void TALCaptureDelivery::Configure(uint32_t DeviceRate, uint32_t DeviceChannels,
                                   uint32_t NetworkRate, uint32_t PeriodFrames) {
  FChannels = std::max<uint32_t>(DeviceChannels, 1);
  // Backlog is a second of device frames, or eight periods when that is more; at 48000 Hz with
  // 480-frame periods that is max(48000, 3840) = 48000 frames, and the ring gets twice that.
  FBacklogFrames = std::max<size_t>(DeviceRate, static_cast<size_t>(PeriodFrames) * 8);
  FRing.Reset(2 * FBacklogFrames * FChannels);
  FResampler.reset();
  // The resampler exists only while the device and network rates differ; AwaitBlock uses its
  // presence to count frames differently.
  if (DeviceRate != NetworkRate)
    FResampler =
        std::make_unique<TALResampler>(DeviceRate, NetworkRate, static_cast<uint16_t>(FChannels));
  FPending.clear();
  FPendingStart = 0;
  FOverrunFrames.store(0, std::memory_order_relaxed);
  FMissingFrames.store(0, std::memory_order_relaxed);
}

void TALCaptureDelivery::Push(const float* Input, uint32_t Frames) noexcept {
  if (Input == nullptr || FChannels == 0) return;
  // Counts whole frames only, so a partial frame is never written into the ring.
  const size_t fit = std::min<size_t>(Frames, FRing.WriteAvailable() / FChannels);
  FRing.Write(Input, fit * FChannels);
  if (fit < Frames) FOverrunFrames.fetch_add(Frames - fit, std::memory_order_relaxed);
}

void TALCaptureDelivery::Collect() {
  size_t frames = FRing.ReadAvailable() / FChannels;
  // Anything past the backlog is skipped from the ring's read side, so the latest FBacklogFrames
  // survive.
  if (frames > FBacklogFrames) {
    // Drop the oldest: what plays next is recent.
    const size_t drop = frames - FBacklogFrames;
    FRing.Skip(drop * FChannels);
    FOverrunFrames.fetch_add(drop, std::memory_order_relaxed);
    frames = FBacklogFrames;
  }
  if (frames == 0) return;
  // Drop what was already taken before the pending frames grow again.
  if (FPendingStart > 0) {
    FPending.erase(FPending.begin(),
                   FPending.begin() + static_cast<std::ptrdiff_t>(FPendingStart * FChannels));
    FPendingStart = 0;
  }
  FScratch.resize(frames * FChannels);
  FRing.Read(FScratch.data(), frames * FChannels);
  if (FResampler)
    FResampler->Process(FScratch.data(), frames, FPending);
  else
    FPending.insert(FPending.end(), FScratch.begin(), FScratch.end());
}

uint32_t TALCaptureDelivery::PendingFrames() const {
  // Frames already handed out by TakeBlock are subtracted, since they stay in FPending until the
  // next Collect erases them.
  return static_cast<uint32_t>(FPending.size() / std::max<uint32_t>(FChannels, 1) - FPendingStart);
}

bool TALCaptureDelivery::AwaitBlock(uint32_t Frames) {
  // With a converter, captured and network frames are not counted alike:
  // every push wakes the worker.
  if (FResampler || FChannels == 0 || Frames == 0) {
    FMissingFrames.store(0, std::memory_order_seq_cst);
    return false;
  }
  const uint32_t pending = PendingFrames();
  if (pending >= Frames) {
    FMissingFrames.store(0, std::memory_order_seq_cst);
    return true;
  }
  // Example: a block of 200 with 150 pending stores 50, so the device wakes the worker once its
  // ring holds 50 frames.
  const uint32_t missing = Frames - pending;
  FMissingFrames.store(missing, std::memory_order_seq_cst);
  // Pairs with the fence in BlockDue: either the device sees the new count,
  // or this sees what the device wrote before it looked at the old one.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // Rechecks the ring after publishing the count, catching frames pushed before the device could
  // see it.
  return FRing.ReadAvailable() / FChannels >= missing;
}

bool TALCaptureDelivery::BlockDue() const noexcept {
  // Fence first, so this load is ordered after the device's preceding ring write.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const uint32_t missing = FMissingFrames.load(std::memory_order_seq_cst);
  return missing == 0 || FRing.ReadAvailable() / FChannels >= missing;
}

bool TALCaptureDelivery::TakeBlock(uint32_t Frames, std::vector<float>& Block) {
  if (Frames == 0 || PendingFrames() < Frames) return false;
  // Copies rather than moves, leaving the consumed frames for Collect to erase.
  const auto first = FPending.begin() + static_cast<std::ptrdiff_t>(FPendingStart * FChannels);
  Block.assign(first, first + static_cast<std::ptrdiff_t>(static_cast<size_t>(Frames) * FChannels));
  FPendingStart += Frames;
  return true;
}

// ---------------------------------------------------------------------------
// TALPlaybackFeed

namespace {
constexpr uint32_t kRenderChunk = 512;  // frames per copy out of the ring
}

void TALPlaybackFeed::Configure(uint32_t DeviceRate, uint32_t FeedChannels, uint32_t ChannelOffset,
                                uint32_t DevicePeriod) {
  FDeviceRate = DeviceRate;
  FChannels = std::max<uint32_t>(FeedChannels, 1);
  FOffset = ChannelOffset;
  FDevicePeriod = DevicePeriod;
  FCushion.Configure(DeviceRate, DevicePeriod);
  // The ring holds a second at least, and four times the largest limit (the
  // cap and one period).
  const uint32_t limit = FCushion.CapFrames() + DevicePeriod;
  // Example: 48000 Hz, cap 2000, period 1024 gives limit 3024; 4 * 3024 = 12096 is below 48000, so
  // the ring holds 48000 frames.
  FRing.Reset(std::max<size_t>(DeviceRate, 4 * static_cast<size_t>(limit)) * FChannels);
  // Render copies through this scratch, which is why it reads at most kRenderChunk frames at a
  // time.
  FRenderScratch.assign(static_cast<size_t>(kRenderChunk) * FChannels, 0.0f);
  FResampler.reset();
  FStreaming.store(false, std::memory_order_relaxed);
  FPrefilling.store(false, std::memory_order_relaxed);
  FOverruns.store(0, std::memory_order_relaxed);
  FOverrunFrames.store(0, std::memory_order_relaxed);
}

void TALPlaybackFeed::StartWave(const TWaveFormatExtensible& Format) {
  FFormat = Format;
  // A new stream starts with a fresh converter (no tail of the last one).
  FResampler.reset();
  // Prefilling is set before the release store of FStreaming, so a device thread that acquires the
  // streaming flag also sees the prefill request.
  FPrefilling.store(true, std::memory_order_relaxed);
  FStreaming.store(true, std::memory_order_release);
}

void TALPlaybackFeed::EndStream() {
  FStreaming.store(false, std::memory_order_release);
  FPrefilling.store(false, std::memory_order_relaxed);
  FPumpRequest.reset();
  FCushion.SetPaced(false);
}

void TALPlaybackFeed::Supply(const TALAudioBuffer& Buffer) {
  if (!Configured()) return;
  const uint32_t frames = Buffer.FrameCount();
  const uint16_t streamChannels = Buffer.Channels();
  const uint32_t rate = Buffer.SampleRate();
  if (frames == 0 || streamChannels == 0 || rate == 0) return;
  // A buffer arriving without a preceding start-wave, or after EndStream, still starts a stream
  // and its prefill.
  if (!FStreaming.exchange(true, std::memory_order_acq_rel))
    FPrefilling.store(true, std::memory_order_relaxed);
  // The buffer length at the device's rate: 200 frames at 11025 Hz into 48000 Hz is 200 * 48000 /
  // 11025 = 870.
  FLastBufferFrames.store(static_cast<uint32_t>(static_cast<uint64_t>(frames) * FDeviceRate / rate),
                          std::memory_order_relaxed);

  FConverted.resize(static_cast<size_t>(frames) * FChannels);
  const uint8_t* data = Buffer.ReadData();
  const size_t align = Buffer.BlockAlign();
  sample_codec::WithWidth(Buffer.BitsPerSample(), [&](auto Tag) {
    constexpr TWidth w = decltype(Tag)::value;
    for (uint32_t c = 0; c < FChannels; ++c) {
      // A mono stream feeding two channels reads channel 0 for both; with offset 0, a four-channel
      // stream feeds channels 0 and 1.
      const auto source = std::min<uint32_t>(FOffset + c, streamChannels - 1u);
      sample_codec::ReadChannel(
          data + source * sample_codec::Bytes<w>, align, frames, FConverted.data() + c,
          [](const uint8_t* P) {
            return sample_codec::DecodeToFloat<w>(sample_codec::LoadSigned<w>(P));
          },
          FChannels);
    }
  });

  // On a matching rate the converter is dropped, so a later rate change starts a fresh one without
  // an old tail.
  if (rate == FDeviceRate) {
    FResampler.reset();
    Enqueue(FConverted.data(), frames);
    return;
  }
  // The converter is kept across buffers only while the input rate stays the same.
  if (!FResampler || FResampler->InRate() != rate)
    FResampler =
        std::make_unique<TALResampler>(rate, FDeviceRate, static_cast<uint16_t>(FChannels));
  FResampled.clear();
  FResampler->Process(FConverted.data(), frames, FResampled);
  Enqueue(FResampled.data(), FResampled.size() / FChannels);
}

void TALPlaybackFeed::Enqueue(const float* Frames, size_t Count) {
  // Counts whole frames against the free space; any excess is dropped rather than overwriting
  // queued audio.
  const size_t fit = std::min(Count, FRing.WriteAvailable() / FChannels);
  FRing.Write(Frames, fit * FChannels);
  if (fit < Count) {
    // The device has stopped taking frames (the cushion's limit keeps the
    // queue under a quarter of the ring while it runs): what does not fit is
    // lost.
    FOverruns.fetch_add(1, std::memory_order_relaxed);
    FOverrunFrames.fetch_add(Count - fit, std::memory_order_relaxed);
  }
}

uint32_t TALPlaybackFeed::QueuedFrames() const {
  if (!Configured()) return 0;
  return static_cast<uint32_t>(FRing.ReadAvailable() / FChannels);
}

uint32_t TALPlaybackFeed::LowWaterFrames() const {
  // Two periods or 50 ms, whichever is more: 480-frame periods at 48000 Hz give max(960, 2400) =
  // 2400.
  return std::max(2 * FDevicePeriod, FDeviceRate / 20);
}

uint32_t TALPlaybackFeed::Render(float* Output, uint32_t OutputChannels, uint32_t FirstChannel,
                                 uint32_t Frames, bool ShortAllowed) noexcept {
  // Nothing can be written here, but Frames is still reported as done.
  if (Output == nullptr || FirstChannel >= OutputChannels) return Frames;
  // Feed channels that would fall past the output's last channel are left out.
  const uint32_t used = std::min(FChannels, OutputChannels - FirstChannel);
  auto silence = [&](uint32_t From) {
    for (uint32_t f = From; f < Frames; ++f)
      for (uint32_t c = 0; c < used; ++c)
        Output[static_cast<size_t>(f) * OutputChannels + FirstChannel + c] = 0.0f;
  };
  if (!Configured()) {
    silence(0);
    return Frames;
  }

  const size_t queued = FRing.ReadAvailable() / FChannels;
  // The prefill flag is consumed by exchange, so only one Render call sees a stream (re)start.
  const TALPlaybackCushion::TStep step =
      FCushion.Next(queued, Frames, FStreaming.load(std::memory_order_acquire),
                    FPrefilling.exchange(false, std::memory_order_relaxed),
                    FLastBufferFrames.load(std::memory_order_relaxed), ShortAllowed);
  // The cushion's trim of the oldest frames above its cap happens before anything plays.
  if (step.Skip > 0) FRing.Skip(static_cast<size_t>(step.Skip) * FChannels);

  uint32_t done = 0;
  const uint32_t available = step.Play;
  while (done < available) {
    const uint32_t n = std::min(kRenderChunk, available - done);
    FRing.Read(FRenderScratch.data(), static_cast<size_t>(n) * FChannels);
    for (uint32_t f = 0; f < n; ++f)
      for (uint32_t c = 0; c < used; ++c)
        Output[static_cast<size_t>(done + f) * OutputChannels + FirstChannel + c] =
            FRenderScratch[static_cast<size_t>(f) * FChannels + c];
    done += n;
  }
  // With a short step the caller plays only done frames, so no silence pads the rest.
  if (step.Short) return done;
  if (done < Frames) silence(done);
  return Frames;
}
