// The stored window descriptions of the two programs, in text form:
// MainForm_serial.dfm and MainForm_serial_asio.dfm, compiled in at build time.
#pragma once

// The first build's window: capture and render devices, mixers at 11025 Hz.
const char* MainFormSerialDescription();
// The second build's window: one duplex device, mixers at 44100 Hz.
const char* MainFormSerialAsioDescription();
