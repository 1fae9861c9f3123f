// TALServerQueue: how much playback a sound server is asked to keep queued
// for a stream, in the server's requests ("steps").
//
// The server's queue is what plays while the client cannot run: when the
// machine is busy, a thread of the client (or the whole machine) can be held
// up for a tenth of a second, and only what the server holds plays on
// meanwhile. So the queue follows the longest wait between the server's
// requests: after an underflow it grows to hold that wait and half as much
// (at least a period more than before), and after a longer silence by the
// rest of the silence too; after a quiet while without underflow it comes
// down a period every few seconds, but only as far as still holds the
// longest wait of the last minute or so. An idle machine thus gets back its
// small queue within a minute and a half of its last stall, and a machine
// that stays busy keeps the queue its waits need.
//
// Times are microseconds of a monotonic clock. Not thread-safe: the owner
// calls it under its own lock.
#pragma once

#include <algorithm>
#include <cstdint>

#include "TALWaitMemory.h"

class TALServerQueue {
 public:
  // Rate: frames per second; StepFrames: the server's request; PeriodSteps:
  // a period in requests; BaseSteps: the queue at first and the least;
  // MostSteps: the most.
  void Configure(uint32_t Rate, uint32_t StepFrames, uint32_t PeriodSteps, uint32_t BaseSteps,
                 uint32_t MostSteps) {
    FRate = std::max<uint32_t>(Rate, 1);
    FStep = std::max<uint32_t>(StepFrames, 1);
    FPeriodSteps = std::max<uint32_t>(PeriodSteps, 1);
    FBase = std::max<uint32_t>(BaseSteps, 1);
    FMost = std::max(MostSteps, FBase);
    FSteps = FBase;
    FLastAsked = 0;
    FLastChange = 0;
    FLastGrowth = 0;
    FUnderflowAt = 0;
    FDry = false;
    FWaits.Configure(kWindow);
  }

  // The stream starts (again): the time it stood still is no wait.
  void Restarted() {
    FLastAsked = 0;
    FUnderflowAt = 0;
    FDry = false;
  }

  // The queue to ask for, in requests.
  uint32_t Steps() const { return FSteps; }
  // The longest wait between requests in the last four windows (45-60 s).
  uint64_t LongestWait() const { return FWaits.Longest(); }

  // The server asked for playback. True when the queue came down.
  bool Asked(uint64_t Now) {
    // While the queue was dry the server waited for the client, not the
    // other way round (a pause in what is played): no wait of the machine's.
    if (FLastAsked != 0 && Now > FLastAsked && !FDry) FWaits.Note(Now, Now - FLastAsked);
    FLastAsked = Now;
    FDry = false;
    if (FSteps <= FBase || Now - FLastGrowth < kQuiet || Now - FLastChange < kStepDown)
      return false;
    const uint32_t lower = std::max(FSteps - std::min(FSteps, FPeriodSteps), FBase);
    if (!Holds(lower, FWaits.Longest(Now))) return false;
    FSteps = lower;
    FLastChange = Now;
    return true;
  }

  // The server's queue ran dry. True when the queue grew.
  bool Underflow(uint64_t Now) {
    FUnderflowAt = Now;
    // The wait that ran it dry may not have ended in a request yet.
    if (FLastAsked != 0 && Now > FLastAsked && !FDry) FWaits.Note(Now, Now - FLastAsked);
    FDry = true;
    uint32_t wanted = FSteps + FPeriodSteps;
    while (wanted < FMost && !Holds(wanted, FWaits.Longest(Now))) ++wanted;
    return Grow(Now, wanted);
  }

  // Playing resumed after an underflow. True when the queue grew: by the
  // part of the silence beyond the period the underflow added.
  bool Resumed(uint64_t Now) {
    if (FUnderflowAt == 0 || Now < FUnderflowAt) return false;
    const uint64_t silence = (Now - FUnderflowAt) * FRate / 1000000 / FStep;
    FUnderflowAt = 0;
    if (silence <= FPeriodSteps) return false;
    return Grow(Now,
                FSteps + static_cast<uint32_t>(std::min<uint64_t>(silence, FMost)) - FPeriodSteps);
  }

 private:
  static constexpr uint64_t kQuiet = 15'000'000;    // after growing, before a step down
  static constexpr uint64_t kStepDown = 2'000'000;  // between two steps down
  static constexpr uint64_t kWindow = 15'000'000;   // of each remembered wait

  // Whether a queue of Steps holds Wait (and the margin on it).
  bool Holds(uint32_t Steps, uint64_t Wait) const {
    return TALWaitMemory::Holds(uint64_t{Steps} * FStep * 1'000'000, Wait * FRate);
  }

  bool Grow(uint64_t Now, uint32_t Wanted) {
    FLastChange = Now;
    FLastGrowth = Now;
    const uint32_t grown = std::min(Wanted, FMost);
    if (grown <= FSteps) return false;
    FSteps = grown;
    return true;
  }

  uint32_t FRate = 1;
  uint32_t FStep = 1;
  uint32_t FPeriodSteps = 1;
  uint32_t FBase = 1;
  uint32_t FMost = 1;
  uint32_t FSteps = 1;
  uint64_t FLastAsked = 0;
  uint64_t FLastChange = 0;
  uint64_t FLastGrowth = 0;
  uint64_t FUnderflowAt = 0;
  bool FDry = false;  // underflowed, and not asked since
  TALWaitMemory FWaits;
};
