// The PulseAudio backend (PipeWire serves the same protocol): talks to the
// server through libpulse's asynchronous API, so that a stream can ask for
// the small buffers low latency needs.
//
// - Devices are listed by the server's names (sinks for output, sources for
//   capture, monitors included); an empty device name in a request opens the
//   server's own default sink or source.
// - A playback stream asks for a playback latency of two periods in all
//   (the server gives its device a block of three quarters of a period and
//   queues the rest for the stream) and for a quarter period at a time; a
//   capture stream asks for fragments of a quarter period. The stream's
//   period (PeriodFrames) is then the quarter period the server granted. The
//   server may grant other sizes; the stream reports what it granted
//   (Buffering: the target as underflows raised it) and the latency it
//   measures (ServerLatency).
// - Gaps the server reports reach the client (ServerDropout): a playback
//   underflow, which also raises the server's target by the silence it left
//   (at least a period, up to ten periods in all) until thirty seconds pass
//   without one, then lowers it a period at a time; a capture overflow; a
//   hole in the capture.
// - The stream's callbacks run on libpulse's own thread. A stream carries
//   one direction: a duplex request is refused.
#pragma once

#include <memory>

#include "TALAudioBackend.h"

std::unique_ptr<TALAudioBackend> CreatePulseBackend();
