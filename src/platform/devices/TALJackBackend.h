// The JACK backend (PipeWire's JACK serves the same API), through libjack
// itself: the stream's client gets the period's input and fills the same
// period's output in one process call, so a duplex stream adds no period of
// its own (RtAudio's JACK path hands the client the previous period's input).
//
// - A "device" is a JACK client with ports (the server's own, "system",
//   is the default); the stream's ports are named "inport N" and
//   "outport N" and are wired to the device's ports in order when the
//   stream starts.
// - The stream runs at the server's rate and period, whatever the request
//   asks; the components convert.
#pragma once

#include <memory>

#include "TALAudioBackend.h"

std::unique_ptr<TALAudioBackend> CreateJackBackend();
