// The stored window descriptions of the two programs, in text form, compiled
// into the program (MainFormDescriptions.cpp is generated from the same tables
// as MainForm_serial.dfm and MainForm_serial_asio.dfm by
// tools/gen_main_form_descriptions.py).
#pragma once

// The first build's window: capture and render devices, mixers at 11025 Hz.
const char* MainFormSerialDescription();
// The second build's window: one duplex device, mixers at 44100 Hz.
const char* MainFormSerialAsioDescription();
