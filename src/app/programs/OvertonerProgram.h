// The program block that both programs share: initialise the application,
// create MainForm from the build's description, run the message loop until
// the window closes, free everything.
//
// The program reads no command-line options. Where it cannot run, the user
// gets one clear message instead of a crash: without a graphical display on
// standard error (and exit status 1); when an audio device cannot be opened,
// on standard error and in the application's error dialog, which names the
// sound system the program needs and what to do, after which the window stays
// usable; when the device is lost while the program runs (its sound server
// stopped), likewise once, and the program stays silent until it is started
// again; when the description cannot be loaded, likewise, and the program
// ends with status 1. "From File" says once when its folder is missing or
// holds nothing playable, and when a file's rate differs from the program's.
//
// SIGINT and SIGTERM close the window the way its close button does, so a
// program started from a terminal ends cleanly on Ctrl+C.
//
// OVT_TRACE_WINDOW=1 in the environment makes the program write to standard
// output "ready" once the window is shown, "caption TEXT" whenever the
// window's caption changes and "memo TEXT" for every line added to the
// frequency list. The end-to-end tests read the detected frequencies there;
// the window itself does not depend on it.
#pragma once

#include <cstdint>
#include <string>

// The sound system a program's devices need, named in its messages.
enum class TProgramSound {
  Desktop,  // PulseAudio or PipeWire's PulseAudio service, else ALSA
  Jack,     // a JACK server, or PipeWire's JACK service
};

// ProgramName names the program in messages; Description is the build's
// window description in text form; Sound is what its devices need; Rate is
// the rate it works at (the WAV files for "From File" are expected at it);
// Argv0 is the program's argv[0].
int RunOvertonerProgram(const char* ProgramName, const std::string& Description,
                        TProgramSound Sound, uint32_t Rate, char* Argv0);
