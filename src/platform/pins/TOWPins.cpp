#include "TOWPins.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "ClassLibError.h"
#include "DiscardedErrors.h"
#include "TComponent.h"
#include "TOWLinkLoops.h"
#include "TThread.h"

// ---------------------------------------------------------------------------
// Link bookkeeping shared by all pins.
//
// One mutex guards every change of a link (a source's sinks, a sink's source)
// and state-link membership. It is held only for short bookkeeping, never
// while a handler runs. A delivery first marks its target pins in flight; a
// pin being destroyed unlinks itself and then waits until no other thread
// still has it in flight, so a delivery chosen just before the unlink never
// reaches freed memory. Functions named ...Locked expect the mutex held.
//
// Deliveries along pin links (a source's Notify and SendBuffer, a sink's
// Notify upstream) take no mutex. The sending pin counts itself as picking
// (FPicking), reads its far ends (a source's FDelivery copy, a sink's
// FSource), marks them in flight and stops picking. An unlink changes the
// link first and then waits until the pin is not picking: a delivery that
// still read the old link has then marked its targets in flight, and the
// unlinked pin's wait for idleness sees it; a later delivery reads the new
// link. (Both sides use sequentially consistent operations, so either the
// unlink sees the picking count or the delivery sees the new link.)
struct TOWPinLinks {
  static std::mutex& Mutex() {
    static std::mutex* m = new std::mutex();  // never destroyed: pins may outlive statics
    return *m;
  }
  // Held while a link is checked and made (TOWSourcePin::Connect), never
  // while a handler runs; taken before Mutex().
  static std::mutex& MakingMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
  }
  static std::condition_variable& Idle() {
    static std::condition_variable* cv = new std::condition_variable();
    return *cv;
  }
  // Threads waiting on Idle(), changed under Mutex(); a finished delivery
  // wakes them only when there are any.
  static std::atomic<int>& IdleWaiters() {
    static std::atomic<int> waiters{0};
    return waiters;
  }

  // The pins one delivery goes to: a few inline, more on the heap (a fan-out
  // wider than the inline room is rare).
  class TTargets {
   public:
    void Push(TOWPin* Pin) {
      if (FCount < FInline.size())
        FInline[FCount] = Pin;
      else
        FMore.push_back(Pin);
      ++FCount;
    }
    size_t Size() const { return FCount; }
    bool Empty() const { return FCount == 0; }
    TOWPin* operator[](size_t Index) const {
      return Index < FInline.size() ? FInline[Index] : FMore[Index - FInline.size()];
    }
    void Pop() {
      --FCount;
      if (FCount >= FInline.size()) FMore.pop_back();
    }
    void Clear() {
      FCount = 0;
      FMore.clear();
    }

   private:
    std::array<TOWPin*, 8> FInline{};
    std::vector<TOWPin*> FMore;
    size_t FCount = 0;
  };
  // Pins the calling thread is delivering into right now (a pin destroyed from
  // inside its own delivery must not wait for itself).
  static std::vector<const TOWPin*>& Own() {
    thread_local std::vector<const TOWPin*> own;
    return own;
  }

  // Marks Pin in flight for the calling thread (the thread's own list first:
  // when it cannot grow, nothing is counted).
  static void AcquireLocked(TOWPin* Pin) {
    Own().push_back(Pin);
    ++Pin->FInFlight;
  }

  // Waits until no delivery is picking through a pin whose link just changed
  // (a few instructions each; the caller holds the mutex, which deliveries
  // along links do not take).
  static void WaitUnpicked(const std::atomic<int>& Picking) {
    while (Picking.load() != 0) std::this_thread::yield();
  }
  // Counts a delivery as picking through a pin for the guard's lifetime.
  class TPicking {
   public:
    explicit TPicking(std::atomic<int>& Count) : FCount(Count) { FCount.fetch_add(1); }
    ~TPicking() { FCount.fetch_sub(1); }
    TPicking(const TPicking&) = delete;
    TPicking& operator=(const TPicking&) = delete;

   private:
    std::atomic<int>& FCount;
  };
  // Marks Pin in flight and adds it to Targets; on failure nothing is marked.
  static void AcquireInto(TOWPin* Pin, TTargets& Targets) {
    Targets.Push(Pin);
    try {
      AcquireLocked(Pin);
    } catch (...) {
      Targets.Pop();
      throw;
    }
  }
  // Ends the deliveries of every pin in Targets (when picking failed).
  static void ReleaseAll(TTargets& Targets) {
    for (size_t i = 0; i < Targets.Size(); ++i) Release(Targets[i]);
    Targets.Clear();
  }
  // Marks the source's sinks in flight into Targets, without the mutex.
  static void PickSinks(TOWSourcePin* Source, TTargets& Targets) {
    TPicking picking(Source->FPicking);
    if (const std::vector<TOWSinkPin*>* sinks = Source->FDelivery.load()) {
      try {
        for (TOWSinkPin* sink : *sinks) AcquireInto(sink, Targets);
      } catch (...) {
        ReleaseAll(Targets);
        throw;
      }
    }
  }
  // Marks the sink's source in flight into Targets, without the mutex.
  static void PickSource(TOWSinkPin* Sink, TTargets& Targets) {
    TPicking picking(Sink->FPicking);
    if (TOWSourcePin* source = Sink->FSource.load()) AcquireInto(source, Targets);
  }
  // Unlinks Sink from its source (caller holds Mutex()): no delivery
  // upstream from Sink picks the old source after this returns.
  static void ClearSourceLocked(TOWSinkPin* Sink) {
    Sink->FSource.store(nullptr);
    WaitUnpicked(Sink->FPicking);
  }

  // Ends one delivery into Pin. It takes the mutex only to wake a waiter: the
  // count goes down first, and a waiter counts itself in IdleWaiters before it
  // tests the count (both sequentially consistent), so either the waiter sees
  // the new count or this sees the waiter. Pin is not touched after the
  // count goes down (a waiter may free it at once).
  static void Release(TOWPin* Pin) {
    auto& own = Own();
    auto it = std::find(own.rbegin(), own.rend(), Pin);
    if (it != own.rend()) own.erase(std::next(it).base());
    Pin->FInFlight.fetch_sub(1);
    if (IdleWaiters().load() > 0) {
      // Taking the mutex orders this wake after the waiter's wait began.
      { std::lock_guard<std::mutex> lock(Mutex()); }
      Idle().notify_all();
    }
  }

  static void WaitIdle(TOWPin* Pin) {
    std::unique_lock<std::mutex> lock(Mutex());
    auto idle = [&] {
      const auto& own = Own();
      const auto mine = std::count(own.begin(), own.end(), Pin);
      return Pin->FInFlight - mine <= 0;
    };
    if (idle()) return;
    ++IdleWaiters();
    // The main thread keeps running queued Synchronize calls: the delivery it
    // waits for may itself wait for one.
    WaitForChange(lock, Idle(), idle);
    --IdleWaiters();
  }

  // Runs Operation through the Receive of every target (already acquired), in
  // order, with the sender's lock released completely around the calls and
  // taken back to the same depth afterwards. Returns the last result. With
  // DiscardErrors an error raised by one target is dropped and the others
  // still receive the operation; otherwise it ends the delivery and reaches
  // the caller.
  static uint8_t Deliver(TOWPin* From, const TTargets& Targets, const IOWNotifyOperation& Operation,
                         bool DiscardErrors = false) {
    struct TInFlight {
      const TTargets& Pins;
      size_t Next = 0;
      ~TInFlight() {
        for (; Next < Pins.Size(); ++Next) Release(Pins[Next]);
      }
    } inFlight{Targets};
    if (Targets.Empty()) return 0;
    uint8_t result = 0;
    TOWLockReleaser releaser(From->Lock().get());
    for (; inFlight.Next < Targets.Size();) {
      TOWPin* target = Targets[inFlight.Next];
      if (DiscardErrors) {
        try {
          result = target->Receive(From, Operation);
        } catch (...) {
          NoteDiscardedError("a buffer delivery");
          result = 0;
        }
      } else {
        result = target->Receive(From, Operation);
      }
      ++inFlight.Next;
      Release(target);
    }
    return result;
  }

  static TOWSourcePin* Source(const TOWSinkPin* Sink) { return Sink->FSource; }
  // Publishes the sink count and the sinks to deliveries after a change of
  // Source->FSinks (caller holds Mutex()); a delivery picking through the old
  // copy has marked its sinks in flight before the copy is freed.
  static void SinksChangedLocked(TOWSourcePin* Source) {
    Source->FSinkCount.store(static_cast<int>(Source->FSinks.size()), std::memory_order_release);
    const auto* copy =
        Source->FSinks.empty() ? nullptr : new std::vector<TOWSinkPin*>(Source->FSinks);
    const auto* old = Source->FDelivery.exchange(copy);
    WaitUnpicked(Source->FPicking);
    delete old;
  }
  static void SetState(TOWPin* Pin, TOWStateDispatcher* State) { Pin->FState = State; }
  static TOWStateDispatcher* State(const TOWPin* Pin) { return Pin->FState; }
};

