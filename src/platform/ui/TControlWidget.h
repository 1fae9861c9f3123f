// The QWidget behind every self-drawn control: forwards Qt's events to the
// control. Private to the ui layer.
#pragma once

#include <QWidget>
#include <functional>

class TControl;

class TControlWidget : public QWidget {
 public:
  TControlWidget(TControl* Control, QWidget* Parent);

  TControl* Control() const { return FControl; }
  // Cuts the link to the control (before the control's destructors run).
  void Detach() { FControl = nullptr; }
  // A window's close request: returns whether the window may close.
  void SetCloseHandler(std::function<bool()> Handler) { FCloseHandler = std::move(Handler); }

 protected:
  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  TControl* FControl;
  std::function<bool()> FCloseHandler;
};
