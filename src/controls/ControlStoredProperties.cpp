/*
 * Builds the streaming descriptors for a control's stored properties. ControlStoredProperty picks
 * a property by its exact name and returns a TPropInfo. Its Read, Write and Stored closures reach
 * the TControlStoredProperties record through the Of accessor and a member pointer, and they share
 * one generic builder that the typed helpers extend with a text form. A value is written only when
 * it differs from its default. An identifier the tables lack raises an error on reading.
 */
#include "ControlStoredProperties.h"

#include <utility>
#include <vector>

#include "ClassLibError.h"
#include "SysUtils.h"
#include "TFiler.h"

namespace {

// The class library's cursor names and values.
const std::vector<std::pair<const char*, TCursor>>& CursorNames() {
  // crSize and crSizeAll share -22. Reading either name gives -22, but WriteCursor takes the first
  // entry with a matching value, so -22 is always written as crSizeAll.
  static const std::vector<std::pair<const char*, TCursor>> names{
      {"crDefault", 0},   {"crArrow", -2},      {"crCross", -3},      {"crIBeam", -4},
      {"crSizeNESW", -6}, {"crSizeNS", -7},     {"crSizeNWSE", -8},   {"crSizeWE", -9},
      {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12},      {"crNoDrop", -13},
      {"crHSplit", -14},  {"crVSplit", -15},    {"crMultiDrag", -16}, {"crSQLWait", -17},
      {"crNo", -18},      {"crAppStart", -19},  {"crHelp", -20},      {"crHandPoint", -21},
      {"crSizeAll", -22}, {"crNone", -1},       {"crSize", -22},
  };
  return names;
}

TCursor ReadCursor(TReader& Reader, const std::string& PropName) {
  const TValueType t = Reader.NextValue();
  if (t != vaIdent) {
    // A plain number is accepted when it fits in 16 bits, even with no name in the table. For
    // example, 5 is kept, while 40000 raises EReadError.
    const int32_t value = Reader.ReadInteger();
    if (value < -32768 || value > 32767)
      throw EReadError("Invalid property value: " + PropName + " " + std::to_string(value) +
                       " is not a cursor (-32768..32767)");
    return static_cast<TCursor>(value);
  }
  const std::string name = Reader.ReadIdent();
  // The first name that SameText matches wins.
  for (const auto& [n, v] : CursorNames())
    if (SameText(name, n)) return v;
  throw EReadError("Invalid property value: " + PropName + " " + name + " is not a cursor");
}

void WriteCursor(TWriter& Writer, TCursor Value) {
  // A value with no table entry, such as 5, falls through and is written as an integer.
  for (const auto& [n, v] : CursorNames())
    if (v == Value) return Writer.WriteIdent(n);
  Writer.WriteInteger(Value);
}

// A property of the holder: Get's value is written where Differs says so.
template <class Value>
TPropInfo Make(const std::string& Name, TPropKind Kind, TStoredPropertiesOf Of,
               Value TControlStoredProperties::*Field, Value Default,
               std::function<Value(TReader&)> Read, std::function<void(TWriter&, Value)> Write) {
  TPropInfo p;
  p.Name = Name;
  p.Kind = Kind;
  p.Read = [Of, Field, Read](TPersistent& o, TReader& r) { Of(o).*Field = Read(r); };
  p.Write = [Of, Field, Write](const TPersistent& o, TWriter& w) {
    // The const_cast is there because Of takes a non-const object; the field is only read here.
    Write(w, Of(const_cast<TPersistent&>(o)).*Field);
  };
  // Only operator== is needed, so a type without != works as well. The default passed to Make
  // decides whether a value is written at all.
  p.Stored = [Of, Field, Default](const TPersistent& o) {
    return !(Of(const_cast<TPersistent&>(o)).*Field == Default);
  };
  return p;
}

template <class E>
TPropInfo MakeEnum(const std::string& Name, TStoredPropertiesOf Of,
                   E TControlStoredProperties::*Field, E Default, std::vector<std::string> Names) {
  TPropInfo p = Make<E>(
      Name, TPropKind::Enumeration, Of, Field, Default,
      [Names, Name](TReader& r) {
        // The enum's ordinal is the identifier's position in Names, so each list must be in
        // ordinal order. Writing uses at(), which throws for an ordinal past the end of the list.
        return static_cast<E>(prop_detail::EnumIndex(Names, r.ReadIdent(), Name));
      },
      [Names](TWriter& w, E v) { w.WriteIdent(Names.at(static_cast<size_t>(v))); });
  p.EnumNames = std::move(Names);
  return p;
}

TPropInfo MakeInt(const std::string& Name, TStoredPropertiesOf Of,
                  int32_t TControlStoredProperties::*Field) {
  return Make<int32_t>(
      Name, TPropKind::Integer, Of, Field, 0, [](TReader& r) { return r.ReadInteger(); },
      [](TWriter& w, int32_t v) { w.WriteInteger(v); });
}

TPropInfo MakeString(const std::string& Name, TStoredPropertiesOf Of,
                     std::string TControlStoredProperties::*Field) {
  return Make<std::string>(
      Name, TPropKind::String, Of, Field, std::string(), [](TReader& r) { return r.ReadString(); },
      [](TWriter& w, std::string v) { w.WriteString(v); });
}

TPropInfo MakeCursor(const std::string& Name, TStoredPropertiesOf Of,
                     TCursor TControlStoredProperties::*Field, TCursor Default) {
  return Make<TCursor>(
      Name, TPropKind::Integer, Of, Field, Default,
      [Name](TReader& r) { return ReadCursor(r, Name); }, WriteCursor);
}

const std::vector<std::string> AnchorNames{"akLeft", "akTop", "akRight", "akBottom"};

TPropInfo MakeAnchors(TStoredPropertiesOf Of) {
  TPropInfo p = Make<TAnchors>(
      "Anchors", TPropKind::Set, Of, &TControlStoredProperties::Anchors,
      TControlStoredProperties().Anchors,
      [](TReader& r) {
        // Bit k stands for AnchorNames[k]. For example, the set akLeft, akRight reads as 1|4 = 5,
        // and 5 is written back as those same two names. The default comes from a
        // default-constructed record.
        TAnchors anchors = 0;
        for (const std::string& n : r.ReadSet())
          anchors |= static_cast<TAnchors>(1u << prop_detail::EnumIndex(AnchorNames, n, "Anchors"));
        return anchors;
      },
      [](TWriter& w, TAnchors v) {
        std::vector<std::string> names;
        for (size_t k = 0; k < AnchorNames.size(); ++k)
          if (v & (1u << k)) names.push_back(AnchorNames[k]);
        w.WriteSet(names);
      });
  p.EnumNames = AnchorNames;
  return p;
}

}  // namespace

