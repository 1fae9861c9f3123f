#include "TOWLock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "TThread.h"

// All shared bookkeeping of one lock lives under one mutex, as plain counters:
// the write sections belong to one thread at a time (Writer, WriteDepth), and
// the read sections and suspended sends of all threads are kept as totals.
// What a thread holds itself (its read depth and suspended sends) lives in a
// small table of that thread (TThreadEntries), so taking or leaving a section
// neither searches a shared map nor allocates. A thread holding a write or
// read section, or in the middle of a send (sections released around a linked
// handler), is "inside" the lock; a stop section is granted only when no
// other thread is inside.
//
// Functions named ...Locked expect Mutex held by the caller.
struct TOWLock::TImpl {
  std::mutex Mutex;
  std::condition_variable Changed;
  int Waiters = 0;             // threads waiting on Changed
  std::thread::id Writer;      // holder of the write sections, or none
  int WriteDepth = 0;          // Writer's write depth
  int ReadTotal = 0;           // read depth summed over every thread
  int SuspendedTotal = 0;      // suspended sends summed over every thread
  std::thread::id StopThread;  // requester or holder of the stop section, or none
  bool StopGranted = false;
  int StopDepth = 0;

  static std::thread::id Self() { return std::this_thread::get_id(); }

  // What the calling thread holds of this lock (zero when it holds nothing).
  struct TThreadEntry {
    const TImpl* Lock = nullptr;
    int Read = 0;
    int Suspended = 0;
  };
  // The calling thread's entries, one per lock it is inside. A thread is
  // inside few locks at a time (one per component along a chain of sends), so
  // a short list searched from its end beats any map. The list keeps its
  // capacity: in steady state it never allocates.
  static std::vector<TThreadEntry>& ThreadEntries() {
    thread_local std::vector<TThreadEntry> entries = [] {
      std::vector<TThreadEntry> v;
      v.reserve(16);
      return v;
    }();
    return entries;
  }
  TThreadEntry* FindOwn() const {
    auto& entries = ThreadEntries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (it->Lock == this) return &*it;
    return nullptr;
  }
  TThreadEntry& Own() {
    if (TThreadEntry* e = FindOwn()) return *e;
    auto& entries = ThreadEntries();
    entries.push_back(TThreadEntry{this, 0, 0});
    return entries.back();
  }
  // Drops the calling thread's entry once it holds nothing.
  void ForgetOwnIfEmpty() {
    auto& entries = ThreadEntries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->Lock != this) continue;
      if (it->Read == 0 && it->Suspended == 0) {
        *it = entries.back();
        entries.pop_back();
      }
      return;
    }
  }
  int OwnRead() const {
    const TThreadEntry* e = FindOwn();
    return e != nullptr ? e->Read : 0;
  }
  int OwnSuspended() const {
    const TThreadEntry* e = FindOwn();
    return e != nullptr ? e->Suspended : 0;
  }

  bool StoppingByOtherLocked(std::thread::id T) const {
    return StopThread != std::thread::id() && StopThread != T;
  }
  bool OtherReadersLocked() const { return ReadTotal - OwnRead() > 0; }
  bool OtherInsideLocked(std::thread::id T) const {
    if (Writer != std::thread::id() && Writer != T) return true;
    return OtherReadersLocked() || SuspendedTotal - OwnSuspended() > 0;
  }
  bool WriteFreeLocked(std::thread::id T) const {
    return (Writer == std::thread::id() || Writer == T) && !OtherReadersLocked();
  }
  bool ReadFreeLocked(std::thread::id T) const {
    return Writer == std::thread::id() || Writer == T;
  }

  // Waits for Ready under Lock. The main thread never sleeps blindly: it keeps
  // running queued Synchronize calls (with the mutex dropped), so a thread that
  // is inside this lock and waits in Synchronize can finish and leave.
  template <class P>
  void WaitLocked(std::unique_lock<std::mutex>& Lock, P Ready) {
    if (Ready()) return;
    ++Waiters;
    if (!TThread::IsMainThread()) {
      Changed.wait(Lock, Ready);
    } else {
      while (!Ready()) {
        if (Changed.wait_for(Lock, std::chrono::milliseconds(1), Ready)) break;
        Lock.unlock();
        CheckSynchronize();
        Lock.lock();
      }
    }
    --Waiters;
  }

  // Wakes the waiters, if any, after Lock is dropped.
  void NotifyAndUnlock(std::unique_lock<std::mutex>& Lock) {
    const bool wake = Waiters > 0;
    Lock.unlock();
    if (wake) Changed.notify_all();
  }
};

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
  const auto self = TImpl::Self();
  std::unique_lock<std::mutex> lock(m.Mutex);
  if (m.StopThread == self) {
    // The stop thread never waits for a write section: once the stop is
    // granted nobody else is inside; while it is still pending (a queued
    // Synchronize call run by a waiting main thread) waiting could deadlock.
    if (!m.WriteFreeLocked(self)) return {};
  } else {
    m.WaitLocked(lock, [&] { return m.StoppingByOtherLocked(self) || m.WriteFreeLocked(self); });
    if (m.StoppingByOtherLocked(self)) return {};
  }
  // A re-entry of the holder deepens its sections (it is refused above, like
  // any other section, while another thread's stop is pending).
  m.WriteDepth = m.Writer == self ? m.WriteDepth + 1 : 1;
  m.Writer = self;
  return TOWLockSection(this, TOWLockSection::TKind::Write);
}

