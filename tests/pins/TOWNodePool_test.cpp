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
  std::vector<void*> freed;
  std::thread([&] {
    for (int i = 0; i < Count; ++i) freed.push_back(TOWNodePool::Allocate(NodeBytes));
    for (void* node : freed) TOWNodePool::Deallocate(node, NodeBytes);
  }).join();

  std::vector<void*> taken;
  for (int i = 0; i < Count; ++i) taken.push_back(TOWNodePool::Allocate(NodeBytes));
  EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()),
            std::set<void*>(freed.begin(), freed.end()));
  for (void* node : taken) TOWNodePool::Deallocate(node, NodeBytes);
}
