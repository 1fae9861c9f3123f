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

void TApplication::SetErrorLog(std::function<void(const std::string&)> Log) {
  FErrorLog = std::move(Log);
}

void TApplication::DefaultDialog(const std::string& Message) {
  QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") return;  // nobody could close it
  QMessageBox::critical(nullptr, QString::fromStdString(FTitle.empty() ? "Error" : FTitle),
                        QString::fromStdString(Message));
}

void TApplication::ShowException(const std::string& Message) {
  if (FErrorLog)
    FErrorLog(Message);
  else
    std::cerr << Message << std::endl;
  if (FShowingError) {
    // A dialog is open (its own loop delivered this error): queue a new
    // message once, drop repeats.
    if (Message != FShownError &&
        std::find(FPendingErrors.begin(), FPendingErrors.end(), Message) == FPendingErrors.end())
      FPendingErrors.push_back(Message);
    return;
  }
  FShowingError = true;
  std::string next = Message;
  for (;;) {
    FShownError = next;
    try {
      if (FErrorDialog)
        FErrorDialog(next);
      else
        DefaultDialog(next);
    } catch (...) {
      // A failing dialog must not take the loop down; the text is logged.
    }
    if (FPendingErrors.empty()) break;
    next = FPendingErrors.front();
    FPendingErrors.pop_front();
  }
  FShownError.clear();
  FShowingError = false;
}
