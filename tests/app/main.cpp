// The window tests need a Qt application (offscreen under CTest) and the
// class library's application object before any window exists.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/UiTestKit.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TApplication application;
  uitest::SilenceErrorDialogs(application);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
