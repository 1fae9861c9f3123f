#include "TOWNodePool.h"

#include <gtest/gtest.h>

#include <bit>
#include <latch>
#include <set>
#include <thread>
#include <vector>

// A size no other object of the test program uses, so its free lists hold
// only what this test puts there.
constexpr std::size_t NodeBytes = 488;

// Nodes a thread freed into its own cache are handed to the shared lists
// when it ends: another thread reuses them instead of new memory (and none
// is lost with the thread).
TEST(TOWNodePool, NodesFreedOnAnEndedThreadServeOtherThreads) {
  constexpr int Count = 40;
  auto makeAndFree = [] {
    std::vector<void*> nodes;
    std::thread([&] {
      for (int i = 0; i < Count; ++i) nodes.push_back(TOWNodePool::Allocate(NodeBytes));
      for (void* node : nodes) TOWNodePool::Deallocate(node, NodeBytes);
    }).join();
    return std::set<void*>(nodes.begin(), nodes.end());
  };
  const std::set<void*> freed = makeAndFree();
  // A new thread has nothing of its own yet: it takes from the shared lists,
  // where the ended thread's nodes came last.
  EXPECT_EQ(makeAndFree(), freed);
}

constexpr std::size_t KiB = std::size_t{1} << 10;
constexpr std::size_t MiB = std::size_t{1} << 20;

// A block freed and asked for again, a hundred times, when no other block of
// its size is in use: one of up to a mebibyte is kept and taken back each
// time, a larger one goes back to the system each time, as does one above the
// largest class. What the free lists hold stays the same. (Freed blocks
// between 64 and 128 MiB were once filed in a class that requests of their
// size never took from, so every round kept one more.)
TEST(TOWNodePool, ABlockFreedAndAskedForAgainIsReusedOrReturned) {
  struct TCase {
    std::size_t Bytes;
    std::size_t Held;  // held on the free lists after each round
  };
  const TCase cases[] = {
      {200 * KiB, 256 * KiB}, {MiB, MiB},        {3 * MiB + 1, 0}, {40 * MiB, 0},
      {64 * MiB, 0},          {64 * MiB + 1, 0}, {100 * MiB, 0},   {128 * MiB + 4096, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Bytes) + " bytes");
    const std::size_t before = TOWNodePool::FreeBlockBytes();
    void* first = TOWNodePool::AllocateBlock(c.Bytes);
    TOWNodePool::DeallocateBlock(first, c.Bytes);
    // A block of this class may have been free already: the first round takes it.
    const std::size_t held = TOWNodePool::FreeBlockBytes();
    EXPECT_LE(held, before + c.Held);
    for (int round = 0; round < 100; ++round) {
      void* block = TOWNodePool::AllocateBlock(c.Bytes);
      TOWNodePool::DeallocateBlock(block, c.Bytes);
      ASSERT_EQ(TOWNodePool::FreeBlockBytes(), held) << "round " << round;
    }
  }
}

// What a delay line does with its block of samples while its stream runs:
// for every buffer it takes a block for the new delay and then gives the old
// one back; at a stream start it gives its block back and takes a fresh one.
// Held blocks of Bytes each are replaced Rounds times.
void StreamLikeADelayLine(std::size_t Bytes, int Held, int Rounds) {
  std::vector<void*> held;
  for (int i = 0; i < Held; ++i) held.push_back(TOWNodePool::AllocateBlock(Bytes));
  for (int round = 0; round < Rounds; ++round) {
    for (void*& block : held) {
      void* next = TOWNodePool::AllocateBlock(Bytes);
      TOWNodePool::DeallocateBlock(block, Bytes);
      block = next;
    }
  }
  for (void* block : held) TOWNodePool::DeallocateBlock(block, Bytes);
}

// Four delay lines of a minute at 48 kHz, four channels of 32 bits (46 MB
// each), and filter stages holding two rings each of the largest taps, all
// streamed at once on threads of their own and then freed: the free lists
// keep at most 32 MiB of it, not the blocks each class had free while the
// streams ran (they once kept 256 MiB of the delay lines' class alone).
TEST(TOWNodePool, BlocksOfStagesAllFreedAreGivenBackToTheSystem) {
  struct TStage {
    std::size_t Bytes;
    int Held;  // blocks the stage holds while its stream runs
  };
  const TStage stages[] = {
      {60 * 48000 * 4 * 4, 1},  // a delay line
      {32767 * 2 * 4, 2},       // a filter's ring and primed output, stereo
      {32767 * 8 * 4, 2},       // the same, eight channels
      {3 * MiB, 3},
  };
  constexpr int Threads = 4;
  std::latch start(Threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      // Two streams one after the other, as a stop and a new start.
      for (int stream = 0; stream < 2; ++stream)
        for (const TStage& s : stages) StreamLikeADelayLine(s.Bytes, s.Held, 20);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_LE(TOWNodePool::FreeBlockBytes(), 32 * MiB);
}

// A stream that gives each block back before it takes the next reuses the
// block, instead of asking the system for one each time, while another block
// of the size is in use (another delay line still runs) and, for blocks of up
// to a mebibyte, even when none is.
TEST(TOWNodePool, AStreamOfOneBlockAtATimeReusesItsBlock) {
  struct TCase {
    std::size_t Bytes;
    bool OtherInUse;
  };
  const TCase cases[] = {
      {300 * KiB, false}, {MiB, false}, {300 * KiB, true}, {5 * MiB, true}, {46 * MiB, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Bytes) + " bytes, other in use: " + std::to_string(c.OtherInUse));
    const std::size_t classBytes = std::bit_ceil(c.Bytes);
    void* other = c.OtherInUse ? TOWNodePool::AllocateBlock(c.Bytes) : nullptr;
    void* block = TOWNodePool::AllocateBlock(c.Bytes);
    for (int round = 0; round < 50; ++round) {
      const std::size_t held = TOWNodePool::FreeBlockBytes();
      TOWNodePool::DeallocateBlock(block, c.Bytes);
      ASSERT_EQ(TOWNodePool::FreeBlockBytes(), held + classBytes) << "round " << round;
      block = TOWNodePool::AllocateBlock(c.Bytes);
      ASSERT_EQ(TOWNodePool::FreeBlockBytes(), held) << "round " << round;
    }
    TOWNodePool::DeallocateBlock(block, c.Bytes);
    TOWNodePool::DeallocateBlock(other, c.Bytes);
  }
}
