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
  FSilentFrames.store(0, std::memory_order_relaxed);
  FTrims.store(0, std::memory_order_relaxed);
  FTrimmedFrames.store(0, std::memory_order_relaxed);
  FShrinkFrames.store(0, std::memory_order_relaxed);
}

uint32_t TALPlaybackCushion::Base() const {
  return std::max(FPeriod, FBase.load(std::memory_order_relaxed));
}

TALPlaybackCushion::TStep TALPlaybackCushion::Next(size_t Queued, uint32_t Frames, bool Streaming,
                                                   bool Restart, uint32_t IncomingFrames) noexcept {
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

  // Only what exceeds the cap and one incoming buffer is surplus.
  const uint32_t limit = cap + std::max(FPeriod, IncomingFrames);
  FLimit.store(limit, std::memory_order_relaxed);
  if (Queued > limit) {
    step.Skip = static_cast<uint32_t>(Queued - limit);
    Queued = limit;
    FTrims.fetch_add(1, std::memory_order_relaxed);
    FTrimmedFrames.fetch_add(step.Skip, std::memory_order_relaxed);
  }

  if (FWaiting) {
    // A period longer than the cushion waits for the whole period, so that
    // playing does not start with an underrun.
    const size_t need = std::min<size_t>(std::max(target, Frames), limit);
    if (Queued < need) {
      if (FStarted) FSilentFrames.fetch_add(Frames, std::memory_order_relaxed);
      FTarget.store(target, std::memory_order_relaxed);
      return step;
    }
    FWaiting = false;
    FStarted = true;
    FQuietPlayed = 0;
    FLowWater = std::numeric_limits<size_t>::max();
    FLoadPlayed = 0;
    FLoadLowWater = std::numeric_limits<size_t>::max();
    FWindowPlayed = 0;
    FExcessMin = std::numeric_limits<size_t>::max();
  }

  step.Play = static_cast<uint32_t>(std::min<size_t>(Queued, Frames));
  if (step.Play < Frames) {
    // Underrun: the rest of the period is silence; build a larger cushion.
    FUnderruns.fetch_add(1, std::memory_order_relaxed);
    FSilentFrames.fetch_add(Frames - step.Play, std::memory_order_relaxed);
    const uint32_t grown = std::min(target + FPeriod, cap) - target;
    target += grown;
    FTarget.store(target, std::memory_order_relaxed);
    if (FSinceUnderrun < FBurst) {
      // Another soon after the last: load, which is taken back faster.
      FLoadFrames += grown;
    } else {
      // A lone underrun doubles the quiet while before the next shrink (up
      // to eight quiet whiles): a delivery late now and then leaves one gap,
      // not one after every shrink.
      FQuietNow = std::min<uint64_t>(2 * FQuietNow, 8 * uint64_t{FQuiet});
    }
    FSinceUnderrun = 0;
    FWaiting = true;
    FQuietPlayed = 0;
    return step;
  }

  // A standing backlog: where the queue held more than the cushion (in whole
  // periods) and one incoming buffer at every period of a window (a burst of
  // deliveries at the start, a device that stalled while the network went
  // on), the least of that surplus goes at once, counted as trimmed. A burst
  // that the next periods use up is no backlog, and one buffer beyond the
  // cushion stays for deliveries that come in pairs. A paced source (one the
  // device asks for buffers) keeps the queue its pacing sets.
  const size_t tight =
      std::max<size_t>((static_cast<size_t>(target) + FPeriod - 1) / FPeriod * FPeriod, Frames) +
      (FCaptureClocked.load(std::memory_order_relaxed) ? 0 : std::max(FPeriod, IncomingFrames));
  FExcessMin = std::min(FExcessMin, Queued > tight ? Queued - tight : size_t{0});
  FWindowPlayed += Frames;
  if (FWindowPlayed >= FWindow) {
    const size_t surplus = std::min(FExcessMin, Queued - step.Play);
    if (surplus > 0 && !FPaced.load(std::memory_order_relaxed)) {
      step.Skip += static_cast<uint32_t>(surplus);
      Queued -= surplus;
      FTrims.fetch_add(1, std::memory_order_relaxed);
      FTrimmedFrames.fetch_add(surplus, std::memory_order_relaxed);
    }
    FWindowPlayed = 0;
    FExcessMin = std::numeric_limits<size_t>::max();
  }

  const size_t left = Queued - step.Play;
  FLowWater = std::min(FLowWater, left);
  FSinceUnderrun += Frames;
  FLoadFrames = std::min(FLoadFrames, target - base);
  if (FLoadFrames > 0) {
    FLoadLowWater = std::min(FLoadLowWater, left);
    FLoadPlayed += Frames;
    if (FLoadPlayed >= FLoadQuiet) {
      // A short quiet while after load: a period of what load built goes,
      // and a period of queue where the queue did not need it meanwhile.
      target = std::max(target - FPeriod, base);
      FLoadFrames -= std::min(FLoadFrames, FPeriod);
      if (FLoadLowWater >= FPeriod) {
        step.Skip += FPeriod;
        FShrinkFrames.fetch_add(FPeriod, std::memory_order_relaxed);
        FLowWater -= std::min<size_t>(FLowWater, FPeriod);
      }
      FLoadPlayed = 0;
      FLoadLowWater = std::numeric_limits<size_t>::max();
    }
  }
  FQuietPlayed += Frames;
  if (FQuietPlayed >= FQuietNow) {
    // A quiet while: one period less cushion, and one period less queue
    // where the queue never needed it.
    if (target > base) target = std::max(target - FPeriod, base);
    if (FLowWater >= FPeriod) {
      step.Skip += FPeriod;
      FShrinkFrames.fetch_add(FPeriod, std::memory_order_relaxed);
    }
    FQuietPlayed = 0;
    FLowWater = std::numeric_limits<size_t>::max();
  }
  FTarget.store(target, std::memory_order_relaxed);
  return step;
}
