// TThread::Start: a thread with the stack it asks for, whatever the process's
// default (the shell's stack limit) is.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>

#include "TThread.h"

namespace {

size_t DefaultStackSize() {
  pthread_attr_t attr;
  EXPECT_EQ(pthread_getattr_default_np(&attr), 0);
  size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

void SetDefaultStackSize(size_t Size) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_getattr_default_np(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, Size), 0);
  ASSERT_EQ(pthread_setattr_default_np(&attr), 0);
  pthread_attr_destroy(&attr);
}

size_t OwnStackSize() {
  pthread_attr_t attr;
  EXPECT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
  size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

// As where the shell's stack limit is unlimited (2 MiB) or set low (1 MiB).
TEST(TThreadStart, GivesTheStackAskedForAndLeavesTheDefaultAsItWas) {
  const size_t original = DefaultStackSize();
  for (const size_t small : {size_t{2} << 20, size_t{1} << 20}) {
    SetDefaultStackSize(small);
    size_t stack = 0;
    TThread::Start(TThread::DeliveryStackSize, [&] { stack = OwnStackSize(); }).join();
    EXPECT_GE(stack, TThread::DeliveryStackSize) << "default " << small;
    EXPECT_EQ(DefaultStackSize(), small);
  }
  SetDefaultStackSize(original);
  // A default larger than asked for is kept.
  size_t stack = 0;
  TThread::Start(size_t{64} << 10, [&] { stack = OwnStackSize(); }).join();
  EXPECT_GE(stack, original);
}

}  // namespace
