// The device side's sample work: the capture path from the device callback to
// the network's buffers (TALCaptureDelivery) and the playback path from the
// network's buffers to the device callback (TALPlaybackFeed). Both keep a
// lock-free ring between the device thread and the component side, and both
// convert the rate with a real resampler when the device runs at another rate
// than the network.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "TALAudioBuffer.h"
#include "TALPlaybackCushion.h"
#include "TALResampler.h"
#include "TALSpscRing.h"
#include "TWaveFormatExtensible.h"

// Converts one float sample (-1..1) to a PCM value of the container width, as
// SetSample stores it: 8-bit unsigned with 127 as silence, wider widths signed;
// rounds half to even and saturates.
int32_t FloatToPcm(float Value, uint16_t ContainerBits);
// The other way round, from GetSample's raw value.
float PcmToFloat(int32_t Raw, uint16_t ContainerBits);

// A network buffer of Frames frames made from interleaved float frames: its
// channel c takes block channel Map[c].
IALAudioBuffer MakePcmBuffer(const float* Block, uint32_t BlockChannels, uint32_t Frames,
                             const std::vector<uint32_t>& Map, uint32_t Rate, uint16_t ValidBits,
                             uint32_t ChannelMask);
// The same with the map as MapChannels entries at Map (a map kept on the
// caller's stack: nothing allocated besides the buffer, which comes from the
// pools).
IALAudioBuffer MakePcmBuffer(const float* Block, uint32_t BlockChannels, uint32_t Frames,
                             const uint32_t* Map, uint16_t MapChannels, uint32_t Rate,
                             uint16_t ValidBits, uint32_t ChannelMask);

class TALCaptureDelivery {
 public:
  // Before the stream starts (no other thread uses the object): the ring holds
  // at least two seconds of the device's frames, and at least sixteen periods.
  void Configure(uint32_t DeviceRate, uint32_t DeviceChannels, uint32_t NetworkRate,
                 uint32_t PeriodFrames);

  // Device thread: what the device captured. Frames that do not fit (the
  // worker has stalled for two seconds) are dropped and counted.
  void Push(const float* Input, uint32_t Frames) noexcept;

  // Worker thread: moves what the ring holds, at the network's rate, to the
  // pending frames; then TakeBlock cuts them. When more than a second (and
  // eight periods) is waiting, the worker has fallen behind: the oldest
  // frames beyond that are dropped and counted, so the latency stays bounded.
  void Collect();
  // Worker thread: the oldest Frames pending frames (DeviceChannels each),
  // when that many are pending.
  bool TakeBlock(uint32_t Frames, std::vector<float>& Block);
  uint32_t PendingFrames() const;

  // Worker thread, after taking its blocks: the next block takes Frames
  // network frames. Returns true when the device has captured them already,
  // so the worker must go round again rather than wait for a wake-up.
  bool AwaitBlock(uint32_t Frames);
  // Device thread, after Push: whether the worker now has a block to take
  // (always, with a rate converter or before the first AwaitBlock). Between
  // them, AwaitBlock and BlockDue never both miss a block that is complete.
  bool BlockDue() const noexcept;

  uint32_t DeviceChannels() const { return FChannels; }
  // Captured frames dropped because the worker fell behind.
  uint64_t OverrunFrames() const { return FOverrunFrames.load(std::memory_order_relaxed); }

 private:
  TALSpscRing<float> FRing;
  std::unique_ptr<TALResampler> FResampler;
  uint32_t FChannels = 0;
  size_t FBacklogFrames = 0;  // the most frames left waiting
  std::vector<float> FScratch;
  std::vector<float> FPending;
  size_t FPendingStart = 0;  // frames of FPending already taken
  std::atomic<uint64_t> FOverrunFrames{0};
  // Device frames the worker's next block still lacks; 0: every push is due.
  std::atomic<uint32_t> FMissingFrames{0};
};

class TALPlaybackFeed {
 public:
  // Under the owner's lock, before the stream starts: the feed fills
  // FeedChannels device channels; feed channel f plays the stream's channel
  // ChannelOffset + f, or its last channel when it has fewer.
  void Configure(uint32_t DeviceRate, uint32_t FeedChannels, uint32_t ChannelOffset,
                 uint32_t DevicePeriod);
  bool Configured() const { return FDeviceRate != 0; }

