// Errors that a path catches and discards so that the stream goes on (a
// sink's error while a buffer is delivered, an error of a clock tick). They
// are counted by kind, the place that discarded them and the error's class,
// and the first error of each kind is written to the error stream once, so
// a fault that would otherwise vanish can be seen.
#pragma once

#include <cstdint>
#include <string>

// Called inside the catch block that discards the error: counts it under
// Where ("a buffer delivery", "a clock tick") and the class of the error
// being handled, and writes the first of its kind to std::cerr. Never raises.
void NoteDiscardedError(const char* Where) noexcept;

// Errors discarded since the process started: all of them, or those noted
// under Where.
uint64_t DiscardedErrorCount();
uint64_t DiscardedErrorCount(const std::string& Where);
