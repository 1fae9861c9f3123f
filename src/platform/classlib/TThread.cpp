#include "TThread.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

struct TSyncCall {
  TThread::TThreadMethod Method;
  std::exception_ptr Error;
  const void* Owner = nullptr;  // queued calls only; RemoveQueuedEvents withdraws by it
  uint64_t Seq = 0;             // queue order
  bool Waited = false;          // a Synchronize caller waits for it
  bool Done = false;
};

// Queued calls are made on the delivery threads for every event they post:
// their nodes (the call and its count, one node each) go back to a short free
// list and are taken from it again, so posting in steady state allocates
// nothing of its own.
template <class T>
class TCallAllocator {
 public:
  using value_type = T;
  TCallAllocator() noexcept = default;
  template <class U>
  TCallAllocator(const TCallAllocator<U>&) noexcept {}

  T* allocate(std::size_t Count) {
    if (Count == 1)
      if (void* node = Take()) return static_cast<T*>(node);
    return static_cast<T*>(::operator new(Count * sizeof(T)));
  }
  void deallocate(T* Node, std::size_t Count) noexcept {
    if (Count == 1 && Give(Node)) return;
    ::operator delete(Node);
  }
  template <class U>
  bool operator==(const TCallAllocator<U>&) const noexcept {
    return true;
  }

 private:
  static_assert(sizeof(T) >= sizeof(void*), "a free node holds the link to the next");
  static constexpr int MaxFree = 64;
  struct TFree {
    std::mutex Mutex;
    void* Head = nullptr;  // each free node starts with the next one's address
    int Count = 0;
  };
  static TFree& Free() {
    static TFree* free = new TFree();  // never destroyed: threads may outlive statics
    return *free;
  }
  static void* Take() {
    TFree& f = Free();
    std::lock_guard<std::mutex> lock(f.Mutex);
    void* node = f.Head;
    if (node != nullptr) {
      f.Head = *static_cast<void**>(node);
      --f.Count;
    }
    return node;
  }
  static bool Give(void* Node) {
    TFree& f = Free();
    std::lock_guard<std::mutex> lock(f.Mutex);
    if (f.Count >= MaxFree) return false;
    *static_cast<void**>(Node) = f.Head;
    f.Head = Node;
    ++f.Count;
    return true;
  }
};

std::shared_ptr<TSyncCall> NewCall() {
  return std::allocate_shared<TSyncCall>(TCallAllocator<TSyncCall>());
}

// The queued calls in order: a list that keeps its room (taking the first
// call moves a start index; the room is compacted when full), so queuing and
// running calls in steady state allocate nothing.
class TCallList {
 public:
  using TItems = std::vector<std::shared_ptr<TSyncCall>>;
  bool empty() const { return FFirst == FItems.size(); }
  size_t size() const { return FItems.size() - FFirst; }
  std::shared_ptr<TSyncCall>& front() { return FItems[FFirst]; }
  TItems::iterator begin() { return FItems.begin() + static_cast<std::ptrdiff_t>(FFirst); }
  TItems::iterator end() { return FItems.end(); }
  TItems::iterator erase(TItems::iterator It) { return FItems.erase(It); }
  void push_back(const std::shared_ptr<TSyncCall>& Call) {
    if (FFirst > 0 && FItems.size() == FItems.capacity()) {
      FItems.erase(FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(FFirst));
      FFirst = 0;
    }
    FItems.push_back(Call);
  }
  void pop_front() {
    FItems[FFirst].reset();
    if (++FFirst == FItems.size()) {
      FItems.clear();
      FFirst = 0;
    }
  }

 private:
  TItems FItems;
  size_t FFirst = 0;  // the first call still queued
};

struct TSyncQueue {
  std::mutex Mutex;
  std::condition_variable Queued;  // a call was queued (main-thread waits)
  std::condition_variable Ran;     // a call finished (callers and removers wait)
  TCallList Calls;
  // Owners of the queued calls the main thread is running now (more than one
  // when a call waits and the wait runs further calls).
  std::vector<const void*> Running;
  uint64_t NextSeq = 0;
  // Shared, so a thread that queues a call takes the wake function without
  // copying it.
  std::shared_ptr<const std::function<void()>> Wake;
  std::function<void(std::exception_ptr)> OnQueueError;
  std::thread::id MainId = std::this_thread::get_id();
  // Calls.size(), readable without Mutex (a waiting main thread tests it
  // under the mutex of its own wait).
  std::atomic<size_t> Count{0};
  // The wait the main thread is in (WaitForChange), woken by every queued
  // call; null when none. Changed under Mutex.
  std::mutex* MainWaitMutex = nullptr;
  std::condition_variable* MainWaitChanged = nullptr;
};

TSyncQueue& CallQueue() {
  static TSyncQueue* queue = new TSyncQueue();  // never destroyed: threads may outlive statics
  return *queue;
}

