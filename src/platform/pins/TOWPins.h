// Pins: the typed connection points of components.
//
// A source pin feeds any number of sink pins (fan-out); a sink pin has at most
// one source. Sends are synchronous on the calling thread. While a send runs a
// linked pin's handler, the sending pin's lock (its component's) is released
// completely and taken back afterwards to the same depth, so no component holds
// its lock while its neighbours handle what it sent.
//
// Threads: a send and its handlers run on the sending thread (a device's, a
// clock's or the main thread). Linking, unlinking, state links and pin lists
// may change on any thread; links are guarded by one mutex that no handler
// runs under. Destroying a pin waits until no other thread delivers into it.
// Reading and writing stored links (TOWPinProperties.cpp, TOWPinRegistry.h)
// runs on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TOWLock.h"
#include "TOWOperations.h"
#include "TObject.h"

class TComponent;
class TOWPin;
class TOWSourcePin;
class TOWSinkPin;
class TOWPinList;
class TOWStateDispatcher;
struct TOWPinLinks;

using TOWPinId = int32_t;
// Operation handler of a pin: (the pin that received the operation, id, flags,
// the operation) -> the framework's result byte (0: nothing to report).
using TOWPinOperationHandler =
    std::function<uint8_t(TOWPin* Sender, TOWPinId Id, uint8_t Flags, const IOWNotifyOperation&)>;
// Data handler of a Boolean sink: (the pin, the value received).
using TOWBoolChangeHandler = std::function<void(TOWPin* Sender, bool Value)>;

class TOWPin : public TPersistent {
 public:
  TOWPin(TComponent* AOwner, IOWLock ALock);
  ~TOWPin() override;

  // The component the pin belongs to; it can be reassigned after creation (a
  // wrapper publishes an inner component's pins as its own).
  TComponent* OwnerComponent() const { return FOwnerComponent; }
  void SetOwnerComponent(TComponent* AOwner) { FOwnerComponent = AOwner; }
  const IOWLock& Lock() const { return FLock; }
  void SetLock(IOWLock ALock) { FLock = std::move(ALock); }

  // The pin list that holds the pin, if any, and the pin's index there.
  TOWPinList* PinList() const { return FPinList; }
  void SetPinList(TOWPinList* List) { FPinList = List; }

  virtual bool IsConnected() const = 0;
  virtual void Disconnect() = 0;

  // Sends Operation to the linked pin(s) and returns the result byte of the
  // last handler that ran (0 when none is linked).
  virtual uint8_t Notify(const IOWNotifyOperation& Operation) = 0;

  // Delivers an operation that arrived from a linked pin to this pin's handler.
  virtual uint8_t Receive(TOWPin* From, const IOWNotifyOperation& Operation);

  // Optional id and flags handed to the handler.
  TOWPinId Id() const { return FId; }
  void SetId(TOWPinId AId) { FId = AId; }

  TPersistent* GetOwner() const override;

  // Unlinks the pin from everything (links, state link, pin list) and waits
  // until no other thread is about to deliver into it. Every concrete pin
  // class calls it first in its destructor, so a delivery never reaches a
  // half-destroyed pin; a component calls it for all its pins before any
  // member a handler uses dies. Later calls do nothing.
  void DetachPin();

  // The pin for messages: its path in its window, else its class and the
  // name of its component.
  std::string Describe() const;

  // The named state link the pin joins ("" when none). SetStateName joins the
  // link of that name in the scope of the pin's window (its owner's topmost
  // owner); JoinState names the scope explicitly (the loader's window).
  const std::string& StateName() const { return FStateName; }
  void SetStateName(const std::string& Name);
  void JoinState(const void* Scope, const std::string& Name);
  TOWStateDispatcher* StateLink() const;

  // The stored `Form`: the name of the window whose components the pin's
  // stored paths name.
  const std::string& Form() const { return FForm; }
  void SetForm(const std::string& AForm) { FForm = AForm; }

  // Published: `Form`, then the links of the pin kind, then `State`.
  void GetPublishedProperties(TPropList& List) const override;

 protected:
  uint8_t CallHandler(const TOWPinOperationHandler& Handler, const IOWNotifyOperation& Operation);

  TComponent* FOwnerComponent;
  IOWLock FLock;
  TOWPinList* FPinList = nullptr;
  TOWPinId FId = 0;
  std::string FStateName;
  TOWStateDispatcher* FState = nullptr;

 private:
  void LeaveLists();

  friend struct TOWPinLinks;
  friend class TOWStateDispatcher;
  friend class TOWPinList;
  std::string FForm;
  // Every list holding the pin (FPinList is the first of them).
  std::vector<TOWPinList*> FLists;
  // Deliveries chosen for this pin that have not finished yet (see
  // TOWPinLinks in the source).
  std::atomic<int> FInFlight{0};
  bool FDetached = false;
};

