// Root classes of the class library: TObject and TPersistent.
#pragma once

#include <string>
#include <vector>

class TFiler;
class TReader;
class TWriter;
struct TPropInfo;
using TPropList = std::vector<TPropInfo>;

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // The class name of the object's dynamic type, as written in descriptions
  // ("TALAmplifier").
  std::string ClassName() const;
};

// Demangled name of a type, without namespaces' decoration.
std::string DemangledTypeName(const char* MangledName);

class TPersistent : public TObject {
 public:
  // Copies Source into this object. The default asks Source to assign itself
  // (AssignTo), which raises EConvertError "Cannot assign a <source> to a <target>".
  virtual void Assign(TPersistent* Source);

  // Declares filer properties (values stored through the object's own reader
  // and writer). Empty here.
  virtual void DefineProperties(TFiler& Filer);

  // The object that owns this one in a description path (a sub-object's owner,
  // a collection's owner); nullptr when none.
  virtual TPersistent* GetOwner() const { return nullptr; }

  // Appends the published properties of this object's class to List, base
  // classes first, each class in its published order. Overrides call the base
  // version first.
  virtual void GetPublishedProperties(TPropList& List) const;

  // The published properties as a list (convenience over GetPublishedProperties).
  TPropList PublishedProperties() const;

 protected:
  virtual void AssignTo(TPersistent* Dest) const;
};
