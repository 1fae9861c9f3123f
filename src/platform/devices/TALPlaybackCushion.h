// TALPlaybackCushion: decides, once per device period, how much of a
// playback queue the device plays, so that the queue adds as little latency
// as the delivery allows.
//
// The cushion is what must be queued before playing (re)starts: a device
// period (or the base the owner sets) at a stream's start. An underrun (the
// queue ran dry while a stream played) grows it by a period, up to the cap,
// and a late delivery grows it to hold the source's wait and half as much
// again (TALWaitMemory); after a while without underrun it shrinks again by
// a period at a time, but not below what the waits of the last minute need,
// and the queue follows it down. Surplus above the cap, and a backlog that
// stands above the cushion, are dropped and counted.
//
// Threads: Configure before the stream starts; Next on the device thread
// only; SetBaseFrames and the getters from any thread. Nothing locks,
// allocates or waits.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "TALWaitMemory.h"

class TALPlaybackCushion {
 public:
  // What the device does this period: first skip Skip of the oldest queued
  // frames, then play Play frames from the queue, then silence for the rest.
  struct TStep {
    uint32_t Skip = 0;
    uint32_t Play = 0;
    // The queue held less than the period and the device's own queue is to
    // bridge the rest (Next's ShortAllowed): nothing is padded with silence.
    bool Short = false;
  };

  // Before the stream starts: the device's rate and period; resets the
  // cushion and the counts. Cap: the cushion's upper bound in frames (zero:
  // the larger of four periods and a quarter of a second); Quiet: frames
  // played without underrun before the cushion shrinks (zero: thirty seconds).
  void Configure(uint32_t DeviceRate, uint32_t DevicePeriod, uint32_t Cap = 0, uint32_t Quiet = 0);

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
  // last buffer that arrived, at the device's rate. ShortAllowed: the device
  // keeps a queue of its own that plays on meanwhile (a sound server's), so
  // once playing has begun, a queue shorter than the period is handed over
  // as it is (TStep::Short) instead of being an underrun: the silence that
  // padding would put in front of the next buffer is a gap the device's
  // queue may yet bridge. Gaps it does not bridge come back as outside
  // dropouts.
  TStep Next(size_t Queued, uint32_t Frames, bool Streaming, bool Restart, uint32_t IncomingFrames,
             bool ShortAllowed = false) noexcept;

  // A gap the queue did not see (the server's own buffer ran dry, the graph
  // missed a cycle): at its next period the cushion grows by a period as
  // after an underrun, without waiting to refill, so that the queue keeps
  // more from then on; where the device keeps a queue of its own
  // (ShortAllowed), that queue grows instead and the gap is only counted.
  // Any thread.
  void ReportOutsideDropout() { FOutsideDropouts.fetch_add(1, std::memory_order_relaxed); }

  // Any thread.
  uint32_t CushionFrames() const { return FTarget.load(std::memory_order_relaxed); }
  uint32_t CapFrames() const { return FCap.load(std::memory_order_relaxed); }
  // The queue above which the oldest frames are dropped (for the last
  // incoming buffer length seen).
  uint32_t LimitFrames() const { return FLimit.load(std::memory_order_relaxed); }
  uint64_t Underruns() const { return FUnderruns.load(std::memory_order_relaxed); }
  // The gaps reported from outside (ReportOutsideDropout) since Configure.
  uint64_t OutsideDropouts() const { return FOutsideDropouts.load(std::memory_order_relaxed); }
  uint64_t SilentFrames() const { return FSilentFrames.load(std::memory_order_relaxed); }
  // Frames skipped above the limit, and when shrinking.
  uint64_t Trims() const { return FTrims.load(std::memory_order_relaxed); }
  uint64_t TrimmedFrames() const { return FTrimmedFrames.load(std::memory_order_relaxed); }
  uint64_t ShrinkSkippedFrames() const { return FShrinkFrames.load(std::memory_order_relaxed); }

