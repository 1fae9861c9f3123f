#include "TOWLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "ClassLibError.h"
#include "PinTestNodes.h"
#include "TThread.h"

using namespace std::chrono_literals;

namespace {

// Waits (up to a generous bound) until Cond holds; returns whether it did.
template <class C>
bool Eventually(C Cond) {
  for (int i = 0; i < 5000; ++i) {
    if (Cond()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return Cond();
}

}  // namespace

TEST(TOWLock, WriteSectionIsReentrantAndKeepsOtherThreadsOut) {
  IOWLock lock = TOWLock::Create();
  auto outer = lock->WriteLock();
  auto inner = lock->WriteLock();
  ASSERT_TRUE(outer);
  ASSERT_TRUE(inner);

  std::atomic<bool> entered{false};
  std::thread other([&] {
    auto section = lock->WriteLock();
    EXPECT_TRUE(section);
    entered = true;
  });
  inner.Release();
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(entered) << "another thread entered while the outer section was still held";
  outer.Release();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(TOWLock, ReadSectionsShareButExcludeWriters) {
  IOWLock lock = TOWLock::Create();
  auto read = lock->ReadLock();
  ASSERT_TRUE(read);
  std::atomic<bool> otherRead{false}, wrote{false};
  std::thread reader([&] {
    auto section = lock->ReadLock();
    otherRead = static_cast<bool>(section);
  });
  reader.join();
  EXPECT_TRUE(otherRead);

  std::thread writer([&] {
    auto section = lock->WriteLock();
    wrote = static_cast<bool>(section);
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(wrote) << "a writer entered while a reader of another thread was inside";
  read.Release();
  writer.join();
  EXPECT_TRUE(wrote);
}

TEST(TOWLock, GrantedStopRefusesOtherThreadsAtOnceButNotItsHolder) {
  IOWLock lock = TOWLock::Create();
  auto stop = lock->StopLock();
  ASSERT_TRUE(stop);
  EXPECT_TRUE(lock->IsStopping());

  // A blocking implementation would hang here instead of refusing.
  std::async(std::launch::async, [&] {
    EXPECT_FALSE(lock->WriteLock());
    EXPECT_FALSE(lock->ReadLock());
  }).get();

  auto own = lock->WriteLock();
  EXPECT_TRUE(own) << "the stop holder's own write section was refused";
  auto ownAgain = lock->WriteLock();
  EXPECT_TRUE(ownAgain);
  EXPECT_TRUE(lock->ReadLock());
  own.Release();
  ownAgain.Release();

  stop.Release();
  EXPECT_FALSE(lock->IsStopping());
  std::async(std::launch::async, [&] { EXPECT_TRUE(lock->WriteLock()); }).get();
}

TEST(TOWLock, PendingStopRefusesNewSectionsAndWaitsForTheHolder) {
  IOWLock lock = TOWLock::Create();
  std::latch holding(1), release(1);
  std::atomic<bool> holderDone{false}, stopGranted{false}, grantedAfterHolder{false};

  std::thread holder([&] {
    auto section = lock->WriteLock();
    holding.count_down();
    release.wait();
    holderDone = true;
  });
  holding.wait();

  std::thread stopper([&] {
    auto stop = lock->StopLock();
    grantedAfterHolder = holderDone.load();
    stopGranted = true;
  });
  ASSERT_TRUE(Eventually([&] { return lock->IsStopping(); }));

  // While the stop is pending: other threads are refused, not blocked.
  std::async(std::launch::async, [&] { EXPECT_FALSE(lock->WriteLock()); }).get();
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(stopGranted) << "the stop section was granted while a writer was inside";

  release.count_down();
  holder.join();
  stopper.join();
  EXPECT_TRUE(stopGranted);
  EXPECT_TRUE(grantedAfterHolder);
}

// A thread blocked waiting for a write section gives up as soon as a stop is
// requested, instead of waiting behind the stop.
TEST(TOWLock, WaitingWriterGivesUpWhenAStopIsRequested) {
  IOWLock lock = TOWLock::Create();
  auto held = lock->WriteLock();
  std::atomic<int> result{-1};
  std::thread waiter([&] {
    auto section = lock->WriteLock();
    result = section ? 1 : 0;
  });
  std::this_thread::sleep_for(10ms);
  std::thread stopper([&] { auto stop = lock->StopLock(); });
  ASSERT_TRUE(Eventually([&] { return result.load() != -1; }));
  EXPECT_EQ(result.load(), 0);
  held.Release();
  waiter.join();
  stopper.join();
}

// The sender's lock is released completely while a linked handler runs, and
// taken back to the same depth afterwards.
TEST(TOWLock, SendReleasesTheSendersLockAndRestoresItsDepth) {
  TComponentPtr<TTestNode> a(new TTestNode(nullptr, "A"));
  TComponentPtr<TTestNode> b(new TTestNode(nullptr, "B"));
  a->OutputPin()->Connect(b->InputPin());

  std::atomic<bool> otherEntered{false};
  std::thread other;
  b->OnInput = [&](const IOWNotifyOperation&) -> uint8_t {
    EXPECT_FALSE(a->FLock->HeldByCurrentThread());
    other = std::thread([&] {
      auto section = a->FLock->WriteLock();
      otherEntered = static_cast<bool>(section);
    });
    // The handler waits until another thread has been inside the sender.
    EXPECT_TRUE(Eventually([&] { return otherEntered.load(); }))
        << "the sender's lock was not released around the linked handler";
    return 0;
  };

  auto outer = a->FLock->WriteLock();
  auto inner = a->FLock->WriteLock();
  a->OutputPin()->Notify(MakeOperation<TOWFlushStreamOperation>());
  other.join();
  EXPECT_TRUE(a->FLock->HeldByCurrentThread());

  // Depth 2 came back: after dropping one section the lock is still held.
  inner.Release();
  EXPECT_TRUE(a->FLock->HeldByCurrentThread());
  std::atomic<bool> entered{false};
  std::thread late([&] {
    auto section = a->FLock->WriteLock();
    entered = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(entered) << "the depth was not restored after the send";
  outer.Release();
  late.join();
  EXPECT_TRUE(entered);
}

// StopLock must not return while another thread is still inside a send of
// the component (its section released around a downstream handler); that
// thread gets its section back although the stop is pending.
TEST(TOWLock, StopWaitsForAThreadInsideASend) {
  TComponentPtr<TTestNode> a(new TTestNode(nullptr, "A"));
  TComponentPtr<TTestNode> b(new TTestNode(nullptr, "B"));
  a->OutputPin()->Connect(b->InputPin());

  std::latch inHandler(1), leave(1);
  b->OnInput = [&](const IOWNotifyOperation&) -> uint8_t {
    inHandler.count_down();
    leave.wait();
    return 0;
  };

  std::atomic<bool> senderBack{false}, restoredWhileStopping{false}, stopGranted{false};
  std::atomic<bool> grantedAfterSender{false};
  std::thread sender([&] {
    auto section = a->FLock->WriteLock();
    a->OutputPin()->Notify(MakeOperation<TOWFlushStreamOperation>());
    restoredWhileStopping = a->FLock->HeldByCurrentThread() && a->FLock->IsStopping();
    senderBack = true;
  });
  inHandler.wait();

  std::thread stopper([&] {
    auto stop = a->FLock->StopLock();
    grantedAfterSender = senderBack.load();
    stopGranted = true;
  });
  ASSERT_TRUE(Eventually([&] { return a->FLock->IsStopping(); }));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(stopGranted) << "StopLock returned while a thread was inside a send";

  leave.count_down();
  sender.join();
  stopper.join();
  EXPECT_TRUE(restoredWhileStopping);
  EXPECT_TRUE(grantedAfterSender);
}

// The main thread waiting for a stop (or write) section keeps running queued
// Synchronize calls, so a thread inside the lock that waits in Synchronize
// finishes instead of deadlocking with it.
struct TSyncWaitCase {
  const char* Name;
  bool InsideSend;   // the Synchronize call comes from a handler downstream
  bool WaitForStop;  // the main thread waits in StopLock (else WriteLock)
};

class TOWLockSyncTest : public ::testing::TestWithParam<TSyncWaitCase> {};

TEST_P(TOWLockSyncTest, MainThreadWaitRunsQueuedSynchronizeCalls) {
  ASSERT_TRUE(TThread::IsMainThread());
  const TSyncWaitCase& c = GetParam();
  TComponentPtr<TTestNode> a(new TTestNode(nullptr, "A"));
  TComponentPtr<TTestNode> b(new TTestNode(nullptr, "B"));
  a->OutputPin()->Connect(b->InputPin());

  std::latch inside(1);
  std::atomic<bool> ranOnMain{false};
  auto synchronize = [&] { TThread::Synchronize([&] { ranOnMain = TThread::IsMainThread(); }); };
  b->OnInput = [&](const IOWNotifyOperation&) -> uint8_t {
    inside.count_down();
    synchronize();
    return 0;
  };

  std::thread worker([&] {
    auto section = a->FLock->WriteLock();
    if (c.InsideSend) {
      a->OutputPin()->Notify(MakeOperation<TOWFlushStreamOperation>());
    } else {
      inside.count_down();
      synchronize();
    }
  });
  inside.wait();
  if (c.WaitForStop) {
    auto stop = a->FLock->StopLock();
    EXPECT_TRUE(stop);
  } else {
    auto section = a->FLock->WriteLock();
    EXPECT_TRUE(section);
  }
  worker.join();
  EXPECT_TRUE(ranOnMain);
}

INSTANTIATE_TEST_SUITE_P(Waits, TOWLockSyncTest,
                         ::testing::Values(TSyncWaitCase{"StopWhileHolding", false, true},
                                           TSyncWaitCase{"StopWhileInsideSend", true, true},
                                           TSyncWaitCase{"WriteWhileHolding", false, false}),
                         [](const ::testing::TestParamInfo<TSyncWaitCase>& Info) {
                           return Info.param.Name;
                         });

// Many threads through one component: every handler runs alone inside the
// write section (the unsynchronised counter shows any overlap under TSan and
// as a lost count).
TEST(TOWLock, WriteSectionsSerialiseConcurrentSenders) {
  TComponentPtr<TTestNode> b(new TTestNode(nullptr, "B"));
  std::vector<TComponentPtr<TTestNode>> sources;
  for (int i = 0; i < 3; ++i) {
    sources.emplace_back(new TTestNode(nullptr));
  }
  sources[0]->OutputPin()->Connect(b->InputPin());
  int counter = 0;
  b->OnInput = [&](const IOWNotifyOperation&) -> uint8_t {
    ++counter;
    return 0;
  };
  constexpr int kPerThread = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i)
        sources[0]->OutputPin()->Notify(MakeOperation<TOWFlushStreamOperation>());
    });
  threads.emplace_back([&] {
    for (int i = 0; i < kPerThread; ++i) {
      auto section = b->FLock->WriteLock();
      ++counter;
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 3 * kPerThread);
}

// Readers, writers (re-entering) and senders (releasing their sections around
// a linked handler) of several threads on one lock: a writer is always alone,
// readers never meet a writer, and a sender gets its depth back (the plain
// counter shows any overlap under TSan and as a lost count).
TEST(TOWLock, SectionsOfManyThreadsNeverOverlapAWriter) {
  IOWLock lock = TOWLock::Create();
  std::atomic<int> writers{0}, readers{0};
  std::atomic<bool> overlap{false};
  int counter = 0;
  constexpr int kRounds = 3000;
  auto write = [&] {
    auto outer = lock->WriteLock();
    auto inner = lock->WriteLock();
    if (writers.fetch_add(1) != 0 || readers.load() != 0) overlap = true;
    ++counter;
    writers.fetch_sub(1);
  };
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) write();
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      auto section = lock->ReadLock();
      readers.fetch_add(1);
      if (writers.load() != 0) overlap = true;
      readers.fetch_sub(1);
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      auto outer = lock->WriteLock();
      auto inner = lock->WriteLock();
      ++counter;
      {
        // Another thread may take the lock while this one is in a send.
        TOWLockReleaser send(lock.get());
        if (lock->HeldByCurrentThread()) overlap = true;
      }
      if (!lock->HeldByCurrentThread()) overlap = true;
      if (writers.fetch_add(1) != 0 || readers.load() != 0) overlap = true;
      ++counter;
      writers.fetch_sub(1);
      inner.Release();
      if (!lock->HeldByCurrentThread()) overlap = true;
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap);
  EXPECT_EQ(counter, 3 * kRounds);
  EXPECT_FALSE(lock->HeldByCurrentThread());
  // Everything was given back: another thread takes the lock at once.
  std::thread([&] { EXPECT_TRUE(lock->WriteLock()); }).join();
}

// A stop requested while other threads keep entering, leaving and sending:
// it is granted only once none of them is inside, after which every section
// of theirs is refused.
TEST(TOWLock, StopRacingBusyThreadsIsGrantedWithNobodyInside) {
  for (int round = 0; round < 20; ++round) {
    IOWLock lock = TOWLock::Create();
    std::atomic<int> inside{0};
    std::atomic<bool> done{false}, stopHeld{false}, enteredUnderStop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
      threads.emplace_back([&, t] {
        while (!done) {
          auto section = t == 2 ? lock->ReadLock() : lock->WriteLock();
          if (!section) continue;
          inside.fetch_add(1);
          if (stopHeld) enteredUnderStop = true;
          if (t == 1) TOWLockReleaser send(lock.get());
          inside.fetch_sub(1);
        }
      });
    std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 5)));
    {
      auto stop = lock->StopLock();
      EXPECT_TRUE(stop);
      stopHeld = true;
      EXPECT_EQ(inside.load(), 0) << "the stop was granted with another thread inside";
      std::this_thread::sleep_for(1ms);
      EXPECT_EQ(inside.load(), 0);
      stopHeld = false;
    }
    done = true;
    for (auto& t : threads) t.join();
    EXPECT_FALSE(enteredUnderStop);
  }
}

namespace {

// The owner frees the lock as soon as its stop section is granted, while the
// last thread inside is just leaving (a write section, a read section, or a
// send without sections coming back). Leaving must not touch the lock after
// the change that lets the stop be granted; the sanitizers see any access.
TEST(TOWLock, ALockFreedTheMomentItsStopIsGrantedIsNotTouchedByTheLeavingThread) {
  enum class TLeave { Write, Read, Send };
  constexpr int Rounds = 60000;
  std::unique_ptr<TOWLock> lock;
  // Round r: 3r+1 the lock is there, 3r+2 the thread is inside, 3r+3 the
  // stopper asked for the stop (or both are done racing).
  std::atomic<int> step{0};
  std::atomic<int> finished{0};
  auto waitFor = [&](int Step) {
    while (step.load() < Step) std::this_thread::yield();
  };
  std::thread inside([&] {
    for (int r = 0; r < Rounds; ++r) {
      waitFor(3 * r + 1);
      TOWLock* raw = lock.get();
      const auto leave = static_cast<TLeave>(r % 3);
      TOWLockSection section;
      TOWLock::TReleaseToken token;
      if (leave == TLeave::Write) section = raw->WriteLock();
      if (leave == TLeave::Read) section = raw->ReadLock();
      if (leave == TLeave::Send) token = raw->ReleaseForSend();
      step = 3 * r + 2;
      // Leave after the stop was requested in some rounds, racing its
      // request in the others.
      if (r % 2 == 0) waitFor(3 * r + 3);
      if (leave == TLeave::Send)
        raw->RestoreAfterSend(token);
      else
        section.Release();
      ++finished;
    }
  });
  std::thread stopper([&] {
    for (int r = 0; r < Rounds; ++r) {
      waitFor(3 * r + 2);
      TOWLock* raw = lock.get();
      step = 3 * r + 3;
      TOWLockSection stop = raw->StopLock();
      EXPECT_TRUE(stop);
      stop.Release();
      // Freed at once, as a destructor frees its component's lock.
      lock.reset();
      ++finished;
    }
  });
  for (int r = 0; r < Rounds; ++r) {
    while (finished.load() < 2 * r) std::this_thread::yield();
    lock = std::make_unique<TOWLock>();
    step = 3 * r + 1;
  }
  inside.join();
  stopper.join();
}

// A stop section released while the main thread waits for its own: the main
// thread (woken by queued calls too, not only by the release) may take the
// stop, release it and free the lock at once. The releasing thread must not
// touch the lock after the release; ThreadSanitizer sees any access.
TEST(TOWLock, ALockFreedByTheNextStopHolderIsNotTouchedByTheReleasingOne) {
  ASSERT_TRUE(TThread::IsMainThread());
  constexpr int Rounds = 300;
  for (int r = 0; r < Rounds; ++r) {
    auto lock = std::make_unique<TOWLock>();
    TOWLock* raw = lock.get();
    std::latch held(1);
    std::thread first([raw, &held] {
      TOWLockSection stop = raw->StopLock();
      held.count_down();
      // Runs once the main thread waits for its stop section.
      TThread::Synchronize([] {});
      // Wakes that wait again, racing the release.
      TThread::Queue(nullptr, [] {});
      stop.Release();
    });
    held.wait();
    TOWLockSection stop = lock->StopLock();
    EXPECT_TRUE(stop);
    stop.Release();
    lock.reset();
    first.join();
  }
  CheckSynchronize();
}

// Read sections given up around a send keep their places under the limit:
// other threads meet the limit first and get an error, and the sender takes
// its sections back on return however many others took meanwhile (an error
// there would leave a destructor and end the process).
TEST(TOWLock, ReadSectionsReleasedForASendKeepTheirPlacesUnderTheLimit) {
  for (const int depth : {1, 3}) {
    SCOPED_TRACE(depth);
    IOWLock lock = TOWLock::Create();
    std::vector<TOWLockSection> mine;
    for (int i = 0; i < depth; ++i) mine.push_back(lock->ReadLock());
    std::latch filled(1), done(1);
    size_t taken = 0;
    bool refused = false;
    std::thread other;
    {
      TOWLockReleaser send(lock.get());
      other = std::thread([&] {
        std::vector<TOWLockSection> reads;
        try {
          while (reads.size() <= TOWLock::MaxReadSections) reads.push_back(lock->ReadLock());
        } catch (const EClassLibError&) {
          refused = true;
        }
        taken = reads.size();
        filled.count_down();
        done.wait();
      });
      filled.wait();
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(taken, static_cast<size_t>(TOWLock::MaxReadSections - depth));
    done.count_down();
    other.join();
    mine.clear();
    // Everything was given back: another thread writes at once.
    std::thread([&] { EXPECT_TRUE(lock->WriteLock()); }).join();
  }
}

// Threads entering sends of one lock together: the count of sends in progress
// never passes its limit; the thread that would pass it gets an error.
TEST(TOWLock, SendsOfManyThreadsStopAtTheLimit) {
  constexpr int Threads = 8;
  constexpr int Rounds = 10;
  for (int round = 0; round < Rounds; ++round) {
    IOWLock lock = TOWLock::Create();
    std::atomic<int> entered{0}, refused{0};
    std::barrier sync(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
      threads.emplace_back([&] {
        std::vector<TOWLock::TReleaseToken> tokens;
        tokens.reserve(TOWLock::MaxSends);
        sync.arrive_and_wait();
        try {
          // Stops past the limit too, where a lost count lets it go on.
          while (entered.load() <= TOWLock::MaxSends) {
            tokens.push_back(lock->ReleaseForSend());
            ++entered;
          }
        } catch (const EClassLibError&) {
          ++refused;
        }
        // Nobody leaves before every thread has entered all it can.
        sync.arrive_and_wait();
        while (!tokens.empty()) {
          lock->RestoreAfterSend(tokens.back());
          tokens.pop_back();
        }
      });
    for (auto& t : threads) t.join();
    ASSERT_EQ(entered.load(), TOWLock::MaxSends);
    EXPECT_EQ(refused.load(), Threads);
    // Every send was counted out again: a stop is granted at once.
    EXPECT_TRUE(lock->StopLock());
  }
}

}  // namespace
