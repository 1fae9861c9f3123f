#include "DiscardedErrors.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <typeinfo>
#include <utility>

namespace {

struct TDiscarded {
  std::mutex Mutex;
  // (where, class of the error) -> how many
  std::map<std::pair<std::string, std::string>, uint64_t> Kinds;
  std::atomic<uint64_t> Total{0};
};

TDiscarded& Discarded() {
  static TDiscarded* discarded = new TDiscarded;  // outlives every thread that notes
  return *discarded;
}

std::string Demangled(const std::type_info& Type) {
  int status = 0;
  char* name = abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name != nullptr ? name : Type.name();
  std::free(name);
  return result;
}

}  // namespace

void NoteDiscardedError(const char* Where) noexcept {
  try {
    std::string kind = "an unknown error";
    std::string text;
    try {
      throw;
    } catch (const std::exception& e) {
      kind = Demangled(typeid(e));
      text = e.what();
    } catch (...) {
    }
    TDiscarded& d = Discarded();
    d.Total.fetch_add(1, std::memory_order_relaxed);
    bool first;
    {
      std::lock_guard<std::mutex> lock(d.Mutex);
      first = ++d.Kinds[{Where, kind}] == 1;
    }
    if (first)
      std::cerr << "Discarded in " << Where << ": " << kind << (text.empty() ? "" : ": ") << text
                << " (later errors of this kind are counted only)" << std::endl;
  } catch (...) {
    // Counting must not turn a discarded error into a raised one.
  }
}

uint64_t DiscardedErrorCount() {
  return Discarded().Total.load(std::memory_order_relaxed);
}

uint64_t DiscardedErrorCount(const std::string& Where) {
  TDiscarded& d = Discarded();
  std::lock_guard<std::mutex> lock(d.Mutex);
  uint64_t n = 0;
  for (const auto& [kind, count] : d.Kinds)
    if (kind.first == Where) n += count;
  return n;
}
