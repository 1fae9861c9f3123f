#include "TThread.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

struct TSyncCall {
  TThread::TThreadMethod Method;
  std::exception_ptr Error;
  bool Done = false;
};

struct TSyncQueue {
  std::mutex Mutex;
  std::condition_variable Queued;  // a call was queued (main-thread waits)
  std::condition_variable Ran;     // a call finished (callers wait)
  std::deque<std::shared_ptr<TSyncCall>> Calls;
  std::function<void()> Wake;
  std::thread::id MainId = std::this_thread::get_id();
};

TSyncQueue& Queue() {
  static TSyncQueue* queue = new TSyncQueue();  // never destroyed: threads may outlive statics
  return *queue;
}

// Make the thread that runs static initialisation (main) the main thread.
[[maybe_unused]] const bool kMainThreadSet = (Queue(), true);

}  // namespace

bool TThread::IsMainThread() { return std::this_thread::get_id() == Queue().MainId; }

void TThread::SetMainThread() {
  std::lock_guard<std::mutex> lock(Queue().Mutex);
  Queue().MainId = std::this_thread::get_id();
}

std::thread::id TThread::MainThreadId() {
  std::lock_guard<std::mutex> lock(Queue().Mutex);
  return Queue().MainId;
}

void TThread::SetWakeMainThread(std::function<void()> Wake) {
  std::lock_guard<std::mutex> lock(Queue().Mutex);
  Queue().Wake = std::move(Wake);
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

void TThread::Synchronize(const TThreadMethod& Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  auto call = std::make_shared<TSyncCall>();
  call->Method = Method;
  TSyncQueue& q = Queue();
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(q.Mutex);
    q.Calls.push_back(call);
    wake = q.Wake;
  }
  q.Queued.notify_all();
  if (wake) wake();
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

bool CheckSynchronize(std::chrono::milliseconds Timeout) {
  if (!TThread::IsMainThread()) return false;
  TSyncQueue& q = Queue();
  std::deque<std::shared_ptr<TSyncCall>> calls;
  {
    std::unique_lock<std::mutex> lock(q.Mutex);
    if (q.Calls.empty() && Timeout.count() > 0)
      q.Queued.wait_for(lock, Timeout, [&] { return !q.Calls.empty(); });
    calls.swap(q.Calls);
  }
  for (auto& call : calls) {
    try {
      call->Method();
    } catch (...) {
      call->Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(q.Mutex);
      call->Done = true;
    }
    q.Ran.notify_all();
  }
  return !calls.empty();
}

void WaitUntil(const std::function<bool()>& Ready) {
  const bool main = TThread::IsMainThread();
  while (!Ready()) {
    if (main)
      CheckSynchronize(std::chrono::milliseconds(1));
    else
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
