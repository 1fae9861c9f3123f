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