void TSizeConstraints::GetPublishedProperties(TPropList& List) const {
  TPersistent::GetPublishedProperties(List);
  using T = TSizeConstraints;
  // Replaces the getter's Stored with a nonzero test, so each constraint is written only when it
  // is set.
  const auto add = [&List](TPropInfo p, int32_t (T::*Get)() const) {
    p.Stored = [Get](const TPersistent& o) { return (static_cast<const T&>(o).*Get)() != 0; };
    List.push_back(std::move(p));
  };
  add(PropInt<T>("MaxHeight", &T::MaxHeight, &T::SetMaxHeight), &T::MaxHeight);
  add(PropInt<T>("MaxWidth", &T::MaxWidth, &T::SetMaxWidth), &T::MaxWidth);
  add(PropInt<T>("MinHeight", &T::MinHeight, &T::SetMinHeight), &T::MinHeight);
  add(PropInt<T>("MinWidth", &T::MinWidth, &T::SetMinWidth), &T::MinWidth);
}

TPropInfo ControlStoredProperty(const std::string& Name, TStoredPropertiesOf Of) {
  using S = TControlStoredProperties;
  if (Name == "Align")
    return MakeEnum<TAlign>(
        Name, Of, &S::Align, alNone,
        {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"});
  if (Name == "Anchors") return MakeAnchors(Of);
  if (Name == "BorderWidth") return MakeInt(Name, Of, &S::BorderWidth);
  // A class property has only Object. The nested Constraints record is handed out by address, and
  // it streams its own properties.
  if (Name == "Constraints") {
    TPropInfo p;
    p.Name = Name;
    p.Kind = TPropKind::Class;
    p.Object = [Of](TPersistent& o) -> TPersistent* { return &Of(o).Constraints; };
    return p;
  }
  // The default is true, so only a false value is written.
  if (Name == "Ctl3D")
    return Make<bool>(
        Name, TPropKind::Boolean, Of, &S::Ctl3D, true, [](TReader& r) { return r.ReadBoolean(); },
        [](TWriter& w, bool v) { w.WriteBoolean(v); });
  if (Name == "Cursor") return MakeCursor(Name, Of, &S::Cursor, crDefault);
  if (Name == "DragCursor") return MakeCursor(Name, Of, &S::DragCursor, crDrag);
  if (Name == "DragKind")
    return MakeEnum<TDragKind>(Name, Of, &S::DragKind, dkDrag, {"dkDrag", "dkDock"});
  if (Name == "DragMode")
    return MakeEnum<TDragMode>(Name, Of, &S::DragMode, dmManual, {"dmManual", "dmAutomatic"});
  if (Name == "HelpContext") return MakeInt(Name, Of, &S::HelpContext);
  if (Name == "HelpKeyword") return MakeString(Name, Of, &S::HelpKeyword);
  if (Name == "HelpType")
    return MakeEnum<THelpType>(Name, Of, &S::HelpType, htContext, {"htKeyword", "htContext"});
  // The value is the menu's name, and nil reads as the empty default. An empty name is therefore
  // never written, and so never reaches WriteIdent.
  if (Name == "PopupMenu")
    return Make<std::string>(
        Name, TPropKind::Class, Of, &S::PopupMenu, std::string(),
        [](TReader& r) {
          std::string name = r.ReadIdent();
          return name == "nil" ? std::string() : name;
        },
        [](TWriter& w, std::string v) { w.WriteIdent(v); });
  // Names are matched exactly and in full, unlike cursor identifiers.
  throw EInvalidOperation("No stored control property " + Name);
}
