/*
 * Tests the application object's error reporting, its cross-thread calls, its timers and the main
 * form's shutdown, mostly by pumping Qt's event loop directly. The ErrorHandler fixture swaps the
 * error log and error dialog for recorders. The dialog recorder can run a one-shot Nested callback
 * while a dialog counts as open, which models errors arriving from inside a dialog's own loop.
 * SpinUntil lets a test watch work posted to the main thread without calling the library's own
 * Run.
 */
#include "TApplication.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>

#include "ClassLibError.h"
#include "TForm.h"
#include "TThread.h"
#include "TTimer.h"
#include "UiTestKit.h"

namespace {

// Runs Qt's loop until Done() or the time runs out.
bool SpinUntil(const std::function<bool()>& Done, int TimeoutMs = 5000) {
  // Each turn waits at most 10 ms for events, so Done is polled often even when nothing is posted.
  QElapsedTimer t;
  t.start();
  while (!Done() && t.elapsed() < TimeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  // Done is checked once more, so a condition met during the last pass still counts after the time
  // is up.
  return Done();
}

class ErrorHandler : public ::testing::Test {
 protected:
  std::vector<std::string> Shown, Logged;
  // Set by a test to run inside the first dialog that opens.
  std::function<void(const std::string&)> Nested;
  void SetUp() override {
    Application->SetErrorLog([this](const std::string& m) { Logged.push_back(m); });
    Application->SetErrorDialog([this](const std::string& m) {
      Shown.push_back(m);
      if (Nested) {
        // Nested is moved out and cleared before it runs, so a dialog opened by its own errors
        // does not call it again and recurse.
        auto n = std::move(Nested);
        Nested = nullptr;
        n(m);
      }
    });
  }
  // Puts the silencing handlers back, so no later test writes into this fixture's vectors once
  // they are destroyed.
  void TearDown() override { uitest::SilenceErrorDialogs(*Application); }
};

TEST_F(ErrorHandler, ShowsOneDialogAtATimeWithoutStackingRepeats) {
  // While the first dialog is open (its own loop runs), errors keep coming:
  // a repeat of the shown one, a new one twice, and another new one.
  Nested = [](const std::string&) {
    Application->ShowException("device lost");
    Application->ShowException("file missing");
    Application->ShowException("file missing");
    Application->ShowException("bad value");
  };
  Application->ShowException("device lost");
  // Trace: "device lost" opens the first dialog. Inside it, the repeat of "device lost" and the
  // second "file missing" are not shown, so three dialogs appear. The log still gets all five
  // calls: one outer and four nested.
  EXPECT_EQ(Shown, (std::vector<std::string>{"device lost", "file missing", "bad value"}));
  // Every error is written out, repeats included.
  EXPECT_EQ(Logged.size(), 5u);
  // Once all dialogs are closed, the same message shows again.
  Application->ShowException("device lost");
  // The outer dialog has closed, so the earlier message makes a fourth dialog.
  EXPECT_EQ(Shown.size(), 4u);
}

TEST_F(ErrorHandler, ExceptionsFromTheLoopReachTheHandlerWithTheirMessage) {
  GuardedCall([] { throw EReadError("Property Foo does not exist"); });
  EXPECT_EQ(Shown, (std::vector<std::string>{"Property Foo does not exist"}));
  int seen = 0;
  // Once OnException is set, it takes the exception instead of the dialog, so Shown stays at one.
  Application->OnException = [&](TObject*, const std::exception&) { ++seen; };
  GuardedCall([] { throw std::runtime_error("x"); });
  Application->OnException = nullptr;
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(Shown.size(), 1u);
}

TEST(MainThread, SynchronizeFromAnotherThreadRunsPromptlyInTheLoop) {
  std::atomic<bool> ranOnMain{false}, done{false};
  std::thread worker([&] {
    TThread::Synchronize([&] { ranOnMain = TThread::IsMainThread(); });
    // done is set only after Synchronize has returned in the worker.
    done = true;
  });
  // Only Qt's loop runs here: the wake-up must bring the call into it.
  EXPECT_TRUE(SpinUntil([&] { return done.load(); }));
  // Joined before ranOnMain is read, so the worker's write to it is complete.
  worker.join();
  EXPECT_TRUE(ranOnMain.load());
}

TEST(MainThread, TimerFiresOnTheMainThreadWhileEnabledAndAssigned) {
  TComponentPtr<TComponent> root(new TComponent(nullptr));
  auto* timer = new TTimer(root.get());
  timer->SetInterval(5);
  // An interval alone does not start the timer.
  EXPECT_FALSE(timer->Active());  // no handler yet
  int ticks = 0;
  bool mainThread = true;
  timer->SetOnTimer([&](TObject* Sender) {
    ++ticks;
    mainThread = mainThread && TThread::IsMainThread() && Sender == timer;
  });
  EXPECT_TRUE(timer->Active());
  EXPECT_TRUE(SpinUntil([&] { return ticks >= 2; }));
  timer->SetEnabled(false);
  int stopped = ticks;
  // The condition is never true, so this just pumps events for 30 ms, giving a disabled 5 ms timer
  // several chances to fire.
  SpinUntil([] { return false; }, 30);
  EXPECT_EQ(ticks, stopped);
  EXPECT_TRUE(mainThread);
}

TEST(MainThread, ClosingTheMainFormEndsRun) {
  auto* form = Application->CreateForm<TForm>();
  Application->SetMainForm(form);
  form->SetCaption("1234.5");
  EXPECT_EQ(form->Widget()->windowTitle().toStdString(), "1234.5");
  bool shownWhileRunning = false;
  // Fires inside Run's loop, so the form is seen while shown, and closing it ends Run.
  QTimer::singleShot(10, [&] {
    shownWhileRunning = form->Widget()->isVisible();
    form->Close();
  });
  Application->Run();
  EXPECT_TRUE(shownWhileRunning);
  EXPECT_FALSE(form->Visible());
  EXPECT_TRUE(Application->Terminated());
  form->Free();
  // Freeing the main form also clears the application's reference to it.
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