namespace {

// The pin's window: the owner of its component (the window owns every
// component); a component without an owner is its own scope.
const void* WindowScope(const TOWPin* Pin) {
  TComponent* owner = Pin->OwnerComponent();
  if (owner == nullptr) return Pin;
  return owner->Owner() != nullptr ? static_cast<const void*>(owner->Owner())
                                   : static_cast<const void*>(owner);
}

// Whether a description is loading either pin's component: the loader checks
// the window's links as a whole once it has read them all (TOWPinRegistry),
// which costs one pass where a check per link would cost one per link.
bool LoadingEither(const TOWPin* A, const TOWPin* B) {
  auto loading = [](const TOWPin* Pin) {
    return Pin->OwnerComponent() != nullptr && Pin->OwnerComponent()->IsLoading();
  };
  return loading(A) || loading(B);
}

}  // namespace

// ---------------------------------------------------------------------------
// TOWPin

TOWPin::TOWPin(TComponent* AOwner, IOWLock ALock)
    : FOwnerComponent(AOwner), FLock(std::move(ALock)) {}

TOWPin::~TOWPin() {
  // Concrete pins have detached already; this covers nothing but a pin class
  // that forgot to.
  if (!FDetached) {
    FDetached = true;
    if (TOWStateDispatcher* state = StateLink()) state->Leave(this);
    LeaveLists();
  }
}

