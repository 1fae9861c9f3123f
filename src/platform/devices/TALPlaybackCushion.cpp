#include "TALPlaybackCushion.h"

#include <limits>

void TALPlaybackCushion::Configure(uint32_t DeviceRate, uint32_t DevicePeriod, uint32_t Cap,
                                   uint32_t Quiet) {
  FPeriod = std::max<uint32_t>(DevicePeriod, 1);
  FQuiet = Quiet != 0 ? Quiet : 30 * DeviceRate;
  FCap.store(Cap != 0 ? Cap : std::max(4 * FPeriod, DeviceRate / 8), std::memory_order_relaxed);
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

void TALPlaybackCushion::GrowOnOutsideDropout(uint32_t& Target, uint32_t Cap) noexcept {
  // The listener heard a gap this queue did not see. Waiting to refill now
  // would add a second gap; the larger cushion holds a backlog back from
  // being trimmed and is what the queue refills to after its next underrun.
  const uint64_t reported = FOutsideDropouts.load(std::memory_order_relaxed);
  if (reported == FOutsideSeen) return;
  FOutsideSeen = reported;
  // Before the stream first played there is nothing to hold back.
  if (FStarted) Grow(Target, Cap);
}

void TALPlaybackCushion::Grow(uint32_t& Target, uint32_t Cap) noexcept {
  // One period more cushion, up to the cap.
  const uint32_t grown = std::min(Target + FPeriod, Cap) - Target;
  Target += grown;
  if (FSinceUnderrun < FBurst) {
    // Another within two seconds of playing after the last: a machine under
    // load. What such gaps build is taken back faster (ShrinkAfterLoad), so
    // the cushion is back where the first left it within about three
    // seconds of the last.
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

void TALPlaybackCushion::ShrinkAfterLoad(TStep& Step, uint32_t& Target, uint32_t Base, size_t Left,
                                         uint32_t Frames) noexcept {
  FLoadFrames = std::min(FLoadFrames, Target - Base);
  if (FLoadFrames == 0) return;
  FLoadLowWater = std::min(FLoadLowWater, Left);
  FLoadPlayed += Frames;
  if (FLoadPlayed < FLoadQuiet) return;
  // A short quiet while after load: a period of what load built goes, and a
  // period of queue where the queue did not need it meanwhile.
  Target = std::max(Target - FPeriod, Base);
  FLoadFrames -= std::min(FLoadFrames, FPeriod);
  if (FLoadLowWater >= FPeriod) {
    Step.Skip += FPeriod;
    FShrinkFrames.fetch_add(FPeriod, std::memory_order_relaxed);
    FLowWater -= std::min<size_t>(FLowWater, FPeriod);
  }
  FLoadPlayed = 0;
  FLoadLowWater = std::numeric_limits<size_t>::max();
}

void TALPlaybackCushion::ShrinkAfterQuiet(TStep& Step, uint32_t& Target, uint32_t Base,
                                          uint32_t Frames) noexcept {
  FQuietPlayed += Frames;
  if (FQuietPlayed < FQuietNow) return;
  // A quiet while without underrun: one period less cushion, and one period
  // less queue where the queue never came within a period of running dry,
  // so that the latency follows the cushion down.
  if (Target > Base) Target = std::max(Target - FPeriod, Base);
  if (FLowWater >= FPeriod) {
    Step.Skip += FPeriod;
    FShrinkFrames.fetch_add(FPeriod, std::memory_order_relaxed);
  }
  FQuietPlayed = 0;
  FLowWater = std::numeric_limits<size_t>::max();
}

TALPlaybackCushion::TStep TALPlaybackCushion::Next(size_t Queued, uint32_t Frames, bool Streaming,
                                                   bool Restart, uint32_t IncomingFrames,
                                                   bool ShortAllowed) noexcept {
  TStep step;
  if (Restart || !Streaming) {
    FWaiting = true;
    FStarted = false;
  }
  if (!Streaming) {
    // No stream: what is left of the last one plays out.
    step.Play = static_cast<uint32_t>(std::min<size_t>(Queued, Frames));
    return step;
  }

  const uint32_t base = Base();
  const uint32_t cap = std::max(CapFrames(), base);
  uint32_t target = std::clamp(CushionFrames(), base, cap);
  GrowOnOutsideDropout(target, cap);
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
  ShrinkAfterLoad(step, target, base, left, Frames);
  ShrinkAfterQuiet(step, target, base, Frames);
  FTarget.store(target, std::memory_order_relaxed);
  return step;
}
