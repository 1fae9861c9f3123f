#include "TOWNodePool.h"

#include <array>
#include <cstdint>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A node on a free list is poisoned past its link, so a use after it was
// freed is still caught by AddressSanitizer. The link itself stays readable:
// the leak checker does not follow pointers stored in poisoned memory, and
// would report every node behind the head of a free list as leaked.
#define OVT_POISON(P, N) \
  ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(P) + sizeof(TFreeNode), (N) - sizeof(TFreeNode))
#define OVT_UNPOISON(P, N)                                                    \
  ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<char*>(P) + sizeof(TFreeNode), \
                              (N) - sizeof(TFreeNode))
#else
#define OVT_POISON(P, N) ((void)(P), (void)(N))
#define OVT_UNPOISON(P, N) ((void)(P), (void)(N))
#endif

namespace {

constexpr std::size_t Granule = 16;
constexpr std::size_t ClassCount = TOWNodePool::MaxPooledBytes / Granule;
// A free list keeps at most this many nodes; more go back to the heap (a
// burst of buffers must not pin its peak for ever).
constexpr std::size_t MaxFreeNodes = 4096;

struct TFreeNode {
  TFreeNode* Next;
};

struct TSizeClass {
  std::mutex Mutex;
  TFreeNode* Head = nullptr;
  std::size_t Count = 0;
};

// Never destroyed: nodes may be freed by objects that outlive other statics.
std::array<TSizeClass, ClassCount>& Classes() {
  static auto* classes = new std::array<TSizeClass, ClassCount>();
  return *classes;
}

std::size_t ClassOf(std::size_t Bytes) {
  return Bytes == 0 ? 0 : (Bytes - 1) / Granule;
}

// Each thread keeps a few free nodes of every size for itself, so the
// objects made and dropped on one delivery thread pass through no mutex. The
// rest go to the shared lists, and so do a thread's own when it ends.
constexpr std::uint16_t MaxThreadNodes = 64;

struct TThreadCache {
  TFreeNode* Head[ClassCount];
  std::uint16_t Count[ClassCount];
};
// Constant-initialised and trivially destructible: reading it needs no guard.
thread_local TThreadCache ThreadCache{};
// 0: not in use yet, 1: in use (emptied when the thread ends), 2: emptied.
thread_local int ThreadCacheState = 0;

void PushShared(std::size_t C, TFreeNode* Node) {
  TSizeClass& cls = Classes()[C];
  {
    std::lock_guard<std::mutex> lock(cls.Mutex);
    if (cls.Count < MaxFreeNodes) {
      Node->Next = cls.Head;
      cls.Head = Node;
      ++cls.Count;
      OVT_POISON(Node, (C + 1) * Granule);
      return;
    }
  }
  OVT_UNPOISON(Node, (C + 1) * Granule);
  ::operator delete(Node);
}

struct TThreadCacheFlusher {
  ~TThreadCacheFlusher() {
    ThreadCacheState = 2;
    for (std::size_t c = 0; c < ClassCount; ++c) {
      while (TFreeNode* node = ThreadCache.Head[c]) {
        ThreadCache.Head[c] = node->Next;
        PushShared(c, node);
      }
      ThreadCache.Count[c] = 0;
    }
  }
};

// Whether the calling thread may keep nodes in its cache.
bool ThreadCacheUsable() {
  if (ThreadCacheState == 1) [[likely]]
    return true;
  if (ThreadCacheState == 2) return false;
  thread_local TThreadCacheFlusher flusher;
  ThreadCacheState = 1;
  return true;
}

}  // namespace

void* TOWNodePool::Allocate(std::size_t Bytes) {
  if (Bytes > MaxPooledBytes) return ::operator new(Bytes);
  const std::size_t c = ClassOf(Bytes);
  if (ThreadCacheUsable()) {
    if (TFreeNode* node = ThreadCache.Head[c]) {
      OVT_UNPOISON(node, (c + 1) * Granule);
      ThreadCache.Head[c] = node->Next;
      --ThreadCache.Count[c];
      return node;
    }
  }
  TSizeClass& cls = Classes()[c];
  {
    std::lock_guard<std::mutex> lock(cls.Mutex);
    if (TFreeNode* node = cls.Head) {
      OVT_UNPOISON(node, (c + 1) * Granule);
      cls.Head = node->Next;
      --cls.Count;
      return node;
    }
  }
  return ::operator new((c + 1) * Granule);
}

void TOWNodePool::Deallocate(void* Node, std::size_t Bytes) noexcept {
  if (Node == nullptr) return;
  if (Bytes > MaxPooledBytes) {
    ::operator delete(Node);
    return;
  }
  const std::size_t c = ClassOf(Bytes);
  auto* node = static_cast<TFreeNode*>(Node);
  if (ThreadCacheUsable() && ThreadCache.Count[c] < MaxThreadNodes) {
    node->Next = ThreadCache.Head[c];
    ThreadCache.Head[c] = node;
    ++ThreadCache.Count[c];
    OVT_POISON(node, (c + 1) * Granule);
    return;
  }
  PushShared(c, node);
}
