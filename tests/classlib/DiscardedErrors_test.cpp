#include "DiscardedErrors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ClassLibError.h"

namespace {

// Throws E and notes it as discarded under Where.
template <class E>
void Discard(const char* Where, const E& Error) {
  try {
    throw Error;
  } catch (...) {
    NoteDiscardedError(Where);
  }
}

// Each error is counted under its place; the first of each kind (place and
// class of the error) is written to the error stream once, with its message.
TEST(DiscardedErrors, CountedByPlaceAndTheFirstOfEachKindWrittenOnce) {
  const uint64_t total = DiscardedErrorCount();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) Discard("place one", EConvertError("bad value " + std::to_string(i)));
  Discard("place one", std::runtime_error("other kind"));
  Discard("place two", EConvertError("bad value 9"));
  try {
    throw 42;
  } catch (...) {
    NoteDiscardedError("place two");
  }
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(DiscardedErrorCount("place one"), 4u);
  EXPECT_EQ(DiscardedErrorCount("place two"), 2u);
  EXPECT_EQ(DiscardedErrorCount(), total + 6);

  auto occurrences = [&](const std::string& Text) {
    size_t n = 0;
    for (size_t at = written.find(Text); at != std::string::npos; at = written.find(Text, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(occurrences("\n"), 4u) << written;
  EXPECT_EQ(occurrences("place one: EConvertError: bad value 0"), 1u) << written;
  EXPECT_EQ(occurrences("bad value 1"), 0u) << written;
  EXPECT_EQ(occurrences("place one: std::runtime_error: other kind"), 1u) << written;
  EXPECT_EQ(occurrences("place two: EConvertError: bad value 9"), 1u) << written;
  EXPECT_EQ(occurrences("place two: an unknown error"), 1u) << written;
}

}  // namespace
