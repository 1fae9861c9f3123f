/*
 * Checks an ordered collection whose items are made by a factory. Items know their collection and
 * index, move with SetIndex, are freed last first, copy through Assign, and report changes to an
 * Update hook. TTestItem records its index at creation and logs its destruction. TTestCollection
 * records every Update call, so the tests can check order and timing. Between BeginUpdate and
 * EndUpdate, reports are held back and replaced by one nullptr report at the end.
 */
#include "TCollection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ClassLibError.h"
#include "TComponent.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// An item that records its life and copies its value on Assign.
class TTestItem : public TCollectionItem {
 public:
  // Index() already gives the item's slot here, so the item is listed before the subclass
  // constructor body runs.
  explicit TTestItem(TCollection* Collection) : TCollectionItem(Collection) {
    // A subclass constructor already sees its collection and index.
    IndexAtCreation = Index();
  }
  // Runs while the item is still listed, so the logged index is its slot at the moment it is
  // freed.
  void BeforeDestruction() override {
    // Still whole and still listed.
    if (Log) Log->push_back("before " + std::to_string(Value) + " at " + std::to_string(Index()));
    TCollectionItem::BeforeDestruction();
  }
  // Copies only from another TTestItem; any other source goes to the base, which raises
  // EConvertError naming both classes.
  void Assign(TPersistent* Source) override {
    if (auto* s = dynamic_cast<TTestItem*>(Source)) {
      Value = s->Value;
      return;
    }
    TCollectionItem::Assign(Source);
  }
  // Changed(false) reports this item alone to the collection's Update hook.
  void Touch() { Changed(false); }

  int Value = 0;
  // -2 marks a value never set, apart from the -1 of an item outside any collection.
  int IndexAtCreation = -2;
  std::vector<std::string>* Log = nullptr;
};

class TOtherItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
};

class TTestCollection : public TCollection {
 public:
  explicit TTestCollection(TPersistent* Owner = nullptr)
      : TCollection(Owner, CollectionItemFactory<TTestItem>()) {}
  TTestItem* Item(int I) const { return static_cast<TTestItem*>(Items(I)); }
  // Add creates the item through the collection's factory, so the cast to TTestItem holds.
  TTestItem* AddItem(int Value) {
    auto* item = static_cast<TTestItem*>(Add());
    item->Value = Value;
    return item;
  }
  std::vector<int> Values() const {
    std::vector<int> v;
    for (int i = 0; i < Count(); ++i) v.push_back(Item(i)->Value);
    return v;
  }
  std::vector<TCollectionItem*> Updates;

 protected:
  // Receives the changed item, or nullptr when the whole collection changed.
  void Update(TCollectionItem* Item) override { Updates.push_back(Item); }
};

TEST(TCollection, AddInsertAndIndex) {
  TTestCollection c;
  c.AddItem(10);
  c.AddItem(20);
  TTestItem* front = static_cast<TTestItem*>(c.Insert(0));
  front->Value = 5;
  c.AddItem(30);
  EXPECT_THAT(c.Values(), ElementsAre(5, 10, 20, 30));
  for (int i = 0; i < c.Count(); ++i) {
    EXPECT_EQ(c.Item(i)->Index(), i);
    EXPECT_EQ(c.Item(i)->Collection(), &c);
    EXPECT_EQ(c.Item(i)->GetOwner(), &c);
  }
  EXPECT_EQ(c.Item(1)->IndexAtCreation, 0);
  EXPECT_EQ(front->IndexAtCreation, 2);  // created last, then moved to the front
  // Inserting at 5 past four items, or reading at 4 or -1, raises EListError and leaves the count
  // at 4.
  EXPECT_THROW(c.Insert(5), EListError);
  EXPECT_THROW(c.Items(4), EListError);
  EXPECT_THROW(c.Items(-1), EListError);
  EXPECT_EQ(c.Count(), 4);
}

TEST(TCollection, SetIndexMovesOneItemAndKeepsTheOthersInOrder) {
  const struct {
    int From, To;
    std::vector<int> Expected;
  } cases[] = {
      {2, 0, {2, 0, 1, 3}}, {0, 3, {1, 2, 3, 0}}, {1, 2, {0, 2, 1, 3}},
      {3, 3, {0, 1, 2, 3}}, {3, 1, {0, 3, 1, 2}},
  };
  // Moving one item shifts the ones in between: 0→3 on 0,1,2,3 gives 1,2,3,0. Moving an item to
  // its own index changes nothing.
  for (const auto& cs : cases) {
    TTestCollection c;
    for (int v = 0; v < 4; ++v) c.AddItem(v);
    TTestItem* moved = c.Item(cs.From);
    moved->SetIndex(cs.To);
    EXPECT_EQ(c.Values(), cs.Expected) << cs.From << "->" << cs.To;
    EXPECT_EQ(moved->Index(), cs.To);
  }
  TTestCollection c;
  c.AddItem(0);
  c.AddItem(1);
  // An index past the end or below zero raises EListError and leaves the order as it was.
  EXPECT_THROW(c.Item(0)->SetIndex(2), EListError);
  EXPECT_THROW(c.Item(0)->SetIndex(-1), EListError);
  EXPECT_THAT(c.Values(), ElementsAre(0, 1));
}

