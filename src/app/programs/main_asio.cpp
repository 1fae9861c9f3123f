// Program block of Overtoner7_serial_asio: one low-latency duplex device (JACK), mixers at 44100
// Hz. Its window description (MainForm_serial_asio.dfm) is compiled in.
#include <cstddef>
#include <string>

#include "OvertonerProgram.h"

extern const char EmbeddedMainFormSerialAsio[];
extern const std::size_t EmbeddedMainFormSerialAsioSize;

int main(int, char** argv) {
  return RunOvertonerProgram(
      "Overtoner7_serial_asio",
      std::string(EmbeddedMainFormSerialAsio, EmbeddedMainFormSerialAsioSize), TProgramSound::Jack,
      44100, argv[0]);
}
