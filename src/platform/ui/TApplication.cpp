#include "TApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <algorithm>
#include <iostream>
#include <typeinfo>

#include "ClassLibError.h"
#include "TForm.h"
#include "TThread.h"

TApplication* Application = nullptr;

namespace {

std::string DescribeException(const std::exception& E) {
  return DemangledTypeName(typeid(E).name()) + ": " + E.what();
}

}  // namespace

void GuardedCall(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const std::exception& e) {
    if (Application != nullptr)
      Application->HandleException(e);
    else
      std::cerr << DescribeException(e) << std::endl;
  } catch (...) {
    if (Application != nullptr)
      Application->ShowException("Unknown exception");
    else
      std::cerr << "Unknown exception" << std::endl;
  }
}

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
  // Runs on whatever thread queued a Synchronize call: posting an event to
  // the application object is thread-safe; the call then runs on the loop.
  TThread::SetWakeMainThread([alive = FWakeAlive] {
    if (!alive->load()) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr)
      QMetaObject::invokeMethod(
          app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
  });
  // An error in a call queued by another thread is shown like any other.
  TThread::SetQueueExceptionHandler([alive = FWakeAlive](std::exception_ptr E) {
    if (alive->load() && Application != nullptr) Application->HandleException(E);
  });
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