void TOWPin::LeaveLists() {
  // Out of every list that still holds the pin, without freeing it.
  for (TOWPinList* list : FLists) {
    auto it = std::find(list->FPins.begin(), list->FPins.end(), this);
    if (it != list->FPins.end()) list->FPins.erase(it);
  }
  FLists.clear();
  FPinList = nullptr;
}

void TOWPin::DetachPin() {
  if (FDetached) return;
  FDetached = true;
  Disconnect();
  if (TOWStateDispatcher* state = StateLink()) state->Leave(this);
  LeaveLists();
  TOWPinLinks::WaitIdle(this);
}

uint8_t TOWPin::Receive(TOWPin*, const IOWNotifyOperation&) {
  return 0;
}

uint8_t TOWPin::CallHandler(const TOWPinOperationHandler& Handler,
                            const IOWNotifyOperation& Operation) {
  if (!Handler) return 0;
  return Handler(this, FId, 0, Operation);
}

TPersistent* TOWPin::GetOwner() const {
  if (FPinList != nullptr) return FPinList;
  return FOwnerComponent;
}

void TOWPin::SetStateName(const std::string& Name) {
  JoinState(WindowScope(this), Name);
}

void TOWPin::JoinState(const void* Scope, const std::string& Name) {
  if (TOWStateDispatcher* old = StateLink()) old->Leave(this);
  FStateName = Name;
  if (!Name.empty()) TOWStateDispatcher::Get(Scope, Name).Join(this);
}

