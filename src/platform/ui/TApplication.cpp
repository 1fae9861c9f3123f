#include "TApplication.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QObject>
#include <algorithm>
#include <iostream>
#include <typeinfo>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "ClassLibError.h"
#include "TForm.h"
#include "TThread.h"

TApplication* Application = nullptr;

namespace {

// The wake-up another thread posts when it queues a call for the main
// thread. One is pending at most: the main thread clears the flag before it
// runs the queue, so a call queued after that posts anew.
QEvent::Type WakeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}
std::atomic<bool> WakePending{false};

// Qt hands a posted event to the main thread under its own mutex, which the
// thread checker cannot see: the poster says what it releases, and the main
// thread says it has acquired it before it reads or frees the event.
#if defined(__SANITIZE_THREAD__)
char WakeToken;
#endif
void WakeAcquired() {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(&WakeToken);
#endif
}

class TWakeEvent : public QEvent {
 public:
  TWakeEvent() : QEvent(WakeEventType()) {}
  ~TWakeEvent() override { WakeAcquired(); }
};

// Receives nothing but wake-ups. Made once, on the main thread, and kept for
// the life of the process, so that a thread posting a wake-up while the
// application closes never meets a freed receiver.
class TWakeReceiver : public QObject {
 public:
  bool event(QEvent* Event) override {
    WakeAcquired();
    if (Event->type() != WakeEventType()) return QObject::event(Event);
    WakePending.store(false);
    CheckSynchronize();
    return true;
  }
  void Post() {
    auto* event = new TWakeEvent;
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&WakeToken);
#endif
    QCoreApplication::postEvent(this, event);
  }
};

TWakeReceiver* WakeReceiver() {
  static auto* receiver = new TWakeReceiver;
  return receiver;
}

}  // namespace

TApplication::TApplication(int& Argc, char** Argv) : TComponent(nullptr) {
  if (QApplication::instance() == nullptr) FOwnedApp = new QApplication(Argc, Argv);
  InstallWake();
}

TApplication::TApplication() : TComponent(nullptr) {
  if (QApplication::instance() == nullptr)
    throw EInvalidOperation("TApplication needs a QApplication: none exists in this process");
  InstallWake();
}

TApplication::~TApplication() {
  TThread::SetWakeMainThread({});
  TThread::SetQueueExceptionHandler({});
  if (Application == this) SetGuardedCallHandler({});
  if (FWakeAlive) FWakeAlive->store(false);
  // Forms go first (they are owned components), then the Qt application.
  DestroyComponents();
  if (Application == this) Application = nullptr;
  delete FOwnedApp;
  FOwnedApp = nullptr;
}

void TApplication::InstallWake() {
  if (Application == nullptr) Application = this;
  TThread::SetMainThread();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  FWakeAlive = std::make_shared<std::atomic<bool>>(true);
  TWakeReceiver* receiver = WakeReceiver();
  WakePending.store(false);
  // Runs on whatever thread queued a call: posting an event is thread-safe;
  // the queue then runs on the main thread's loop.
  TThread::SetWakeMainThread([alive = FWakeAlive, receiver] {
    if (!alive->load() || WakePending.exchange(true)) return;
    if (QCoreApplication::instance() != nullptr)
      receiver->Post();
    else
      WakePending.store(false);
  });
  // An error in a call queued by another thread is shown like any other.
  TThread::SetQueueExceptionHandler([alive = FWakeAlive](std::exception_ptr E) {
    if (alive->load() && Application != nullptr) Application->HandleException(E);
  });
  // So is an error that reaches a control's or a timer's handler.
  if (Application == this)
    SetGuardedCallHandler([](std::exception_ptr E) { Application->HandleException(E); });
}

void TApplication::Run() {
  if (FMainForm == nullptr || FTerminated) return;
  FMainForm->Show();
  FRunning = true;
  CheckSynchronize();
  if (!FTerminated) QApplication::exec();
  FRunning = false;
}