// Declares which sink pins a source's value or stream derives from. Recorded
// for the framework; nothing else depends on it.
class TOWFunctionSinkPinList {
 public:
  void Add(TOWSinkPin* Pin) { FPins.push_back(Pin); }
  void Remove(TOWSinkPin* Pin);
  int Count() const { return static_cast<int>(FPins.size()); }
  TOWSinkPin* Pins(int Index) const { return FPins.at(static_cast<size_t>(Index)); }

 private:
  std::vector<TOWSinkPin*> FPins;
};

class TOWSourcePin : public TOWPin {
 public:
  using TOWPin::TOWPin;
  ~TOWSourcePin() override;

  // Safe on any thread: the count is published under the framework's link
  // mutex whenever the sinks change.
  bool IsConnected() const override { return SinkCount() > 0; }
  void Disconnect() override;  // unlinks every sink
  uint8_t Notify(const IOWNotifyOperation& Operation) override;

  // Links a sink (once; a second call with the same sink changes nothing).
  // Raises EInvalidOperation when the pin kinds do not fit, the sink already
  // has another source, or the link would close a loop that a stream runs
  // round or make a chain of more than MaxLinkChainStages (TOWLinkLoops.h;
  // while either pin's component loads, the loader checks instead).
  void Connect(TOWSinkPin* Sink);
  void DisconnectSink(TOWSinkPin* Sink);
  bool IsLinkedTo(const TOWSinkPin* Sink) const;
  int SinkCount() const { return FSinkCount.load(std::memory_order_acquire); }
  TOWSinkPin* Sinks(int Index) const;
  // The linked sinks at one moment (Sinks may go out of range while another
  // thread unlinks).
  std::vector<TOWSinkPin*> LinkedSinks() const;

  TOWFunctionSinkPinList& FunctionSinkPins() { return FFunctionSinkPins; }

  // Whether Sink is of a kind this source can feed.
  virtual bool CanLinkTo(const TOWSinkPin* Sink) const = 0;

  // Published: `Form`, `SinkPins`, `State`.
  void GetPublishedProperties(TPropList& List) const override;

 protected:
  // Runs after a sink was linked (the Boolean source hands its value over).
  virtual void SinkLinked(TOWSinkPin* Sink);
  // Notify, optionally discarding each sink's error so the others still
  // receive the operation.
  uint8_t NotifySinks(const IOWNotifyOperation& Operation, bool DiscardErrors);

 private:
  friend class TOWSinkPin;
  friend struct TOWPinLinks;
  std::vector<TOWSinkPin*> FSinks;  // guarded by the framework's link mutex
  std::atomic<int> FSinkCount{0};   // FSinks.size(), readable without the mutex
  // What a delivery reads instead of FSinks, without the link mutex: a copy
  // of FSinks that is never changed, replaced as a whole (under the mutex)
  // whenever the sinks change; null when there are none.
  std::atomic<const std::vector<TOWSinkPin*>*> FDelivery{nullptr};
  // Deliveries reading FDelivery and marking its sinks in flight right now;
  // a replaced copy is freed once none is.
  std::atomic<int> FPicking{0};
  TOWFunctionSinkPinList FFunctionSinkPins;
};

class TOWSinkPin : public TOWPin {
 public:
  using TOWPin::TOWPin;
  ~TOWSinkPin() override;

  bool IsConnected() const override { return FSource != nullptr; }
  void Disconnect() override;
  // Sends the operation upstream to the source's handler.
  uint8_t Notify(const IOWNotifyOperation& Operation) override;

  // Links this sink to a source (same as Source->Connect(this)).
  void Connect(TOWSourcePin* Source);
  TOWSourcePin* SourcePin() const;

  // Published: `Form`, `SourcePin`, `State`.
  void GetPublishedProperties(TPropList& List) const override;

 private:
  friend class TOWSourcePin;
  friend struct TOWPinLinks;
  std::atomic<TOWSourcePin*> FSource{nullptr};
  // Deliveries upstream reading FSource and marking it in flight right now;
  // an unlink waits until none is.
  std::atomic<int> FPicking{0};
};

// Audio output: fan-out to any number of audio sinks.
class TALOWAudioSourcePin : public TOWSourcePin {
 public:
  TALOWAudioSourcePin(TComponent* AOwner, IOWLock ALock, TOWPinOperationHandler AHandler = {});
  ~TALOWAudioSourcePin() override;
  uint8_t Receive(TOWPin* From, const IOWNotifyOperation& Operation) override;
  bool CanLinkTo(const TOWSinkPin* Sink) const override;

  // Wraps the buffer in a new TOWSuppliedBufferOperation and notifies every
  // sink; an error raised downstream is caught and discarded.
  void SendBuffer(const IOWDataBuffer& Buffer);
  // Passes a buffer operation that arrived elsewhere on unchanged, the same
  // object to every sink, as SendBuffer sends a buffer.
  void ForwardBuffer(const IOWNotifyOperation& Operation);
  // Notifies a new TOWStopOperation; errors reach the caller.
  uint8_t SendStop();
  void SetHandler(TOWPinOperationHandler AHandler) { FHandler = std::move(AHandler); }