TOWStateDispatcher* TOWPin::StateLink() const {
  std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
  return FState;
}

// ---------------------------------------------------------------------------
// TOWFunctionSinkPinList

void TOWFunctionSinkPinList::Remove(TOWSinkPin* Pin) {
  FPins.erase(std::remove(FPins.begin(), FPins.end(), Pin), FPins.end());
}

// ---------------------------------------------------------------------------
// TOWSourcePin

TOWSourcePin::~TOWSourcePin() {
  DetachPin();
  // Unlinked by now: the copy is null; this covers a pin that never detached.
  delete FDelivery.exchange(nullptr);
}

void TOWSourcePin::Disconnect() {
  std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
  for (TOWSinkPin* sink : FSinks)
    if (sink->FSource == this) TOWPinLinks::ClearSourceLocked(sink);
  FSinks.clear();
  TOWPinLinks::SinksChangedLocked(this);
}

void TOWSourcePin::DisconnectSink(TOWSinkPin* Sink) {
  std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
  auto it = std::find(FSinks.begin(), FSinks.end(), Sink);
  if (it == FSinks.end()) return;
  FSinks.erase(it);
  TOWPinLinks::SinksChangedLocked(this);
  if (Sink->FSource == this) TOWPinLinks::ClearSourceLocked(Sink);
}

TOWSinkPin* TOWSourcePin::Sinks(int Index) const {
  std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
  return FSinks.at(static_cast<size_t>(Index));
}

std::vector<TOWSinkPin*> TOWSourcePin::LinkedSinks() const {
  std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
  return FSinks;
}

bool TOWSourcePin::IsLinkedTo(const TOWSinkPin* Sink) const {
  std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
  return std::find(FSinks.begin(), FSinks.end(), Sink) != FSinks.end();
}

void TOWSourcePin::Connect(TOWSinkPin* Sink) {
  if (Sink == nullptr) throw EInvalidOperation("Cannot link " + Describe() + " to nil");
  if (!CanLinkTo(Sink))
    throw EInvalidOperation("Cannot link " + Describe() + " (" + ClassName() + ") to " +
                            Sink->Describe() + " (" + Sink->ClassName() +
                            "): the pin kinds differ");
  {
    // Checking a link and making it are one step: two links made at once
    // cannot close a loop that neither check saw.
    std::lock_guard<std::mutex> making(TOWPinLinks::MakingMutex());
    if (Sink->SourcePin() == nullptr && !LoadingEither(this, Sink)) {
      // Checked before the link exists: a delivery running meanwhile on
      // another thread must never take a link that closes a loop.
      const TOWLinkCheck check = CheckNewLink(this, Sink);
      if (!check.Passed())
        throw EInvalidOperation("Cannot link " + Describe() + " to " + Sink->Describe() + ": " +
                                check.Problem());
    }
    std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
    if (Sink->FSource == this) return;  // joined already: nothing happens twice
    if (Sink->FSource == nullptr) {
      FSinks.push_back(Sink);
      // The sink knows its source before the first delivery can reach it.
      Sink->FSource = this;
      TOWPinLinks::SinksChangedLocked(this);
    }
  }
  if (TOWSourcePin* other = Sink->SourcePin(); other != this)
    throw EInvalidOperation("Cannot link " + Describe() + " to " + Sink->Describe() +
                            ": the sink is already linked to " +
                            (other != nullptr ? other->Describe() : std::string("another source")));
  SinkLinked(Sink);
}

void TOWSourcePin::SinkLinked(TOWSinkPin*) {}

uint8_t TOWSourcePin::Notify(const IOWNotifyOperation& Operation) {
  return NotifySinks(Operation, false);
}

uint8_t TOWSourcePin::NotifySinks(const IOWNotifyOperation& Operation, bool DiscardErrors) {
  TOWPinLinks::TTargets targets;
  TOWPinLinks::PickSinks(this, targets);
  return TOWPinLinks::Deliver(this, targets, Operation, DiscardErrors);
}

