/*
 * Checks a process-wide registry that maps class names, regardless of case, to factories that
 * create a component under a given owner. Registering the same class twice is accepted. A second
 * class under a taken name is refused. Unregister removes a name. A factory may itself create
 * registered classes through the registry.
 */
#include "TClassRegistry.h"

#include <gtest/gtest.h>

#include "ClassLibError.h"
#include "TComponent.h"

namespace {

class TRegA : public TComponent {
 public:
  using TComponent::TComponent;
};
class TRegB : public TComponent {
 public:
  using TComponent::TComponent;
};

TEST(TClassRegistry, CreatesARegisteredClassWithItsOwner) {
  RegisterComponentClass<TRegA>("TRegA");
  TComponentPtr<TComponent> owner(new TRegB(nullptr));
  TComponent* c = CreateComponent("tRegA", owner.get());  // names ignore case
  ASSERT_NE(dynamic_cast<TRegA*>(c), nullptr);
  // The new component is created under the given owner and counted among its components.
  EXPECT_EQ(c->Owner(), owner.get());
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(c->ClassName(), "TRegA");
}

TEST(TClassRegistry, UnknownClassIsNotFound) {
  try {
    CreateComponent("TFoo", nullptr);
    FAIL();
  } catch (const EClassNotFound& e) {
    // An unknown name raises EClassNotFound with exactly this message.
    EXPECT_STREQ(e.what(), "Class TFoo not found");
  }
}

TEST(TClassRegistry, ANameHoldsOneClass) {
  RegisterComponentClass<TRegB>("TRegB");
  RegisterComponentClass<TRegB>("TRegB");  // same class again: nothing changes
  // A different class under a taken name, in any case, is refused, and so is a raw factory.
  // Afterwards the name still creates TRegB.
  EXPECT_THROW(RegisterComponentClass<TRegA>("TREGB"), EClassLibError);
  EXPECT_THROW(TClassRegistry::Instance().Register(
                   "TRegB", [](TComponent* O) -> TComponent* { return new TRegA(O); }),
               EClassLibError);
  TComponentPtr<TComponent> c(CreateComponent("TRegB", nullptr));
  EXPECT_NE(dynamic_cast<TRegB*>(c.get()), nullptr);
}

TEST(TClassRegistry, UnregisterForgetsTheName) {
  TClassRegistry& reg = TClassRegistry::Instance();
  reg.Register("TTemporary", [](TComponent* O) -> TComponent* { return new TRegA(O); });
  EXPECT_TRUE(reg.IsRegistered("TTemporary"));
  // Unregister matches names regardless of case, as lookup does.
  reg.Unregister("ttemporary");
  EXPECT_FALSE(reg.IsRegistered("TTemporary"));
  EXPECT_THROW(reg.Create("TTemporary", nullptr), EClassNotFound);
}

TEST(TClassRegistry, AFactoryMayCreateOtherRegisteredClasses) {
  RegisterComponentClass<TRegA>("TRegA");
  TClassRegistry::Instance().Register("TWithChild", [](TComponent* O) -> TComponent* {
    auto* c = new TRegB(O);
    // Creates a child from inside the factory; the child is owned by c, so c counts one component.
    CreateComponent("TRegA", c);
    return c;
  });
  TComponentPtr<TComponent> c(CreateComponent("TWithChild", nullptr));
  EXPECT_EQ(c->ComponentCount(), 1);
  // The registry outlives the test, so the name is removed to keep it out of later tests.
  TClassRegistry::Instance().Unregister("TWithChild");
}

}  // namespace
