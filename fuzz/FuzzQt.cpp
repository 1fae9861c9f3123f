#include <QApplication>
#include <QtGlobal>

#include "FuzzKit.h"

namespace fuzzkit {

void StartQt() {
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's warnings about undecodable images and bad seeks (one per image of
    // a damaged icon directory) would flood the log and slow the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)app;
}

}  // namespace fuzzkit
