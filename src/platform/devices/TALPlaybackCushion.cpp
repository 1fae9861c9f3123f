#include "TALPlaybackCushion.h"

#include <limits>

void TALPlaybackCushion::Configure(uint32_t DeviceRate, uint32_t DevicePeriod, uint32_t Cap,
                                   uint32_t Quiet) {
  FPeriod = std::max<uint32_t>(DevicePeriod, 1);
  FQuiet = Quiet != 0 ? Quiet : 30 * DeviceRate;
  FCap.store(Cap != 0 ? Cap : std::max(4 * FPeriod, DeviceRate / 4), std::memory_order_relaxed);
  FTarget.store(Base(), std::memory_order_relaxed);
  FLimit.store(CapFrames() + FPeriod, std::memory_order_relaxed);
  FWaiting = true;
  FStarted = false;
  FQuietPlayed = 0;
  FQuietNow = FQuiet;
  // Load's part of a cushion at the cap comes down within three seconds.
  const uint32_t steps = std::max<uint32_t>((CapFrames() - 1) / FPeriod, 1);
  FLoadQuiet =
      std::clamp<uint32_t>(3 * DeviceRate / steps, FPeriod, std::max(DeviceRate / 2, FPeriod));
  FBurst = 2 * uint64_t{DeviceRate};
  FSinceUnderrun = std::numeric_limits<uint64_t>::max() / 2;
  FLoadFrames = 0;
  FLoadPlayed = 0;
  FWindow = std::max(DeviceRate / 4, 8 * FPeriod);
  FWindowPlayed = 0;
  FExcessMin = std::numeric_limits<size_t>::max();
  FClock = 0;
  FWaits.Configure(uint64_t{15} * DeviceRate);
  FLeft = 0;
  FSinceArrival = 0;
  FLeast = 0;
  FUnderruns.store(0, std::memory_order_relaxed);
  FOutsideDropouts.store(0, std::memory_order_relaxed);
  FOutsideSeen = 0;
  FSilentFrames.store(0, std::memory_order_relaxed);
  FTrims.store(0, std::memory_order_relaxed);
  FTrimmedFrames.store(0, std::memory_order_relaxed);
  FShrinkFrames.store(0, std::memory_order_relaxed);
}

uint32_t TALPlaybackCushion::Base() const {
  return std::max(FPeriod, FBase.load(std::memory_order_relaxed));
}

uint32_t TALPlaybackCushion::Least(uint32_t Base, uint32_t Cap) const {
  const uint64_t longest = FWaits.Longest(FClock);
  if (longest == 0) return Base;
  // The wait and half as much again in whole periods, as the queue plays
  // them, and never less than the wait: a single period late holds one
  // period more, as an underrun does.
  const uint64_t holding = TALWaitMemory::Holding(longest) / FPeriod * FPeriod;
  return static_cast<uint32_t>(std::min<uint64_t>(Base + std::max(holding, longest), Cap));
}

uint32_t TALPlaybackCushion::TrimAboveLimit(TStep& Step, size_t& Queued, uint32_t Cap,
                                            uint32_t IncomingFrames) noexcept {
  // Only what exceeds the cap and one incoming buffer is surplus: it goes at
  // once, counted as trimmed.
  const uint32_t limit = Cap + std::max(FPeriod, IncomingFrames);
  FLimit.store(limit, std::memory_order_relaxed);
  if (Queued > limit) {
    Step.Skip = static_cast<uint32_t>(Queued - limit);
    Queued = limit;
    FTrims.fetch_add(1, std::memory_order_relaxed);
    FTrimmedFrames.fetch_add(Step.Skip, std::memory_order_relaxed);
  }
  return limit;
}

bool TALPlaybackCushion::CushionQueued(size_t Queued, uint32_t Frames, uint32_t Target,
                                       uint32_t Limit) noexcept {
  // A period longer than the cushion waits for the whole period, so that
  // playing does not start with an underrun.
  const size_t need = std::min<size_t>(std::max(Target, Frames), Limit);
  if (Queued < need) {
    // Silence after the stream first played is a dropout and counts.
    if (FStarted) FSilentFrames.fetch_add(Frames, std::memory_order_relaxed);
    return false;
  }
  FWaiting = false;
  FStarted = true;
  FQuietPlayed = 0;
  FLowWater = std::numeric_limits<size_t>::max();
  FLoadPlayed = 0;
  FLoadLowWater = std::numeric_limits<size_t>::max();
  FWindowPlayed = 0;
  FExcessMin = std::numeric_limits<size_t>::max();
  return true;
}

void TALPlaybackCushion::GrowOnUnderrun(uint32_t& Target, uint32_t Cap,
                                        uint32_t SilentFrames) noexcept {
  // The rest of the period is silence; playing waits for the larger cushion.
  FUnderruns.fetch_add(1, std::memory_order_relaxed);
  FSilentFrames.fetch_add(SilentFrames, std::memory_order_relaxed);
  Grow(Target, Cap);
  FWaiting = true;
}