 private:
  TOWPinOperationHandler FHandler;
};

// Audio input: one source.
class TALOWAudioSinkPin : public TOWSinkPin {
 public:
  TALOWAudioSinkPin(TComponent* AOwner, IOWLock ALock, TOWPinOperationHandler AHandler = {});
  ~TALOWAudioSinkPin() override;
  uint8_t Receive(TOWPin* From, const IOWNotifyOperation& Operation) override;
  void SetHandler(TOWPinOperationHandler AHandler) { FHandler = std::move(AHandler); }

 private:
  TOWPinOperationHandler FHandler;
};

// Boolean output: starts False; SetValue sends a TOWSuppliedBoolOperation to
// every linked sink (and to its state link) only when the value changes; a
// newly linked sink receives the current value at once.
class TOWBoolSourcePin : public TOWSourcePin {
 public:
  TOWBoolSourcePin(TComponent* AOwner, IOWLock ALock);
  ~TOWBoolSourcePin() override;
  bool Value() const { return FValue.load(); }
  void SetValue(bool AValue);
  bool CanLinkTo(const TOWSinkPin* Sink) const override;

 protected:
  void SinkLinked(TOWSinkPin* Sink) override;

 private:
  std::atomic<bool> FValue{false};
};

// Boolean input: stores every value it receives (repeats included), then calls
// its handler on the delivering thread.
class TOWBoolSinkPin : public TOWSinkPin {
 public:
  TOWBoolSinkPin(TComponent* AOwner, IOWLock ALock, TOWBoolChangeHandler AHandler = {},
                 TOWPinList* AOwnerList = nullptr);
  ~TOWBoolSinkPin() override;
  bool Value() const { return FValue.load(); }
  uint8_t Receive(TOWPin* From, const IOWNotifyOperation& Operation) override;
  void SetHandler(TOWBoolChangeHandler AHandler) { FHandler = std::move(AHandler); }

 private:
  std::atomic<bool> FValue{false};
  TOWBoolChangeHandler FHandler;
};

// Boolean state pin: like a Boolean sink, for values from its source or from
// the named state link it joins.
class TOWBoolStatePin : public TOWBoolSinkPin {
 public:
  using TOWBoolSinkPin::TOWBoolSinkPin;
  // Detaches before the object stops being a state pin.
  ~TOWBoolStatePin() override { DetachPin(); }
};

// An indexed list of pins, owning them or not. Its index is the order of Add.
class TOWPinList : public TPersistent {
 public:
  TOWPinList(TComponent* AOwner, IOWLock ALock, bool AOwnsPins);
  ~TOWPinList() override;

  // Appends the pin (a pin already in the list keeps its index) and returns
  // its index.
  int Add(TOWPin* Pin);
  // Takes the pin out; frees it when the list owns its pins.
  void Remove(TOWPin* Pin);
  void Delete(int Index);
  void Move(int CurIndex, int NewIndex);
  int IndexOf(const TOWPin* Pin) const;
  int Count() const { return static_cast<int>(FPins.size()); }
  TOWPin* Pins(int Index) const { return FPins.at(static_cast<size_t>(Index)); }
  void Clear();
  bool OwnsPins() const { return FOwnsPins; }
  TComponent* OwnerComponent() const { return FOwnerComponent; }
  const IOWLock& Lock() const { return FLock; }
  TPersistent* GetOwner() const override;

  const std::string& Form() const { return FForm; }
  void SetForm(const std::string& AForm) { FForm = AForm; }

  // Published: `Count` (read and ignored: components create their own pins),
  // `Form`, `Pins` (one entry per pin in index order: nil when unlinked; the
  // source path of a sink pin; the identifier `Sinks` and a list of sink paths
  // for a source pin).
  void GetPublishedProperties(TPropList& List) const override;

 private:
  friend class TOWPin;
  TComponent* FOwnerComponent;
  IOWLock FLock;
  bool FOwnsPins;
  std::string FForm;
  std::vector<TOWPin*> FPins;
};

// A named state link: every pin that names it is joined to it; a value that a
// Boolean source of the link sends reaches every other pin of the link.
class TOWStateDispatcher {
 public:
  // The dispatcher of that name in the given scope (one scope per window).
  static TOWStateDispatcher& Get(const void* Scope, const std::string& Name);
  static void ReleaseScope(const void* Scope);

  // Joining hands the current value over between the link's Boolean sources
  // and Boolean sinks, as joining a pin link does.
  void Join(TOWPin* Pin);
  void Leave(TOWPin* Pin);
  // Sends Value from Sender to every other joined Boolean sink or state pin.
  void Dispatch(TOWPin* Sender, bool Value);
  const std::string& Name() const { return FName; }
  int PinCount() const;

 private:
  std::string FName;
  std::vector<TOWPin*> FPins;
  friend struct TOWStateRegistry;
};