// ---------------------------------------------------------------------------
// TOWSinkPin

TOWSinkPin::~TOWSinkPin() {
  DetachPin();
}

void TOWSinkPin::Disconnect() {
  std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
  if (FSource == nullptr) return;
  TOWSourcePin* source = FSource.load();
  auto& sinks = source->FSinks;
  sinks.erase(std::remove(sinks.begin(), sinks.end(), this), sinks.end());
  TOWPinLinks::SinksChangedLocked(source);
  TOWPinLinks::ClearSourceLocked(this);
}

uint8_t TOWSinkPin::Notify(const IOWNotifyOperation& Operation) {
  TOWPinLinks::TTargets targets;
  TOWPinLinks::PickSource(this, targets);
  if (targets.Empty()) return 0;
  return TOWPinLinks::Deliver(this, targets, Operation);
}

void TOWSinkPin::Connect(TOWSourcePin* Source) {
  if (Source == nullptr) throw EInvalidOperation("Cannot link " + Describe() + " to nil");
  Source->Connect(this);
}

TOWSourcePin* TOWSinkPin::SourcePin() const {
  std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
  return FSource;
}

// ---------------------------------------------------------------------------
// Audio pins

TALOWAudioSourcePin::TALOWAudioSourcePin(TComponent* AOwner, IOWLock ALock,
                                         TOWPinOperationHandler AHandler)
    : TOWSourcePin(AOwner, std::move(ALock)), FHandler(std::move(AHandler)) {}

TALOWAudioSourcePin::~TALOWAudioSourcePin() {
  DetachPin();
}

uint8_t TALOWAudioSourcePin::Receive(TOWPin*, const IOWNotifyOperation& Operation) {
  return CallHandler(FHandler, Operation);
}

bool TALOWAudioSourcePin::CanLinkTo(const TOWSinkPin* Sink) const {
  return dynamic_cast<const TALOWAudioSinkPin*>(Sink) != nullptr;
}

void TALOWAudioSourcePin::SendBuffer(const IOWDataBuffer& Buffer) {
  IOWNotifyOperation operation = MakeOperation<TOWSuppliedBufferOperation>(Buffer);
  // A failure downstream costs that branch this buffer only: the other sinks
  // still receive it, and the sender goes on with the next one.
  try {
    NotifySinks(operation, true);
  } catch (...) {
    NoteDiscardedError("a buffer delivery");
  }
}

void TALOWAudioSourcePin::ForwardBuffer(const IOWNotifyOperation& Operation) {
  try {
    NotifySinks(Operation, true);
  } catch (...) {
    NoteDiscardedError("a buffer delivery");
  }
}

uint8_t TALOWAudioSourcePin::SendStop() {
  return Notify(MakeOperation<TOWStopOperation>());
}

TALOWAudioSinkPin::TALOWAudioSinkPin(TComponent* AOwner, IOWLock ALock,
                                     TOWPinOperationHandler AHandler)
    : TOWSinkPin(AOwner, std::move(ALock)), FHandler(std::move(AHandler)) {}

TALOWAudioSinkPin::~TALOWAudioSinkPin() {
  DetachPin();
}

uint8_t TALOWAudioSinkPin::Receive(TOWPin*, const IOWNotifyOperation& Operation) {
  return CallHandler(FHandler, Operation);
}

// ---------------------------------------------------------------------------
// Boolean pins

TOWBoolSourcePin::TOWBoolSourcePin(TComponent* AOwner, IOWLock ALock)
    : TOWSourcePin(AOwner, std::move(ALock)) {}

TOWBoolSourcePin::~TOWBoolSourcePin() {
  DetachPin();
}

void TOWBoolSourcePin::SetValue(bool AValue) {
  if (FValue.exchange(AValue) == AValue) return;
  Notify(MakeOperation<TOWSuppliedBoolOperation>(AValue));
  if (TOWStateDispatcher* state = StateLink()) state->Dispatch(this, AValue);
}

