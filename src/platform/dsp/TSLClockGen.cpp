#include "TSLClockGen.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "DiscardedErrors.h"
#include "TComponent.h"
#include "TThread.h"

// Everything the clock thread touches lives here, shared by the clock object
// and the thread. The object may go away while the thread still runs (freed
// from its own event, or without waiting); the thread then finds Terminated
// set and ends, touching only this state, which it holds itself.
struct TSLClockGen::TState {
  std::mutex Mutex;
  std::condition_variable Wake;
  bool Terminated = false;  // guarded by Mutex
  // Written under Mutex; read without it by Resume, which then need not lock.
  std::atomic<bool> Suspended{false};
  std::atomic<bool> Finished{false};
  TThreadSignal FinishedChanged;
  TClockEvent Event;
  int64_t Interval = 1;
  std::atomic<uint64_t> Ticks{0};
  std::string ThreadName;
  std::thread Thread;
};

namespace {

using Clock = std::chrono::steady_clock;

// A thread that has fallen this far behind its schedule (a long event, a
// suspended process) starts a new schedule instead of calling the event in a
// burst to catch up.
constexpr std::chrono::milliseconds MaxLag{100};

std::atomic<TSLClockGen::TTickHook> TickHook{nullptr};

}  // namespace

TSLClockGen::TSLClockGen(TComponent* Owner, TClockEvent Event, int64_t Interval)
    : FState(std::make_shared<TState>()) {
  FState->Event = std::move(Event);
  FState->Interval = Interval < 1 ? 1 : Interval;
  std::string ownerName;
  if (Owner) ownerName = Owner->Name().empty() ? Owner->ClassName() : Owner->Name();
  FState->ThreadName = ownerName + ".TSLClockGen";
  // The thread holds the state itself; it calls the event on the absolute
  // schedule start + k * Interval (every SparseTicks-th instant of it while
  // suspended).
  std::shared_ptr<TState> state = FState;
  FState->Thread = TThread::Start(TThread::DeliveryStackSize, [state] {
    TThread::NameThreadForDebugging(state->ThreadName);
    TThread::FlushDenormals();
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(state->Interval * 100));
    // The first instant of the schedule not yet called or passed over.
    auto next = Clock::now() + period;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(state->Mutex);
        bool due = false;
        while (!state->Terminated) {
          const bool suspended = state->Suspended.load(std::memory_order_relaxed);
          const auto deadline = suspended ? next + (SparseTicks - 1) * period : next;
          const std::cv_status status = state->Wake.wait_until(lock, deadline);
          if (state->Terminated) break;
          if (suspended && !state->Suspended.load(std::memory_order_relaxed)) {
            // Resumed: the instants that passed while dozing stay uncalled;
            // the next call is the first instant still ahead.
            const auto now = Clock::now();
            if (now >= next) next += period * ((now - next) / period + 1);
            continue;
          }
          if (status == std::cv_status::timeout) {
            next = deadline;
            due = true;
            break;
          }
        }
        if (!due) break;
      }
      if (const TTickHook hook = TickHook.load(std::memory_order_acquire)) hook();
      try {
        if (state->Event) state->Event();
      } catch (...) {
        // Nobody to report to on this thread: counted, and the next tick goes on.
        NoteDiscardedError("a clock tick");
      }
      state->Ticks.fetch_add(1, std::memory_order_relaxed);
      next += period;
      const auto now = Clock::now();
      if (now - next > MaxLag) next = now + period;
    }
    state->Finished.store(true, std::memory_order_release);
    state->FinishedChanged.Notify();
  });
}

TSLClockGen::~TSLClockGen() {
  {
    std::lock_guard<std::mutex> lock(FState->Mutex);
    FState->Terminated = true;
  }
  FState->Wake.notify_all();
  if (!FState->Thread.joinable()) return;
  if (FState->Thread.get_id() == std::this_thread::get_id()) {
    // Freed from its own event: the thread ends after this call returns and
    // must not join itself.
    FState->Thread.detach();
    return;
  }
  // On the main thread the wait keeps running queued Synchronize calls, so an
  // event waiting in Synchronize can finish.
  if (TThread::IsMainThread())
    FState->FinishedChanged.Wait(
        [this] { return FState->Finished.load(std::memory_order_acquire); });
  FState->Thread.join();
}

void TSLClockGen::FreeWithoutWait() {
  {
    std::lock_guard<std::mutex> lock(FState->Mutex);
    FState->Terminated = true;
  }
  FState->Wake.notify_all();
  if (FState->Thread.joinable()) FState->Thread.detach();
  delete this;
}

void TSLClockGen::Suspend() {
  if (FState->Suspended.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(FState->Mutex);
  // The thread notices at its next deadline; nothing to wake it for.
  FState->Suspended.store(true, std::memory_order_relaxed);
}

void TSLClockGen::Resume() {
  if (!FState->Suspended.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard<std::mutex> lock(FState->Mutex);
    FState->Suspended.store(false, std::memory_order_relaxed);
  }
  FState->Wake.notify_all();
}

bool TSLClockGen::Suspended() const {
  return FState->Suspended.load(std::memory_order_relaxed);
}

int64_t TSLClockGen::Interval() const {
  return FState->Interval;
}

void TSLClockGen::SetTickHook(TTickHook Hook) {
  TickHook.store(Hook, std::memory_order_release);
}

uint64_t TSLClockGen::TickCount() const {
  return FState->Ticks.load(std::memory_order_relaxed);
}
