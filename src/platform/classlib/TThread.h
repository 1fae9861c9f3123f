// Main-thread synchronisation.
//
// TThread::Synchronize(Method) called on another thread queues Method for the
// main thread and waits until it has run; an exception raised by Method is
// raised again in the caller. Called on the main thread it runs Method at once.
// CheckSynchronize() runs the queued calls; the UI loop calls it, and so does
// every wait of the main thread (lock sections, thread joins), so a thread
// waiting in Synchronize can never deadlock with a waiting main thread.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

class TThread {
 public:
  using TThreadMethod = std::function<void()>;

  static void Synchronize(const TThreadMethod& Method);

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
};

// Runs every queued Synchronize call; returns True when at least one ran.
// Only the main thread runs them; elsewhere it returns False at once.
bool CheckSynchronize(std::chrono::milliseconds Timeout = std::chrono::milliseconds(0));

// Waits until Ready() is true. On the main thread the wait keeps running queued
// Synchronize calls; elsewhere it sleeps briefly between tests. Use it for waits
// whose condition has no condition variable of its own.
void WaitUntil(const std::function<bool()>& Ready);
