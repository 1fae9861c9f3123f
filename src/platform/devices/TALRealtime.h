// Real-time scheduling for the threads that carry audio (the device's
// delivery thread, the component's worker), as JACK clients have it: the
// calling thread asks for SCHED_FIFO at a priority within what the system
// grants without root (RLIMIT_RTPRIO, which membership of an `audio` group
// usually raises). Where it is refused, the thread stays at normal priority
// and standard error says so once per process.
#pragma once

// Priorities below the JACK server's usual ones: the device thread above the
// worker that feeds it.
enum class TALRealtimeRole { rrDevice, rrWorker };

// Asks for the calling thread; true when granted. Never throws.
bool RequestRealtimeScheduling(TALRealtimeRole Role) noexcept;
