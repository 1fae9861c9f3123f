// Helpers for driving controls the way the windowing system does (synthetic
// Qt mouse events sent to a control's widget) and for reading pixels.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "TApplication.h"
#include "TColor.h"
#include "TControl.h"

namespace uitest {

// Errors shown by the application during tests are recorded, not shown.
inline std::vector<std::string>& ShownErrors() {
  static std::vector<std::string> errors;
  return errors;
}

inline void SilenceErrorDialogs(TApplication& App) {
  App.SetErrorDialog([](const std::string& Message) { ShownErrors().push_back(Message); });
  App.SetErrorLog([](const std::string&) {});
}

inline Qt::MouseButton QtButton(TMouseButton B) {
  return B == mbLeft ? Qt::LeftButton : B == mbRight ? Qt::RightButton : Qt::MiddleButton;
}

// Sends a mouse event to the control's widget, as the window system would.
inline void Send(TControl& C, QEvent::Type Type, int X, int Y, Qt::MouseButton Button,
                 Qt::MouseButtons Held) {
  QPointF local(X, Y);
  QMouseEvent e(Type, local, C.Widget()->mapToGlobal(local), Button, Held, Qt::NoModifier);
  QCoreApplication::sendEvent(C.Widget(), &e);
}

inline void Press(TControl& C, int X, int Y, TMouseButton B = mbLeft) {
  Send(C, QEvent::MouseButtonPress, X, Y, QtButton(B), QtButton(B));
}
inline void Move(TControl& C, int X, int Y, Qt::MouseButtons Held = Qt::NoButton) {
  Send(C, QEvent::MouseMove, X, Y, Qt::NoButton, Held);
}
inline void Release(TControl& C, int X, int Y, TMouseButton B = mbLeft) {
  Send(C, QEvent::MouseButtonRelease, X, Y, QtButton(B), Qt::NoButton);
}
inline void Enter(TControl& C) {
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(C.Widget(), &e);
}
inline void Leave(TControl& C) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(C.Widget(), &e);
}

// A pixel of an image as $00BBGGRR.
inline uint32_t PixelAt(const QImage& Image, int X, int Y) {
  QRgb p = Image.pixel(X, Y);
  return uint32_t(qRed(p)) | (uint32_t(qGreen(p)) << 8) | (uint32_t(qBlue(p)) << 16);
}

// The control's painted surface pixel as $00BBGGRR.
inline uint32_t SurfacePixel(const TControl& C, int X, int Y) {
  return PixelAt(C.Surface(), X, Y);
}

// The folder for test artifacts (created when missing): OVT_ARTIFACTS, else
// "artifacts" in the build folder when the test runs there (as under CTest),
// else a folder in the temporary directory.
inline QString ArtifactDir() {
  QString dir = qEnvironmentVariable("OVT_ARTIFACTS");
  if (dir.isEmpty())
    dir = QDir::current().exists("CMakeCache.txt") ? QDir::current().filePath("artifacts")
                                                   : QDir::temp().filePath("ovt-artifacts");
  QDir().mkpath(dir);
  return dir;
}

// The main function of every window test program: a Qt application on the
// offscreen platform (unless another is chosen) and the class library's
// application object, both alive before any control exists, error dialogs
// silenced; then every test.
inline int RunGuiTests(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TApplication application;
  SilenceErrorDialogs(application);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace uitest
