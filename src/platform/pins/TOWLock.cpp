#include "TOWLock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "ClassLibError.h"
#include "TThread.h"

namespace {

// A number naming the calling thread in a lock's state word (never 0). The
// thread-local starts as a constant, so reading it needs no guard.
uint32_t ThreadTag() {
  static std::atomic<uint32_t> next{1};
  thread_local uint32_t tag = 0;
  if (tag == 0) [[unlikely]] {
    do tag = next.fetch_add(1, std::memory_order_relaxed);
    while (tag == 0);
  }
  return tag;
}

}  // namespace

// Everything other threads must see of one lock is one atomic word:
//   bits  0..31  the tag of the thread holding the write sections (0: none)
//   bit   32     a stop section is requested or held
//   bits 33..46  read sections, summed over every thread
//   bit   47     some thread waits (Waiters > 0)
//   bits 48..63  sends in progress (sections released around a linked
//                handler), summed over every thread
// Taking, leaving and releasing around a send are one atomic operation on
// that word when nothing stands in the way, re-entering is none; the mutex and the
// condition variable are for waiting only, and for the stop section's own
// fields. The holder's write depth is touched by the holder alone.
//
// What a thread holds itself (its read sections, its sends in progress) lives
// in a table of that thread (TThreadBook). A send pushes its lock on the
// thread's stack of sends and pops it again; otherwise the common path reads
// nothing of the table but a counter: only a thread that holds read sections,
// or one that waits or stops, looks an entry up.
//
// Read sections a thread gives up around a send keep their places under the
// read limit (ParkedReads, summed over every thread), so taking them back on
// return cannot meet the limit: it is met by whoever takes one more section
// meanwhile, where the error can be raised. A send parks its sections before
// the word gives them up and unparks them after the word took them back, so
// a taker that reads the word, then ParkedReads, and then changes the word
// still unchanged never counts fewer sections than are held; while the word
// counts no send, nothing is parked.
//
// A thread holding a write or read section, or in the middle of a send, is
// "inside" the lock; a stop section is granted only when no other thread is
// inside.
//
// Waking: a waiter counts itself in Waiters, sets the wait bit in the word
// for the first waiter, and then tests the word; a thread that changes the
// word then tests Waiters (all sequentially consistent), so either the waiter
// sees the change or the changer sees the waiter and wakes it, taking the
// mutex first so the wake comes after the waiter began to wait.
//
// Leaving: a change that takes a thread out of the lock may let a waiting
// stop section be granted, and its holder may free the lock at once. So a
// leaving thread touches nothing of the lock after that change (Leave): the
// change is one compare-and-swap that fails whenever the wait bit is set, and
// with a waiter the change and the wake happen under the mutex, which the
// waiter needs before it can see the change. Releasing a stop section lets
// the next stop requester in, who may free the lock as soon as it has the
// mutex: that wake is given under the mutex too.
//
// Functions named ...Locked expect Mutex held by the caller.
struct TOWLock::TImpl {
  static constexpr uint64_t OwnerMask = 0xFFFFFFFFull;
  static constexpr uint64_t StopBit = 1ull << 32;
  static constexpr int ReadShift = 33;
  static constexpr uint64_t ReadUnit = 1ull << ReadShift;
  static constexpr uint64_t ReadMax = 0x3FFF;  // also the mask of the read bits
  static constexpr uint64_t WaitBit = 1ull << 47;
  static constexpr int SendShift = 48;
  static constexpr uint64_t SendUnit = 1ull << SendShift;
  static constexpr uint64_t SendMax = 0xFFFF;
  static_assert(ReadMax == TOWLock::MaxReadSections && SendMax == TOWLock::MaxSends);

  static uint32_t Owner(uint64_t S) { return static_cast<uint32_t>(S & OwnerMask); }
  static bool Stopping(uint64_t S) { return (S & StopBit) != 0; }
  static int Reads(uint64_t S) { return static_cast<int>((S >> ReadShift) & ReadMax); }
  static int Sends(uint64_t S) { return static_cast<int>(S >> SendShift); }