 private:
  uint32_t Base() const;
  // The least cushion: the base, or what holds the longest wait remembered.
  uint32_t Least(uint32_t Base, uint32_t Cap) const;
  // The steps of Next, in the order it takes them.
  uint32_t TrimAboveLimit(TStep& Step, size_t& Queued, uint32_t Cap,
                          uint32_t IncomingFrames) noexcept;
  bool CushionQueued(size_t Queued, uint32_t Frames, uint32_t Target, uint32_t Limit) noexcept;
  void GrowOnUnderrun(uint32_t& Target, uint32_t Cap, uint32_t SilentFrames) noexcept;
  TStep Decide(size_t Queued, uint32_t Frames, bool Streaming, bool Restart,
               uint32_t IncomingFrames, bool ShortAllowed, bool Arrived) noexcept;
  void NoteWait(bool Arrived, uint32_t Frames, uint32_t IncomingFrames) noexcept;
  void HoldWaits(uint32_t& Target, uint32_t Least) noexcept;
  void Grow(uint32_t& Target, uint32_t Cap) noexcept;
  void GrowOnOutsideDropout(uint32_t& Target, uint32_t Cap, bool DeviceQueue) noexcept;
  void TrimBacklog(TStep& Step, size_t& Queued, uint32_t Target, uint32_t Frames,
                   uint32_t IncomingFrames) noexcept;
  bool SkipSurplus(TStep& Step, uint32_t Target, uint32_t Base, size_t LowWater) noexcept;
  void ShrinkAfterLoad(TStep& Step, uint32_t& Target, uint32_t Base, uint32_t Least, size_t Left,
                       uint32_t Frames) noexcept;
  void ShrinkAfterQuiet(TStep& Step, uint32_t& Target, uint32_t Base, uint32_t Least,
                        uint32_t Frames) noexcept;

  uint32_t FPeriod = 0;
  uint32_t FQuiet = 0;
  std::atomic<uint32_t> FBase{0};
  std::atomic<uint32_t> FCap{0};
  std::atomic<uint32_t> FLimit{0};
  std::atomic<uint32_t> FTarget{0};
  std::atomic<bool> FPaced{false};
  std::atomic<bool> FCaptureClocked{false};
  // Device thread only.
  bool FWaiting = true;   // silence until the cushion is queued
  bool FStarted = false;  // the current stream has played
  uint64_t FQuietPlayed = 0;
  uint64_t FQuietNow = 0;  // the quiet while before the next shrink
  // Underruns in quick succession: frames played since the last underrun,
  // the span within which the next one counts as load, the cushion that
  // load built, and the faster quiet while that takes it back.
  uint64_t FSinceUnderrun = 0;
  uint64_t FBurst = 0;
  uint32_t FLoadFrames = 0;
  uint32_t FLoadQuiet = 0;
  uint64_t FLoadPlayed = 0;
  size_t FLoadLowWater = 0;
  uint32_t FWindow = 0;  // frames over which a standing backlog is judged
  uint64_t FWindowPlayed = 0;
  size_t FExcessMin = 0;  // least surplus over the cushion in this window
  size_t FLowWater = 0;   // least left queued after a period in this quiet while
  // The source's waits, in frames played (FClock): the frames played since
  // its last delivery, seen as a queue longer than what was left after the
  // last period.
  uint64_t FClock = 0;
  TALWaitMemory FWaits;
  size_t FLeft = 0;
  uint64_t FSinceArrival = 0;
  uint32_t FLeast = 0;  // the least cushion at the last period
  std::atomic<uint64_t> FUnderruns{0};
  std::atomic<uint64_t> FOutsideDropouts{0};
  uint64_t FOutsideSeen = 0;  // device thread
  std::atomic<uint64_t> FSilentFrames{0};
  std::atomic<uint64_t> FTrims{0};
  std::atomic<uint64_t> FTrimmedFrames{0};
  std::atomic<uint64_t> FShrinkFrames{0};
};
