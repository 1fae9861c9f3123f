/*
 * Builds the component ownership tree. A component constructed with an owner is appended to the
 * owner's list. Destruction marks the subtree destroying, frees owned components last first, then
 * leaves the owner's list. Also publishes Name, with uniqueness among siblings, and the stored
 * design position Left and Top.
 */
#include "TComponent.h"

#include <algorithm>
#include <cctype>

#include "ClassLibError.h"
#include "PropertyTable.h"
#include "SysUtils.h"
#include "TFiler.h"

namespace {}  // namespace

TComponent::TComponent(TComponent* AOwner) {
  // InsertComponent sets FOwner, so Owner() is valid from the end of this constructor.
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // This also marks the subtree when the object is deleted without going through Free.
  Destroying();
  DestroyComponents();
  // Leaving the owner's list keeps the owner from later freeing a deleted component.
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

void TComponent::Free() {
  if (!FBeforeDestructionDone) {
    FBeforeDestructionDone = true;
    BeforeDestruction();
  }
  delete this;
}

void TComponent::BeforeDestruction() {
  if (!IsDestroying()) Destroying();
}

void TComponent::Destroying() {
  // The early return stops the recursion at subtrees that are already marked.
  if (IsDestroying()) return;
  FComponentState |= csDestroying;
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::Loaded() {
  FComponentState &= ~static_cast<TComponentState>(csLoading);
}

void TComponent::SetLoading(bool Value) {
  if (Value)
    FComponentState |= csLoading;
  else
    FComponentState &= ~static_cast<TComponentState>(csLoading);
}

void TComponent::SetName(const std::string& NewName) {
  if (NewName == FName) return;
  // Empty names skip the check, so any number of unnamed siblings may exist.
  if (!NewName.empty() && FOwner != nullptr) {
    // FindComponent ignores case, so renaming "amp" to "Amp" finds this component itself and is
    // allowed. Naming it "AMP1" when a sibling "Amp1" exists raises.
    TComponent* other = FOwner->FindComponent(NewName);
    if (other != nullptr && other != this)
      throw EComponentError("A component named " + NewName + " already exists");
  }
  FName = NewName;
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[static_cast<size_t>(Index)];
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  // An empty name never matches, even an unnamed child.
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  AComponent->FOwner = this;
  FComponents.push_back(AComponent);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* last = FComponents.back();
    // Removed before Free, so the child's destructor sees FOwner as nullptr and skips
    // RemoveComponent.
    RemoveComponent(last);
    last->Free();
  }
}

void TComponent::GetPublishedProperties(TPropList& List) const {
  TPersistent::GetPublishedProperties(List);
  // Appended after the base class list, which keeps base-first published order.
  List.push_back(PropString<TComponent>("Name", &TComponent::Name, &TComponent::SetName));
}

std::any TComponent::MethodAddress(const std::string&) const {
  return {};
}

void TComponent::DefineProperties(TFiler& Filer) {
  TPersistent::DefineProperties(Filer);
  // The stored value is a 16-bit word written as an integer (65310 for -226).
  Filer.DefineProperty(
      "Left", [this](TReader& R) { FDesignLeft = static_cast<uint16_t>(R.ReadInteger()); },
      [this](TWriter& W) { W.WriteInteger(FDesignLeft); }, FDesignLeft != 0);
  // The last argument is evaluated now, so Top is written only when FDesignTop is not 0 at this
  // call.
  Filer.DefineProperty(
      "Top", [this](TReader& R) { FDesignTop = static_cast<uint16_t>(R.ReadInteger()); },
      [this](TWriter& W) { W.WriteInteger(FDesignTop); }, FDesignTop != 0);
}

void TComponent::SetParentComponent(TComponent*) {}
