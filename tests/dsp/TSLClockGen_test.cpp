#include "TSLClockGen.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DiscardedErrors.h"
#include "TComponent.h"
#include "TThread.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class TTestMixer : public TComponent {
 public:
  using TComponent::TComponent;
};

// Waits (polling) up to Limit for Ready; true when it became true.
template <typename F>
bool WaitFor(F Ready, std::chrono::milliseconds Limit = 5000ms) {
  const auto end = Clock::now() + Limit;
  while (!Ready()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::string CurrentThreadName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// The times of Ticks calls at Interval (100-ns units), with an event that
// takes a varying part of each period.
std::vector<Clock::time_point> RunClock(int64_t Interval, int Ticks) {
  std::vector<Clock::time_point> times;
  times.reserve(Ticks + 10);
  std::mutex m;
  std::atomic<int> count{0};
  std::mt19937 rng(5);
  TSLClockGen* clock = new TSLClockGen(
      nullptr,
      [&] {
        {
          std::lock_guard<std::mutex> lock(m);
          times.push_back(Clock::now());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 5000));
        count.fetch_add(1);
      },
      Interval);
  const bool done = WaitFor([&] { return count.load() >= Ticks; }, 30000ms);
  clock->Free();
  EXPECT_TRUE(done) << "only " << count.load() << " ticks";
  return times;
}

// The one slow test: about two seconds of ticks at 10 ms, with an event that
// takes a varying part of each period. On an absolute schedule the mean period
// stays at the interval: the calls keep their place on start + k * interval.
// A busy machine makes single calls late, never early, and a late call does not
// move the later ones; so the least late of the first calls and the least late
// of the last calls must be as late as each other. A schedule that restarted
// from each call's end would fall behind by the summed event times (about
// 0.4 s over the run). A thread starved for longer than the clock's catch-up
// limit (100 ms) starts a new schedule by design: such a run is measured again.
TEST(TSLClockGen, MeanPeriodWithinOnePercentAndNoDrift) {
  constexpr int64_t Interval = 100000;  // 10 ms in 100-ns units
  constexpr double Period = 0.010;
  constexpr int Ticks = 200;
  constexpr int Span = 50;  // calls at each end of the run
  for (int attempt = 1;; ++attempt) {
    const std::vector<Clock::time_point> times = RunClock(Interval, Ticks);
    ASSERT_GE(times.size(), size_t(Ticks));
    bool starved = false;
    std::vector<double> late(times.size());
    for (size_t k = 0; k < times.size(); ++k) {
      late[k] = std::chrono::duration<double>(times[k] - times[0]).count() - double(k) * Period;
      if (k > 0 && times[k] - times[k - 1] > 100ms + 10ms) starved = true;
    }
    if (starved && attempt < 3) continue;
    const double firstLeast = *std::min_element(late.begin(), late.begin() + Span);
    const double lastLeast = *std::min_element(late.end() - Span, late.end());
    const double drift = lastLeast - firstLeast;
    const double periods = double(times.size() - Span);
    // 1% of the period over the run's length.
    EXPECT_LT(std::fabs(drift), 0.01 * Period * periods)
        << "the calls drifted by " << drift * 1000 << " ms over " << periods
        << " periods (mean period " << (Period + drift / periods) * 1000 << " ms)"
        << (starved ? "; the thread was starved for over 100 ms in every attempt" : "");
    break;
  }
}

// Suspended from its first call, a 2 ms clock calls only at every sixteenth
// instant (32 ms apart): a busy machine makes calls late or fewer, never more.
// Resumed, it is back at every instant at once. Freed while dozing, it ends
// without waiting for its next sparse call.
TEST(TSLClockGen, ADozingClockCallsSparselyAndResumesAtTheNextInstant) {
  constexpr int64_t Interval = 20000;  // 2 ms
  constexpr auto Period = 2ms;
  std::atomic<int> calls{0};
  std::atomic<TSLClockGen*> published{nullptr};
  TSLClockGen* clock = new TSLClockGen(
      nullptr,
      [&] {
        TSLClockGen* self = nullptr;
        while (!(self = published.load())) std::this_thread::yield();
        if (calls.fetch_add(1) == 0) self->Suspend();
      },
      Interval);
  published = clock;
  ASSERT_TRUE(WaitFor([&] { return calls.load() >= 1; }));
  EXPECT_TRUE(clock->Suspended());
  const auto dozeStart = Clock::now();
  const int before = calls.load();
  std::this_thread::sleep_for(500ms);
  const auto dozed = Clock::now() - dozeStart;
  const int sparse = calls.load() - before;
  EXPECT_LE(sparse, dozed / (TSLClockGen::SparseTicks * Period) + 2);
  EXPECT_GE(sparse, 1) << "a dozing clock still calls";

  clock->Resume();
  EXPECT_FALSE(clock->Suspended());
  const int resumedFrom = calls.load();
  const auto resumed = Clock::now();
  ASSERT_TRUE(WaitFor([&] { return calls.load() >= resumedFrom + 20; }));
  // Twenty calls at every instant take 40 ms; dozing they would take 640 ms.
  EXPECT_LT(Clock::now() - resumed, 20 * TSLClockGen::SparseTicks * Period / 2);

  // Dozing again, with a sparse call 16 s away: freeing wakes the thread.
  TSLClockGen* slow = new TSLClockGen(nullptr, {}, 10000000);  // 1 s
  slow->Suspend();
  std::this_thread::sleep_for(20ms);
  const auto freeStart = Clock::now();
  slow->Free();
  EXPECT_LT(Clock::now() - freeStart, 1s);
  clock->Free();
}

TEST(TSLClockGen, ThreadIsNamedAfterItsOwnerAndFreedFromItsOwnEvent) {
  struct Case {
    std::string OwnerName, Expected;
  } cases[] = {
      {"Mixer1", "Mixer1.TSLClock"},  // the kernel keeps 15 characters
      {"", "TTestMixer.TSLC"},        // the class name when the name is empty
  };
  for (const Case& c : cases) {
    TComponentPtr<TTestMixer> owner(new TTestMixer(nullptr));
    if (!c.OwnerName.empty()) owner->SetName(c.OwnerName);
    std::atomic<int> calls{0};
    std::atomic<bool> freed{false};
    std::string name;
    TSLClockGen* clock = nullptr;
    std::atomic<TSLClockGen*> published{nullptr};
    clock = new TSLClockGen(
        owner.get(),
        [&] {
          TSLClockGen* self = nullptr;
          while (!(self = published.load())) std::this_thread::yield();
          if (++calls == 3) {
            name = CurrentThreadName();
            self->Free();  // must return: the thread ends after this call
            freed = true;
          }
        },
        10000);  // 1 ms
    published = clock;
    ASSERT_TRUE(WaitFor([&] { return freed.load(); }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(calls.load(), 3) << "no call after being freed";
    EXPECT_EQ(name, c.Expected);
  }
}

// Freed on the main thread while its event waits in Synchronize: the wait for
// the thread keeps running queued calls, so both finish.
TEST(TSLClockGen, FreedOnTheMainThreadWhileTheEventSynchronizes) {
  TThread::SetMainThread();
  std::atomic<bool> inEvent{false};
  std::atomic<int> ranOnMain{0};
  TSLClockGen* clock = new TSLClockGen(
      nullptr,
      [&] {
        inEvent = true;
        TThread::Synchronize([&] { ++ranOnMain; });
      },
      10000);
  ASSERT_TRUE(WaitFor([&] { return inEvent.load(); }));
  clock->Free();
  EXPECT_GE(ranOnMain.load(), 1);
}

// An owner that must stop the clock while holding a lock that the event is
// waiting for does not wait for the thread; the event finishes afterwards and
// no further call starts.
TEST(TSLClockGen, FreeWithoutWaitWhileTheEventWaitsForTheCaller) {
  std::mutex ownerLock;
  std::atomic<int> calls{0};
  std::atomic<bool> waiting{false};
  std::unique_lock<std::mutex> held(ownerLock);
  TSLClockGen* clock = new TSLClockGen(
      nullptr,
      [&] {
        waiting = true;
        { std::lock_guard<std::mutex> lock(ownerLock); }
        ++calls;  // last touch of this test's frame: the thread is not joined
      },
      10000);
  ASSERT_TRUE(WaitFor([&] { return waiting.load(); }));
  clock->FreeWithoutWait();
  held.unlock();
  ASSERT_TRUE(WaitFor([&] { return calls.load() == 1; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(calls.load(), 1);
}

TEST(TSLClockGen, AnExceptionFromTheEventDoesNotStopTheClock) {
  const uint64_t discarded = DiscardedErrorCount("a clock tick");
  std::atomic<int> calls{0};
  TSLClockGen* clock = new TSLClockGen(
      nullptr,
      [&] {
        ++calls;
        throw std::runtime_error("tick failed");
      },
      10000);
  EXPECT_TRUE(WaitFor([&] { return calls.load() >= 3; }));
  EXPECT_EQ(clock->Interval(), 10000);
  clock->Free();
  const int after = calls.load();
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(calls.load(), after) << "no call once Free returned";
  // Every error of the event was counted.
  EXPECT_EQ(DiscardedErrorCount("a clock tick"), discarded + static_cast<uint64_t>(after));
}

}  // namespace
