// Errors that a path catches and discards so that the stream goes on (a
// sink's error while a buffer is delivered, an error of a clock tick). They
// are counted by kind, the place that discarded them and the error's class,
// and the first error of each kind is written to the error stream once, so
// a fault that would otherwise vanish can be seen.
//
// Noting runs on the audio threads, so it never blocks, allocates or takes a
// lock: each kind has a slot of a fixed table (claimed with an atomic
// exchange), which keeps its count and a copy of its first error's message,
// and a writer thread of its own writes that message to standard error. So a
// full pipe on standard error holds up the writer only. The writer starts
// with the first note made on a thread of normal priority, or when
// StartDiscardedErrorWriter is called (before a thread turns real-time);
// until then the messages wait in their slots.
#pragma once

#include <cstdint>
#include <string>

// Called inside the catch block that discards the error: counts it under
// Where ("a buffer delivery", "a clock tick"; a string that lasts as long as
// the process) and the class of the error being handled, and has the first
// of its kind written to standard error. Never raises, blocks or allocates.
void NoteDiscardedError(const char* Where) noexcept;

// Starts the thread that writes the messages, unless it runs. On a thread
// that may allocate and wait (not a real-time one).
void StartDiscardedErrorWriter();

// Messages noted but not yet written (the writer is behind, waits for a full
// pipe, or has not started).
int UnwrittenDiscardedErrors();

// Errors discarded since the process started: all of them, or those noted
// under Where. (Beyond the table's 64 kinds, errors are counted only in the
// first figure, and not written.)
uint64_t DiscardedErrorCount();
uint64_t DiscardedErrorCount(const std::string& Where);
