// TApplication: the process's application object and its message loop.
//
// It makes (or adopts) the QApplication, creates forms, runs Qt's loop until
// the main form closes, and runs queued TThread::Synchronize calls promptly:
// it installs a wake-up that posts CheckSynchronize to the main thread's loop
// whenever another thread queues a call.
//
// Default error handler: an exception that reaches the loop (from a control's
// handler, a timer, a paint) is written to standard error and shown in an
// error dialog, one dialog at a time; while one is open, a different message
// waits for it to close and a repeat of the shown or of a waiting message is
// not shown again. Without a display (offscreen or minimal platform) no dialog
// is shown. Tests replace the dialog with SetErrorDialog.
//
// A notice (ShowNotice) tells the user something while the program goes on as
// it was: it is written out like an error and shown in an information dialog
// under its own title, in the same line of dialogs; one notice at a time: a
// notice that comes while another is shown or waits is written out only.
// Tests replace its dialog with SetNoticeDialog.
#pragma once

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "TComponent.h"

class QApplication;
class TForm;

class TApplication : public TComponent {
 public:
  // Makes the QApplication when the process has none (and then owns it).
  TApplication(int& Argc, char** Argv);
  // Adopts the existing QApplication; raises EInvalidOperation when there is none.
  TApplication();
  ~TApplication() override;

  void Initialize() {}

  // Creates a form of class T owned by the application; the first form
  // created becomes the main form.
  template <class T>
  T* CreateForm() {
    T* form = new T(this);
    if (FMainForm == nullptr) FMainForm = form;
    return form;
  }
  TForm* MainForm() const { return FMainForm; }
  void SetMainForm(TForm* Form) { FMainForm = Form; }

  // Shows the main form and runs the loop until the main form closes or
  // Terminate is called. Returns at once when there is no main form.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Runs the pending events and queued Synchronize calls once.
  void ProcessMessages();

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }

  // Handles an exception that reached the loop: OnException when assigned,
  // else ShowException with the exception's message.
  void HandleException(const std::exception& E);
  void HandleException(std::exception_ptr E);
  void ShowException(const std::string& Message);
  std::function<void(TObject* Sender, const std::exception& E)> OnException;
  // Main thread: shows a notice (see above).
  void ShowNotice(const std::string& Title, const std::string& Message);

  // The dialog that shows an error message (modal); empty restores the default.
  void SetErrorDialog(std::function<void(const std::string& Message)> Dialog);
  // The dialog that shows a notice (modal); empty restores the default.
  void SetNoticeDialog(
      std::function<void(const std::string& Title, const std::string& Message)> Dialog);
  // Where the error text goes besides the dialog; default standard error.
  void SetErrorLog(std::function<void(const std::string& Line)> Log);

  // Called by a form whose window closes.
  void FormClosed(TForm* Form);
  // Called by a form being destroyed.
  void FormDestroyed(TForm* Form);

 private:
  // An error's or a notice's dialog.
  struct TDialog {
    bool Notice = false;
    std::string Title;  // a notice's
    std::string Text;
  };

  void InstallWake();
  void DefaultDialog(const std::string& Message);
  void WriteOut(const std::string& Message);
  // Shows First, then each dialog that came meanwhile, one after another.
  void ShowDialogs(TDialog First);

  QApplication* FOwnedApp = nullptr;
  std::shared_ptr<std::atomic<bool>> FWakeAlive;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FRunning = false;
  std::string FTitle;
  std::function<void(const std::string&)> FErrorDialog;
  std::function<void(const std::string&, const std::string&)> FNoticeDialog;
  std::function<void(const std::string&)> FErrorLog;
  bool FShowingDialog = false;
  TDialog FShown;
  std::deque<TDialog> FPendingDialogs;
};

// The process's application object (nullptr before one exists).
extern TApplication* Application;
