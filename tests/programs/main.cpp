// The program tests need a Qt application (offscreen under CTest) and the
// class library's application object before any window exists.
#include "ui/UiTestKit.h"

int main(int argc, char** argv) {
  return uitest::RunGuiTests(argc, argv);
}
