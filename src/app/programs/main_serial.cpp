// Program block of Overtoner7_serial: the capture and render devices of the desktop sound system,
// mixers at 11025 Hz. Its window description (MainForm_serial.dfm) is compiled in.
#include <cstddef>
#include <string>

#include "OvertonerProgram.h"

extern const char EmbeddedMainFormSerial[];
extern const std::size_t EmbeddedMainFormSerialSize;

int main(int, char** argv) {
  return RunOvertonerProgram("Overtoner7_serial",
                             std::string(EmbeddedMainFormSerial, EmbeddedMainFormSerialSize),
                             TProgramSound::Desktop, 11025, argv[0]);
}