TOWLockSection TOWLock::ReadLock() {
  TImpl& m = *FImpl;
  const auto self = TImpl::Self();
  std::unique_lock<std::mutex> lock(m.Mutex);
  if (m.StopThread == self) {
    if (!m.ReadFreeLocked(self)) return {};
  } else {
    m.WaitLocked(lock, [&] { return m.StoppingByOtherLocked(self) || m.ReadFreeLocked(self); });
    if (m.StoppingByOtherLocked(self)) return {};
  }
  ++m.Own().Read;
  ++m.ReadTotal;
  return TOWLockSection(this, TOWLockSection::TKind::Read);
}

TOWLockSection TOWLock::StopLock() {
  TImpl& m = *FImpl;
  const auto self = TImpl::Self();
  std::unique_lock<std::mutex> lock(m.Mutex);
  if (m.StopThread == self) {
    ++m.StopDepth;
    return TOWLockSection(this, TOWLockSection::TKind::Stop);
  }
  // Another thread's stop section comes first.
  m.WaitLocked(lock, [&] { return m.StopThread == std::thread::id(); });
  m.StopThread = self;
  m.StopGranted = false;
  // Threads waiting for a section now give up at once.
  if (m.Waiters > 0) m.Changed.notify_all();
  m.WaitLocked(lock, [&] { return !m.OtherInsideLocked(self); });
  m.StopGranted = true;
  m.StopDepth = 1;
  return TOWLockSection(this, TOWLockSection::TKind::Stop);
}

bool TOWLock::IsStopping() const {
  std::lock_guard<std::mutex> lock(FImpl->Mutex);
  return FImpl->StopThread != std::thread::id();
}

bool TOWLock::HeldByCurrentThread() const {
  std::lock_guard<std::mutex> lock(FImpl->Mutex);
  const auto self = TImpl::Self();
  return FImpl->Writer == self || (FImpl->StopThread == self && FImpl->StopGranted);
}

void TOWLock::Unlock(TOWLockSection::TKind Kind) {
  TImpl& m = *FImpl;
  const auto self = TImpl::Self();
  std::unique_lock<std::mutex> lock(m.Mutex);
  switch (Kind) {
    case TOWLockSection::TKind::Write:
      if (m.Writer == self && m.WriteDepth > 0 && --m.WriteDepth == 0) m.Writer = std::thread::id();
      break;
    case TOWLockSection::TKind::Read:
      if (TImpl::TThreadEntry* own = m.FindOwn(); own != nullptr && own->Read > 0) {
        --own->Read;
        --m.ReadTotal;
        m.ForgetOwnIfEmpty();
      }
      break;
    case TOWLockSection::TKind::Stop:
      if (m.StopThread == self && m.StopDepth > 0 && --m.StopDepth == 0) {
        m.StopThread = std::thread::id();
        m.StopGranted = false;
      }
      break;
    case TOWLockSection::TKind::None:
      break;
  }
  m.NotifyAndUnlock(lock);
}

TOWLock::TReleaseToken TOWLock::ReleaseForSend() {
  TImpl& m = *FImpl;
  const auto self = TImpl::Self();
  TReleaseToken token;
  std::unique_lock<std::mutex> lock(m.Mutex);
  TImpl::TThreadEntry& own = m.Own();
  if (m.Writer == self) {
    token.WriteDepth = m.WriteDepth;
    m.WriteDepth = 0;
    m.Writer = std::thread::id();
  }
  token.ReadDepth = own.Read;
  m.ReadTotal -= own.Read;
  own.Read = 0;
  // The thread stays inside: a stop section waits until it has come back
  // and left, so its component is not freed under it.
  ++own.Suspended;
  ++m.SuspendedTotal;
  m.NotifyAndUnlock(lock);
  return token;
}

void TOWLock::RestoreAfterSend(const TReleaseToken& Token) {
  TImpl& m = *FImpl;
  const auto self = TImpl::Self();
  std::unique_lock<std::mutex> lock(m.Mutex);
  // The sections come back even while a stop is pending: the stop cannot be
  // granted before this thread leaves, and the code it returns into still
  // believes it holds them.
  m.WaitLocked(lock, [&] {
    return (Token.WriteDepth == 0 || m.WriteFreeLocked(self)) &&
           (Token.ReadDepth == 0 || m.ReadFreeLocked(self));
  });
  TImpl::TThreadEntry& own = m.Own();
  if (Token.WriteDepth > 0) {
    m.Writer = self;
    m.WriteDepth += Token.WriteDepth;
  }
  own.Read += Token.ReadDepth;
  m.ReadTotal += Token.ReadDepth;
  if (own.Suspended > 0) {
    --own.Suspended;
    --m.SuspendedTotal;
  }
  m.ForgetOwnIfEmpty();
  m.NotifyAndUnlock(lock);
}

// ---------------------------------------------------------------------------
// TOWLockReleaser

TOWLockReleaser::TOWLockReleaser(TOWLock* Lock) : FLock(Lock) {
  if (FLock != nullptr) FToken = FLock->ReleaseForSend();
}

TOWLockReleaser::~TOWLockReleaser() {
  if (FLock != nullptr) FLock->RestoreAfterSend(FToken);
}
