// Main-thread synchronisation.
//
// TThread::Synchronize(Method) called on another thread queues Method for the
// main thread and waits until it has run; an exception raised by Method is
// raised again in the caller. Called on the main thread it runs Method at once.
// TThread::Queue(Owner, Method) queues Method the same way but returns at once;
// TThread::RemoveQueuedEvents(Owner) withdraws an owner's calls that have not
// run yet. CheckSynchronize() runs the queued calls of both kinds in the order
// they were queued; the UI loop calls it, and so does every wait of the main
// thread (lock sections, thread joins), so a thread waiting in Synchronize can
// never deadlock with a waiting main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TThread {
 public:
  using TThreadMethod = std::function<void()>;

  static void Synchronize(const TThreadMethod& Method);

  // Runs Method on the main thread without waiting for it. Called on another
  // thread (ForceQueue: on any thread), Method is queued behind every call
  // queued so far and this returns at once; Queue called on the main thread
  // runs Method at once. Owner (any address, usually the object whose member
  // Method calls; nullptr for none) lets RemoveQueuedEvents withdraw the call.
  // An exception raised by a queued Method goes to the queue's exception
  // handler on the main thread (see SetQueueExceptionHandler).
  static void Queue(const void* Owner, TThreadMethod Method);
  static void ForceQueue(const void* Owner, TThreadMethod Method);

  // Withdraws every queued call of Owner that has not begun to run. Called on
  // another thread, it also waits until a call of Owner that the main thread
  // is running now has returned; so once it returns, no call of Owner runs
  // again unless it is queued anew. Owner nullptr withdraws nothing.
  static void RemoveQueuedEvents(const void* Owner);

  // Receives, on the main thread, an exception raised by a queued call (the
  // application shows it). Without a handler the error is written to stderr.
  // Pass an empty function to remove it.
  static void SetQueueExceptionHandler(std::function<void(std::exception_ptr)> Handler);

  // The main thread is the thread that first used this class (normally the
  // thread running main()); SetMainThread makes the calling thread the main one.
  static bool IsMainThread();
  static void SetMainThread();
  static std::thread::id MainThreadId();

  // Called (from any thread) whenever a call is queued, so the UI loop can wake
  // up and run CheckSynchronize. Pass an empty function to remove it.
  static void SetWakeMainThread(std::function<void()> Wake);

  // Names the calling thread (visible to debuggers and `top -H`).
  static void NameThreadForDebugging(const std::string& Name);

  // Sets flush-to-zero and denormals-are-zero on the calling thread.
  static void FlushDenormals();

  // The stack of a thread that delivers along pin links (a device's, the WAV
  // player's, a mixer's clock): a delivery runs every stage of a chain of
  // links nested on it (TOWLinkLoops.h limits the chain to fit).
  static constexpr size_t DeliveryStackSize = size_t{8} << 20;

  // Starts Body on a new thread whose stack holds at least StackSize bytes.
  // A plain std::thread gets the process's default stack, which follows the
  // stack limit of the shell that started the program: commonly 8 MiB, but
  // 2 MiB where that limit is unlimited and less where it is set lower.
  static std::thread Start(size_t StackSize, std::function<void()> Body);
};

// Runs every call queued (by Synchronize or Queue) before it began, in queue
// order; returns True when at least one ran. Calls queued while it runs wait
// for the next CheckSynchronize. Only the main thread runs them; elsewhere it
// returns False at once.
bool CheckSynchronize(std::chrono::milliseconds Timeout = std::chrono::milliseconds(0));

// Waits on Changed, holding Lock, until Ready() (tested under Lock) is true.
// On the main thread the wait also wakes for every call queued meanwhile and
// runs it with Lock released, so a thread that this wait depends on and that
// waits in Synchronize can finish. The thread that makes Ready true notifies
// Changed after taking Lock's mutex; no thread queues a call while it holds
// Lock's mutex.
void WaitForChange(std::unique_lock<std::mutex>& Lock, std::condition_variable& Changed,
                   const std::function<bool()>& Ready);

// A change that threads wait for: Wait(Ready) returns once Ready() is true,
// and the thread that makes it true calls Notify afterwards. Waiting on the
// main thread runs queued calls as WaitForChange does. Notify costs a fence
// and a load while nobody waits.
class TThreadSignal {
 public:
  void Wait(const std::function<bool()>& Ready);
  void Notify();

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::atomic<int> FWaiters{0};
};
