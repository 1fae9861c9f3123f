#include <QApplication>
#include <QtGlobal>

#include "FuzzKit.h"

namespace fuzzkit {

void StartQt() {
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's warnings about undecodable images would flood the fuzzer's log.
    qputenv("QT_LOGGING_RULES", "*.debug=false;qt.*=false");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)app;
}

}  // namespace fuzzkit
