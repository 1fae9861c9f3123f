// The class registry: creates a component from its class name, as the
// description loader does for every stored object ("object ALAmplifier4:
// TALAmplifier"). Each component unit registers its classes once, normally
// from a static registrar:
//
//   static const bool registered = (RegisterComponentClass<TALAmplifier>("TALAmplifier"), true);
//
// Class names are matched without regard to case. The registry is safe to use
// from any thread; creating runs the factory on the calling thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

class TComponent;

using TComponentFactory = std::function<TComponent*(TComponent* Owner)>;

class TClassRegistry {
 public:
  // The process-wide registry.
  static TClassRegistry& Instance();

  // Registers Factory under ClassName. Type identifies the C++ class behind it
  // (nullptr when unknown): registering the same name again with the same type
  // changes nothing; any other second registration of a name raises
  // EClassLibError "A class named X already exists".
  void Register(const std::string& ClassName, TComponentFactory Factory,
                const std::type_info* Type = nullptr);
  void Unregister(const std::string& ClassName);
  bool IsRegistered(const std::string& ClassName) const;
  // The registered names, in registration order.
  std::vector<std::string> ClassNames() const;

  // A new component of that class owned by Owner (which frees it; with no
  // owner the caller frees it). Raises EClassNotFound "Class X not found".
  TComponent* Create(const std::string& ClassName, TComponent* Owner) const;

 private:
  struct TEntry {
    std::string Name;
    TComponentFactory Factory;
    const std::type_info* Type;
  };
  const TEntry* Find(const std::string& ClassName) const;

  mutable std::mutex FMutex;
  std::vector<TEntry> FEntries;
};

// Registers T (a TComponent with constructor T(TComponent* Owner)) under ClassName.
template <class T>
void RegisterComponentClass(const std::string& ClassName) {
  TClassRegistry::Instance().Register(
      ClassName, [](TComponent* Owner) -> TComponent* { return new T(Owner); }, &typeid(T));
}

// TClassRegistry::Instance().Create(ClassName, Owner).
TComponent* CreateComponent(const std::string& ClassName, TComponent* Owner);
