// TOWNodePool: the free lists of the memory that is made and dropped for
// every buffer on the delivery threads, so a steady stream of buffers
// allocates nothing after its first few. A piece freed on one thread may be
// reused on another; every thread keeps a few free pieces of each small size
// to itself, so a piece made and dropped on the same thread takes no lock.
// Safe on any thread.
//
// Two kinds of pieces, each with one size-class rule for taking and giving
// back (the size asked for picks the class both times):
// - nodes up to MaxPooledBytes (operations, buffer objects, counted
//   handles), in classes of 16 bytes;
// - sample blocks up to MaxPooledBlockBytes, in power-of-two classes. Larger
//   blocks come from the system and go straight back to it.
//
// Freed blocks above 64 KiB are kept only while blocks of their class are in
// use: when the last one comes back, all but a mebibyte of the class's free
// blocks go back to the system, on the thread that gave it. So the memory a
// program's stages no longer use is returned once they let their delay
// lines and rings go, while a running stream reuses its blocks.
//
// TOWPoolAllocator<T> is the allocator form for std::allocate_shared (the
// object and its control block come from one node); TOWBlockAllocator<T> the
// one for a container of samples.
#pragma once

#include <cstddef>
#include <new>

class TOWNodePool {
 public:
  // Nodes up to this size are pooled; larger ones come from operator new.
  static constexpr std::size_t MaxPooledBytes = 512;
  // Blocks up to this size are pooled; larger ones come from operator new.
  static constexpr std::size_t MaxPooledBlockBytes = std::size_t{1} << 26;  // 64 MiB

  static void* Allocate(std::size_t Bytes);
  static void Deallocate(void* Node, std::size_t Bytes) noexcept;

  // Bytes must be the size the block was allocated with.
  static void* AllocateBlock(std::size_t Bytes);
  static void DeallocateBlock(void* Block, std::size_t Bytes) noexcept;
  // The bytes that freed blocks hold on the shared free lists (besides them,
  // every thread keeps at most 16 blocks of each class up to 64 KiB). A class
  // above 64 KiB with none of its blocks in use holds at most a mebibyte here.
  static std::size_t FreeBlockBytes() noexcept;
};

template <class T>
class TOWPoolAllocator {
 public:
  using value_type = T;
  TOWPoolAllocator() noexcept = default;
  template <class U>
  TOWPoolAllocator(const TOWPoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t Count) {
    if (Count == 1) return static_cast<T*>(TOWNodePool::Allocate(sizeof(T)));
    return static_cast<T*>(::operator new(Count * sizeof(T)));
  }
  void deallocate(T* Node, std::size_t Count) noexcept {
    if (Count == 1)
      TOWNodePool::Deallocate(Node, sizeof(T));
    else
      ::operator delete(Node);
  }

  template <class U>
  bool operator==(const TOWPoolAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
class TOWBlockAllocator {
 public:
  using value_type = T;
  TOWBlockAllocator() noexcept = default;
  template <class U>
  TOWBlockAllocator(const TOWBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t Count) {
    return static_cast<T*>(TOWNodePool::AllocateBlock(Count * sizeof(T)));
  }
  void deallocate(T* Block, std::size_t Count) noexcept {
    TOWNodePool::DeallocateBlock(Block, Count * sizeof(T));
  }

  template <class U>
  bool operator==(const TOWBlockAllocator<U>&) const noexcept {
    return true;
  }
};
