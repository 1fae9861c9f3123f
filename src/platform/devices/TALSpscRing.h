// TALSpscRing: a lock-free single-producer single-consumer ring of samples,
// between a device callback and the component side.
//
// One thread writes (Write), one thread reads (Read, Skip); each side only
// stores its own index, with release order after touching the samples, and
// loads the other side's index with acquire order. Neither side allocates,
// locks or waits, so the device callback may use either end. Capacity is a
// power of two, fixed when the ring is made (Reset runs only while neither
// side is active).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

template <class T>
class TALSpscRing {
 public:
  TALSpscRing() = default;
  explicit TALSpscRing(size_t MinCapacity) { Reset(MinCapacity); }
  TALSpscRing(const TALSpscRing&) = delete;
  TALSpscRing& operator=(const TALSpscRing&) = delete;

  // Makes an empty ring of at least MinCapacity items. Neither side may be
  // using the ring meanwhile.
  void Reset(size_t MinCapacity) {
    size_t cap = 1;
    while (cap < MinCapacity) cap <<= 1;
    FData.assign(cap, T{});
    FMask = cap - 1;
    FWrite.store(0, std::memory_order_relaxed);
    FRead.store(0, std::memory_order_relaxed);
  }

  size_t Capacity() const { return FData.size(); }

  // Items the consumer can read now (consumer side; a lower bound elsewhere).
  size_t ReadAvailable() const {
    return FWrite.load(std::memory_order_acquire) - FRead.load(std::memory_order_relaxed);
  }
  // Room the producer can fill now (producer side; a lower bound elsewhere).
  size_t WriteAvailable() const {
    return Capacity() -
           (FWrite.load(std::memory_order_relaxed) - FRead.load(std::memory_order_acquire));
  }

  // Producer: copies up to Count items in; returns how many went in.
  size_t Write(const T* Items, size_t Count) {
    if (FData.empty()) return 0;
    const size_t w = FWrite.load(std::memory_order_relaxed);
    const size_t r = FRead.load(std::memory_order_acquire);
    const size_t n = std::min(Count, Capacity() - (w - r));
    const size_t start = w & FMask;
    const size_t first = std::min(n, Capacity() - start);
    std::copy_n(Items, first, FData.data() + start);
    std::copy_n(Items + first, n - first, FData.data());
    FWrite.store(w + n, std::memory_order_release);
    return n;
  }

  // Consumer: copies up to Count items out; returns how many came out.
  size_t Read(T* Items, size_t Count) {
    if (FData.empty()) return 0;
    const size_t r = FRead.load(std::memory_order_relaxed);
    const size_t w = FWrite.load(std::memory_order_acquire);
    const size_t n = std::min(Count, w - r);
    const size_t start = r & FMask;
    const size_t first = std::min(n, Capacity() - start);
    std::copy_n(FData.data() + start, first, Items);
    std::copy_n(FData.data(), n - first, Items + first);
    FRead.store(r + n, std::memory_order_release);
    return n;
  }

  // Consumer: drops up to Count of the oldest items; returns how many.
  size_t Skip(size_t Count) {
    const size_t r = FRead.load(std::memory_order_relaxed);
    const size_t w = FWrite.load(std::memory_order_acquire);
    const size_t n = std::min(Count, w - r);
    FRead.store(r + n, std::memory_order_release);
    return n;
  }

 private:
  std::vector<T> FData;
  size_t FMask = 0;
  // The indices only grow (wrapping at SIZE_MAX keeps differences right).
  alignas(64) std::atomic<size_t> FWrite{0};
  alignas(64) std::atomic<size_t> FRead{0};
};
