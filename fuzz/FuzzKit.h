// Shared pieces of the fuzz targets: what counts as a finding, and the Qt
// application that the window and picture targets need.
//
// A target refuses bad input by raising the class library's error type; any
// other exception escaping a target is a finding (libFuzzer reports the
// uncaught exception as a crash), and so is a failed Check.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzkit {

// Reports a broken invariant and stops the run so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* What) {
  std::fprintf(stderr, "fuzz finding: %s\n", What);
  std::abort();
}

inline void Check(bool Condition, const char* What) {
  if (!Condition) Fail(What);
}

inline std::string AsText(const uint8_t* Data, size_t Size) {
  return std::string(reinterpret_cast<const char*>(Data), Size);
}

inline std::vector<uint8_t> AsBytes(const uint8_t* Data, size_t Size) {
  return std::vector<uint8_t>(Data, Data + Size);
}

// Creates the process's Qt application on the offscreen platform (once).
void StartQt();

}  // namespace fuzzkit