bool TOWBoolSourcePin::CanLinkTo(const TOWSinkPin* Sink) const {
  return dynamic_cast<const TOWBoolSinkPin*>(Sink) != nullptr;
}

void TOWBoolSourcePin::SinkLinked(TOWSinkPin* Sink) {
  // The new sink learns the current value through its ordinary handler, as
  // if the source had just sent it (False included).
  TOWPinLinks::TTargets targets;
  {
    std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
    if (TOWPinLinks::Source(Sink) != this) return;
    TOWPinLinks::AcquireLocked(Sink);
    targets.Push(Sink);
  }
  TOWPinLinks::Deliver(this, targets, MakeOperation<TOWSuppliedBoolOperation>(Value()));
}

TOWBoolSinkPin::TOWBoolSinkPin(TComponent* AOwner, IOWLock ALock, TOWBoolChangeHandler AHandler,
                               TOWPinList* AOwnerList)
    : TOWSinkPin(AOwner, std::move(ALock)), FHandler(std::move(AHandler)) {
  if (AOwnerList != nullptr) AOwnerList->Add(this);
}

TOWBoolSinkPin::~TOWBoolSinkPin() {
  DetachPin();
}

uint8_t TOWBoolSinkPin::Receive(TOWPin*, const IOWNotifyOperation& Operation) {
  auto* supplied = OperationAs<TOWSuppliedBoolOperation>(Operation);
  if (supplied == nullptr) return 0;
  FValue.store(supplied->Value);
  if (FHandler) FHandler(this, supplied->Value);
  return 0;
}

// ---------------------------------------------------------------------------
// TOWPinList

TOWPinList::TOWPinList(TComponent* AOwner, IOWLock ALock, bool AOwnsPins)
    : FOwnerComponent(AOwner), FLock(std::move(ALock)), FOwnsPins(AOwnsPins) {}

TOWPinList::~TOWPinList() {
  Clear();
}

int TOWPinList::Add(TOWPin* Pin) {
  if (Pin == nullptr) throw EListError("Cannot add nil to a pin list");
  int index = IndexOf(Pin);
  if (index >= 0) return index;
  FPins.push_back(Pin);
  Pin->FLists.push_back(this);
  if (Pin->FPinList == nullptr) Pin->FPinList = this;
  return Count() - 1;
}

void TOWPinList::Remove(TOWPin* Pin) {
  int index = IndexOf(Pin);
  if (index >= 0) Delete(index);
}

void TOWPinList::Delete(int Index) {
  if (Index < 0 || Index >= Count())
    throw EListError("Pin list index out of bounds (" + std::to_string(Index) + ")");
  TOWPin* pin = FPins[static_cast<size_t>(Index)];
  FPins.erase(FPins.begin() + Index);
  auto& lists = pin->FLists;
  lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
  if (pin->FPinList == this) pin->FPinList = lists.empty() ? nullptr : lists.front();
  if (FOwnsPins) delete pin;
}

void TOWPinList::Move(int CurIndex, int NewIndex) {
  if (CurIndex < 0 || CurIndex >= Count() || NewIndex < 0 || NewIndex >= Count())
    throw EListError("Pin list index out of bounds (" + std::to_string(CurIndex) + " to " +
                     std::to_string(NewIndex) + ")");
  TOWPin* pin = FPins[static_cast<size_t>(CurIndex)];
  FPins.erase(FPins.begin() + CurIndex);
  FPins.insert(FPins.begin() + NewIndex, pin);
}

int TOWPinList::IndexOf(const TOWPin* Pin) const {
  auto it = std::find(FPins.begin(), FPins.end(), Pin);
  return it == FPins.end() ? -1 : static_cast<int>(it - FPins.begin());
}

void TOWPinList::Clear() {
  while (!FPins.empty()) Delete(Count() - 1);
}

TPersistent* TOWPinList::GetOwner() const {
  return FOwnerComponent;
}

// ---------------------------------------------------------------------------
// TOWStateDispatcher