  std::atomic<uint64_t> State{0};
  // Read sections released around sends in progress, over every thread.
  std::atomic<int> ParkedReads{0};
  int WriteDepth = 0;  // the write holder's depth, touched by that thread only
  std::atomic<int> Waiters{0};
  std::mutex Mutex;
  std::condition_variable Changed;
  // The requester or holder of the stop section: written under Mutex.
  std::atomic<uint32_t> StopThread{0};
  std::atomic<bool> StopGranted{false};
  int StopDepth = 0;

  // What the calling thread holds, over every lock.
  struct TReadEntry {
    const TImpl* Lock;
    int Depth;
  };
  struct TThreadBook {
    std::vector<TReadEntry> Reads;    // one entry per lock read
    int ReadTotal = 0;                // the depths of Reads summed
    std::vector<const TImpl*> Sends;  // sends in progress, innermost last
    TThreadBook() {
      Reads.reserve(8);
      Sends.reserve(64);
    }
  };
  static TThreadBook& Book() {
    thread_local TThreadBook book;
    return book;
  }

  int OwnRead() const {
    TThreadBook& b = Book();
    if (b.ReadTotal == 0) return 0;
    for (const TReadEntry& e : b.Reads)
      if (e.Lock == this) return e.Depth;
    return 0;
  }
  void AddOwnRead(int Delta) {
    TThreadBook& b = Book();
    b.ReadTotal += Delta;
    for (auto it = b.Reads.begin(); it != b.Reads.end(); ++it) {
      if (it->Lock != this) continue;
      it->Depth += Delta;
      if (it->Depth == 0) {
        *it = b.Reads.back();
        b.Reads.pop_back();
      }
      return;
    }
    if (Delta > 0) b.Reads.push_back(TReadEntry{this, Delta});
  }
  int OwnSends() const {
    int n = 0;
    for (const TImpl* l : Book().Sends)
      if (l == this) ++n;
    return n;
  }

  bool StoppingByOtherLocked(uint64_t S, uint32_t T) const {
    return Stopping(S) && StopThread.load(std::memory_order_relaxed) != T;
  }
  bool WriteFree(uint64_t S, uint32_t T) const {
    return (Owner(S) == 0 || Owner(S) == T) && Reads(S) - OwnRead() == 0;
  }
  static bool ReadFree(uint64_t S, uint32_t T) { return Owner(S) == 0 || Owner(S) == T; }
  bool OtherInside(uint64_t S, uint32_t T) const {
    if (Owner(S) != 0 && Owner(S) != T) return true;
    return Reads(S) - OwnRead() > 0 || Sends(S) - OwnSends() > 0;
  }
  uint64_t Load() const { return State.load(std::memory_order_seq_cst); }
  // Whether one more read section fits under the limit beside those held in
  // S and those parked in sends (loaded after S).
  bool ReadRoom(uint64_t S) const {
    const auto reads = static_cast<uint64_t>(Reads(S));
    if (reads >= ReadMax) return false;
    return Sends(S) == 0 ||
           reads + static_cast<uint64_t>(ParkedReads.load(std::memory_order_seq_cst)) < ReadMax;
  }

  // Takes the write sections for T when they are free; false otherwise.
  bool TryTakeWrite(uint32_t T) {
    uint64_t s = Load();
    while (WriteFree(s, T)) {
      if (Owner(s) == T) {
        ++WriteDepth;
        return true;
      }
      if (State.compare_exchange_weak(s, s | T, std::memory_order_seq_cst)) {
        WriteDepth = 1;
        return true;
      }
    }
    return false;
  }
  // Takes a read section for T when reads are free; false otherwise.
  bool TryTakeRead(uint32_t T) {
    uint64_t s = Load();
    while (ReadFree(s, T)) {
      if (!ReadRoom(s))
        throw EClassLibError("Lock: more than " + std::to_string(ReadMax) +
                             " read sections held at once");
      if (State.compare_exchange_weak(s, s + ReadUnit, std::memory_order_seq_cst)) {
        AddOwnRead(1);
        return true;
      }
    }
    return false;
  }

  // Waits for Ready under Lock. The main thread keeps running queued
  // Synchronize calls (with the mutex dropped), so a thread that is inside
  // this lock and waits in Synchronize can finish and leave.
  template <class P>
  void WaitLocked(std::unique_lock<std::mutex>& Lock, P Ready) {
    if (Ready()) return;
    if (Waiters.fetch_add(1, std::memory_order_seq_cst) == 0)
      State.fetch_or(WaitBit, std::memory_order_seq_cst);
    WaitForChange(Lock, Changed, Ready);
    if (Waiters.fetch_sub(1, std::memory_order_seq_cst) == 1)
      State.fetch_and(~WaitBit, std::memory_order_seq_cst);
  }

