// TOWNodePool: free lists of small fixed-size nodes, for the objects that are
// made and dropped for every buffer on the delivery threads (operations,
// buffer objects and their counted handles). A node freed on one thread may
// be reused on another; a node size keeps its free list for the life of the
// process, so a steady stream of buffers allocates nothing after its first
// few. Every thread keeps a few free nodes of each size to itself, so a node
// made and dropped on the same thread takes no lock. Safe on any thread.
//
// TOWPoolAllocator<T> is the allocator form, for std::allocate_shared: the
// object and its control block come from one pooled node.
#pragma once

#include <cstddef>
#include <new>

class TOWNodePool {
 public:
  // Nodes up to this size are pooled; larger ones come from operator new.
  static constexpr std::size_t MaxPooledBytes = 512;

  static void* Allocate(std::size_t Bytes);
  static void Deallocate(void* Node, std::size_t Bytes) noexcept;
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
