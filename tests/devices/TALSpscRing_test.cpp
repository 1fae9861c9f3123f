/*
 * Checks the single-producer single-consumer ring: a requested size of 100 must come out as
 * capacity 128, and data must stay in order across many wrap-arounds with random chunk sizes. Skip
 * must discard the oldest items, and a producer thread racing the consumer thread must hand over
 * every item exactly once.
 */
#include "TALSpscRing.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace {

TEST(SpscRing, KeepsOrderAcrossWrapAroundWithRandomChunks) {
  TALSpscRing<int> ring(100);
  // The ring reports 128 usable slots for a request of 100, and the counts checked below are
  // against that capacity.
  ASSERT_EQ(ring.Capacity(), 128u);
  std::mt19937 random(7);
  int written = 0, read = 0;
  std::vector<int> chunk(200), out(200);
  while (read < 10000) {
    // Up to 149 items are offered but only 128 fit, so Write may take fewer than asked; chunk and
    // out hold 200 so no request overruns them.
    const size_t w = random() % 150;
    for (size_t i = 0; i < w; ++i) chunk[i] = written + static_cast<int>(i);
    const size_t in = ring.Write(chunk.data(), w);
    EXPECT_LE(in, w);
    written += static_cast<int>(in);
    // The readable count must always equal written minus read, and the free count is whatever the
    // capacity leaves over.
    EXPECT_EQ(ring.ReadAvailable(), static_cast<size_t>(written - read));
    EXPECT_EQ(ring.WriteAvailable(), ring.Capacity() - ring.ReadAvailable());
    const size_t n = ring.Read(out.data(), random() % 150);
    // Each value read must equal the running read count, so a lost, repeated or reordered item at
    // a wrap shows here.
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], read + static_cast<int>(i));
    read += static_cast<int>(n);
  }
}

TEST(SpscRing, SkipDropsTheOldest) {
  TALSpscRing<int> ring(8);
  const int items[] = {1, 2, 3, 4, 5};
  ring.Write(items, 5);
  EXPECT_EQ(ring.Skip(3), 3u);
  int out[4] = {};
  EXPECT_EQ(ring.Read(out, 4), 2u);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 5);
  // With the ring now empty, Skip removes nothing and returns 0.
  EXPECT_EQ(ring.Skip(1), 0u);
}

// A producer and a consumer thread at once: every item arrives once, in order.
TEST(SpscRing, ProducerAndConsumerThreadsRace) {
  TALSpscRing<uint32_t> ring(64);
  constexpr uint32_t kItems = 200000;
  std::thread producer([&] {
    uint32_t next = 0;
    uint32_t chunk[17];
    while (next < kItems) {
      // Chunks of 17 written against reads of 13 make the two sides straddle the wrap at
      // ever-changing positions; a full or empty ring just makes the loops spin until the other
      // side moves.
      const uint32_t n = std::min<uint32_t>(17, kItems - next);
      for (uint32_t i = 0; i < n; ++i) chunk[i] = next + i;
      next += static_cast<uint32_t>(ring.Write(chunk, n));
    }
  });
  uint32_t expected = 0;
  uint32_t out[13];
  while (expected < kItems) {
    const size_t n = ring.Read(out, 13);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], expected++);
  }
  producer.join();
}

}  // namespace