  // Applies Next to the state word when the calling thread leaves the lock
  // (Mutex not held). Nothing of the lock is touched after the change.
  template <class F>
  void Leave(F Next) {
    uint64_t s = Load();
    while ((s & WaitBit) == 0)
      if (State.compare_exchange_weak(s, Next(s), std::memory_order_seq_cst)) return;
    // A waiter tests the word only under the mutex: it sees the change after
    // the wake has been given, and the mutex is the last thing touched here.
    std::lock_guard<std::mutex> lock(Mutex);
    s = Load();
    while (!State.compare_exchange_weak(s, Next(s), std::memory_order_seq_cst)) {
    }
    Changed.notify_all();
  }

  // Wakes the waiters, if any, after a change of State that leaves the calling
  // thread inside the lock (Mutex not held).
  void Wake() {
    if (Waiters.load(std::memory_order_seq_cst) == 0) return;
    { std::lock_guard<std::mutex> lock(Mutex); }
    Changed.notify_all();
  }

  // Takes a write or read section the slow way: waits (under Mutex) while
  // another thread is in the way, refuses while another thread stops.
  TOWLockSection TakeSlow(TOWLock* Lock, uint32_t Self, TOWLockSection::TKind Kind);
};

TOWLockSection TOWLock::TImpl::TakeSlow(TOWLock* Lock, uint32_t Self, TOWLockSection::TKind Kind) {
  const bool write = Kind == TOWLockSection::TKind::Write;
  const auto take = [&] { return write ? TryTakeWrite(Self) : TryTakeRead(Self); };
  std::unique_lock<std::mutex> lock(Mutex);
  if (StopThread.load(std::memory_order_relaxed) == Self) {
    // The stop thread never waits for a section: once the stop is granted
    // nobody else is inside; while it is still pending (a queued Synchronize
    // call run by a waiting main thread) waiting could deadlock.
    if (!take()) return {};
    return TOWLockSection(Lock, Kind);
  }
  // A re-entry of the write holder deepens its sections; like any other
  // section it is refused while another thread's stop is pending.
  for (;;) {
    WaitLocked(lock, [&] {
      const uint64_t s = Load();
      return StoppingByOtherLocked(s, Self) || (write ? WriteFree(s, Self) : ReadFree(s, Self));
    });
    if (StoppingByOtherLocked(Load(), Self)) return {};
    if (take()) return TOWLockSection(Lock, Kind);
  }
}

// ---------------------------------------------------------------------------
// TOWLockSection

TOWLockSection::TOWLockSection(TOWLockSection&& Other) noexcept
    : FLock(Other.FLock), FKind(Other.FKind) {
  Other.FLock = nullptr;
  Other.FKind = TKind::None;
}

TOWLockSection& TOWLockSection::operator=(TOWLockSection&& Other) noexcept {
  if (this != &Other) {
    Release();
    FLock = Other.FLock;
    FKind = Other.FKind;
    Other.FLock = nullptr;
    Other.FKind = TKind::None;
  }
  return *this;
}

TOWLockSection::~TOWLockSection() {
  Release();
}

void TOWLockSection::Release() {
  if (FLock != nullptr) {
    TOWLock* lock = FLock;
    FLock = nullptr;
    lock->Unlock(FKind);
  }
  FKind = TKind::None;
}

// ---------------------------------------------------------------------------
// TOWLock

TOWLock::TOWLock() : FImpl(std::make_unique<TImpl>()) {}
TOWLock::~TOWLock() = default;

TOWLockSection TOWLock::WriteLock() {
  TImpl& m = *FImpl;
  const uint32_t self = ThreadTag();
  uint64_t s = m.State.load(std::memory_order_seq_cst);
  if (!TImpl::Stopping(s)) {
    // A re-entry of the holder: nobody else changes the owner while it holds.
    if (TImpl::Owner(s) == self) {
      ++m.WriteDepth;
      return TOWLockSection(this, TOWLockSection::TKind::Write);
    }
    while (TImpl::Owner(s) == 0 && TImpl::Reads(s) == 0 && !TImpl::Stopping(s)) {
      if (m.State.compare_exchange_weak(s, s | self, std::memory_order_seq_cst)) {
        m.WriteDepth = 1;
        return TOWLockSection(this, TOWLockSection::TKind::Write);
      }
    }
  }
  return m.TakeSlow(this, self, TOWLockSection::TKind::Write);
}

