// The stored window descriptions of the two programs, in text form:
// MainForm_serial.dfm and MainForm_serial_asio.dfm, compiled into this
// library at build time (ovt_embed_description) and nowhere else.
#pragma once

#include <cstddef>
#include <string>

// The bytes of each file, followed by a 0; the sizes do not count the 0.
extern const char EmbeddedMainFormSerial[];
extern const std::size_t EmbeddedMainFormSerialSize;
extern const char EmbeddedMainFormSerialAsio[];
extern const std::size_t EmbeddedMainFormSerialAsioSize;

// The first build's window: capture and render devices, mixers at 11025 Hz.
const char* MainFormSerialDescription();
// The second build's window: one duplex device, mixers at 44100 Hz.
const char* MainFormSerialAsioDescription();
// The same texts as strings, their size taken from the files.
std::string MainFormSerialText();
std::string MainFormSerialAsioText();