struct TOWStateRegistry {
  static std::mutex& Mutex() {
    static std::mutex* m = new std::mutex();
    return *m;
  }
  using TKey = std::pair<const void*, std::string>;
  static std::map<TKey, std::unique_ptr<TOWStateDispatcher>>& Map() {
    static auto* map = new std::map<TKey, std::unique_ptr<TOWStateDispatcher>>();
    return *map;
  }
  static TOWStateDispatcher* Make(const std::string& Name) {
    auto* d = new TOWStateDispatcher();
    d->FName = Name;
    return d;
  }
  static void DetachAll(TOWStateDispatcher& D) {
    std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
    for (TOWPin* pin : D.FPins)
      if (TOWPinLinks::State(pin) == &D) TOWPinLinks::SetState(pin, nullptr);
    D.FPins.clear();
  }
};

TOWStateDispatcher& TOWStateDispatcher::Get(const void* Scope, const std::string& Name) {
  std::lock_guard<std::mutex> lock(TOWStateRegistry::Mutex());
  auto& slot = TOWStateRegistry::Map()[{Scope, Name}];
  if (!slot) slot.reset(TOWStateRegistry::Make(Name));
  return *slot;
}

void TOWStateDispatcher::ReleaseScope(const void* Scope) {
  std::lock_guard<std::mutex> lock(TOWStateRegistry::Mutex());
  auto& map = TOWStateRegistry::Map();
  for (auto it = map.begin(); it != map.end();) {
    if (it->first.first == Scope) {
      TOWStateRegistry::DetachAll(*it->second);
      it = map.erase(it);
    } else {
      ++it;
    }
  }
}

void TOWStateDispatcher::Join(TOWPin* Pin) {
  if (Pin == nullptr) return;
  TOWPin* from = nullptr;
  TOWPinLinks::TTargets targets;
  {
    std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
    if (std::find(FPins.begin(), FPins.end(), Pin) != FPins.end()) return;
    FPins.push_back(Pin);
    TOWPinLinks::SetState(Pin, this);
    // Hand the current value over between the link's source and sinks.
    if (dynamic_cast<TOWBoolSinkPin*>(Pin) != nullptr) {
      for (TOWPin* p : FPins)
        if (dynamic_cast<TOWBoolSourcePin*>(p) != nullptr) {
          from = p;
          TOWPinLinks::AcquireLocked(Pin);
          targets.Push(Pin);
          break;
        }
    } else if (dynamic_cast<TOWBoolSourcePin*>(Pin) != nullptr) {
      from = Pin;
      for (TOWPin* p : FPins)
        if (dynamic_cast<TOWBoolSinkPin*>(p) != nullptr) {
          TOWPinLinks::AcquireLocked(p);
          targets.Push(p);
        }
    }
  }
  if (from != nullptr && !targets.Empty())
    TOWPinLinks::Deliver(
        from, targets,
        MakeOperation<TOWSuppliedBoolOperation>(static_cast<TOWBoolSourcePin*>(from)->Value()));
}

void TOWStateDispatcher::Leave(TOWPin* Pin) {
  std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
  FPins.erase(std::remove(FPins.begin(), FPins.end(), Pin), FPins.end());
  if (TOWPinLinks::State(Pin) == this) TOWPinLinks::SetState(Pin, nullptr);
}

void TOWStateDispatcher::Dispatch(TOWPin* Sender, bool Value) {
  TOWPinLinks::TTargets targets;
  {
    std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
    for (TOWPin* p : FPins)
      if (p != Sender && dynamic_cast<TOWBoolSinkPin*>(p) != nullptr) {
        TOWPinLinks::AcquireLocked(p);
        targets.Push(p);
      }
  }
  TOWPinLinks::Deliver(Sender, targets, MakeOperation<TOWSuppliedBoolOperation>(Value));
}

int TOWStateDispatcher::PinCount() const {
  std::lock_guard<std::mutex> lock(TOWPinLinks::Mutex());
  return static_cast<int>(FPins.size());
}
