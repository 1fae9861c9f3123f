#include "TPropertyReader.h"

#include "ClassLibError.h"
#include "PropertyTable.h"
#include "TCollection.h"

namespace {

// Sub-objects nested deeper than this are taken for a cycle of Object getters.
constexpr int MaxDepth = 64;

[[noreturn]] void NoSuchProperty(const std::string& Name) {
  throw EReadError("Property " + Name + " does not exist");
}

// Declares Obj's filer properties on Reader and runs the reader of Name, if any.
bool ReadDefinedProperty(TPersistent& Obj, const std::string& Name, TReader& Reader) {
  Reader.ClearDefinedProperties();
  Obj.DefineProperties(Reader);
  const TReaderProc* found = Reader.FindDefinedProperty(Name);
  // Copied: the reader may read nested objects, which redeclare their own.
  TReaderProc proc = found != nullptr ? *found : TReaderProc();
  Reader.ClearDefinedProperties();
  if (!proc) return false;
  proc(Reader);
  return true;
}

void ReadPath(TPersistent& Obj, const std::string& Path, const std::string& FullName,
              TReader& Reader, int Depth) {
  if (Depth > MaxDepth) NoSuchProperty(FullName);
  const size_t dot = Path.find('.');
  const std::string head = Path.substr(0, dot);
  const TPropList props = Obj.PublishedProperties();
  const TPropInfo* info = head.empty() ? nullptr : FindProp(props, head);

  if (info == nullptr) {
    // Filer properties may carry dotted names of their own ("Prop.SubProp").
    if (ReadDefinedProperty(Obj, Path, Reader)) return;
    NoSuchProperty(FullName);
  }

  if (dot != std::string::npos) {
    TPersistent* sub = info->Object ? info->Object(Obj) : nullptr;
    if (sub == nullptr) NoSuchProperty(FullName);
    ReadPath(*sub, Path.substr(dot + 1), FullName, Reader, Depth + 1);
    return;
  }

  if (info->Object && Reader.NextValue() == vaCollection) {
    auto* collection = dynamic_cast<TCollection*>(info->Object(Obj));
    if (collection == nullptr)
      throw EReadError("Invalid property value: " + FullName + " is not a collection");
    ReadCollection(*collection, Reader);
    return;
  }
  if (info->IsCollection) {
    // Let the reader name what it found instead of a collection.
    Reader.ReadCollectionBegin();
  }
  if (!info->Read) throw EReadError("Property " + FullName + " is read-only");
  info->Read(Obj, Reader);
}

void WriteProperties(TPersistent& Obj, const std::string& Prefix, TWriter& Writer, int Depth) {
  if (Depth > MaxDepth)
    throw EWriteError("Sub-objects nested too deeply under " + Prefix + " (a cycle?)");
  for (const TPropInfo& p : Obj.PublishedProperties()) {
    if (p.Stored && !p.Stored(Obj)) continue;
    const std::string name = Prefix + p.Name;
    if (p.Write) {
      Writer.WritePropName(name);
      p.Write(Obj, Writer);
      continue;
    }
    TPersistent* sub = p.Object ? p.Object(Obj) : nullptr;
    if (sub == nullptr) continue;
    if (auto* collection = dynamic_cast<TCollection*>(sub)) {
      Writer.WritePropName(name);
      WriteCollection(*collection, Writer);
    } else {
      WriteProperties(*sub, name + ".", Writer, Depth + 1);
    }
  }
  Writer.TakeDefinedProperties();  // nothing left over from a caller
  Obj.DefineProperties(Writer);
  for (TWriter::TDefined& d : Writer.TakeDefinedProperties()) {
    Writer.WritePropName(Prefix + d.Name);
    d.Write(Writer);
  }
}

}  // namespace

void ReadPropertyValue(TPersistent& Obj, const std::string& DottedName, TReader& Reader) {
  ReadPath(Obj, DottedName, DottedName, Reader, 0);
}

void ReadCollection(TCollection& Collection, TReader& Reader) {
  Reader.ReadCollectionBegin();
  Collection.BeginUpdate();
  try {
    if (!Reader.EndOfList()) Collection.Clear();
    while (!Reader.EndOfList()) {
      // The optional index of the item carries no meaning on reading: items
      // are added in stored order.
      TValueType t = Reader.NextValue();
      if (t == vaInt8 || t == vaInt16 || t == vaInt32) Reader.ReadInteger();
      Reader.ReadListBegin();
      TCollectionItem* item = Collection.Add();
      while (!Reader.EndOfList()) {
        std::string name = Reader.ReadShortString();
        ReadPropertyValue(*item, name, Reader);
      }
      Reader.ReadListEnd();
    }
    Reader.ReadListEnd();
  } catch (...) {
    Collection.EndUpdate();
    throw;
  }
  Collection.EndUpdate();
}

void WritePublishedProperties(TPersistent& Obj, TWriter& Writer) {
  WriteProperties(Obj, "", Writer, 0);
}

void WriteCollection(TCollection& Collection, TWriter& Writer) {
  Writer.WriteCollectionBegin();
  for (int i = 0; i < Collection.Count(); ++i) {
    Writer.WriteListBegin();
    WritePublishedProperties(*Collection.Items(i), Writer);
    Writer.WriteListEnd();
  }
  Writer.WriteListEnd();
}
