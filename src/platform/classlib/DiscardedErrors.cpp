#include "DiscardedErrors.h"

#include <cxxabi.h>
#include <linux/futex.h>
#include <poll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <typeinfo>

namespace {

constexpr int kMaxKinds = 64;
constexpr size_t kTextSize = 256;  // of the first error's message, with its end

enum TSlotState : int { ssFree, ssFilling, ssToWrite, ssWritten };

// One kind of discarded error. The thread that claims the slot (ssFree ->
// ssFilling) fills it and publishes it (ssToWrite, release); from then on
// Where, Type and Text stay as they are, and the writer thread alone moves
// it on to ssWritten.
struct TKind {
  std::atomic<int> State{ssFree};
  std::atomic<uint64_t> Count{0};
  const char* Where = nullptr;
  const std::type_info* Type = nullptr;  // nullptr: not a std::exception
  char Text[kTextSize] = {};
};

// Constant-initialised, so noting works from the first instant of the
// process, before any dynamic initialisation.
TKind Kinds[kMaxKinds];
std::atomic<uint64_t> Total{0};
// Bumped for every kind to write; the writer sleeps on it (a futex: waking
// it takes no lock in user space).
std::atomic<uint32_t> WriterWakes{0};
std::atomic<bool> WriterStarted{false};

bool SameKind(const TKind& Kind, const char* Where, const std::type_info* Type) {
  if (std::strcmp(Kind.Where, Where) != 0) return false;
  if (Kind.Type == nullptr || Type == nullptr) return Kind.Type == Type;
  return *Kind.Type == *Type;
}

void CopyText(char* To, const char* From) {
  size_t n = 0;
  if (From != nullptr)
    for (; n + 1 < kTextSize && From[n] != '\0'; ++n) To[n] = From[n];
  To[n] = '\0';
}

void WakeWriter() {
  WriterWakes.fetch_add(1, std::memory_order_release);
  syscall(SYS_futex, &WriterWakes, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

std::string Demangled(const std::type_info& Type) {
  int status = 0;
  char* name = abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name != nullptr ? name : Type.name();
  std::free(name);
  return result;
}

// All of Text to standard error, waiting while its pipe is full.
void WriteAll(const std::string& Text) {
  size_t done = 0;
  while (done < Text.size()) {
    const ssize_t n = write(STDERR_FILENO, Text.data() + done, Text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd fd{STDERR_FILENO, POLLOUT, 0};
      poll(&fd, 1, -1);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // standard error is closed: the message is lost, as with a stream
    }
  }
}

// The writer thread: writes every published kind's message once, then sleeps
// until another kind is published.
void WriterMain() {
  // At normal priority, whichever thread started it.
  const sched_param normal{};
  sched_setscheduler(0, SCHED_OTHER, &normal);
  for (;;) {
    const uint32_t seen = WriterWakes.load(std::memory_order_acquire);
    for (TKind& kind : Kinds) {
      if (kind.State.load(std::memory_order_acquire) != ssToWrite) continue;
      const std::string name = kind.Type != nullptr ? Demangled(*kind.Type) : "an unknown error";
      WriteAll(std::string("Discarded in ") + kind.Where + ": " + name +
               (kind.Text[0] != '\0' ? ": " : "") + kind.Text +
               " (later errors of this kind are counted only)\n");
      kind.State.store(ssWritten, std::memory_order_release);
    }
    while (WriterWakes.load(std::memory_order_acquire) == seen)
      syscall(SYS_futex, &WriterWakes, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
  }
}

bool RunsRealtime() {
  const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  return policy == SCHED_FIFO || policy == SCHED_RR;
}

}  // namespace

void NoteDiscardedError(const char* Where) noexcept {
  // The error being handled, read by raising it again here: a rethrow neither
  // allocates nor locks (the unwinder finds its tables without a lock), and
  // what() of the errors here reads text they already hold.
  const std::type_info* type = nullptr;
  const char* text = nullptr;
  try {
    throw;
  } catch (const std::exception& e) {
    type = &typeid(e);
    text = e.what();
  } catch (...) {
  }
  Total.fetch_add(1, std::memory_order_relaxed);
  bool published = false;
  for (TKind& kind : Kinds) {
    int state = kind.State.load(std::memory_order_acquire);
    if (state == ssFree && kind.State.compare_exchange_strong(state, ssFilling)) {
      kind.Where = Where;
      kind.Type = type;
      CopyText(kind.Text, text);
      kind.Count.store(1, std::memory_order_relaxed);
      kind.State.store(ssToWrite, std::memory_order_release);
      published = true;
      break;
    }
    // A slot being filled is passed over rather than waited for: two threads
    // that discard a new kind at the same instant may each write its message.
    if (state >= ssToWrite && SameKind(kind, Where, type)) {
      kind.Count.fetch_add(1, std::memory_order_relaxed);
      break;
    }
  }
  if (!published) return;
  if (!WriterStarted.load(std::memory_order_acquire) && !RunsRealtime()) {
    try {
      StartDiscardedErrorWriter();
    } catch (...) {
      // No thread to write with: the message waits for the next chance.
    }
  }
  WakeWriter();
}

void StartDiscardedErrorWriter() {
  if (WriterStarted.exchange(true)) return;
  try {
    std::thread(WriterMain).detach();
  } catch (...) {
    WriterStarted.store(false);
    throw;
  }
}

int UnwrittenDiscardedErrors() {
  int n = 0;
  for (const TKind& kind : Kinds) {
    const int state = kind.State.load(std::memory_order_acquire);
    n += state == ssFilling || state == ssToWrite;
  }
  return n;
}

uint64_t DiscardedErrorCount() {
  return Total.load(std::memory_order_relaxed);
}

uint64_t DiscardedErrorCount(const std::string& Where) {
  uint64_t n = 0;
  for (const TKind& kind : Kinds)
    if (kind.State.load(std::memory_order_acquire) >= ssToWrite && Where == kind.Where)
      n += kind.Count.load(std::memory_order_relaxed);
  return n;
}
