#include "TThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ClassLibError.h"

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

}  // namespace
