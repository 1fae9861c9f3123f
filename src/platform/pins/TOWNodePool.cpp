#include "TOWNodePool.h"

#include <array>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A node on a free list is poisoned past its link, so a use after it was
// freed is still caught by AddressSanitizer. The link itself stays readable:
// the leak checker does not follow pointers stored in poisoned memory, and
// would report every node behind the head of a free list as leaked.
#define OVT_POISON(P, N) \
  ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(P) + sizeof(TFreeNode), (N) - sizeof(TFreeNode))
#define OVT_UNPOISON(P, N) \
  ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<char*>(P) + sizeof(TFreeNode), (N) - sizeof(TFreeNode))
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

}  // namespace

void* TOWNodePool::Allocate(std::size_t Bytes) {
  if (Bytes > MaxPooledBytes) return ::operator new(Bytes);
  const std::size_t c = ClassOf(Bytes);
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
  TSizeClass& cls = Classes()[c];
  {
    std::lock_guard<std::mutex> lock(cls.Mutex);
    if (cls.Count < MaxFreeNodes) {
      auto* node = static_cast<TFreeNode*>(Node);
      node->Next = cls.Head;
      cls.Head = node;
      ++cls.Count;
      OVT_POISON(node, (c + 1) * Granule);
      return;
    }
  }
  ::operator delete(Node);
}