TOWLockSection TOWLock::ReadLock() {
  TImpl& m = *FImpl;
  const uint32_t self = ThreadTag();
  uint64_t s = m.State.load(std::memory_order_seq_cst);
  while (!TImpl::Stopping(s) && TImpl::ReadFree(s, self) && m.ReadRoom(s)) {
    if (m.State.compare_exchange_weak(s, s + TImpl::ReadUnit, std::memory_order_seq_cst)) {
      m.AddOwnRead(1);
      return TOWLockSection(this, TOWLockSection::TKind::Read);
    }
  }
  return m.TakeSlow(this, self, TOWLockSection::TKind::Read);
}

TOWLockSection TOWLock::StopLock() {
  TImpl& m = *FImpl;
  const uint32_t self = ThreadTag();
  std::unique_lock<std::mutex> lock(m.Mutex);
  if (m.StopThread.load(std::memory_order_relaxed) == self) {
    ++m.StopDepth;
    return TOWLockSection(this, TOWLockSection::TKind::Stop);
  }
  // Another thread's stop section comes first.
  m.WaitLocked(lock, [&] { return m.StopThread.load(std::memory_order_relaxed) == 0; });
  m.StopThread.store(self, std::memory_order_relaxed);
  m.StopGranted.store(false, std::memory_order_relaxed);
  m.State.fetch_or(TImpl::StopBit, std::memory_order_seq_cst);
  // Threads waiting for a section now give up at once.
  if (m.Waiters.load(std::memory_order_seq_cst) > 0) m.Changed.notify_all();
  m.WaitLocked(lock, [&] { return !m.OtherInside(m.Load(), self); });
  m.StopGranted.store(true, std::memory_order_release);
  m.StopDepth = 1;
  return TOWLockSection(this, TOWLockSection::TKind::Stop);
}

bool TOWLock::IsStopping() const {
  return TImpl::Stopping(FImpl->Load());
}

bool TOWLock::HeldByCurrentThread() const {
  const uint32_t self = ThreadTag();
  if (TImpl::Owner(FImpl->Load()) == self) return true;
  return FImpl->StopThread.load(std::memory_order_acquire) == self &&
         FImpl->StopGranted.load(std::memory_order_acquire);
}

void TOWLock::Unlock(TOWLockSection::TKind Kind) {
  TImpl& m = *FImpl;
  const uint32_t self = ThreadTag();
  switch (Kind) {
    case TOWLockSection::TKind::Write:
      if (TImpl::Owner(m.Load()) == self && m.WriteDepth > 0 && --m.WriteDepth == 0) {
        // The owner bits are this thread's tag: subtracting it clears them.
        m.Leave([self](uint64_t s) { return s - self; });
      }
      break;
    case TOWLockSection::TKind::Read:
      if (m.OwnRead() > 0) {
        m.AddOwnRead(-1);
        m.Leave([](uint64_t s) { return s - TImpl::ReadUnit; });
      }
      break;
    case TOWLockSection::TKind::Stop: {
      // Another stop requester may take the stop, release it and free the
      // lock as soon as it has the mutex: the mutex is the last thing touched.
      std::lock_guard<std::mutex> lock(m.Mutex);
      if (m.StopThread.load(std::memory_order_relaxed) == self && m.StopDepth > 0 &&
          --m.StopDepth == 0) {
        m.StopGranted.store(false, std::memory_order_relaxed);
        m.StopThread.store(0, std::memory_order_relaxed);
        m.State.fetch_and(~TImpl::StopBit, std::memory_order_seq_cst);
        if (m.Waiters.load(std::memory_order_seq_cst) > 0) m.Changed.notify_all();
      }
      break;
    }
    case TOWLockSection::TKind::None:
      break;
  }
}

