// WaitUntil: a test's wait for a condition that nothing signals (a count that
// reaches a figure, a deadline). On the main thread it keeps running queued
// Synchronize calls; elsewhere it sleeps briefly between tests.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "TThread.h"

inline void WaitUntil(const std::function<bool()>& Ready) {
  const bool main = TThread::IsMainThread();
  while (!Ready()) {
    if (main)
      CheckSynchronize(std::chrono::milliseconds(1));
    else
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
