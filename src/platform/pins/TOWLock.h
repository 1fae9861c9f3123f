// TOWLock: the lock every component owns and shares with its pins.
//
// - WriteLock: re-entrant for the thread that holds it, blocks other threads.
// - ReadLock: a shared section; it excludes writers of other threads.
// - StopLock: taken by destructors. Once it is requested, write and read
//   sections of other threads are refused at once (the section tests false);
//   it is granted when no other thread is inside the lock, counting threads
//   that released it for a moment around a linked pin's handler
//   (ReleaseForSend/RestoreAfterSend), so a component is never freed under a
//   thread that will return into it. The holding thread's own sections still
//   succeed.
// - Any thread may take any section. Every wait of the main thread keeps
//   running queued Synchronize calls.
#pragma once

#include <memory>

class TOWLock;
using IOWLock = std::shared_ptr<TOWLock>;

// A held section; move-only; released when it goes out of scope. Tests false
// when the section was refused.
class TOWLockSection {
 public:
  enum class TKind { None, Write, Read, Stop };
  TOWLockSection() = default;
  TOWLockSection(TOWLock* Lock, TKind Kind) : FLock(Lock), FKind(Kind) {}
  TOWLockSection(TOWLockSection&& Other) noexcept;
  TOWLockSection& operator=(TOWLockSection&& Other) noexcept;
  TOWLockSection(const TOWLockSection&) = delete;
  TOWLockSection& operator=(const TOWLockSection&) = delete;
  ~TOWLockSection();

  explicit operator bool() const { return FLock != nullptr; }
  void Release();

 private:
  TOWLock* FLock = nullptr;
  TKind FKind = TKind::None;
};
using IOWLockSection = TOWLockSection;

class TOWLock {
 public:
  TOWLock();
  ~TOWLock();
  TOWLock(const TOWLock&) = delete;
  TOWLock& operator=(const TOWLock&) = delete;

  static IOWLock Create() { return std::make_shared<TOWLock>(); }

  // The most read sections held at once, summed over every thread and
  // counting those released around a send, and the most sends in progress at
  // once. Taking one more raises EClassLibError.
  static constexpr int MaxReadSections = 0x3FFF;
  static constexpr int MaxSends = 0xFFFF;

  [[nodiscard]] TOWLockSection WriteLock();
  [[nodiscard]] TOWLockSection ReadLock();
  [[nodiscard]] TOWLockSection StopLock();

  bool IsStopping() const;
  // True when the calling thread holds a write (or stop) section.
  bool HeldByCurrentThread() const;

  // Used by pins around a linked handler: releases every write/read section of
  // the calling thread completely and returns a token with the depth; the
  // thread still counts as inside the lock for StopLock. RestoreAfterSend takes
  // the sections back to the same depth.
  struct TReleaseToken {
    int WriteDepth = 0;
    int ReadDepth = 0;
  };
  TReleaseToken ReleaseForSend();
  void RestoreAfterSend(const TReleaseToken& Token);

 private:
  friend class TOWLockSection;
  void Unlock(TOWLockSection::TKind Kind);
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Releases the lock around a call into a linked pin's handler (RAII form of
// ReleaseForSend/RestoreAfterSend). A null lock does nothing.
class TOWLockReleaser {
 public:
  explicit TOWLockReleaser(TOWLock* Lock);
  ~TOWLockReleaser();
  TOWLockReleaser(const TOWLockReleaser&) = delete;
  TOWLockReleaser& operator=(const TOWLockReleaser&) = delete;

 private:
  TOWLock* FLock;
  TOWLock::TReleaseToken FToken;
};
