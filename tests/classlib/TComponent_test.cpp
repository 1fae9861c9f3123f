/*
 * Tests TComponent's ownership tree and the error paths of TPersistent::Assign. TTracked logs each
 * component's BeforeDestruction call and destructor into a shared TLifeLog. That lets a test check
 * the order in which an owner tears down its tree, and whether every live component was already
 * flagged as destroying when any destructor ran. The other tests check that a freed child leaves
 * its owner's list, that sibling names are unique regardless of case, and the loading flag.
 */
#include "TComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "ClassLibError.h"

namespace {

using ::testing::ElementsAre;

// Records, at every destructor, whether every component still alive was
// already marked destroying.
struct TLifeLog {
  // Holds every TTracked built with this log; each destructor removes its own entry, so an empty
  // set at the end means the whole tree was freed.
  std::set<TComponent*> Alive;
  std::vector<std::string> Events;
  // Stays true unless some destructor finds a still-registered component whose IsDestroying is
  // false.
  bool AllMarkedAtEveryFree = true;
};

class TTracked : public TComponent {
 public:
  // A null Log turns off all recording, as the ownership and naming tests use it.
  TTracked(TComponent* Owner, std::string Tag, TLifeLog* Log)
      : TComponent(Owner), FTag(std::move(Tag)), FLog(Log) {
    if (FLog) FLog->Alive.insert(this);
  }
  ~TTracked() override {
    if (!FLog) return;
    // The check runs before this object erases itself, so its own flag is checked too.
    for (TComponent* c : FLog->Alive)
      if (!c->IsDestroying()) FLog->AllMarkedAtEveryFree = false;
    FLog->Events.push_back("~" + FTag);
    FLog->Alive.erase(this);
  }
  void BeforeDestruction() override {
    // Runs while the object is whole: the override of Kind is still this class's.
    if (FLog) FLog->Events.push_back("before " + FTag + " " + Kind());
    TComponent::BeforeDestruction();
  }
  virtual std::string Kind() const { return "tracked"; }

 private:
  std::string FTag;
  TLifeLog* FLog;
};

// Differs only in Kind, so "special" appearing in the log shows BeforeDestruction dispatched to
// the most derived override.
class TSpecial : public TTracked {
 public:
  using TTracked::TTracked;
  std::string Kind() const override { return "special"; }
};

// Builds root owning a then b, and a owning a1 then a2.
TEST(TComponent, OwnerMarksAllDestroyingThenFreesLastToFirst) {
  TLifeLog log;
  auto* root = new TTracked(nullptr, "root", &log);
  auto* a = new TTracked(root, "a", &log);
  new TTracked(a, "a1", &log);
  new TSpecial(a, "a2", &log);
  new TTracked(root, "b", &log);
  root->Free();
  EXPECT_TRUE(log.AllMarkedAtEveryFree);
  EXPECT_TRUE(log.Alive.empty());
  // Each component logs its BeforeDestruction and its own destructor body before any child goes,
  // and siblings go last-created first: b before a, a2 before a1.
  EXPECT_THAT(log.Events, ElementsAre("before root tracked", "~root", "before b tracked", "~b",
                                      "before a tracked", "~a", "before a2 special", "~a2",
                                      "before a1 tracked", "~a1"));
}

TEST(TComponent, AFreedComponentLeavesItsOwner) {
  // TComponentPtr frees root at the end of the test, taking x and z with it.
  TComponentPtr<TTracked> root(new TTracked(nullptr, "root", nullptr));
  auto* x = new TTracked(root.get(), "x", nullptr);
  auto* y = new TTracked(root.get(), "y", nullptr);
  auto* z = new TTracked(root.get(), "z", nullptr);
  y->SetName("Y");
  // Freeing y must remove it from root's list, so z's index drops from 2 to 1 and y's name no
  // longer resolves.
  y->Free();
  ASSERT_EQ(root->ComponentCount(), 2);
  EXPECT_EQ(root->Components(0), x);
  EXPECT_EQ(root->Components(1), z);
  EXPECT_EQ(root->FindComponent("Y"), nullptr);
  EXPECT_FALSE(root->IsDestroying());
  // Index 2 is now past the end and must throw EListError.
  EXPECT_THROW(root->Components(2), EListError);
}

TEST(TComponent, DuplicateNamesAreRefused) {
  TComponentPtr<TTracked> root(new TTracked(nullptr, "root", nullptr));
  auto* a = new TTracked(root.get(), "a", nullptr);
  auto* b = new TTracked(root.get(), "b", nullptr);
  a->SetName("ALAmplifier1");
  // The refused rename throws EComponentError naming the attempted value and leaves b's name
  // empty.
  try {
    b->SetName("alamplifier1");  // names ignore case
    FAIL();
  } catch (const EComponentError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("alamplifier1"));
  }
  EXPECT_EQ(b->Name(), "");
  a->SetName("ALAmplifier1");  // its own name again is fine
  b->SetName("ALAmplifier2");
  EXPECT_EQ(root->FindComponent("ALAMPLIFIER2"), b);
  // Components of different owners may share a name.
  auto* inner = new TTracked(a, "inner", nullptr);
  inner->SetName("ALAmplifier2");
  EXPECT_EQ(inner->Name(), "ALAmplifier2");
}

TEST(TComponent, LoadingStateAndLoaded) {
  TComponentPtr<TTracked> c(new TTracked(nullptr, "c", nullptr));
  c->SetLoading(true);
  EXPECT_TRUE(c->IsLoading());
  c->Loaded();
  EXPECT_FALSE(c->IsLoading());
}

class TPlain : public TPersistent {};
class TOther : public TPersistent {};

// The message names both classes, and a null source is reported as "nil".
TEST(TPersistent, AssigningAnUnsupportedSourceRaises) {
  TPlain target;
  TOther source;
  try {
    target.Assign(&source);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TOther to a TPlain");
  }
  try {
    target.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a nil to a TPlain");
  }
}

}  // namespace
