// Real-time scheduling for the threads that carry audio, each below the
// threads it depends on, as they are found to run:
//
//   the sound server's own threads > the device thread > the worker
//
// A thread that outranks the one it waits for gains nothing and can starve
// it, so nothing of ours runs above the server, and nothing runs real-time
// where the thread above it does not:
// - PulseAudio (or PipeWire's PulseAudio service): the device thread is the
//   client library's loop thread; it runs below the server's threads, whose
//   priority is read from /proc (ServerSocketPriority), and at normal
//   priority when the server runs at normal priority.
// - JACK: the device thread is the library's process thread, which the
//   server schedules itself (at normal priority on a server started without
//   real-time); the program leaves it as it is.
// - A component's worker runs below its device thread as that thread is
//   found to run (TALAudioDeviceHost reads it on the device thread), and at
//   normal priority when the device thread does.
// - The mixers' clock threads take the locks the worker takes; they follow
//   the scheduling the workers were last given (TSLClockGen's tick hook), so
//   the worker never waits for a clock tick that runs at normal priority.
//
// Every thread made real-time here carries SCHED_RESET_ON_FORK, so a thread
// it starts (a mixer's clock, a library's helper) begins at normal priority.
// Priorities stay within what the system grants without root
// (RLIMIT_RTPRIO, which membership of an `audio` group usually raises);
// where real-time is refused the thread stays at normal priority and
// standard error says so once per process. RealtimeKit is not asked.
#pragma once

#include <string>

enum class TALRealtimeRole { rrDevice, rrWorker };

// PulseAudio's own setting for its I/O threads (realtime-priority): the
// priority assumed for a server whose threads cannot be read.
constexpr int UsualPulseServerPriority = 5;

// Schedules the calling thread for its role: real-time (SCHED_FIFO with
// SCHED_RESET_ON_FORK) at the role's usual priority (device 8, worker 7), but
// below Below, the real-time priority of the threads it must not outrank; at
// normal priority (SCHED_OTHER) when Below leaves no priority under it (0:
// those threads run at normal priority). True when the thread now runs
// real-time. A worker's result is what the clock threads follow from then on.
// Never throws.
bool RequestRealtimeScheduling(TALRealtimeRole Role, int Below) noexcept;

// The calling thread's real-time priority as the kernel holds it; 0 at
// normal priority. Never throws.
int CurrentRealtimePriority() noexcept;

// The priority of the sound server that listens at the Unix socket
// SocketPath ("unix:" may precede it), read from /proc: the lowest priority
// among the real-time threads of the process that holds the connections the
// server accepted (the caller's own among them); 0 when it runs no real-time
// thread. Unknown when there is no such connection or its process cannot be
// read (a server of another user, a remote one). Call it once per stream,
// on a thread that may wait: it connects to the socket, and where a service
// manager made the socket (socket activation) it reads every readable
// process's open files. Never throws.
int ServerSocketPriority(const std::string& SocketPath, int Unknown) noexcept;