  // Sending thread, under the owner's write section.
  void StartWave(const TWaveFormatExtensible& Format);
  void Supply(const TALAudioBuffer& Buffer);
  void EndStream();
  // Frames queued for the device (a snapshot).
  uint32_t QueuedFrames() const;
  // The queue below which a pumping output asks for more.
  uint32_t LowWaterFrames() const;

  // Device thread: writes Frames frames of this feed into Output, which has
  // OutputChannels channels per frame, at channels FirstChannel onwards
  // (those beyond OutputChannels are left out). How much of the queue plays
  // is the cushion's decision (TALPlaybackCushion.h): silence until the
  // cushion is queued, silence where the queue runs dry (an underrun while a
  // stream is on), and the oldest frames dropped above the cap (an overrun).
  // ShortAllowed (a device whose own queue plays on meanwhile): once playing
  // has begun, a queue that runs short is written as it is, without silence
  // after it. Returns the frames written (silence while waiting counts).
  uint32_t Render(float* Output, uint32_t OutputChannels, uint32_t FirstChannel, uint32_t Frames,
                  bool ShortAllowed = false) noexcept;

  // The counts since Configure: underruns, every frame of silence played for
  // want of data, and frames dropped (above the cap, or lost because the
  // ring was full).
  uint64_t Underruns() const { return FCushion.Underruns(); }
  // The server-reported gaps that reached the feed (ReportServerDropout).
  uint64_t ServerDropouts() const { return FCushion.OutsideDropouts(); }
  uint64_t UnderrunFrames() const { return FCushion.SilentFrames(); }
  uint64_t Overruns() const { return FOverruns.load(std::memory_order_relaxed) + FCushion.Trims(); }
  uint64_t OverrunFrames() const {
    return FOverrunFrames.load(std::memory_order_relaxed) + FCushion.TrimmedFrames();
  }
  // Queued frames above which the oldest are dropped.
  uint32_t LatencyLimitFrames() const { return FCushion.LimitFrames(); }
  // The cushion now: what is queued before playing (re)starts.
  uint32_t CushionFrames() const { return FCushion.CushionFrames(); }
  const TALPlaybackCushion& Cushion() const { return FCushion; }

  // At each stream start, and after the queue ran dry, the device plays
  // silence until the cushion is queued: one device period to begin with,
  // or this many frames when that is more. Any thread.
  void SetPrefillFrames(uint32_t Frames) { FCushion.SetBaseFrames(Frames); }
  // The feed's source is clocked by the device's own capture (see
  // TALPlaybackCushion::SetCaptureClocked). Any thread.
  void SetCaptureClocked(bool Clocked) { FCushion.SetCaptureClocked(Clocked); }
  // The server played a gap this queue did not see: the cushion grows (see
  // TALPlaybackCushion::ReportOutsideDropout). Any thread.
  void ReportServerDropout() { FCushion.ReportOutsideDropout(); }

  // The pump request this feed's owner answered last (under the owner's lock).
  const IOWNotifyOperation& PumpRequest() const { return FPumpRequest; }
  void SetPumpRequest(IOWNotifyOperation Request) {
    FCushion.SetPaced(Request != nullptr);
    FPumpRequest = std::move(Request);
  }

 private:
  void Enqueue(const float* Frames, size_t Count);

  TALSpscRing<float> FRing;
  std::unique_ptr<TALResampler> FResampler;
  uint32_t FDeviceRate = 0;
  uint32_t FChannels = 0;
  uint32_t FOffset = 0;
  uint32_t FDevicePeriod = 0;
  TWaveFormatExtensible FFormat;
  std::vector<float> FConverted;
  std::vector<float> FResampled;
  std::vector<float> FRenderScratch;
  std::atomic<bool> FStreaming{false};
  std::atomic<uint32_t> FLastBufferFrames{0};  // at the device's rate
  std::atomic<bool> FPrefilling{false};        // a stream (re)started
  IOWNotifyOperation FPumpRequest;
  TALPlaybackCushion FCushion;
  std::atomic<uint64_t> FOverruns{0};
  std::atomic<uint64_t> FOverrunFrames{0};
};
