/*
 * Tests a delay value, the stored ordinals of the filter enums, and an aligned block buffer. The
 * delay value clamps negative values to zero and calls its callback only when its value or mode
 * changes. Its writes take its lock's write section, and they are refused while the lock stops. It
 * round-trips through its published properties. The fixture builds one delay on a fresh lock with
 * a counting callback, so each test starts at 100 ms in milliseconds mode with zero notifications.
 */
#include "SLFilterTypes.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ClassLibError.h"
#include "PropertyTable.h"
#include "SLCommonFilter.h"
#include "TFiler.h"
#include "TOWLock.h"
#include "TSLBlockBuffer.h"

namespace {

struct TSLDelayValueTest : ::testing::Test {
  IOWLock Lock = TOWLock::Create();
  int Notifications = 0;
  // Lock and Notifications come first among the fields, so both exist when Delay is built with
  // them.
  TSLDelayValue Delay{nullptr, Lock, [this] { ++Notifications; }};
};

TEST_F(TSLDelayValueTest, DefaultsClampAndNotifyOnlyOnChange) {
  EXPECT_EQ(Delay.Value(), 100);
  EXPECT_EQ(Delay.Mode(), dmMilliseconds);
  struct Step {
    std::function<void()> Write;
    int64_t Value;
    TSLDelayMode Mode;
    // The count is cumulative: -5 clamps to 0 and counts once, while -7 also clamps to 0, is no
    // change, and adds nothing.
    int Notifications;  // running total
  } steps[] = {
      {[&] { Delay.SetValue(100); }, 100, dmMilliseconds, 0},
      {[&] { Delay.SetValue(-5); }, 0, dmMilliseconds, 1},
      {[&] { Delay.SetValue(-7); }, 0, dmMilliseconds, 1},  // still 0: no change
      {[&] { Delay.SetValue(int64_t{1} << 40); }, int64_t{1} << 40, dmMilliseconds, 2},
      {[&] { Delay.SetMode(dmSamples); }, int64_t{1} << 40, dmSamples, 3},
      {[&] { Delay.SetMode(dmSamples); }, int64_t{1} << 40, dmSamples, 3},
  };
  // The rows run in order on one fixture, so each row's expectations rest on the rows before it.
  for (const Step& s : steps) {
    s.Write();
    EXPECT_EQ(Delay.Value(), s.Value);
    EXPECT_EQ(Delay.Mode(), s.Mode);
    EXPECT_EQ(Notifications, s.Notifications);
  }
}

TEST_F(TSLDelayValueTest, AssignAlwaysNotifies) {
  // A source with null owner, lock and callback still holds the defaults, so this Assign changes
  // nothing but notifies anyway.
  TSLDelayValue same(nullptr, nullptr, nullptr);
  Delay.Assign(&same);
  EXPECT_EQ(Notifications, 1);
  same.SetValue(441);
  same.SetMode(dmSamples);
  Delay.Assign(&same);
  EXPECT_EQ(Notifications, 2);
  EXPECT_EQ(Delay.Value(), 441);
  EXPECT_EQ(Delay.Mode(), dmSamples);
  TPersistent other;
  EXPECT_THROW(Delay.Assign(&other), EConvertError);
}

TEST_F(TSLDelayValueTest, WritesTakeTheWriteSection) {
  // While another thread holds the write section, a write waits for it.
  std::promise<void> held, release;
  std::thread holder([&] {
    TOWLockSection w = Lock->WriteLock();
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    Delay.SetValue(5);
    done = true;
  });
  // If the write were not blocked, it would finish within these 20 ms; done still false shows it
  // waits for the held section.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load());
  release.set_value();
  holder.join();
  writer.join();
  EXPECT_EQ(Delay.Value(), 5);

  // While the lock stops, writes are refused and nothing is notified.
  std::promise<void> stopHeld, stopRelease;
  std::thread stopper([&] {
    TOWLockSection s = Lock->StopLock();
    stopHeld.set_value();
    stopRelease.get_future().wait();
  });
  stopHeld.get_future().wait();
  // Reset, so the count shows only what happens while the lock is stopped.
  Notifications = 0;
  Delay.SetValue(77);
  Delay.SetMode(dmSamples);
  TSLDelayValue source(nullptr, nullptr, nullptr);
  Delay.Assign(&source);
  stopRelease.set_value();
  stopper.join();
  // The earlier 5 in milliseconds survives: SetValue, SetMode and Assign were all refused.
  EXPECT_EQ(Delay.Value(), 5);
  EXPECT_EQ(Delay.Mode(), dmMilliseconds);
  EXPECT_EQ(Notifications, 0);
}

TEST_F(TSLDelayValueTest, PublishedValueAndModeRoundTrip) {
  TSLDelayValue source(nullptr, nullptr, nullptr);
  source.SetValue(3307);
  source.SetMode(dmSamples);
  TPropList props = source.PublishedProperties();
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0].Name, "Value");
  EXPECT_EQ(props[1].Name, "Mode");
  TWriter w;
  for (const TPropInfo& p : props) p.Write(source, w);
  TReader r(w.Data());
  // The properties are read back in the order they were written, Value then Mode.
  for (const TPropInfo& p : props) p.Read(Delay, r);
  EXPECT_EQ(Delay.Value(), 3307);
  EXPECT_EQ(Delay.Mode(), dmSamples);
}

TEST(SLTypes, OrdinalsAsStored) {
  EXPECT_EQ(int(wtRect), 0);
  EXPECT_EQ(int(wtHamming), 3);
  EXPECT_EQ(int(wtKaiser), 5);
  EXPECT_EQ(int(cwNone), 0);
  EXPECT_EQ(int(cwStart), 1);
  EXPECT_EQ(int(dmSamples), 1);
}

TEST(TSLBlockBuffer, ResizesAlignedAndKeepsOnRequest) {
  ISLBlockBuffer b = TSLBlockBuffer::Create();
  EXPECT_EQ(b->Size(), 0u);
  b->SetSize(200 * sizeof(float));
  EXPECT_EQ(b->Count<float>(), 200u);
  // The data starts on a 64-byte boundary, after the first sizing and again after growing.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b->Data()) % 64, 0u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(b->As<float>()[i], 0.0f);
  for (int i = 0; i < 200; ++i) b->As<float>()[i] = float(i);
  // The true argument keeps the first 200 floats while growing to 1000.
  b->SetSize(1000 * sizeof(float), true);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b->Data()) % 64, 0u);
  EXPECT_EQ(b->As<float>()[199], 199.0f);
  EXPECT_EQ(b->As<float>()[200], 0.0f) << "grown part reads as zero";
  b->SetSize(10 * sizeof(float));
  EXPECT_EQ(b->As<float>()[9], 9.0f) << "shrinking keeps the block";
  b->SetSize(20 * sizeof(float));
  EXPECT_EQ(b->As<float>()[15], 0.0f) << "regrown part reads as zero";
}

}  // namespace