void TALPlaybackCushion::NoteWait(bool Arrived, uint32_t Frames, uint32_t IncomingFrames) noexcept {
  // The frames played between two deliveries, beyond what a source on time
  // leaves between them (its buffer, in whole periods), are a wait of the
  // source's: the queue bridged it or ran dry in it.
  if (Arrived) {
    const uint64_t period = std::max<uint32_t>(Frames, 1);
    const uint64_t normal =
        (std::max<uint64_t>(IncomingFrames, period) + period - 1) / period * period;
    if (FStarted && FSinceArrival > normal) FWaits.Note(FClock, FSinceArrival - normal);
    FSinceArrival = 0;
  }
  FSinceArrival += Frames;
}

void TALPlaybackCushion::HoldWaits(uint32_t& Target, uint32_t Least) noexcept {
  // The cushion holds the longest wait remembered at once, so that the next
  // wait of a busy spell finds it. What that adds comes down as load's part
  // does once the wait is forgotten.
  if (!FStarted || Target >= Least) return;
  FLoadFrames += Least - Target;
  Target = Least;
}

void TALPlaybackCushion::GrowOnOutsideDropout(uint32_t& Target, uint32_t Cap,
                                              bool DeviceQueue) noexcept {
  // The listener heard a gap this queue did not see. Waiting to refill now
  // would add a second gap; the larger cushion holds a backlog back from
  // being trimmed and is what the queue refills to after its next underrun.
  const uint64_t reported = FOutsideDropouts.load(std::memory_order_relaxed);
  if (reported == FOutsideSeen) return;
  FOutsideSeen = reported;
  // A device that keeps a queue of its own (a sound server's) lengthens that
  // queue after its gaps: one owner of the delay, or each gap would add its
  // period twice and come off at two paces. Before the stream first played
  // there is nothing to hold back.
  if (FStarted && !DeviceQueue) Grow(Target, Cap);
}

void TALPlaybackCushion::Grow(uint32_t& Target, uint32_t Cap) noexcept {
  // One period more cushion, up to the cap.
  const uint32_t grown = std::min(Target + FPeriod, Cap) - Target;
  Target += grown;
  if (FSinceUnderrun < FBurst || FWaits.Longest(FClock) > 0) {
    // Another within two seconds of playing after the last, or while a wait
    // of the source is remembered: a machine under load. What such gaps
    // build is taken back faster (ShrinkAfterLoad), so the cushion is back
    // where the first left it within about three seconds once the waits
    // are forgotten.
    FLoadFrames += grown;
  } else {
    // A lone gap doubles the quiet while before the next shrink (up to
    // eight quiet whiles): a delivery late now and then leaves one gap, not
    // one after every shrink.
    FQuietNow = std::min<uint64_t>(2 * FQuietNow, 8 * uint64_t{FQuiet});
  }
  FSinceUnderrun = 0;
  FQuietPlayed = 0;
}

void TALPlaybackCushion::TrimBacklog(TStep& Step, size_t& Queued, uint32_t Target, uint32_t Frames,
                                     uint32_t IncomingFrames) noexcept {
  // A standing backlog: where the queue held more than the cushion (in whole
  // periods) and one incoming buffer at every period of a window (a burst of
  // deliveries at the start, a device that stalled while the network went
  // on), the least of that surplus goes at once, counted as trimmed. A burst
  // that the next periods use up is no backlog, and one buffer beyond the
  // cushion stays for deliveries that come in pairs. A source clocked by the
  // device's capture is judged against the cushion alone; a paced source
  // (one the device asks for buffers) keeps the queue its pacing sets.
  const size_t tight =
      std::max<size_t>((static_cast<size_t>(Target) + FPeriod - 1) / FPeriod * FPeriod, Frames) +
      (FCaptureClocked.load(std::memory_order_relaxed) ? 0 : std::max(FPeriod, IncomingFrames));
  FExcessMin = std::min(FExcessMin, Queued > tight ? Queued - tight : size_t{0});
  FWindowPlayed += Frames;
  if (FWindowPlayed < FWindow) return;
  const size_t surplus = std::min(FExcessMin, Queued - Step.Play);
  if (surplus > 0 && !FPaced.load(std::memory_order_relaxed)) {
    Step.Skip += static_cast<uint32_t>(surplus);
    Queued -= surplus;
    FTrims.fetch_add(1, std::memory_order_relaxed);
    FTrimmedFrames.fetch_add(surplus, std::memory_order_relaxed);
  }
  FWindowPlayed = 0;
  FExcessMin = std::numeric_limits<size_t>::max();
}

bool TALPlaybackCushion::SkipSurplus(TStep& Step, uint32_t Target, uint32_t Base,
                                     size_t LowWater) noexcept {
  // Where the queue never came within a period of running dry, beyond what
  // the cushion holds above its base, it gives back a period, so that the
  // latency follows the cushion. A cushion that grew without the queue (a
  // gap the queue did not see) leaves nothing to give back.
  if (LowWater < size_t{FPeriod} + (Target - std::min(Target, Base))) return false;
  Step.Skip += FPeriod;
  FShrinkFrames.fetch_add(FPeriod, std::memory_order_relaxed);
  return true;
}

