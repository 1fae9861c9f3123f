// TALWaitMemory: the longest waits of the last minute or so, and whether a
// queue holds them.
//
// A playback queue is what plays while its source cannot run: when the
// machine is busy, a thread (or the whole machine) can be held up for a
// tenth of a second, and only what is queued plays on meanwhile. A queue
// sized after such a wait should stay sized while the machine stays busy,
// and come down once it has been quiet for a while. So the waits are kept
// as the longest of each of four windows: the oldest window is forgotten as
// a new one begins, and a wait is remembered for three to four windows.
//
// Times are in any unit the owner counts in (microseconds, frames played),
// the same for the window, Now and the waits. Not thread-safe.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

class TALWaitMemory {
 public:
  // Forgets every wait. Window: the length of each of the four windows.
  void Configure(uint64_t Window) {
    FWindow = std::max<uint64_t>(Window, 1);
    FWindowStart = 0;
    FStarted = false;
    FWaits.fill(0);
  }

  // A wait of Wait that ended at Now (Now never goes back).
  void Note(uint64_t Now, uint64_t Wait) {
    if (!FStarted) {
      FStarted = true;
      FWindowStart = Now;
    }
    const uint64_t passed = (Now - FWindowStart) / FWindow;
    if (passed >= FWaits.size()) {
      FWaits.fill(0);
      FWindowStart = Now;
    } else if (passed > 0) {
      std::rotate(FWaits.rbegin(), FWaits.rbegin() + static_cast<long>(passed), FWaits.rend());
      std::fill(FWaits.begin(), FWaits.begin() + static_cast<long>(passed), 0);
      FWindowStart += passed * FWindow;
    }
    FWaits[0] = std::max(FWaits[0], Wait);
  }

  // The longest wait remembered at Now (zero: none).
  uint64_t Longest(uint64_t Now) const {
    if (!FStarted || Now < FWindowStart) return Longest();
    const uint64_t passed = (Now - FWindowStart) / FWindow;
    if (passed >= FWaits.size()) return 0;
    return *std::max_element(FWaits.begin(), FWaits.end() - static_cast<long>(passed));
  }
  // The longest wait of the windows as the last Note left them.
  uint64_t Longest() const { return *std::max_element(FWaits.begin(), FWaits.end()); }

  // Whether a queue of Queued holds a wait of Wait (in the same unit) and
  // half as much again: the next wait of a busy spell may be longer than the
  // longest so far.
  static bool Holds(uint64_t Queued, uint64_t Wait) { return 2 * Queued >= 3 * Wait; }
  // The least queue that holds Wait.
  static uint64_t Holding(uint64_t Wait) { return (3 * Wait + 1) / 2; }

 private:
  uint64_t FWindow = 1;
  uint64_t FWindowStart = 0;
  bool FStarted = false;
  std::array<uint64_t, 4> FWaits{};
};
