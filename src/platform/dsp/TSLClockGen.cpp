#include "TSLClockGen.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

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
  std::atomic<bool> Finished{false};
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

}  // namespace

TSLClockGen::TSLClockGen(TComponent* Owner, TClockEvent Event, int64_t Interval)
    : FState(std::make_shared<TState>()) {
  FState->Event = std::move(Event);
  FState->Interval = Interval < 1 ? 1 : Interval;
  std::string ownerName;
  if (Owner) ownerName = Owner->Name().empty() ? Owner->ClassName() : Owner->Name();
  FState->ThreadName = ownerName + ".TSLClockGen";
  // The thread holds the state itself; it calls the event on the absolute
  // schedule start + k * Interval.
  std::shared_ptr<TState> state = FState;
  FState->Thread = std::thread([state] {
    TThread::NameThreadForDebugging(state->ThreadName);
    TThread::FlushDenormals();
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(state->Interval * 100));
    auto next = Clock::now() + period;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(state->Mutex);
        if (state->Wake.wait_until(lock, next, [&] { return state->Terminated; })) break;
      }
      try {
        if (state->Event) state->Event();
      } catch (...) {
        // Nobody to report to on this thread; the next tick goes on.
      }
      state->Ticks.fetch_add(1, std::memory_order_relaxed);
      next += period;
      const auto now = Clock::now();
      if (now - next > MaxLag) next = now + period;
    }
    state->Finished.store(true, std::memory_order_release);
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
    WaitUntil([this] { return FState->Finished.load(std::memory_order_acquire); });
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

int64_t TSLClockGen::Interval() const {
  return FState->Interval;
}

uint64_t TSLClockGen::TickCount() const {
  return FState->Ticks.load(std::memory_order_relaxed);
}
