#include "TThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ClassLibError.h"
#include "WaitUntil.h"

namespace {

// The test program's main() thread is the main thread (static initialisation
// runs there); every test body below runs on it.

TEST(TThread, TestsRunOnTheMainThread) {
  ASSERT_TRUE(TThread::IsMainThread());
}

TEST(TThread, SynchronizeOnTheMainThreadRunsAtOnce) {
  bool ran = false;
  TThread::Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(CheckSynchronize());  // nothing was queued
}

TEST(TThread, SynchronizeFromAnotherThreadRunsOnTheMainThreadWhileTheCallerWaits) {
  std::atomic<bool> started{false}, returned{false};
  std::thread::id ranOn;
  bool ranBeforeReturn = false;
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    started = true;
    TThread::Synchronize([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
    ranBeforeReturn = ran;
    returned = true;
  });
  while (!started) std::this_thread::yield();
  // Without the main thread running the queue, the caller cannot return.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned);
  EXPECT_FALSE(ran);
  while (!CheckSynchronize(std::chrono::milliseconds(10))) {
  }
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(ranBeforeReturn);
}

TEST(TThread, AnExceptionIsRaisedAgainInTheCaller) {
  std::string caught;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      TThread::Synchronize([] { throw EReadError("bad value"); });
    } catch (const EReadError& e) {
      caught = e.what();
    }
    done = true;
  });
  WaitUntil([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(caught, "bad value");

  // On the main thread the exception simply passes through.
  EXPECT_THROW(TThread::Synchronize([] { throw EThreadError("x"); }), EThreadError);
}

TEST(TThread, CheckSynchronizeRunsCallsOnlyOnTheMainThread) {
  std::atomic<bool> queued{false}, done{false};
  std::atomic<int> runs{0};
  std::thread caller([&] {
    queued = true;
    TThread::Synchronize([&] { ++runs; });
    done = true;
  });
  while (!queued) std::this_thread::yield();
  bool otherRan = true;
  std::thread other([&] { otherRan = CheckSynchronize(std::chrono::milliseconds(20)); });
  other.join();
  EXPECT_FALSE(otherRan);
  EXPECT_EQ(runs, 0);
  WaitUntil([&] { return done.load(); });
  caller.join();
  EXPECT_EQ(runs, 1);
}

// A main-thread wait for a condition that a synchronising thread sets must not
// deadlock: the wait keeps running queued calls.
TEST(TThread, WaitUntilOnTheMainThreadRunsQueuedCalls) {
  bool flag = false;  // written only on the main thread
  std::thread worker([&] { TThread::Synchronize([&] { flag = true; }); });
  WaitUntil([&] { return flag; });
  worker.join();
  EXPECT_TRUE(flag);
}

// A main-thread wait on a signal runs the calls queued meanwhile: the worker it
// waits for synchronises before it announces the change, and again from inside
// a queued call that itself waits on a signal (which the outer wait must not
// swallow).
TEST(TThreadSignal, MainThreadWaitRunsQueuedCallsNestedOnes) {
  TThreadSignal outer, inner;
  std::atomic<int> stage{0};
  std::thread worker([&] {
    TThread::Synchronize([&] {
      // On the main thread, inside the outer wait: waits for stage 2, which
      // the worker sets after a second call of its own has run.
      stage.store(1);
      inner.Wait([&] { return stage.load() >= 2; });
    });
    stage.store(3);
    outer.Notify();
  });
  std::thread helper([&] {
    while (stage.load() < 1) std::this_thread::yield();
    TThread::Synchronize([] {});
    stage.store(2);
    inner.Notify();
  });
  outer.Wait([&] { return stage.load() == 3; });
  worker.join();
  helper.join();
  EXPECT_EQ(stage.load(), 3);
}

// A thread other than the main one sleeps until Notify; every waiter wakes.
TEST(TThreadSignal, NotifyWakesEveryWaiter) {
  TThreadSignal signal;
  std::atomic<bool> set{false};
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      signal.Wait([&] { return set.load(); });
      woken.fetch_add(1);
    });
  set.store(true);
  signal.Notify();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 4);
}

TEST(TThread, ManyCallersEachRunOnceOnTheMainThread) {
  constexpr int Threads = 8, Calls = 50;
  int total = 0;  // main thread only
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < Calls; ++i)
        TThread::Synchronize([&] {
          EXPECT_TRUE(TThread::IsMainThread());
          ++total;
        });
      ++finished;
    });
  WaitUntil([&] { return finished == Threads; });
  for (auto& w : workers) w.join();
  EXPECT_EQ(total, Threads * Calls);
}