// Make the thread that runs static initialisation (main) the main thread.
[[maybe_unused]] const bool kMainThreadSet = (CallQueue(), true);

}  // namespace

bool TThread::IsMainThread() {
  return std::this_thread::get_id() == CallQueue().MainId;
}

void TThread::SetMainThread() {
  std::lock_guard<std::mutex> lock(CallQueue().Mutex);
  CallQueue().MainId = std::this_thread::get_id();
}

std::thread::id TThread::MainThreadId() {
  std::lock_guard<std::mutex> lock(CallQueue().Mutex);
  return CallQueue().MainId;
}

void TThread::SetWakeMainThread(std::function<void()> Wake) {
  auto wake = Wake ? std::make_shared<const std::function<void()>>(std::move(Wake)) : nullptr;
  std::lock_guard<std::mutex> lock(CallQueue().Mutex);
  CallQueue().Wake = std::move(wake);
}

void TThread::NameThreadForDebugging(const std::string& Name) {
  std::string shortName = Name.substr(0, 15);  // the kernel keeps 15 characters
  pthread_setname_np(pthread_self(), shortName.c_str());
}

void TThread::FlushDenormals() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_setcsr(_mm_getcsr() | 0x8040);  // FTZ | DAZ
#endif
}

std::thread TThread::Start(size_t StackSize, std::function<void()> Body) {
  // std::thread takes no attributes: for this one creation the process's
  // default stack size is raised, under a mutex, and then put back. A thread
  // that another library starts meanwhile gets the larger stack too, which
  // does no harm.
  static auto* mutex = new std::mutex();
  std::lock_guard<std::mutex> lock(*mutex);
  pthread_attr_t saved;
  if (pthread_getattr_default_np(&saved) != 0) return std::thread(std::move(Body));
  size_t current = 0;
  pthread_attr_getstacksize(&saved, &current);
  bool raised = false;
  if (current < StackSize) {
    pthread_attr_t larger;
    if (pthread_getattr_default_np(&larger) == 0) {
      raised = pthread_attr_setstacksize(&larger, StackSize) == 0 &&
               pthread_setattr_default_np(&larger) == 0;
      pthread_attr_destroy(&larger);
    }
  }
  struct TRestore {
    pthread_attr_t& Saved;
    bool Raised;
    ~TRestore() {
      if (Raised) pthread_setattr_default_np(&Saved);
      pthread_attr_destroy(&Saved);
    }
  } restore{saved, raised};
  return std::thread(std::move(Body));
}

namespace {

// Appends Call behind every call queued so far and wakes the main thread.
void Enqueue(const std::shared_ptr<TSyncCall>& Call) {
  TSyncQueue& q = CallQueue();
  std::shared_ptr<const std::function<void()>> wake;
  {
    std::lock_guard<std::mutex> lock(q.Mutex);
    Call->Seq = q.NextSeq++;
    q.Calls.push_back(Call);
    q.Count.store(q.Calls.size());
    wake = q.Wake;
    if (q.MainWaitMutex != nullptr) {
      // Taking the wait's mutex orders this wake after the main thread began
      // to wait, or its test sees the count.
      { std::lock_guard<std::mutex> waitLock(*q.MainWaitMutex); }
      q.MainWaitChanged->notify_all();
    }
  }
  q.Queued.notify_all();
  if (wake) (*wake)();
}

void ReportQueueError(std::exception_ptr Error) {
  std::function<void(std::exception_ptr)> handler;
  {
    std::lock_guard<std::mutex> lock(CallQueue().Mutex);
    handler = CallQueue().OnQueueError;
  }
  if (handler) {
    handler(Error);
    return;
  }
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& e) {
    std::cerr << "Error in a queued call: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "Unknown error in a queued call" << std::endl;
  }
}

}  // namespace

void TThread::Synchronize(const TThreadMethod& Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  auto call = NewCall();
  call->Method = Method;
  call->Waited = true;
  Enqueue(call);
  TSyncQueue& q = CallQueue();
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(q.Mutex);
    q.Ran.wait(lock, [&] { return call->Done; });
    // Taken out under the mutex so that the exception is released on this
    // thread, never by the main thread dropping its queue entry while this
    // thread still handles it.
    error = std::move(call->Error);
  }
  if (error) std::rethrow_exception(error);
}

void TThread::Queue(const void* Owner, TThreadMethod Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  ForceQueue(Owner, std::move(Method));
}

void TThread::ForceQueue(const void* Owner, TThreadMethod Method) {
  auto call = NewCall();
  call->Method = std::move(Method);
  call->Owner = Owner;
  Enqueue(call);
}

