// The JACK backend (PipeWire's JACK serves the same API), through libjack
// itself: the stream's client gets the period's input and fills the same
// period's output in one process call, so a duplex stream adds no period of
// its own (RtAudio's JACK path hands the client the previous period's input).
//
// - A "device" is a JACK client with ports; the stream's ports are named
//   "inport N" and "outport N" and are joined to the chosen ports in order
//   when the stream starts (ChooseJackPorts). A port that cannot be joined is
//   reported to the client, once, and the stream runs on without it; a side
//   with no port to join says which of the stream's ports to link by hand.
// - The stream runs at the server's rate and period, whatever the request
//   asks; the components convert.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TALAudioBackend.h"

// A port of the server as the port choice sees it, in the server's order.
struct TALJackPort {
  std::string Name;         // "client:port"
  bool IsOutput = false;    // sound comes out of it (what a stream captures)
  bool IsPhysical = false;  // a device's port (a sound card's, a desktop sink's or source's)
  // The server answers to a "system:" name with it: jackd's system client;
  // on PipeWire every port of the default source's and the default sink's
  // nodes (a monitor chosen as the default source is a sink's node).
  bool IsDefault = false;
};

// The server's ports a stream joins, in order: its inputs from Capture, its
// outputs to Playback.
struct TALJackPortChoice {
  std::vector<std::string> Capture;
  std::vector<std::string> Playback;
};

// A named Device: its output ports as the capture and its input ports as the
// playback. No name: what a desktop user expects, as jackd's own tools and
// PipeWire's defaults do it: the physical capture ports of the client that
// lists the first one (jackd's "system", PipeWire's default source, which
// PipeWire lists first) and the physical playback ports of the client that
// lists the first one (PipeWire's default sink). Where no capture port is
// physical (PipeWire's default source is a sink's monitor, a virtual or a
// network source), the output ports of the one default client that is not
// the playback side's: PipeWire's default source. A sink's monitor or a
// filter's input is never physical, and the playback side's own monitor is
// never taken, so the stream never joins its own output back to its input.
// Ports holds every audio port but the stream's own.
TALJackPortChoice ChooseJackPorts(const std::vector<TALJackPort>& Ports, const std::string& Device);
// The device a choice opened, in the user's words: the client both sides
// join ("system"), else each side's client, or "no physical ports".
std::string JackChoiceName(const TALJackPortChoice& Choice);

std::unique_ptr<TALAudioBackend> CreateJackBackend();
