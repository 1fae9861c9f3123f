/*
 * Keeps item lists in which items enter and leave by themselves. An item's constructor calls
 * SetCollection, which calls InsertItem, and its destructor calls RemoveItem. The collection frees
 * its items through Free. Change reports go to the Update hook only while FUpdateCount is 0, so
 * BeginUpdate and EndUpdate fold many changes into one report. IDs come from a per-collection
 * counter that never goes down.
 */
#include "TCollection.h"

#include <algorithm>

#include "ClassLibError.h"
#include "TComponent.h"

namespace {
[[noreturn]] void IndexError(int Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}
}  // namespace

// ---------------------------------------------------------------- TCollectionItem

TCollectionItem::TCollectionItem(TCollection* Collection) {
  // FCollection starts as nullptr, so a non-null Collection always leads to InsertItem here.
  SetCollection(Collection);
}

TCollectionItem::~TCollectionItem() {
  // Without this, the collection would keep a pointer to a deleted item.
  if (FCollection != nullptr) FCollection->RemoveItem(this);
}

void TCollectionItem::Free() {
  // The flag keeps BeforeDestruction to one run per item.
  if (!FBeforeDestructionDone) {
    FBeforeDestructionDone = true;
    BeforeDestruction();
  }
  delete this;
}

void TCollectionItem::SetCollection(TCollection* Value) {
  // Moving between collections gives the item a new ID from the target's counter. For example, ID
  // 4 in A can become ID 0 in B.
  if (Value == FCollection) return;
  if (FCollection != nullptr) FCollection->RemoveItem(this);
  if (Value != nullptr) Value->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (FCollection == nullptr) return -1;
  const auto& items = FCollection->FItems;
  // Linear search, so Index costs O(Count).
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int Value) {
  int cur = Index();
  // An item that is in no collection, or is already at Value, reports no change.
  if (cur < 0 || cur == Value) return;
  FCollection->MoveItem(cur, Value);
  // The whole collection is reported because every item between the old and new positions shifted.
  Changed(true);
}

std::string TCollectionItem::DisplayName() const {
  return ClassName();
}

TPersistent* TCollectionItem::GetOwner() const {
  return FCollection;
}

void TCollectionItem::Changed(bool AllItems) {
  // While updating, the report is dropped; EndUpdate later sends a single all-items report.
  if (FCollection != nullptr && FCollection->FUpdateCount == 0)
    FCollection->Update(AllItems ? nullptr : this);
}

// ---------------------------------------------------------------- TCollection

TCollection::TCollection(TPersistent* Owner, TCollectionItemFactory ItemFactory)
    : FOwner(Owner), FItemFactory(std::move(ItemFactory)) {
  if (!FItemFactory) throw EInvalidOperation("A collection needs an item factory");
}

TCollection::~TCollection() {
  // No change reports from a collection that is going away.
  FUpdateCount = 1;
  while (!FItems.empty()) FItems.back()->Free();
}

TCollectionItem* TCollection::Add() {
  // The item enters the list from its own constructor.
  TCollectionItem* item = FItemFactory(this);
  // The factory's item must have entered this collection in its constructor. Anything else is
  // freed and refused.
  if (item == nullptr || item->FCollection != this) {
    if (item != nullptr) item->Free();
    throw EInvalidOperation("The item factory of a " + ClassName() +
                            " did not create an item of it");
  }
  // Reported only after the item is listed and has its ID.
  Changed();
  return item;
}

TCollectionItem* TCollection::Insert(int Index) {
  // Index == Count is allowed; the item then stays at the end where Add placed it.
  if (Index < 0 || Index > Count()) IndexError(Index);
  TCollectionItem* item = Add();
  // For example, with Count 3, Insert(1) adds the item at index 3 and moves it to 1. The old items
  // at 1 and 2 shift to 2 and 3.
  item->SetIndex(Index);
  return item;
}

void TCollection::Delete(int Index) {
  TCollectionItem* item = Items(Index);
  // Deleting is notified while the item is still listed. Free then triggers Extracting through
  // RemoveItem.
  Notify(item, TCollectionNotification::Deleting);
  item->Free();
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  // The try/catch restores the update count if a BeforeDestruction or destructor throws, so later
  // changes are still reported.
  BeginUpdate();
  try {
    while (!FItems.empty()) FItems.back()->Free();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* item : FItems)
    if (item->FID == ID) return item;
  return nullptr;
}

void TCollection::BeginUpdate() {
  ++FUpdateCount;
}

void TCollection::EndUpdate() {
  // An unmatched EndUpdate is ignored, so the count never goes below 0.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Changed();
}

void TCollection::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TCollection*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // Assigning a collection to itself would clear it before copying.
  if (source == this) return;
  BeginUpdate();
  try {
    Clear();
    // New items come from this collection's factory, not the source's. Each item is assigned from
    // the matching source item, and change reports wait for the final EndUpdate.
    for (int i = 0; i < source->Count(); ++i) Add()->Assign(source->Items(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  // IDs are not reused. After adding IDs 0, 1 and 2 and deleting 1, the next item gets 3.
  Item->FID = FNextID++;
  Notify(Item, TCollectionNotification::Added);
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  // Extracting is sent while the item is still in FItems. The find also tolerates an item that is
  // not listed.
  Notify(Item, TCollectionNotification::Extracting);
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it != FItems.end()) FItems.erase(it);
  Item->FCollection = nullptr;
  Changed();
}

void TCollection::MoveItem(int CurIndex, int NewIndex) {
  // Only NewIndex is checked; CurIndex comes from Index(). For example, moving 0 to 2 in [a,b,c,d]
  // erases a, giving [b,c,d], then inserts it, giving [b,c,a,d].
  if (NewIndex < 0 || NewIndex >= Count()) IndexError(NewIndex);
  TCollectionItem* item = FItems[static_cast<size_t>(CurIndex)];
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, item);
}

// ---------------------------------------------------------------- TOWExtCollection

TOWExtCollection::TOWExtCollection(TComponent* Owner, TCollectionItemFactory ItemFactory)
    : TCollection(Owner, std::move(ItemFactory)), FOwnerComponent(Owner) {}

TComponent* TOWExtCollectionItem::OwnerComponent() const {
  // A plain TCollection gives nullptr here.
  auto* collection = dynamic_cast<TOWExtCollection*>(Collection());
  return collection != nullptr ? collection->OwnerComponent() : nullptr;
}
