// TComponent: named objects in an ownership tree.
//
// A component is created with an owner, which frees it. Freeing goes through
// Free(): BeforeDestruction() runs first (while the object is whole), then the
// destructor. An owner that starts destroying marks itself and every component
// it owns (recursively) as destroying before it frees any of them, then frees
// them from the last created to the first.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TObject.h"

enum TComponentStateFlag : uint32_t {
  csLoading = 1u << 0,
  csReading = 1u << 1,
  csWriting = 1u << 2,
  csDestroying = 1u << 3,
  csDesigning = 1u << 4,
  csFreeNotification = 1u << 5,
  csUpdating = 1u << 6,
};
using TComponentState = uint32_t;

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  // Runs BeforeDestruction, then deletes the object. Use this, never delete.
  void Free();

  // Runs once, right before the destructor chain. Overrides call the base
  // version (which marks the component and its owned components destroying).
  virtual void BeforeDestruction();

  // Marks this component and every component it owns as destroying.
  void Destroying();

  // After-loading step: runs once the whole description has been read and
  // linked. Overrides call the base version first (it clears csLoading).
  virtual void Loaded();

  const std::string& Name() const { return FName; }
  // Raises EComponentError when another component of the same owner has the name.
  virtual void SetName(const std::string& NewName);

  TComponent* Owner() const { return FOwner; }

  // Places the component in a parent of the description's object tree (a
  // control in its window or panel). Nothing here; controls override it.
  virtual void SetParentComponent(TComponent* Value);
  // Whether the component can hold children in a description (windows, panels).
  virtual bool IsParentComponent() const { return false; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;
  // The owned component of that name (case-insensitive), or nullptr.
  TComponent* FindComponent(const std::string& AName) const;

  TComponentState ComponentState() const { return FComponentState; }
  bool IsDestroying() const { return (FComponentState & csDestroying) != 0; }
  bool IsLoading() const { return (FComponentState & csLoading) != 0; }
  void SetLoading(bool Value);

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  // Frees every owned component, last created first.
  void DestroyComponents();

  // A published method of this component by name (an event handler that a
  // description binds to an event property), as a std::function of the event's
  // type inside std::any; empty when there is none.
  virtual std::any MethodAddress(const std::string& MethodName) const;

  TPersistent* GetOwner() const override { return FOwner; }
  void GetPublishedProperties(TPropList& List) const override;

  // Filer properties "Left" and "Top": the design position of a non-visual
  // component, two 16-bit values with no effect at run time (a control
  // publishes Left and Top itself, which take precedence). Written when not 0.
  void DefineProperties(TFiler& Filer) override;
  uint16_t DesignLeft() const { return FDesignLeft; }
  uint16_t DesignTop() const { return FDesignTop; }
  void SetDesignLeft(uint16_t Value) { FDesignLeft = Value; }
  void SetDesignTop(uint16_t Value) { FDesignTop = Value; }

 private:
  std::string FName;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  // Atomic: audio threads test IsDestroying() while the main thread marks an
  // owner's components destroying.
  std::atomic<TComponentState> FComponentState{0};
  bool FBeforeDestructionDone = false;
  uint16_t FDesignLeft = 0;
  uint16_t FDesignTop = 0;
};

// Deleter for components held outside the ownership tree (an owner-less window).
struct TComponentDeleter {
  void operator()(TComponent* C) const {
    if (C) C->Free();
  }
};
template <typename T>
using TComponentPtr = std::unique_ptr<T, TComponentDeleter>;
