// How pins and pin lists read and write their links in a stored description.
//
// A stored link names its far end by path; reading hands the path to the
// window's pin registry, which joins the link now or once the far end exists.
// Writing looks each far end's path up the same way. Everything here runs on
// the loading or storing (main) thread.
#include <string>

#include "ClassLibError.h"
#include "PropertyTable.h"
#include "TComponent.h"
#include "TFiler.h"
#include "TOWPinRegistry.h"
#include "TOWPins.h"

namespace {

bool IsStringValue(TValueType T) {
  return T == vaString || T == vaLString || T == vaWString || T == vaUTF8String;
}

std::string ReadName(TReader& Reader) {
  if (IsStringValue(Reader.NextValue())) return Reader.ReadString();
  return Reader.ReadIdent();
}

// A stored pin path: an identifier, a string, or a list whose first value is
// the identifier form (followed by the display form). nil gives "".
std::string ReadPinPath(TReader& Reader) {
  const TValueType t = Reader.NextValue();
  if (t == vaNil) {
    Reader.ReadValue();
    return {};
  }
  if (t == vaIdent) return Reader.ReadIdent();
  if (IsStringValue(t)) return Reader.ReadString();
  if (t == vaList) {
    Reader.ReadListBegin();
    std::string path;
    if (!Reader.EndOfList()) path = ReadName(Reader);
    while (!Reader.EndOfList()) Reader.SkipValue();
    Reader.ReadListEnd();
    return path;
  }
  throw EReadError("Invalid pin path value (value type " + std::to_string(static_cast<int>(t)) +
                   ")");
}

void ReadSinkPaths(TReader& Reader, TOWSourcePin& Source) {
  if (Reader.NextValue() == vaNil) {
    Reader.ReadValue();
    return;
  }
  TOWPinRegistry& registry = TOWPinRegistry::Of(Reader);
  Reader.ReadListBegin();
  while (!Reader.EndOfList()) {
    std::string path = ReadPinPath(Reader);
    if (!path.empty()) registry.LinkSource(&Source, path);
  }
  Reader.ReadListEnd();
}

// A far end as the description stores it: an identifier, or for a pin-list
// member the identifier form and the display form in a list.
void WritePinPath(TWriter& Writer, const TOWPin* Pin) {
  std::string path = TOWPinRegistry::PinPath(Pin);
  if (path.empty())
    throw EWriteError("Cannot write a link to " + Pin->Describe() +
                      ": its component publishes it under no name");
  std::string display = TOWPinRegistry::PinDisplayPath(Pin);
  if (display == path) {
    Writer.WriteIdent(path);
    return;
  }
  Writer.WriteListBegin();
  Writer.WriteIdent(path);
  Writer.WriteString(display);
  Writer.WriteListEnd();
}

void WriteSinkPaths(TWriter& Writer, const TOWSourcePin& Source) {
  Writer.WriteListBegin();
  for (int i = 0; i < Source.SinkCount(); ++i) WritePinPath(Writer, Source.Sinks(i));
  Writer.WriteListEnd();
}

// The window a pin or pin list names in its `Form`: the stored one, else the
// owner of its component.
std::string FormOf(const std::string& Stored, TComponent* Owner) {
  if (!Stored.empty()) return Stored;
  if (Owner != nullptr && Owner->Owner() != nullptr) return Owner->Owner()->Name();
  return Owner != nullptr ? Owner->Name() : std::string();
}

bool PinHasLinks(const TOWPin& Pin) {
  return Pin.IsConnected() || !Pin.StateName().empty();
}

TPropInfo FormProp() {
  TPropInfo p;
  p.Name = "Form";
  p.Kind = TPropKind::String;
  p.Read = [](TPersistent& o, TReader& r) {
    if (auto* pin = dynamic_cast<TOWPin*>(&o))
      pin->SetForm(ReadName(r));
    else
      static_cast<TOWPinList&>(o).SetForm(ReadName(r));
  };
  p.Write = [](const TPersistent& o, TWriter& w) {
    if (auto* pin = dynamic_cast<const TOWPin*>(&o))
      w.WriteIdent(FormOf(pin->Form(), pin->OwnerComponent()));
    else
      w.WriteIdent(FormOf(static_cast<const TOWPinList&>(o).Form(),
                          static_cast<const TOWPinList&>(o).OwnerComponent()));
  };
  // A pin names its window only ahead of links; a pin list always.
  p.Stored = [](const TPersistent& o) {
    auto* pin = dynamic_cast<const TOWPin*>(&o);
    return pin == nullptr || PinHasLinks(*pin);
  };
  return p;
}

TPropInfo StateProp() {
  TPropInfo p;
  p.Name = "State";
  p.Kind = TPropKind::String;
  p.Read = [](TPersistent& o, TReader& r) {
    std::string name = ReadName(r);
    TOWPinRegistry::Of(r).JoinState(&static_cast<TOWPin&>(o), name);
  };
  p.Write = [](const TPersistent& o, TWriter& w) {
    w.WriteString(static_cast<const TOWPin&>(o).StateName());
  };
  p.Stored = [](const TPersistent& o) {
    return !static_cast<const TOWPin&>(o).StateName().empty();
  };
  return p;
}

// "Window.Component.Property._PinN" of a member of List that does not exist
// yet; raises EReadError when the list is not published by its component.
std::string MemberPath(const TOWPinList& List, int Index) {
  TComponent* owner = List.OwnerComponent();
  if (owner != nullptr) {
    for (const TPropInfo& info : owner->PublishedProperties()) {
      if (!info.Object || info.Object(*owner) != &List) continue;
      std::string path = owner->Owner() != nullptr ? owner->Owner()->Name() + "." : "";
      return path + owner->Name() + "." + info.Name + "._Pin" + std::to_string(Index);
    }
  }
  throw EReadError("Stored link for pin " + std::to_string(Index) + " of a pin list of " +
                   std::to_string(List.Count()) + " pins that its component does not publish");
}

// The stored entry of a member that does not exist yet: the source path of a
// sink member, or `Sinks` and the sink paths of a source member.
void ReadMemberLinks(TReader& Reader, TOWPinList& List, int Index) {
  const std::string member = MemberPath(List, Index);
  TOWPinRegistry& registry = TOWPinRegistry::Of(Reader);
  const TValueType t = Reader.NextValue();
  bool wrapped = false;
  if (t == vaList) {
    // A wrapped `Sinks` pair, or a far end in its two-name form.
    const size_t at = Reader.Position();
    Reader.ReadListBegin();
    const TValueType first = Reader.NextValue();
    wrapped = first == vaIdent && Reader.ReadIdent() == "Sinks";
    Reader.SetPosition(at);
    if (wrapped) Reader.ReadListBegin();
  }
  const bool sinks = wrapped || (t == vaIdent && [&] {
                       const size_t at = Reader.Position();
                       const bool tag = Reader.ReadIdent() == "Sinks";
                       Reader.SetPosition(at);
                       return tag;
                     }());
  if (!sinks) {
    const std::string path = ReadPinPath(Reader);
    if (!path.empty()) registry.LinkMember(member, true, path);
    return;
  }
  Reader.ReadIdent();  // Sinks
  if (Reader.NextValue() == vaNil) {
    Reader.ReadValue();
  } else {
    Reader.ReadListBegin();
    while (!Reader.EndOfList()) {
      const std::string path = ReadPinPath(Reader);
      if (!path.empty()) registry.LinkMember(member, false, path);
    }
    Reader.ReadListEnd();
  }
  if (wrapped) Reader.ReadListEnd();
}

// A sink's stored source path (nil: none), linked through the registry.
void ReadSourcePath(TReader& Reader, TOWSinkPin& Sink) {
  std::string path = ReadPinPath(Reader);
  if (!path.empty()) TOWPinRegistry::Of(Reader).LinkSink(&Sink, path);
}

void ReadListedSource(TReader& Reader, TOWSourcePin& Source, int Index) {
  const bool wrapped = Reader.NextValue() == vaList;
  if (wrapped) Reader.ReadListBegin();
  std::string tag = ReadName(Reader);
  if (tag != "Sinks")
    throw EReadError("Invalid entry for pin " + std::to_string(Index) + " of " + Source.Describe() +
                     ": expected Sinks, found " + tag);
  ReadSinkPaths(Reader, Source);
  if (wrapped) Reader.ReadListEnd();
}

// An entry beyond the members that exist so far. While its description loads,
// a component may create the member later (a mixer's channel pins come with
// its Channels, stored after InputPins): the link is held by the member's path.
void ReadLaterMember(TReader& Reader, TOWPinList& List, int Index) {
  TComponent* owner = List.OwnerComponent();
  if (owner == nullptr || !owner->IsLoading())
    throw EReadError("Stored link for pin " + std::to_string(Index) + " of a pin list of " +
                     std::to_string(List.Count()) + " pins" +
                     (owner ? " (" + owner->Name() + ")" : ""));
  ReadMemberLinks(Reader, List, Index);
}

// One entry of a pin list's stored `Pins`, for the member at Index: nil for
// an unlinked member, the source path of a sink, `Sinks` and the sink paths of
// a source (that pair may come wrapped in a list of its own).
void ReadListEntry(TReader& Reader, TOWPinList& List, int Index) {
  if (Reader.NextValue() == vaNil) {
    Reader.ReadValue();
    return;
  }
  if (Index >= List.Count()) {
    ReadLaterMember(Reader, List, Index);
    return;
  }
  TOWPin* pin = List.Pins(Index);
  if (auto* sink = dynamic_cast<TOWSinkPin*>(pin))
    ReadSourcePath(Reader, *sink);
  else if (auto* source = dynamic_cast<TOWSourcePin*>(pin))
    ReadListedSource(Reader, *source, Index);
  else
    Reader.SkipValue();
}

void WriteListEntry(TWriter& Writer, const TOWPin& Pin) {
  if (!Pin.IsConnected()) {
    Writer.WriteValue(vaNil);
  } else if (auto* sink = dynamic_cast<const TOWSinkPin*>(&Pin)) {
    WritePinPath(Writer, sink->SourcePin());
  } else if (auto* source = dynamic_cast<const TOWSourcePin*>(&Pin)) {
    Writer.WriteIdent("Sinks");
    WriteSinkPaths(Writer, *source);
  } else {
    Writer.WriteValue(vaNil);
  }
}

TPropInfo CountProp() {
  TPropInfo count;
  count.Name = "Count";
  count.Kind = TPropKind::Integer;
  // The component has created its pins already; the stored count is a record.
  count.Read = [](TPersistent&, TReader& r) { r.ReadInteger(); };
  count.Write = [](const TPersistent& o, TWriter& w) {
    w.WriteInteger(static_cast<const TOWPinList&>(o).Count());
  };
  return count;
}

TPropInfo PinsProp() {
  TPropInfo pins;
  pins.Name = "Pins";
  pins.Kind = TPropKind::String;
  pins.Read = [](TPersistent& o, TReader& r) {
    auto& list = static_cast<TOWPinList&>(o);
    r.ReadListBegin();
    for (int index = 0; !r.EndOfList(); ++index) ReadListEntry(r, list, index);
    r.ReadListEnd();
  };
  pins.Write = [](const TPersistent& o, TWriter& w) {
    const auto& list = static_cast<const TOWPinList&>(o);
    w.WriteListBegin();
    for (int i = 0; i < list.Count(); ++i) WriteListEntry(w, *list.Pins(i));
    w.WriteListEnd();
  };
  pins.Stored = [](const TPersistent& o) {
    const auto& list = static_cast<const TOWPinList&>(o);
    for (int i = 0; i < list.Count(); ++i)
      if (list.Pins(i)->IsConnected()) return true;
    return false;
  };
  return pins;
}

}  // namespace

