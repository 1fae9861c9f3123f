// TSLClockGen: a thread that calls an event about once per interval.
//
// The ticks follow an absolute schedule (start + k * Interval), so the period
// does not drift however long the event takes, as long as it takes less than
// an interval on average. A thread that falls far behind (more than 100 ms)
// starts a new schedule from the current time instead of bursting.
//
// An owner whose ticks have nothing to do for a while can let the clock doze
// (Suspend): it then calls the event only at every SparseTicks-th instant of
// the same schedule, and sleeps in between. Resume brings it back to every
// instant, starting with the first one after the call; the schedule keeps its
// phase throughout, so ticks fall where they would have fallen anyway.
//
// The thread is named after the owner (its Name, or its class name when the
// name is empty) followed by ".TSLClockGen", and runs with flush-to-zero and
// denormals-are-zero. An exception leaving the event is dropped and the clock
// goes on.
//
// Destroying the clock (Free, delete or a smart pointer) ends the thread and
// waits for it; on the main thread the wait keeps running queued Synchronize
// calls. Destroyed from its own event, it returns at once and the thread ends
// after the current call, never touching the freed object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "TObject.h"

class TComponent;

class TSLClockGen : public TObject {
 public:
  using TClockEvent = std::function<void()>;

  // While suspended, the event runs at every this many instants of the schedule.
  static constexpr int64_t SparseTicks = 16;

  // Interval in 100-ns units; values below 1 are taken as 1.
  TSLClockGen(TComponent* Owner, TClockEvent Event, int64_t Interval);
  ~TSLClockGen() override;

  // Ends the clock (see above) and deletes the object.
  void Free() { delete this; }
  // Ends the clock without waiting for its thread, and deletes the object: no
  // event call starts after this returns, but a call already running goes on
  // to its end. For an owner that must stop its clock while holding a lock
  // that the running event may be waiting for.
  void FreeWithoutWait();

  // Thins the ticks out (see above); from the event or any thread. Suspend and
  // Resume take effect in the order the caller makes them, so callers on
  // several threads order them themselves (the owner's lock).
  void Suspend();
  // Back to every instant. Costs one atomic read when the clock is not
  // suspended; wakes the thread otherwise.
  void Resume();
  bool Suspended() const;

  int64_t Interval() const;
  // The number of event calls so far.
  uint64_t TickCount() const;

  // Runs on every clock thread before each event call, for the layer that
  // schedules the audio threads (the devices make the clocks follow their
  // workers' real-time scheduling, TALRealtime.h). It must be cheap: it runs
  // once per tick. nullptr: none (the default).
  using TTickHook = void (*)() noexcept;
  static void SetTickHook(TTickHook Hook);

 private:
  struct TState;
  std::shared_ptr<TState> FState;
};