TOWLock::TReleaseToken TOWLock::ReleaseForSend() {
  TImpl& m = *FImpl;
  const uint32_t self = ThreadTag();
  TReleaseToken token;
  uint64_t s = m.Load();
  // One change of the word gives the write and read sections up and counts
  // the send: the thread stays inside, so a stop section waits until it has
  // come back and left and its component is not freed under it. Nobody else
  // changes the owner while this thread holds it.
  uint64_t delta = TImpl::SendUnit;
  if (TImpl::Owner(s) == self) {
    token.WriteDepth = m.WriteDepth;
    delta -= self;
  }
  token.ReadDepth = m.OwnRead();
  delta -= static_cast<uint64_t>(token.ReadDepth) * TImpl::ReadUnit;
  auto& sends = TImpl::Book().Sends;
  sends.push_back(&m);
  if (token.ReadDepth > 0) m.ParkedReads.fetch_add(token.ReadDepth, std::memory_order_seq_cst);
  // The next owner sets the depth once the change below gives the owner up.
  if (token.WriteDepth > 0) m.WriteDepth = 0;
  do {
    if (static_cast<uint64_t>(TImpl::Sends(s)) == TImpl::SendMax) {
      if (token.WriteDepth > 0) m.WriteDepth = token.WriteDepth;
      if (token.ReadDepth > 0) m.ParkedReads.fetch_sub(token.ReadDepth, std::memory_order_seq_cst);
      sends.pop_back();
      throw EClassLibError("Lock: more than " + std::to_string(TImpl::SendMax) +
                           " sends in progress at once");
    }
  } while (!m.State.compare_exchange_weak(s, s + delta, std::memory_order_seq_cst));
  if (token.ReadDepth > 0) m.AddOwnRead(-token.ReadDepth);
  m.Wake();
  return token;
}

void TOWLock::RestoreAfterSend(const TReleaseToken& Token) {
  TImpl& m = *FImpl;
  const uint32_t self = ThreadTag();
  {
    auto& sends = TImpl::Book().Sends;
    for (auto it = sends.rbegin(); it != sends.rend(); ++it) {
      if (*it != &m) continue;
      sends.erase(std::next(it).base());
      break;
    }
  }
  if (Token.WriteDepth == 0 && Token.ReadDepth == 0) {
    // The thread held nothing before the send: it leaves the lock now.
    m.Leave([](uint64_t s) { return s - TImpl::SendUnit; });
    return;
  }
  // The sections come back even while a stop is pending: the stop cannot be
  // granted before this thread leaves, and the code it returns into still
  // believes it holds them. The read sections kept their places under the
  // limit (ParkedReads), so they fit.
  auto tryRestore = [&] {
    uint64_t s = m.Load();
    for (;;) {
      if (Token.WriteDepth > 0 && !m.WriteFree(s, self)) return false;
      if (Token.ReadDepth > 0 && !TImpl::ReadFree(s, self)) return false;
      uint64_t next =
          s - TImpl::SendUnit + static_cast<uint64_t>(Token.ReadDepth) * TImpl::ReadUnit;
      if (Token.WriteDepth > 0 && TImpl::Owner(s) == 0) next |= self;
      if (m.State.compare_exchange_weak(s, next, std::memory_order_seq_cst)) break;
    }
    if (Token.WriteDepth > 0) m.WriteDepth += Token.WriteDepth;
    if (Token.ReadDepth > 0) {
      m.ParkedReads.fetch_sub(Token.ReadDepth, std::memory_order_seq_cst);
      m.AddOwnRead(Token.ReadDepth);
    }
    return true;
  };
  if (!tryRestore()) {
    std::unique_lock<std::mutex> lock(m.Mutex);
    for (;;) {
      m.WaitLocked(lock, [&] {
        const uint64_t s = m.Load();
        return (Token.WriteDepth == 0 || m.WriteFree(s, self)) &&
               (Token.ReadDepth == 0 || TImpl::ReadFree(s, self));
      });
      if (tryRestore()) break;
    }
  }
  m.Wake();
}

// ---------------------------------------------------------------------------
// TOWLockReleaser

TOWLockReleaser::TOWLockReleaser(TOWLock* Lock) : FLock(Lock) {
  if (FLock != nullptr) FToken = FLock->ReleaseForSend();
}

TOWLockReleaser::~TOWLockReleaser() {
  if (FLock != nullptr) FLock->RestoreAfterSend(FToken);
}