TEST(TThread, TheWakeUpIsCalledWhenACallIsQueued) {
  std::atomic<int> wakes{0};
  std::atomic<bool> done{false};
  TThread::SetWakeMainThread([&] { ++wakes; });
  std::thread worker([&] {
    TThread::Synchronize([] {});
    done = true;
  });
  WaitUntil([&] { return done.load(); });
  worker.join();
  TThread::SetWakeMainThread({});
  EXPECT_EQ(wakes, 1);
}

// Queued calls never make the caller wait; the main thread runs them later,
// in the order they were queued.
TEST(TThreadQueue, CallsRunLaterInQueueOrderWithoutWaiting) {
  std::vector<int> order;  // main thread only
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) TThread::Queue(nullptr, [&order, i] { order.push_back(i); });
  });
  worker.join();  // returns although the main thread has run nothing
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(CheckSynchronize());
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(CheckSynchronize());
}

TEST(TThreadQueue, OnTheMainThreadQueueRunsAtOnceAndForceQueueWaitsForTheLoop) {
  int runs = 0;
  TThread::Queue(nullptr, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  TThread::ForceQueue(nullptr, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(runs, 2);
}

// A call queued while CheckSynchronize runs waits for the next one, so a call
// that queues itself again cannot keep the main thread in one check forever.
TEST(TThreadQueue, CallsQueuedDuringACheckRunInTheNext) {
  int runs = 0;
  std::function<void()> again = [&] {
    if (++runs < 3) TThread::ForceQueue(nullptr, again);
  };
  TThread::ForceQueue(nullptr, again);
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(CheckSynchronize());
}

TEST(TThreadQueue, RemoveQueuedEventsWithdrawsOnlyThatOwnersCalls) {
  int a = 0, b = 0;  // two owners
  std::vector<std::string> ran;
  std::thread worker([&] {
    TThread::Queue(&a, [&] { ran.push_back("a1"); });
    TThread::Queue(&b, [&] { ran.push_back("b1"); });
    TThread::Queue(&a, [&] { ran.push_back("a2"); });
    TThread::Queue(nullptr, [&] { ran.push_back("none"); });
  });
  worker.join();
  TThread::RemoveQueuedEvents(&a);
  TThread::RemoveQueuedEvents(nullptr);  // withdraws nothing
  CheckSynchronize();
  EXPECT_EQ(ran, (std::vector<std::string>{"b1", "none"}));
}

// Called on another thread while the main thread runs one of the owner's
// calls, RemoveQueuedEvents returns only after that call has returned, and
// the owner's later calls never run.
TEST(TThreadQueue, RemoveQueuedEventsWaitsForTheRunningCall) {
  int owner = 0;
  std::atomic<bool> running{false}, removing{false}, finished{false};
  std::atomic<bool> finishedWhenRemoved{false};
  std::atomic<int> laterRuns{0};
  std::thread producer([&] {
    TThread::Queue(&owner, [&] {
      running = true;
      while (!removing) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      finished = true;
    });
    TThread::Queue(&owner, [&] { ++laterRuns; });
  });
  producer.join();
  std::thread remover([&] {
    while (!running) std::this_thread::yield();
    removing = true;
    TThread::RemoveQueuedEvents(&owner);
    finishedWhenRemoved = finished.load();
  });
  CheckSynchronize();
  remover.join();
  CheckSynchronize();
  EXPECT_TRUE(finishedWhenRemoved);
  EXPECT_EQ(laterRuns, 0);
}

TEST(TThreadQueue, AnErrorInAQueuedCallGoesToTheHandlerAndTheNextCallsStillRun) {
  std::vector<std::string> errors;
  TThread::SetQueueExceptionHandler([&](std::exception_ptr E) {
    try {
      std::rethrow_exception(E);
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
  });
  bool after = false;
  std::thread worker([&] {
    TThread::Queue(nullptr, [] { throw EReadError("queued failure"); });
    TThread::Queue(nullptr, [&] { after = true; });
  });
  worker.join();
  EXPECT_NO_THROW(CheckSynchronize());
  TThread::SetQueueExceptionHandler({});
  EXPECT_EQ(errors, std::vector<std::string>{"queued failure"});
  EXPECT_TRUE(after);
}

}  // namespace
