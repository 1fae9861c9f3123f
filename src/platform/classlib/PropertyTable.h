// Published-property tables.
//
// Each class lists its published properties, in published order, by overriding
// TPersistent::GetPublishedProperties (base class first). The description
// loader applies a stored value by name through the property's Read function,
// which reads the value from the stream and calls the same setter a caller
// would use. A class-typed property (a font, a format, a pin, a collection)
// gives its owned sub-object through Object; dotted names ("Font.Height",
// "AudioFormat.BufferSize", "InputPin.SourcePin") continue in that object's table.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <vector>

#include "ClassLibError.h"
#include "TFiler.h"
#include "TObject.h"

enum class TPropKind { Integer, Int64, Float, String, Boolean, Enumeration, Set, Class, Method, Binary };

struct TPropInfo {
  std::string Name;
  TPropKind Kind = TPropKind::Integer;
  // Reads the stored value from the stream and applies it through the setter.
  // Empty for read-only properties that are not stored (a class property whose
  // sub-object is edited in place has Object instead).
  std::function<void(TPersistent&, TReader&)> Read;
  // Writes the current value; empty when the property is never written.
  std::function<void(const TPersistent&, TWriter&)> Write;
  // Class-typed properties: the owned sub-object.
  std::function<TPersistent*(TPersistent&)> Object;
  // Enumeration and set properties: the names of the values, in order.
  std::vector<std::string> EnumNames;
  // A class-typed property whose sub-object is a TCollection: the stream holds
  // its items (vaCollection), read into the owned collection in place.
  bool IsCollection = false;
  // Whether the current value is written; empty means always.
  std::function<bool(const TPersistent&)> Stored;
};

// The property of that name (case-insensitive) in List, or nullptr.
const TPropInfo* FindProp(const TPropList& List, const std::string& Name);

namespace prop_detail {
template <class C>
C& As(TPersistent& Obj) {
  return static_cast<C&>(Obj);
}
template <class C>
const C& As(const TPersistent& Obj) {
  return static_cast<const C&>(Obj);
}
// Index of Name in Names (case-insensitive), or raises EReadError.
int EnumIndex(const std::vector<std::string>& Names, const std::string& Name,
              const std::string& PropName);
}  // namespace prop_detail

template <class C, class G, class S>
TPropInfo PropInt(const char* Name, G Get, S Set) {
  TPropInfo p;
  p.Name = Name;
  p.Kind = TPropKind::Integer;
  p.Read = [Set](TPersistent& o, TReader& r) { (prop_detail::As<C>(o).*Set)(r.ReadInteger()); };
  p.Write = [Get](const TPersistent& o, TWriter& w) {
    w.WriteInteger(static_cast<int64_t>((prop_detail::As<C>(o).*Get)()));
  };
  return p;
}

template <class C, class G, class S>
TPropInfo PropInt64(const char* Name, G Get, S Set) {
  TPropInfo p;
  p.Name = Name;
  p.Kind = TPropKind::Int64;
  p.Read = [Set](TPersistent& o, TReader& r) { (prop_detail::As<C>(o).*Set)(r.ReadInt64()); };
  p.Write = [Get](const TPersistent& o, TWriter& w) {
    w.WriteInteger(static_cast<int64_t>((prop_detail::As<C>(o).*Get)()));
  };
  return p;
}

template <class C, class G, class S>
TPropInfo PropFloat(const char* Name, G Get, S Set) {
  TPropInfo p;
  p.Name = Name;
  p.Kind = TPropKind::Float;
  p.Read = [Set](TPersistent& o, TReader& r) { (prop_detail::As<C>(o).*Set)(r.ReadFloat()); };
  p.Write = [Get](const TPersistent& o, TWriter& w) {
    w.WriteFloat(static_cast<double>((prop_detail::As<C>(o).*Get)()));
  };
  return p;
}

template <class C, class G, class S>
TPropInfo PropBool(const char* Name, G Get, S Set) {
  TPropInfo p;
  p.Name = Name;
  p.Kind = TPropKind::Boolean;
  p.Read = [Set](TPersistent& o, TReader& r) { (prop_detail::As<C>(o).*Set)(r.ReadBoolean()); };
  p.Write = [Get](const TPersistent& o, TWriter& w) {
    w.WriteBoolean((prop_detail::As<C>(o).*Get)());
  };
  return p;
}

template <class C, class G, class S>
TPropInfo PropString(const char* Name, G Get, S Set) {
  TPropInfo p;
  p.Name = Name;
  p.Kind = TPropKind::String;
  p.Read = [Set](TPersistent& o, TReader& r) { (prop_detail::As<C>(o).*Set)(r.ReadString()); };
  p.Write = [Get](const TPersistent& o, TWriter& w) {
    w.WriteString((prop_detail::As<C>(o).*Get)());
  };
  return p;
}

// Enumeration stored as an identifier; Names[i] is the name of value i.
template <class C, class E, class G, class S>
TPropInfo PropEnum(const char* Name, G Get, S Set, std::vector<std::string> Names) {
  TPropInfo p;
  p.Name = Name;
  p.Kind = TPropKind::Enumeration;
  p.EnumNames = Names;
  std::string propName = Name;
  p.Read = [Set, Names, propName](TPersistent& o, TReader& r) {
    (prop_detail::As<C>(o).*Set)(
        static_cast<E>(prop_detail::EnumIndex(Names, r.ReadIdent(), propName)));
  };
  p.Write = [Get, Names](const TPersistent& o, TWriter& w) {
    w.WriteIdent(Names.at(static_cast<size_t>((prop_detail::As<C>(o).*Get)())));
  };
  return p;
}

// A class-typed property: the owned sub-object (edited in place through its
// own table). Get returns a pointer to a TPersistent descendant.
template <class C, class G>
TPropInfo PropObject(const char* Name, G Get) {
  TPropInfo p;
  p.Name = Name;
  p.Kind = TPropKind::Class;
  p.Object = [Get](TPersistent& o) -> TPersistent* { return (prop_detail::As<C>(o).*Get)(); };
  return p;
}

// An event property: the stored identifier names a published method of the
// root component (the window); Bind receives the object and the method found
// with TComponent::MethodAddress of the reader's root.
TPropInfo PropEvent(const char* Name, std::function<void(TPersistent&, const std::any&)> Bind);

// A collection-valued property: Get returns the owned TCollection descendant,
// whose items the stream holds (vaCollection) and which is read in place.
template <class C, class G>
TPropInfo PropCollection(const char* Name, G Get) {
  TPropInfo p = PropObject<C>(Name, Get);
  p.IsCollection = true;
  return p;
}