void TALPlaybackCushion::ShrinkAfterLoad(TStep& Step, uint32_t& Target, uint32_t Base,
                                         uint32_t Least, size_t Left, uint32_t Frames) noexcept {
  FLoadFrames = std::min(FLoadFrames, Target - Base);
  if (FLoadFrames == 0) return;
  FLoadLowWater = std::min(FLoadLowWater, Left);
  FLoadPlayed += Frames;
  if (FLoadPlayed < FLoadQuiet) return;
  // A short quiet while after load: a period of what load built goes (not
  // below what a wait remembered needs), and the queue follows.
  if (Target > Least) {
    const uint32_t down = std::min({FPeriod, FLoadFrames, Target - Least});
    Target -= down;
    FLoadFrames -= down;
    if (SkipSurplus(Step, Target, Base, FLoadLowWater))
      FLowWater -= std::min<size_t>(FLowWater, FPeriod);
  }
  FLoadPlayed = 0;
  FLoadLowWater = std::numeric_limits<size_t>::max();
}

void TALPlaybackCushion::ShrinkAfterQuiet(TStep& Step, uint32_t& Target, uint32_t Base,
                                          uint32_t Least, uint32_t Frames) noexcept {
  FQuietPlayed += Frames;
  if (FQuietPlayed < FQuietNow) return;
  // A quiet while without underrun: one period less cushion (not below what
  // a wait remembered needs), and the queue follows.
  if (Target > Least) Target = std::max(Target - FPeriod, Least);
  SkipSurplus(Step, Target, Base, FLowWater);
  FQuietPlayed = 0;
  FLowWater = std::numeric_limits<size_t>::max();
}

TALPlaybackCushion::TStep TALPlaybackCushion::Next(size_t Queued, uint32_t Frames, bool Streaming,
                                                   bool Restart, uint32_t IncomingFrames,
                                                   bool ShortAllowed) noexcept {
  FClock += Frames;
  const bool arrived = Queued > FLeft;
  const TStep step =
      Decide(Queued, Frames, Streaming, Restart, IncomingFrames, ShortAllowed, arrived);
  FLeft = Queued - std::min<size_t>(Queued, size_t{step.Skip} + step.Play);
  return step;
}

TALPlaybackCushion::TStep TALPlaybackCushion::Decide(size_t Queued, uint32_t Frames, bool Streaming,
                                                     bool Restart, uint32_t IncomingFrames,
                                                     bool ShortAllowed, bool Arrived) noexcept {
  TStep step;
  if (Restart || !Streaming) {
    FWaiting = true;
    FStarted = false;
    FSinceArrival = 0;
  }
  if (!Streaming) {
    // No stream: what is left of the last one plays out.
    step.Play = static_cast<uint32_t>(std::min<size_t>(Queued, Frames));
    return step;
  }
  // Where the device keeps a queue of its own, that queue bridges the
  // source's waits (and a sound server's remembers them itself).
  if (!ShortAllowed) NoteWait(Arrived, Frames, IncomingFrames);

  const uint32_t base = Base();
  const uint32_t cap = std::max(CapFrames(), base);
  uint32_t target = std::clamp(CushionFrames(), base, cap);
  const uint32_t least = Least(base, cap);
  GrowOnOutsideDropout(target, cap, ShortAllowed);
  HoldWaits(target, least);
  const uint32_t limit = TrimAboveLimit(step, Queued, cap, IncomingFrames);

  if (FWaiting && !CushionQueued(Queued, Frames, target, limit)) {
    FTarget.store(target, std::memory_order_relaxed);
    return step;
  }
  step.Play = static_cast<uint32_t>(std::min<size_t>(Queued, Frames));
  if (step.Play < Frames && ShortAllowed) {
    // Late, not yet a gap: the device's queue plays on, and the next period
    // hands over what has come meanwhile.
    step.Short = true;
    FLowWater = 0;
    FLoadLowWater = 0;
    FTarget.store(target, std::memory_order_relaxed);
    return step;
  }
  if (step.Play < Frames) {
    GrowOnUnderrun(target, cap, Frames - step.Play);
    FTarget.store(target, std::memory_order_relaxed);
    return step;
  }

  TrimBacklog(step, Queued, target, Frames, IncomingFrames);
  const size_t left = Queued - step.Play;
  FLowWater = std::min(FLowWater, left);
  FSinceUnderrun += Frames;
  // Once the waits that took the queue near dry are forgotten, how near it
  // came is measured afresh.
  if (least < FLeast) FLowWater = left;
  FLeast = least;
  ShrinkAfterLoad(step, target, base, least, left, Frames);
  ShrinkAfterQuiet(step, target, base, least, Frames);
  FTarget.store(target, std::memory_order_relaxed);
  return step;
}
