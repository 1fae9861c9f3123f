// TCollection and TCollectionItem: an owned, ordered list of persistent items
// of one item class, such as a mixer's channels or a device's channel lists.
//
// The collection owns its items. An item is created through the collection's
// item factory (Add, Insert) and enters the collection in its constructor, so a
// subclass constructor already sees Collection() and its own Index(). Items are
// freed with Free() (BeforeDestruction first, while the item is whole); a
// freed item leaves its collection. Items are read and written through their
// published properties and their DefineProperties, like any TPersistent.
// Collections are used on the main thread (loading, editing); they take no lock.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TObject.h"

class TCollection;
class TComponent;

class TCollectionItem : public TPersistent {
 public:
  // Enters Collection (when not nullptr) as its last item.
  explicit TCollectionItem(TCollection* Collection);
  // Leaves the collection, if still in one.
  ~TCollectionItem() override;

  // Runs BeforeDestruction, then deletes the item. Use this, never delete.
  void Free();
  // Runs once, right before the destructor chain, while the item is whole.
  // Overrides call the base version.
  virtual void BeforeDestruction() {}

  TCollection* Collection() const { return FCollection; }
  // Moves the item to another collection (or out of any, with nullptr).
  virtual void SetCollection(TCollection* Value);

  // Position in the collection; -1 when in none.
  int Index() const;
  // Moves the item to position Value; the items between shift by one.
  // Raises EListError when Value is out of range.
  virtual void SetIndex(int Value);

  // A number unique within the collection, given when the item entered it.
  int ID() const { return FID; }
  // Name shown for the item; defaults to its class name.
  virtual std::string DisplayName() const;

  TPersistent* GetOwner() const override;

 protected:
  // Reports a change of this item (AllItems: of the whole collection) to the
  // collection's Update hook.
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
  bool FBeforeDestructionDone = false;
};

enum class TCollectionNotification { Added, Extracting, Deleting };

using TCollectionItemFactory = std::function<TCollectionItem*(TCollection*)>;

// The factory that creates items of class T (constructor T(TCollection*)).
template <class T>
TCollectionItemFactory CollectionItemFactory() {
  return [](TCollection* Collection) -> TCollectionItem* { return new T(Collection); };
}

class TCollection : public TPersistent {
 public:
  // Owner is the object that publishes the collection (GetOwner answers it).
  TCollection(TPersistent* Owner, TCollectionItemFactory ItemFactory);
  // Frees every item, last first.
  ~TCollection() override;

  // A new item of the item class at the end.
  TCollectionItem* Add();
  // A new item of the item class at Index (0..Count).
  TCollectionItem* Insert(int Index);
  // Frees the item at Index.
  void Delete(int Index);
  // Frees every item, last first.
  void Clear();

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError when Index is out of range.
  TCollectionItem* Items(int Index) const;
  TCollectionItem* FindItemID(int ID) const;

  // Changes between BeginUpdate and the matching EndUpdate are reported once,
  // as a change of all items, at the EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Copies a collection: clears this one, then adds one item per source item
  // and assigns the source item to it. Any other source raises EConvertError.
  void Assign(TPersistent* Source) override;

  TPersistent* GetOwner() const override { return FOwner; }

 protected:
  // Change hook: Item changed, or all items (nullptr). Not called while updating.
  virtual void Update(TCollectionItem* Item);
  // Item added (after it entered the list) or about to leave (still listed).
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);

  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void MoveItem(int CurIndex, int NewIndex);

  TPersistent* FOwner;
  TCollectionItemFactory FItemFactory;
  std::vector<TCollectionItem*> FItems;
  int FNextID = 0;
  int FUpdateCount = 0;
};

// The pin framework's collection: a collection published by a component.
class TOWExtCollection : public TCollection {
 public:
  TOWExtCollection(TComponent* Owner, TCollectionItemFactory ItemFactory);
  TComponent* OwnerComponent() const { return FOwnerComponent; }

 private:
  TComponent* FOwnerComponent;
};

class TOWExtCollectionItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  // The component that publishes the item's collection (nullptr when the item
  // is in no TOWExtCollection).
  TComponent* OwnerComponent() const;
};