TEST(TCollection, DeleteClearAndDestructionFreeItemsLastFirst) {
  std::vector<std::string> log;
  {
    TTestCollection c;
    for (int v = 0; v < 4; ++v) c.AddItem(v)->Log = &log;
    // Delete frees the item, which logs itself while still at index 1; the later items close the
    // gap.
    c.Delete(1);
    EXPECT_THAT(c.Values(), ElementsAre(0, 2, 3));
    EXPECT_THAT(log, ElementsAre("before 1 at 1"));
    log.clear();
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
    // Clear frees from the last item to the first, and each item logs its own index at that
    // moment.
    EXPECT_THAT(log, ElementsAre("before 3 at 2", "before 2 at 1", "before 0 at 0"));
    log.clear();
    c.AddItem(7)->Log = &log;
    c.AddItem(8)->Log = &log;
  }
  // Destroying the collection also frees its items last first.
  EXPECT_THAT(log, ElementsAre("before 8 at 1", "before 7 at 0"));
}

TEST(TCollection, AFreedItemLeavesItsCollection) {
  TTestCollection c;
  c.AddItem(1);
  TTestItem* middle = c.AddItem(2);
  c.AddItem(3);
  // Freeing an item directly takes it out of its collection's list.
  middle->Free();
  EXPECT_THAT(c.Values(), ElementsAre(1, 3));
}

TEST(TCollection, AssignClearsThenCopiesEachItem) {
  TTestCollection src, dst;
  src.AddItem(4);
  src.AddItem(5);
  dst.AddItem(9);
  dst.AddItem(9);
  dst.AddItem(9);
  dst.Updates.clear();
  // Assign clears dst's three items, then makes a new item for each source item and copies the
  // values through the item's Assign. The items are new objects holding the source values.
  dst.Assign(&src);
  EXPECT_THAT(dst.Values(), ElementsAre(4, 5));
  EXPECT_NE(dst.Item(0), src.Item(0));
  EXPECT_THAT(dst.Updates, ElementsAre(nullptr));  // one report, at the end

  dst.Assign(&dst);  // a collection assigned to itself keeps its items
  EXPECT_THAT(dst.Values(), ElementsAre(4, 5));
}

TEST(TCollection, AssignFromAnUnrelatedSourceRaises) {
  TTestCollection c;
  c.AddItem(1);
  TCollection other(nullptr, CollectionItemFactory<TOtherItem>());
  TOtherItem* o = static_cast<TOtherItem*>(other.Add());
  try {
    c.Item(0)->Assign(o);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TOtherItem to a TTestItem");
  }
  // The refused item Assign leaves Value unchanged.
  EXPECT_EQ(c.Item(0)->Value, 1);
  // A collection given a single item as source raises EConvertError and keeps its items.
  EXPECT_THROW(c.Assign(o), EConvertError);
  EXPECT_THAT(c.Values(), ElementsAre(1));
}

TEST(TCollection, ChangesReachTheUpdateHookOutsideUpdates) {
  TTestCollection c;
  TTestItem* a = c.AddItem(1);
  c.Updates.clear();
  a->Touch();
  // Outside an update, each change reaches the hook at once with the changed item.
  EXPECT_THAT(c.Updates, ElementsAre(a));
  c.Updates.clear();
  c.BeginUpdate();
  a->Touch();
  c.AddItem(2);
  a->SetIndex(1);
  // Between BeginUpdate and EndUpdate, changes, adds and moves are all held back.
  EXPECT_TRUE(c.Updates.empty());
  c.EndUpdate();
  EXPECT_THAT(c.Updates, ElementsAre(nullptr));
}

TEST(TCollection, FactoryMustCreateAnItemOfTheCollection) {
  TCollection c(nullptr, [](TCollection*) -> TCollectionItem* { return new TOtherItem(nullptr); });
  // The factory's item does not belong to this collection, so Add raises EInvalidOperation and
  // nothing is added.
  EXPECT_THROW(c.Add(), EInvalidOperation);
  EXPECT_EQ(c.Count(), 0);
}

TEST(TCollection, ItemIdsAreUniqueAndFindable) {
  TTestCollection c;
  TTestItem* a = c.AddItem(1);
  TTestItem* b = c.AddItem(2);
  a->Free();
  TTestItem* d = c.AddItem(3);
  // After a is freed, the next item still gets an ID distinct from b's. An ID no item holds finds
  // nullptr.
  EXPECT_NE(b->ID(), d->ID());
  EXPECT_EQ(c.FindItemID(d->ID()), d);
  EXPECT_EQ(c.FindItemID(1000), nullptr);
}

class THost : public TComponent {
 public:
  using TComponent::TComponent;
};

class TExtItem : public TOWExtCollectionItem {
 public:
  using TOWExtCollectionItem::TOWExtCollectionItem;
};

TEST(TOWExtCollection, ItemsKnowTheOwningComponent) {
  TComponentPtr<THost> host(new THost(nullptr));
  TOWExtCollection c(host.get(), CollectionItemFactory<TExtItem>());
  auto* item = static_cast<TExtItem*>(c.Add());
  EXPECT_EQ(c.OwnerComponent(), host.get());
  EXPECT_EQ(c.GetOwner(), host.get());
  EXPECT_EQ(item->OwnerComponent(), host.get());
  // Detaching leaves the item with no collection, index or owner component. It is then freed by
  // hand, since no collection holds it.
  item->SetCollection(nullptr);
  EXPECT_EQ(item->OwnerComponent(), nullptr);
  EXPECT_EQ(item->Index(), -1);
  EXPECT_EQ(c.Count(), 0);
  item->Free();
}

}  // namespace