void TThread::RemoveQueuedEvents(const void* Owner) {
  if (Owner == nullptr) return;
  TSyncQueue& q = CallQueue();
  std::deque<std::shared_ptr<TSyncCall>> removed;  // released outside the mutex
  {
    std::unique_lock<std::mutex> lock(q.Mutex);
    for (auto it = q.Calls.begin(); it != q.Calls.end();) {
      if (!(*it)->Waited && (*it)->Owner == Owner) {
        removed.push_back(std::move(*it));
        it = q.Calls.erase(it);
        q.Count.store(q.Calls.size());
      } else {
        ++it;
      }
    }
    // The main thread cannot wait for a call that it runs itself.
    if (std::this_thread::get_id() != q.MainId)
      q.Ran.wait(lock, [&] {
        return std::find(q.Running.begin(), q.Running.end(), Owner) == q.Running.end();
      });
  }
}

void TThread::SetQueueExceptionHandler(std::function<void(std::exception_ptr)> Handler) {
  std::lock_guard<std::mutex> lock(CallQueue().Mutex);
  CallQueue().OnQueueError = std::move(Handler);
}

bool CheckSynchronize(std::chrono::milliseconds Timeout) {
  if (!TThread::IsMainThread()) return false;
  TSyncQueue& q = CallQueue();
  uint64_t end;
  {
    std::unique_lock<std::mutex> lock(q.Mutex);
    if (q.Calls.empty() && Timeout.count() > 0)
      q.Queued.wait_for(lock, Timeout, [&] { return !q.Calls.empty(); });
    end = q.NextSeq;
  }
  bool ran = false;
  for (;;) {
    // One call at a time, so RemoveQueuedEvents can still withdraw the rest.
    std::shared_ptr<TSyncCall> call;
    {
      std::lock_guard<std::mutex> lock(q.Mutex);
      if (q.Calls.empty() || q.Calls.front()->Seq >= end) break;
      call = std::move(q.Calls.front());
      q.Calls.pop_front();
      q.Count.store(q.Calls.size());
      if (!call->Waited) q.Running.push_back(call->Owner);
    }
    ran = true;
    std::exception_ptr error;
    try {
      call->Method();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(q.Mutex);
      if (call->Waited) {
        call->Error = error;
        error = nullptr;
      } else {
        q.Running.erase(std::find(q.Running.begin(), q.Running.end(), call->Owner));
      }
      call->Done = true;
    }
    q.Ran.notify_all();
    if (error) ReportQueueError(error);
  }
  return ran;
}

void WaitForChange(std::unique_lock<std::mutex>& Lock, std::condition_variable& Changed,
                   const std::function<bool()>& Ready) {
  if (Ready()) return;
  if (!TThread::IsMainThread()) {
    Changed.wait(Lock, Ready);
    return;
  }
  // The main thread: queued calls wake this wait too. The queue's mutex is
  // taken only with Lock released (a queuing thread holds it while it takes
  // Lock's mutex). A call run here may wait the same way: the outer wait is
  // restored afterwards.
  TSyncQueue& q = CallQueue();
  struct TRegistration {
    std::unique_lock<std::mutex>& Lock;
    TSyncQueue& Queue;
    std::mutex* OuterMutex;
    std::condition_variable* OuterChanged;
    TRegistration(std::unique_lock<std::mutex>& L, TSyncQueue& Q, std::condition_variable& C)
        : Lock(L), Queue(Q) {
      Lock.unlock();
      {
        std::lock_guard<std::mutex> lock(Queue.Mutex);
        OuterMutex = Queue.MainWaitMutex;
        OuterChanged = Queue.MainWaitChanged;
        Queue.MainWaitMutex = Lock.mutex();
        Queue.MainWaitChanged = &C;
      }
      Lock.lock();
    }
    ~TRegistration() {
      Lock.unlock();
      {
        std::lock_guard<std::mutex> lock(Queue.Mutex);
        Queue.MainWaitMutex = OuterMutex;
        Queue.MainWaitChanged = OuterChanged;
      }
      Lock.lock();
    }
  } registration(Lock, q, Changed);
  while (!Ready()) {
    if (q.Count.load() > 0) {
      Lock.unlock();
      CheckSynchronize();
      Lock.lock();
      continue;
    }
    Changed.wait(Lock);
  }
}

void TThreadSignal::Wait(const std::function<bool()>& Ready) {
  std::unique_lock<std::mutex> lock(FMutex);
  struct TWaiting {
    std::atomic<int>& Count;
    explicit TWaiting(std::atomic<int>& C) : Count(C) {
      Count.fetch_add(1);
      // Pairs with the fence in Notify: either Notify sees this waiter or
      // Ready sees the change.
      std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    ~TWaiting() { Count.fetch_sub(1); }
  } waiting(FWaiters);
  WaitForChange(lock, FChanged, Ready);
}

void TThreadSignal::Notify() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (FWaiters.load(std::memory_order_relaxed) == 0) return;
  // Taking the mutex orders this wake after the waiter's test.
  { std::lock_guard<std::mutex> lock(FMutex); }
  FChanged.notify_all();
}
