#include "TOWNodePool.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A piece on a free list is poisoned past its link, so a use after it was
// freed is still caught by AddressSanitizer. The link itself stays readable:
// the leak checker does not follow pointers stored in poisoned memory, and
// would report every piece behind the head of a free list as leaked.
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

// Classes 0 .. NodeClasses - 1 hold nodes of (c + 1) * Granule bytes; the
// classes after them hold blocks of 2^MinBlockShift, 2^(MinBlockShift + 1),
// ... up to MaxPooledBlockBytes.
constexpr std::size_t Granule = 16;
constexpr std::size_t NodeClasses = TOWNodePool::MaxPooledBytes / Granule;
constexpr int MinBlockShift = 6;  // 64 bytes
constexpr int MaxBlockShift = std::bit_width(TOWNodePool::MaxPooledBlockBytes) - 1;
static_assert(TOWNodePool::MaxPooledBlockBytes == std::size_t{1} << MaxBlockShift);
constexpr std::size_t ClassCount = NodeClasses + (MaxBlockShift - MinBlockShift + 1);

constexpr std::size_t NodeClassOf(std::size_t Bytes) {
  return Bytes == 0 ? 0 : (Bytes - 1) / Granule;
}

// The class of a block of Bytes (at most MaxPooledBlockBytes): the smallest
// power of two that holds it.
constexpr std::size_t BlockClassOf(std::size_t Bytes) {
  const int k = Bytes <= 1 ? 0 : std::bit_width(Bytes - 1);
  return NodeClasses +
         static_cast<std::size_t>((k < MinBlockShift ? MinBlockShift : k) - MinBlockShift);
}

constexpr bool IsBlockClass(std::size_t C) {
  return C >= NodeClasses;
}

constexpr std::size_t ClassBytes(std::size_t C) {
  return IsBlockClass(C) ? std::size_t{1} << (C - NodeClasses + MinBlockShift) : (C + 1) * Granule;
}

// A shared free list keeps at most this many pieces; more go back to the
// system (a burst of buffers must not pin its peak for ever). Blocks above
// a mebibyte are kept up to a quarter of a gibibyte per class.
constexpr std::size_t SharedLimit(std::size_t C) {
  if (!IsBlockClass(C)) return 4096;
  constexpr std::size_t budget = std::size_t{1} << 28;
  const std::size_t bytes = ClassBytes(C);
  return bytes <= (std::size_t{1} << 20) ? 256 : budget / bytes;
}

// Each thread keeps a few free pieces of every small size for itself, so the
// objects made and dropped on one delivery thread pass through no mutex.
// Blocks above 64 KiB always go to the shared lists.
constexpr std::uint16_t ThreadLimit(std::size_t C) {
  if (!IsBlockClass(C)) return 64;
  return ClassBytes(C) <= (std::size_t{1} << 16) ? 16 : 0;
}

// The block classes above 64 KiB (delay lines, filter rings, long buffers)
// count their blocks in use: a free list of such a class serves only while
// the class has blocks in use. When its last block in use comes back (the
// last delay line or ring of the size is let go: a stream start that
// replaces it, a stream that fails, a component freed), the free list is cut
// to what IdleLimit allows, so memory that no running stage reuses goes back
// to the system. Their blocks pass through no thread cache, so the count is
// kept under the class mutex their every take and give locks anyway.
constexpr bool IsCountedClass(std::size_t C) {
  return IsBlockClass(C) && ThreadLimit(C) == 0;
}

// The blocks a counted class keeps with none in use: a mebibyte's worth (one
// to eight blocks of 128 KiB to 1 MiB, none larger), so a stream that drops
// each such buffer before it makes the next one still reuses its block.
constexpr std::size_t IdleLimit(std::size_t C) {
  return (std::size_t{1} << 20) / ClassBytes(C);
}

struct TFreeNode {
  TFreeNode* Next;
};

struct TSizeClass {
  std::mutex Mutex;
  TFreeNode* Head = nullptr;
  std::size_t Count = 0;
  std::size_t InUse = 0;  // blocks taken and not given back (counted classes)
};

// Never destroyed: pieces may be freed by objects that outlive other statics.
std::array<TSizeClass, ClassCount>& Classes() {
  static auto* classes = new std::array<TSizeClass, ClassCount>();
  return *classes;
}

// Bytes of the blocks on the shared lists.
std::atomic<std::size_t> SharedBlockBytes{0};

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
    if (cls.Count < SharedLimit(C)) {
      Node->Next = cls.Head;
      cls.Head = Node;
      ++cls.Count;
      if (IsBlockClass(C)) SharedBlockBytes.fetch_add(ClassBytes(C), std::memory_order_relaxed);
      OVT_POISON(Node, ClassBytes(C));
      return;
    }
  }
  OVT_UNPOISON(Node, ClassBytes(C));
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

// Whether the calling thread may keep pieces in its cache.
bool ThreadCacheUsable() {
  if (ThreadCacheState == 1) [[likely]]
    return true;
  if (ThreadCacheState == 2) return false;
  thread_local TThreadCacheFlusher flusher;
  ThreadCacheState = 1;
  return true;
}

// Inlined into each caller, so a node's path makes no call and tests no
// block limits (the delivery threads take and give nodes for every buffer).
template <bool Block>
[[gnu::always_inline]] inline void* Take(std::size_t C) {
  if (ThreadCacheUsable()) {
    if (TFreeNode* node = ThreadCache.Head[C]) {
      OVT_UNPOISON(node, ClassBytes(C));
      ThreadCache.Head[C] = node->Next;
      --ThreadCache.Count[C];
      return node;
    }
  }
  TSizeClass& cls = Classes()[C];
  {
    std::lock_guard<std::mutex> lock(cls.Mutex);
    if (TFreeNode* node = cls.Head) {
      OVT_UNPOISON(node, ClassBytes(C));
      cls.Head = node->Next;
      --cls.Count;
      if (Block) SharedBlockBytes.fetch_sub(ClassBytes(C), std::memory_order_relaxed);
      return node;
    }
  }
  return ::operator new(ClassBytes(C));
}

