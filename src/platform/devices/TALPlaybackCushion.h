// TALPlaybackCushion: decides, once per device period, how much of a
// playback queue the device plays, so that the queue adds as little latency
// as the delivery allows.
//
// - The cushion is what must be queued before playing starts: at a stream's
//   start it is one device period (or the base the owner sets, when that is
//   more), and playing starts as soon as that much is queued.
// - An underrun (the queue runs dry while a stream plays) grows the cushion by
//   one period, up to the cap, and playing waits until the cushion is queued
//   again. Every frame of silence played for want of data after the stream
//   first played counts, so a long dropout reads as long.
// - Once no underrun has come for a hold (two and a half seconds of
//   playing), the cushion shrinks by one period, and then by a period every
//   step, down to its base. The step is a quarter of a second, shorter where
//   the cap stands more than six periods above the base, so that from any
//   height the cushion is back at its base within four seconds of playing
//   again after the last underrun.
// - The queue gives back a period (its oldest frames are skipped) at a
//   shrink only where it has not needed that period for a whole hold: what
//   stayed queued after each period of the hold never fell below the base.
//   So the latency that underruns built follows the cushion down as far as
//   the deliveries allow, and a delivery that is late again and again within
//   the hold keeps the period it needs. A spare period that no underrun
//   built (a burst at the start left it, or the deliveries run ahead of the
//   device) is kept until it has gone unneeded for thirty seconds, and so is
//   the period a lone underrun built (the stream's first, or one ten seconds
//   after the one before): a device or server that is late now and then
//   leaves one gap, and the period it built absorbs the next hiccups. Only
//   underruns in quick succession (load) build latency that comes down with
//   the cushion. A paced source keeps its queue.
// - The queue is trimmed at once by what exceeds the cap plus one incoming
//   buffer; and where it held more than the cushion and one incoming buffer
//   at every period for a quarter of a second (a burst of deliveries
//   at the start, a device that stalled while the network went on), that
//   standing backlog is dropped and counted too, unless the source is paced
//   (for a source clocked by the device's own capture, the cushion alone is
//   the measure: see SetCaptureClocked).
//
// Threads: Configure before the stream starts; Next on the device thread
// only; SetBaseFrames and the getters from any thread. Nothing locks,
// allocates or waits.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

class TALPlaybackCushion {
 public:
  // What the device does this period: first skip Skip of the oldest queued
  // frames, then play Play frames from the queue, then silence for the rest.
  struct TStep {
    uint32_t Skip = 0;
    uint32_t Play = 0;
  };

  // Before the stream starts: the device's rate and period; resets the
  // cushion and the counts. Cap: the cushion's upper bound in frames (zero:
  // the larger of four periods and an eighth of a second); Hold: frames
  // played without underrun before the cushion first shrinks (zero: two and a
  // half seconds); the shrinks that follow take at most another 0.6 Hold.
  void Configure(uint32_t DeviceRate, uint32_t DevicePeriod, uint32_t Cap = 0, uint32_t Hold = 0);

  // The default hold, and the most that the shrinks after it take, in
  // milliseconds.
  static constexpr uint32_t DefaultHoldMs = 2500;
  static constexpr uint32_t DefaultStepMs = 250;
  // How long the queue keeps a spare period that no underrun built (what a
  // burst at the start left, or deliveries that run ahead) while it does not
  // need it, in milliseconds.
  static constexpr uint32_t SlackHoldMs = 30000;
  // An underrun this long after the one before (or the stream's first) is a
  // lone hiccup, not load, in milliseconds.
  static constexpr uint32_t LoneUnderrunMs = 10000;

  // A paced source: the device's owner asks it for buffers and keeps the
  // queue at its own level; no standing backlog is trimmed then. Any thread.
  void SetPaced(bool Paced) { FPaced.store(Paced, std::memory_order_relaxed); }

