#include "DiscardedErrors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ClassLibError.h"
#include "WaitUntil.h"

// An error class of its own, so that its message is the first of its kind.
struct EPipeTestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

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
  // Written by a thread of their own.
  WaitUntil([] { return UnwrittenDiscardedErrors() == 0; });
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

// Noting runs on the audio threads: with standard error a full pipe that
// nobody reads, it still returns (the message waits for the pipe), and the
// message arrives once the pipe is read.
TEST(DiscardedErrors, NotingReturnsWhileStandardErrorIsAFullPipe) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int readEnd = pipeEnds[0], writeEnd = pipeEnds[1];
  // Filled up without blocking, then made blocking again, as a pipe to a
  // reader that has stopped reading is.
  fcntl(writeEnd, F_SETFL, O_NONBLOCK);
  const std::string chunk(4096, 'x');
  size_t filler = 0;
  for (ssize_t n; (n = write(writeEnd, chunk.data(), chunk.size())) > 0 ||
                  (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);)
    if (n > 0) filler += static_cast<size_t>(n);
  fcntl(writeEnd, F_SETFL, 0);
  const int savedStderr = dup(STDERR_FILENO);
  ASSERT_GE(savedStderr, 0);
  dup2(writeEnd, STDERR_FILENO);

  const uint64_t before = DiscardedErrorCount("a full pipe");
  std::atomic<bool> noted{false};
  std::thread noter([&] {
    for (int i = 0; i < 3; ++i) {
      try {
        throw EPipeTestError("the sink failed");
      } catch (...) {
        NoteDiscardedError("a full pipe");
      }
    }
    noted = true;
  });
  // A watchdog with a bound no machine reaches: the notes must complete
  // while the pipe stays full.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!noted && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool returned = noted;

  // Drained: the filler, then the message (which also frees a noter that
  // was held up).
  std::string read;
  const std::string message =
      "Discarded in a full pipe: EPipeTestError: the sink failed (later errors of this kind are "
      "counted only)\n";
  const auto readDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (read.size() < filler + message.size() && std::chrono::steady_clock::now() < readDeadline) {
    pollfd fd{readEnd, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(readEnd, buf, sizeof buf);
    if (n > 0) read.append(buf, static_cast<size_t>(n));
  }
  noter.join();
  dup2(savedStderr, STDERR_FILENO);
  close(savedStderr);
  close(writeEnd);
  close(readEnd);

  EXPECT_TRUE(returned) << "noting a discarded error waited for standard error";
  ASSERT_GE(read.size(), filler);
  EXPECT_EQ(read.substr(filler), message);
  EXPECT_EQ(DiscardedErrorCount("a full pipe"), before + 3);
}

// Threads that note at once, of kinds old and new: every error is counted
// under its place, and each kind's message is written.
TEST(DiscardedErrors, ThreadsNotingAtOnceCountEveryError) {
  const uint64_t total = DiscardedErrorCount();
  testing::internal::CaptureStderr();
  constexpr int Threads = 4, Notes = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < Notes; ++i) {
        if ((i + t) % 2 == 0)
          Discard("concurrent place a", EConvertError("a"));
        else
          Discard("concurrent place b", std::runtime_error("b"));
      }
    });
  for (std::thread& t : threads) t.join();
  WaitUntil([] { return UnwrittenDiscardedErrors() == 0; });
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(DiscardedErrorCount("concurrent place a") + DiscardedErrorCount("concurrent place b"),
            static_cast<uint64_t>(Threads * Notes));
  EXPECT_EQ(DiscardedErrorCount("concurrent place a"), static_cast<uint64_t>(Threads * Notes / 2));
  EXPECT_EQ(DiscardedErrorCount(), total + Threads * Notes);
  EXPECT_NE(written.find("concurrent place a: EConvertError: a"), std::string::npos) << written;
  EXPECT_NE(written.find("concurrent place b: std::runtime_error: b"), std::string::npos)
      << written;
}

}  // namespace
