// The PulseAudio backend (PipeWire serves the same protocol): talks to the
// server through libpulse's asynchronous API, so that a stream can ask for
// the small buffers low latency needs.
//
// - Devices are listed by the server's names (sinks for output, sources for
//   capture, monitors included); an empty device name in a request opens the
//   server's own default sink or source.
// - Streams ask for early requests: the server's device renders ahead by
//   one request, and the playback target is the stream's own queue, a
//   period and a quarter. Requests and capture fragments are a quarter
//   period (ChooseBufferRequest), and the stream's period (PeriodFrames) is
//   then the quarter period the server granted. The
//   server may grant other sizes; the stream reports what it granted
//   (Buffering: the target as underflows raised it) and the latency it
//   measures (ServerLatency).
// - Gaps the server reports reach the client (ServerDropout): a playback
//   underflow, which also lengthens the queue the server keeps for the
//   stream (TALServerQueue.h); a capture overflow; a hole in the capture.
// - The stream's callbacks run on libpulse's own thread. A stream carries
//   one direction: a duplex request is refused.
#pragma once

#include <memory>

#include "TALAudioBackend.h"

std::unique_ptr<TALAudioBackend> CreatePulseBackend();
