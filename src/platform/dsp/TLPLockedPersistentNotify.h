// TLPLockedPersistentNotify: a settings object owned by a component. It shares
// the component's lock (its setters write inside the lock's write section) and
// tells the component about changes through a notification.
#pragma once

#include <functional>

#include "TOWLock.h"
#include "TObject.h"

class TLPLockedPersistentNotify : public TPersistent {
 public:
  using TChangeNotification = std::function<void()>;

  // Owner: the object in whose description path this one lies (may be null).
  // Lock: the owner's lock (null: setters take no section). OnChange may be empty.
  TLPLockedPersistentNotify(TPersistent* AOwner, IOWLock Lock, TChangeNotification OnChange)
      : FOwner(AOwner), FLock(std::move(Lock)), FOnChange(std::move(OnChange)) {}

  TPersistent* GetOwner() const override { return FOwner; }

 protected:
  // The write section for a setter. It tests false only when the lock refused
  // it (the owner is being destroyed); without a lock it is a held dummy.
  struct TWriteScope {
    TOWLockSection Section;
    bool Granted = true;
    explicit operator bool() const { return Granted; }
  };
  TWriteScope LockForWrite() const {
    TWriteScope Scope;
    if (FLock) {
      Scope.Section = FLock->WriteLock();
      Scope.Granted = static_cast<bool>(Scope.Section);
    }
    return Scope;
  }
  // Runs the owner's notification (inside the setter's write section).
  void Notify() const {
    if (FOnChange) FOnChange();
  }

 private:
  TPersistent* FOwner;
  IOWLock FLock;
  TChangeNotification FOnChange;
};
