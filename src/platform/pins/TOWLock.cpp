#include "TOWLock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "TThread.h"

// All bookkeeping of one lock lives under one mutex. A thread's entry records
// how deep it holds write and read sections and how many sends it is in the
// middle of (sections released around a linked handler). A thread with any of
// the three non-zero is "inside" the lock; a stop section is granted only when
// no other thread is inside.
struct TOWLock::TImpl {
  struct TThreadState {
    int Write = 0;
    int Read = 0;
    int Suspended = 0;
    bool Empty() const { return Write == 0 && Read == 0 && Suspended == 0; }
  };

  std::mutex Mutex;
  std::condition_variable Changed;
  std::unordered_map<std::thread::id, TThreadState> Threads;
  std::thread::id Writer;      // holder of the write sections, or none
  std::thread::id StopThread;  // requester or holder of the stop section, or none
  bool StopGranted = false;
  int StopDepth = 0;

  static std::thread::id Self() { return std::this_thread::get_id(); }

  bool StoppingByOther(std::thread::id T) const {
    return StopThread != std::thread::id() && StopThread != T;
  }

  bool OtherReaders(std::thread::id T) const {
    for (const auto& [id, st] : Threads)
      if (id != T && st.Read > 0) return true;
    return false;
  }

  bool OtherInside(std::thread::id T) const {
    for (const auto& [id, st] : Threads)
      if (id != T && !st.Empty()) return true;
    return false;
  }

  bool WriteFree(std::thread::id T) const {
    return (Writer == std::thread::id() || Writer == T) && !OtherReaders(T);
  }

  bool ReadFree(std::thread::id T) const { return Writer == std::thread::id() || Writer == T; }

  void Forget(std::thread::id T) {
    auto it = Threads.find(T);
    if (it != Threads.end() && it->second.Empty()) Threads.erase(it);
  }

  // Waits for Ready under Lock. The main thread never sleeps blindly: it keeps
  // running queued Synchronize calls (with the mutex dropped), so a thread that
  // is inside this lock and waits in Synchronize can finish and leave.
  template <class P>
  void Wait(std::unique_lock<std::mutex>& Lock, P Ready) {
    if (!TThread::IsMainThread()) {
      Changed.wait(Lock, Ready);
      return;
    }
    while (!Ready()) {
      if (Changed.wait_for(Lock, std::chrono::milliseconds(1), Ready)) break;
      Lock.unlock();
      CheckSynchronize();
      Lock.lock();
    }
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
    if (!m.WriteFree(self)) return {};
  } else {
    m.Wait(lock, [&] { return m.StoppingByOther(self) || m.WriteFree(self); });
    if (m.StoppingByOther(self)) return {};
  }
  m.Writer = self;
  ++m.Threads[self].Write;
  return TOWLockSection(this, TOWLockSection::TKind::Write);
}

TOWLockSection TOWLock::ReadLock() {
  TImpl& m = *FImpl;
  const auto self = TImpl::Self();
  std::unique_lock<std::mutex> lock(m.Mutex);
  if (m.StopThread == self) {
    if (!m.ReadFree(self)) return {};
  } else {
    m.Wait(lock, [&] { return m.StoppingByOther(self) || m.ReadFree(self); });
    if (m.StoppingByOther(self)) return {};
  }
  ++m.Threads[self].Read;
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
  m.Wait(lock, [&] { return m.StopThread == std::thread::id(); });
  m.StopThread = self;
  m.StopGranted = false;
  // Threads waiting for a section now give up at once.
  m.Changed.notify_all();
  m.Wait(lock, [&] { return !m.OtherInside(self); });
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
  {
    std::lock_guard<std::mutex> lock(m.Mutex);
    switch (Kind) {
      case TOWLockSection::TKind::Write: {
        auto it = m.Threads.find(self);
        if (it != m.Threads.end() && it->second.Write > 0) {
          if (--it->second.Write == 0 && m.Writer == self) m.Writer = std::thread::id();
          m.Forget(self);
        }
        break;
      }
      case TOWLockSection::TKind::Read: {
        auto it = m.Threads.find(self);
        if (it != m.Threads.end() && it->second.Read > 0) {
          --it->second.Read;
          m.Forget(self);
        }
        break;
      }
      case TOWLockSection::TKind::Stop:
        if (m.StopThread == self && m.StopDepth > 0 && --m.StopDepth == 0) {
          m.StopThread = std::thread::id();
          m.StopGranted = false;
        }
        break;
      case TOWLockSection::TKind::None:
        break;
    }
  }
  m.Changed.notify_all();
}

TOWLock::TReleaseToken TOWLock::ReleaseForSend() {
  TImpl& m = *FImpl;
  const auto self = TImpl::Self();
  TReleaseToken token;
  {
    std::lock_guard<std::mutex> lock(m.Mutex);
    TImpl::TThreadState& st = m.Threads[self];
    token.WriteDepth = st.Write;
    token.ReadDepth = st.Read;
    st.Write = 0;
    st.Read = 0;
    if (m.Writer == self) m.Writer = std::thread::id();
    // The thread stays inside: a stop section waits until it has come back
    // and left, so its component is not freed under it.
    ++st.Suspended;
  }
  m.Changed.notify_all();
  return token;
}

void TOWLock::RestoreAfterSend(const TReleaseToken& Token) {
  TImpl& m = *FImpl;
  const auto self = TImpl::Self();
  {
    std::unique_lock<std::mutex> lock(m.Mutex);
    // The sections come back even while a stop is pending: the stop cannot be
    // granted before this thread leaves, and the code it returns into still
    // believes it holds them.
    m.Wait(lock, [&] {
      return (Token.WriteDepth == 0 || m.WriteFree(self)) &&
             (Token.ReadDepth == 0 || m.ReadFree(self));
    });
    TImpl::TThreadState& st = m.Threads[self];
    st.Write += Token.WriteDepth;
    st.Read += Token.ReadDepth;
    if (st.Write > 0) m.Writer = self;
    if (st.Suspended > 0) --st.Suspended;
    m.Forget(self);
  }
  m.Changed.notify_all();
}

// ---------------------------------------------------------------------------
// TOWLockReleaser

TOWLockReleaser::TOWLockReleaser(TOWLock* Lock) : FLock(Lock) {
  if (FLock != nullptr) FToken = FLock->ReleaseForSend();
}

TOWLockReleaser::~TOWLockReleaser() {
  if (FLock != nullptr) FLock->RestoreAfterSend(FToken);
}