std::string TOWPin::Describe() const {
  std::string path = TOWPinRegistry::PinPath(this);
  if (!path.empty()) return path;
  std::string text = "a " + ClassName();
  if (OwnerComponent() != nullptr && !OwnerComponent()->Name().empty())
    text += " of " + OwnerComponent()->Name();
  return text;
}

void TOWPin::GetPublishedProperties(TPropList& List) const {
  TPersistent::GetPublishedProperties(List);
  List.push_back(FormProp());
}

void TOWSourcePin::GetPublishedProperties(TPropList& List) const {
  TOWPin::GetPublishedProperties(List);
  TPropInfo sinks;
  sinks.Name = "SinkPins";
  sinks.Kind = TPropKind::String;
  sinks.Read = [](TPersistent& o, TReader& r) { ReadSinkPaths(r, static_cast<TOWSourcePin&>(o)); };
  sinks.Write = [](const TPersistent& o, TWriter& w) {
    WriteSinkPaths(w, static_cast<const TOWSourcePin&>(o));
  };
  sinks.Stored = [](const TPersistent& o) { return static_cast<const TOWPin&>(o).IsConnected(); };
  List.push_back(sinks);
  List.push_back(StateProp());
}

void TOWSinkPin::GetPublishedProperties(TPropList& List) const {
  TOWPin::GetPublishedProperties(List);
  TPropInfo source;
  source.Name = "SourcePin";
  source.Kind = TPropKind::String;
  source.Read = [](TPersistent& o, TReader& r) { ReadSourcePath(r, static_cast<TOWSinkPin&>(o)); };
  source.Write = [](const TPersistent& o, TWriter& w) {
    WritePinPath(w, static_cast<const TOWSinkPin&>(o).SourcePin());
  };
  source.Stored = [](const TPersistent& o) { return static_cast<const TOWPin&>(o).IsConnected(); };
  List.push_back(source);
  List.push_back(StateProp());
}

void TOWPinList::GetPublishedProperties(TPropList& List) const {
  TPersistent::GetPublishedProperties(List);
  List.push_back(CountProp());
  List.push_back(FormProp());
  List.push_back(PinsProp());
}