void TApplication::Terminate() {
  FTerminated = true;
  if (FRunning) QCoreApplication::quit();
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  CheckSynchronize();
}

void TApplication::FormClosed(TForm* Form) {
  if (Form == FMainForm) Terminate();
}

void TApplication::FormDestroyed(TForm* Form) {
  if (Form == FMainForm) FMainForm = nullptr;
}

void TApplication::HandleException(const std::exception& E) {
  if (OnException) {
    OnException(this, E);
    return;
  }
  ShowException(E.what());
}

void TApplication::HandleException(std::exception_ptr E) {
  try {
    if (E) std::rethrow_exception(E);
  } catch (const std::exception& e) {
    HandleException(e);
  } catch (...) {
    ShowException("Unknown exception");
  }
}

void TApplication::SetErrorDialog(std::function<void(const std::string&)> Dialog) {
  FErrorDialog = std::move(Dialog);
}

void TApplication::SetNoticeDialog(
    std::function<void(const std::string&, const std::string&)> Dialog) {
  FNoticeDialog = std::move(Dialog);
}

void TApplication::SetErrorLog(std::function<void(const std::string&)> Log) {
  FErrorLog = std::move(Log);
}

namespace {
// Without a display (offscreen or minimal platform) nobody could close a dialog.
bool NoDisplay() {
  const QString platform = QGuiApplication::platformName();
  return platform == "offscreen" || platform == "minimal";
}
}  // namespace

void TApplication::DefaultDialog(const std::string& Message) {
  if (NoDisplay()) return;
  QMessageBox::critical(nullptr, QString::fromStdString(FTitle.empty() ? "Error" : FTitle),
                        QString::fromStdString(Message));
}

void TApplication::WriteOut(const std::string& Message) {
  if (FErrorLog)
    FErrorLog(Message);
  else
    std::cerr << Message << std::endl;
}

void TApplication::ShowException(const std::string& Message) {
  WriteOut(Message);
  if (FShowingDialog) {
    // A dialog is open (its own loop delivered this error): queue a new
    // message once, drop repeats.
    const bool known =
        (!FShown.Notice && FShown.Text == Message) ||
        std::any_of(FPendingDialogs.begin(), FPendingDialogs.end(),
                    [&](const TDialog& D) { return !D.Notice && D.Text == Message; });
    if (!known) FPendingDialogs.push_back(TDialog{false, {}, Message});
    return;
  }
  ShowDialogs(TDialog{false, {}, Message});
}

void TApplication::ShowNotice(const std::string& Title, const std::string& Message) {
  WriteOut(Message);
  if (FShowingDialog) {
    // One notice at a time: it waits behind an error, never behind a notice.
    const bool noticeAhead =
        FShown.Notice || std::any_of(FPendingDialogs.begin(), FPendingDialogs.end(),
                                     [](const TDialog& D) { return D.Notice; });
    if (!noticeAhead) FPendingDialogs.push_back(TDialog{true, Title, Message});
    return;
  }
  ShowDialogs(TDialog{true, Title, Message});
}

void TApplication::ShowDialogs(TDialog First) {
  FShowingDialog = true;
  FShown = std::move(First);
  for (;;) {
    try {
      if (!FShown.Notice) {
        if (FErrorDialog)
          FErrorDialog(FShown.Text);
        else
          DefaultDialog(FShown.Text);
      } else if (FNoticeDialog) {
        FNoticeDialog(FShown.Title, FShown.Text);
      } else if (!NoDisplay()) {
        QMessageBox::information(nullptr, QString::fromStdString(FShown.Title),
                                 QString::fromStdString(FShown.Text));
      }
    } catch (...) {
      // A failing dialog must not take the loop down; the text is written out.
    }
    if (FPendingDialogs.empty()) break;
    FShown = std::move(FPendingDialogs.front());
    FPendingDialogs.pop_front();
  }
  FShown = TDialog{};
  FShowingDialog = false;
}
