#include "TOWNodePool.h"

#include <gtest/gtest.h>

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

// A block freed and asked for again, a hundred times, is taken back from its
// class each time: what the free lists hold stays at one block of the class,
// and a block above the largest class goes back to the system, holding
// nothing. (Freed blocks between 64 and 128 MiB were once filed in a class
// that requests of their size never took from, so every round kept one more.)
TEST(TOWNodePool, ABlockFreedAndAskedForAgainIsReusedOrReturned) {
  struct TCase {
    std::size_t Bytes;
    std::size_t Held;  // held on the free lists after each round
  };
  constexpr std::size_t MiB = std::size_t{1} << 20;
  const TCase cases[] = {
      {3 * MiB + 1, 4 * MiB}, {40 * MiB, 64 * MiB}, {64 * MiB, 64 * MiB},
      {64 * MiB + 1, 0},      {100 * MiB, 0},       {128 * MiB + 4096, 0},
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
