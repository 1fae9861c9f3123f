/*
 * Keeps a process-wide list of named component factories behind one mutex. Register rejects a
 * second registration of a name unless both carry the same C++ type. Create finds the factory
 * under the lock, then runs a copy of it after the lock is released. Find takes no lock itself;
 * every caller holds FMutex.
 */
#include "TClassRegistry.h"

#include <algorithm>
#include <cctype>

#include "ClassLibError.h"
#include "SysUtils.h"
#include "TComponent.h"

namespace {}  // namespace

TClassRegistry& TClassRegistry::Instance() {
  // Never destroyed: static registrars and late users in other translation
  // units may run in any order around it.
  static TClassRegistry* registry = new TClassRegistry();
  return *registry;
}

// Caller must hold FMutex. This is a linear, case-insensitive scan, so registering "TALAmplifier"
// also blocks "talamplifier".
const TClassRegistry::TEntry* TClassRegistry::Find(const std::string& ClassName) const {
  for (const TEntry& e : FEntries)
    if (SameText(e.Name, ClassName)) return &e;
  return nullptr;
}

void TClassRegistry::Register(const std::string& ClassName, TComponentFactory Factory,
                              const std::type_info* Type) {
  if (ClassName.empty()) throw EClassLibError("A class cannot be registered without a name");
  if (!Factory) throw EClassLibError("Class " + ClassName + " registered without a factory");
  std::lock_guard<std::mutex> lock(FMutex);
  if (const TEntry* e = Find(ClassName)) {
    // Re-registration is a no-op only when both types are known and equal; if either is nullptr,
    // the duplicate raises.
    if (Type != nullptr && e->Type != nullptr && *Type == *e->Type) return;
    throw EClassLibError("A class named " + ClassName + " already exists");
  }
  FEntries.push_back({ClassName, std::move(Factory), Type});
}

void TClassRegistry::Unregister(const std::string& ClassName) {
  std::lock_guard<std::mutex> lock(FMutex);
  // Removing a name that is not registered does nothing.
  FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(),
                                [&](const TEntry& e) { return SameText(e.Name, ClassName); }),
                 FEntries.end());
}

bool TClassRegistry::IsRegistered(const std::string& ClassName) const {
  std::lock_guard<std::mutex> lock(FMutex);
  return Find(ClassName) != nullptr;
}

std::vector<std::string> TClassRegistry::ClassNames() const {
  std::lock_guard<std::mutex> lock(FMutex);
  std::vector<std::string> names;
  for (const TEntry& e : FEntries) names.push_back(e.Name);
  return names;
}

TComponent* TClassRegistry::Create(const std::string& ClassName, TComponent* Owner) const {
  TComponentFactory factory;
  {
    // The factory runs outside the lock: a constructor may create (and so
    // look up) classes of its own.
    std::lock_guard<std::mutex> lock(FMutex);
    const TEntry* e = Find(ClassName);
    if (e == nullptr) throw EClassNotFound("Class " + ClassName + " not found");
    // The factory is copied out of the entry, so the call below does not use the vector after the
    // lock is gone.
    factory = e->Factory;
  }
  TComponent* component = factory(Owner);
  // A factory that returns nullptr is reported here rather than handing the caller a null
  // component.
  if (component == nullptr)
    throw EClassLibError("The factory of class " + ClassName + " created no component");
  return component;
}

TComponent* CreateComponent(const std::string& ClassName, TComponent* Owner) {
  return TClassRegistry::Instance().Create(ClassName, Owner);
}