template <bool Block>
[[gnu::always_inline]] inline void Give(std::size_t C, void* Piece) {
  auto* node = static_cast<TFreeNode*>(Piece);
  constexpr std::uint16_t nodeLimit = ThreadLimit(0);
  if (ThreadCacheUsable() && ThreadCache.Count[C] < (Block ? ThreadLimit(C) : nodeLimit)) {
    node->Next = ThreadCache.Head[C];
    ThreadCache.Head[C] = node;
    ++ThreadCache.Count[C];
    OVT_POISON(node, ClassBytes(C));
    return;
  }
  PushShared(C, node);
}

// Hands the pieces of a list (linked through Next) back to the system.
void FreeList(TFreeNode* Node, std::size_t Bytes) noexcept {
  while (Node != nullptr) {
    TFreeNode* next = Node->Next;
    OVT_UNPOISON(Node, Bytes);
    ::operator delete(Node);
    Node = next;
  }
}

// Under the class mutex: a block of counted class C is no longer in use. When
// it was the last, the list is cut to IdleLimit(C); returns the blocks cut.
TFreeNode* DropUse(TSizeClass& Cls, std::size_t C) noexcept {
  if (--Cls.InUse != 0 || Cls.Count <= IdleLimit(C)) return nullptr;
  TFreeNode** cut = &Cls.Head;
  for (std::size_t i = 0; i < IdleLimit(C); ++i) cut = &(*cut)->Next;
  TFreeNode* released = *cut;
  *cut = nullptr;
  SharedBlockBytes.fetch_sub((Cls.Count - IdleLimit(C)) * ClassBytes(C), std::memory_order_relaxed);
  Cls.Count = IdleLimit(C);
  return released;
}

void* TakeCounted(std::size_t C) {
  TSizeClass& cls = Classes()[C];
  {
    std::lock_guard<std::mutex> lock(cls.Mutex);
    ++cls.InUse;
    if (TFreeNode* node = cls.Head) {
      OVT_UNPOISON(node, ClassBytes(C));
      cls.Head = node->Next;
      --cls.Count;
      SharedBlockBytes.fetch_sub(ClassBytes(C), std::memory_order_relaxed);
      return node;
    }
  }
  try {
    return ::operator new(ClassBytes(C));
  } catch (...) {
    TFreeNode* released;
    {
      std::lock_guard<std::mutex> lock(cls.Mutex);
      released = DropUse(cls, C);
    }
    FreeList(released, ClassBytes(C));
    throw;
  }
}

// Runs on the thread that gives the block back, which frees what the list no
// longer keeps, outside the class mutex. While the class has blocks in use a
// give frees nothing (up to SharedLimit), so a running stream's buffers free
// nothing: the stages that hold such blocks (delay lines, filter rings) take
// the next one before they give the last. A delivery thread frees here when
// a stage lets its last block of a size go at a stream start; and a stream
// that drops each buffer above a mebibyte before it makes the next gets each
// block from the system when no other block of its size is in use, as
// blocks above MaxPooledBlockBytes always do.
void GiveCounted(std::size_t C, void* Block) noexcept {
  TSizeClass& cls = Classes()[C];
  auto* node = static_cast<TFreeNode*>(Block);
  TFreeNode* released;
  {
    std::lock_guard<std::mutex> lock(cls.Mutex);
    if (cls.Count < SharedLimit(C)) {
      node->Next = cls.Head;
      cls.Head = node;
      ++cls.Count;
      SharedBlockBytes.fetch_add(ClassBytes(C), std::memory_order_relaxed);
      OVT_POISON(node, ClassBytes(C));
      node = nullptr;
    }
    released = DropUse(cls, C);
  }
  if (node != nullptr) {
    node->Next = released;
    released = node;
  }
  FreeList(released, ClassBytes(C));
}

}  // namespace

void* TOWNodePool::Allocate(std::size_t Bytes) {
  if (Bytes > MaxPooledBytes) return ::operator new(Bytes);
  return Take<false>(NodeClassOf(Bytes));
}

void TOWNodePool::Deallocate(void* Node, std::size_t Bytes) noexcept {
  if (Node == nullptr) return;
  if (Bytes > MaxPooledBytes) {
    ::operator delete(Node);
    return;
  }
  Give<false>(NodeClassOf(Bytes), Node);
}

void* TOWNodePool::AllocateBlock(std::size_t Bytes) {
  if (Bytes > MaxPooledBlockBytes) return ::operator new(Bytes);
  const std::size_t c = BlockClassOf(Bytes);
  if (IsCountedClass(c)) return TakeCounted(c);
  return Take<true>(c);
}

void TOWNodePool::DeallocateBlock(void* Block, std::size_t Bytes) noexcept {
  if (Block == nullptr) return;
  if (Bytes > MaxPooledBlockBytes) {
    ::operator delete(Block);
    return;
  }
  const std::size_t c = BlockClassOf(Bytes);
  if (IsCountedClass(c))
    GiveCounted(c, Block);
  else
    Give<true>(c, Block);
}

std::size_t TOWNodePool::FreeBlockBytes() noexcept {
  return SharedBlockBytes.load(std::memory_order_relaxed);
}