  // A source clocked by the device's own capture (the network behind a
  // duplex device): it delivers a buffer as soon as the device has captured
  // that buffer's worth of periods, so its deliveries never come in pairs
  // unless one was late, and lateness is the cushion's to absorb. A standing
  // backlog is then judged against the cushion alone, without the allowance
  // of one incoming buffer. Any thread.
  void SetCaptureClocked(bool Clocked) {
    FCaptureClocked.store(Clocked, std::memory_order_relaxed);
  }

  // The least cushion (a prefill the owner asks for); at least a period.
  void SetBaseFrames(uint32_t Frames) { FBase.store(Frames, std::memory_order_relaxed); }

  // Device thread. Queued: frames in the queue; Frames: the period's length;
  // Streaming: a stream is on (else the queue's tail plays out, and silence
  // is not counted); Restart: a new stream started (wait for the cushion
  // again, its first silence not counted); IncomingFrames: the length of the
  // last buffer that arrived, at the device's rate.
  TStep Next(size_t Queued, uint32_t Frames, bool Streaming, bool Restart,
             uint32_t IncomingFrames) noexcept;

  // Any thread.
  uint32_t CushionFrames() const { return FTarget.load(std::memory_order_relaxed); }
  uint32_t CapFrames() const { return FCap.load(std::memory_order_relaxed); }
  // The queue above which the oldest frames are dropped (for the last
  // incoming buffer length seen).
  uint32_t LimitFrames() const { return FLimit.load(std::memory_order_relaxed); }
  uint64_t Underruns() const { return FUnderruns.load(std::memory_order_relaxed); }
  uint64_t SilentFrames() const { return FSilentFrames.load(std::memory_order_relaxed); }
  // Frames skipped above the limit, and when shrinking.
  uint64_t Trims() const { return FTrims.load(std::memory_order_relaxed); }
  uint64_t TrimmedFrames() const { return FTrimmedFrames.load(std::memory_order_relaxed); }
  uint64_t ShrinkSkippedFrames() const { return FShrinkFrames.load(std::memory_order_relaxed); }

 private:
  uint32_t Base() const;
  // Frames between two shrinks, for a cushion Above frames over its base.
  uint64_t StepFrames(uint32_t Above) const;

  uint32_t FPeriod = 0;
  uint32_t FHold = 0;  // frames without underrun before the first shrink
  uint32_t FStep = 0;  // the longest step between shrinks
  uint32_t FDescent = 0;
  uint64_t FLone = 0;       // frames of playing after which an underrun counts as lone
  uint64_t FSlackHold = 0;  // the hold before slack that no underrun built goes  // the most the
                            // shrinks after the hold take together
  std::atomic<uint32_t> FBase{0};
  std::atomic<uint32_t> FCap{0};
  std::atomic<uint32_t> FLimit{0};
  std::atomic<uint32_t> FTarget{0};
  std::atomic<bool> FPaced{false};
  std::atomic<bool> FCaptureClocked{false};
  // Device thread only.
  bool FWaiting = true;        // silence until the cushion is queued
  bool FStarted = false;       // the current stream has played
  uint64_t FQuietPlayed = 0;   // frames played since the last underrun
  uint64_t FNextShrink = 0;    // FQuietPlayed at which the cushion shrinks next
  uint64_t FSinceDip = 0;      // frames played since the queue last fell below the base
  uint32_t FGrown = 0;         // queued frames above the base that underruns built
  bool FHadUnderrun = false;   // the stream has run dry before
  bool FLoneUnderrun = false;  // the last underrun came long after the one before
  uint32_t FWindow = 0;        // frames over which a standing backlog is judged
  uint64_t FWindowPlayed = 0;
  size_t FExcessMin = 0;  // least surplus over the cushion in this window
  std::atomic<uint64_t> FUnderruns{0};
  std::atomic<uint64_t> FSilentFrames{0};
  std::atomic<uint64_t> FTrims{0};
  std::atomic<uint64_t> FTrimmedFrames{0};
  std::atomic<uint64_t> FShrinkFrames{0};
};
