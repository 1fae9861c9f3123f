// Every class a stored description may name can be created by that name once
// the network's classes are registered, and is created as that class.
#include "RegisterNetworkClasses.h"

#include <gtest/gtest.h>

#include "TClassRegistry.h"
#include "TComponent.h"

namespace {

TEST(RegisterNetworkClassesTest, EveryClassOfTheWindowIsCreatedByItsName) {
  RegisterNetworkClasses();
  RegisterNetworkClasses();  // a second call changes nothing
  const std::vector<std::string> names = NetworkClassNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "TMainForm");
  for (const std::string& name : names) {
    TComponentPtr<TComponent> owner(new TComponent(nullptr));
    TComponent* component = CreateComponent(name, owner.get());
    ASSERT_NE(component, nullptr) << name;
    EXPECT_EQ(component->ClassName(), name);
  }
}

}  // namespace
