/*
 * Tests ReadPropertyValue, WriteCollection and WritePublishedProperties on a small object model.
 * TGadget is a component with published string, enum, object and collection properties plus filer
 * properties registered in DefineProperties; TFormat and TLink are nested persistent sub-objects,
 * and TChannel is a collection item. A name in the stream may be dotted: the reader walks
 * published object properties to reach the target, then calls either its published setter or a
 * filer property's reader. ApplyAll replays a written name/value stream as a loader would, so one
 * gadget can be written and read into a fresh one.
 */
#include "TPropertyReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ClassLibError.h"
#include "PropertyTable.h"
#include "TCollection.h"
#include "TComponent.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

// Its values match, in order, the names passed to PropEnum for Shape.
enum TShape { shNone, shRound, shSquare };

// A sub-object with a sub-object of its own and a filer property (like a pin's
// "SourcePin").
class TLink : public TPersistent {
 public:
  const std::string& Target() const { return FTarget; }
  // The lambdas capture this, so SourcePin reads and writes this object's FSource; it is stored
  // only when FSource is non-empty.
  void DefineProperties(TFiler& Filer) override {
    TPersistent::DefineProperties(Filer);
    Filer.DefineProperty(
        "SourcePin", [this](TReader& R) { FSource = R.ReadIdent(); },
        [this](TWriter& W) { W.WriteIdent(FSource); }, !FSource.empty());
  }
  // Adds nothing to the base list, so TLink's only stored data is the SourcePin filer property.
  void GetPublishedProperties(TPropList& List) const override {
    TPersistent::GetPublishedProperties(List);
  }
  std::string FTarget;
  std::string FSource;
};

class TFormat : public TPersistent {
 public:
  int32_t BufferSize() const { return FBufferSize; }
  void SetBufferSize(int32_t V) { FBufferSize = V < 1 ? 1 : V; }  // clamps like a real setter
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V) { FEnabled = V; }
  TLink* Link() { return &FLink; }
  void GetPublishedProperties(TPropList& List) const override {
    TPersistent::GetPublishedProperties(List);
    // Link returns the embedded member's address, which is how a dotted name such as
    // AudioFormat.Link.SourcePin reaches TLink's filer property.
    List.push_back(PropInt<TFormat>("BufferSize", &TFormat::BufferSize, &TFormat::SetBufferSize));
    List.push_back(PropBool<TFormat>("Enabled", &TFormat::Enabled, &TFormat::SetEnabled));
    List.push_back(PropObject<TFormat>("Link", &TFormat::Link));
  }
  int32_t FBufferSize = 200;
  bool FEnabled = false;
  TLink FLink;
};

// A channel item: published Enabled, the weight as filer property CoefData.
class TChannel : public TCollectionItem {
 public:
  explicit TChannel(TCollection* C) : TCollectionItem(C) {}
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V) { FEnabled = V; }
  TLink* InputPin() { return &FPin; }
  // CoefData is always stored, as a list holding one float; the reader needs that exact shape but
  // accepts any numeric form inside.
  void DefineProperties(TFiler& Filer) override {
    TCollectionItem::DefineProperties(Filer);
    Filer.DefineProperty(
        "CoefData",
        [this](TReader& R) {
          R.ReadListBegin();
          FCoefficient = R.ReadFloat();
          R.ReadListEnd();
        },
        [this](TWriter& W) {
          W.WriteListBegin();
          W.WriteFloat(FCoefficient);
          W.WriteListEnd();
        },
        true);
  }
  void GetPublishedProperties(TPropList& List) const override {
    TCollectionItem::GetPublishedProperties(List);
    TPropInfo enabled = PropBool<TChannel>("Enabled", &TChannel::Enabled, &TChannel::SetEnabled);
    // Enabled is stored only when false, so enabled channels omit it and keep the default true
    // when loaded.
    enabled.Stored = [](const TPersistent& O) { return !static_cast<const TChannel&>(O).FEnabled; };
    List.push_back(enabled);
    List.push_back(PropObject<TChannel>("InputPin", &TChannel::InputPin));
  }
  double FCoefficient = 1.0;
  bool FEnabled = true;
  TLink FPin;
};

class TGadget : public TComponent {
 public:
  explicit TGadget(TComponent* Owner)
      : TComponent(Owner), FChannels(this, CollectionItemFactory<TChannel>()) {}
  double Gain() const { return FGain; }
  // Negative gains clamp to 0 here, but the CoefficientValue reader writes FGain directly and
  // skips this clamp.
  void SetGain(double V) { FGain = V < 0 ? 0 : V; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { FCaption = V; }
  TShape Shape() const { return FShape; }
  void SetShape(TShape V) { FShape = V; }
  TFormat* AudioFormat() { return &FFormat; }
  TCollection* Channels() { return &FChannels; }
  TChannel* Channel(int I) { return static_cast<TChannel*>(FChannels.Items(I)); }

  void GetPublishedProperties(TPropList& List) const override {
    TComponent::GetPublishedProperties(List);
    List.push_back(PropString<TGadget>("Caption", &TGadget::Caption, &TGadget::SetCaption));
    List.push_back(PropEnum<TGadget, TShape>("Shape", &TGadget::Shape, &TGadget::SetShape,
                                             {"shNone", "shRound", "shSquare"}));
    List.push_back(PropObject<TGadget>("AudioFormat", &TGadget::AudioFormat));
    List.push_back(PropCollection<TGadget>("Channels", &TGadget::Channels));
  }
  void DefineProperties(TFiler& Filer) override {
    TComponent::DefineProperties(Filer);
    Filer.DefineProperty(
        "CoefficientValue", [this](TReader& R) { FGain = R.ReadFloat(); },  // stored directly
        [this](TWriter& W) { W.WriteFloat(FGain); }, true);
    // BuffersAhead is accepted and discarded when reading; with no writer and HasData false it is
    // never written.
    Filer.DefineProperty(
        "BuffersAhead", [](TReader& R) { R.ReadInteger(); }, nullptr, false);
  }

  double FGain = 1.0;
  std::string FCaption;
  TShape FShape = shNone;
  TFormat FFormat;
  TCollection FChannels;
};

// Applies a stream of (name, value) pairs, ended by vaNull, as a loader would.
void ApplyAll(TPersistent& Obj, const Bytes& Data) {
  TReader r(Data);
  // Names are read without a type tag via ReadShortString, and ReadPropertyValue must consume
  // exactly one value after each, or the next name is misread.
  while (!r.EndOfList()) {
    std::string name = r.ReadShortString();
    ReadPropertyValue(Obj, name, r);
  }
  r.ReadListEnd();
  // Fails the test if any bytes remain after the closing vaNull.
  EXPECT_EQ(r.Position(), r.Size());
}

class PropertyReaderTest : public ::testing::Test {
 protected:
  // Each test gets an unowned gadget, freed by TComponentPtr.
  TComponentPtr<TGadget> G{new TGadget(nullptr)};
};

TEST_F(PropertyReaderTest, PlainDottedAndFilerProperties) {
  TWriter w;
  // Name, Left and Top belong to TComponent, yet they come through the same lookup as TGadget's
  // own properties.
  w.WritePropName("Name");
  w.WriteString("Amp1");
  w.WritePropName("caption");  // names ignore case
  w.WriteString("Gain");
  w.WritePropName("Shape");
  w.WriteIdent("shSquare");
  w.WritePropName("AudioFormat.BufferSize");
  w.WriteInteger(-4);  // through the setter, with its clamp
  w.WritePropName("AudioFormat.Enabled");
  w.WriteBoolean(true);
  w.WritePropName("AudioFormat.Link.SourcePin");  // a sub-object's filer property
  w.WriteIdent("MainForm.Amp2.OutputPin");
  w.WritePropName("Left");  // the component's design position
  w.WriteInteger(65310);
  w.WritePropName("Top");
  w.WriteInteger(12);
  w.WritePropName("CoefficientValue");
  w.WriteFloat(-0.5);  // the filer reader stores it without the setter's clamp
  w.WritePropName("BuffersAhead");
  w.WriteInteger(5);
  w.WriteListEnd();
  ApplyAll(*G, w.Data());

  EXPECT_EQ(G->Name(), "Amp1");
  EXPECT_EQ(G->Caption(), "Gain");
  EXPECT_EQ(G->Shape(), shSquare);
  // -4 went through SetBufferSize and was clamped to 1.
  EXPECT_EQ(G->FFormat.BufferSize(), 1);
  EXPECT_TRUE(G->FFormat.Enabled());
  EXPECT_EQ(G->FFormat.FLink.FSource, "MainForm.Amp2.OutputPin");
  EXPECT_EQ(G->DesignLeft(), 65310);
  EXPECT_EQ(G->DesignTop(), 12);
  EXPECT_EQ(G->Gain(), -0.5);
}

TEST_F(PropertyReaderTest, UnknownNamesAreReported) {
  // Covers an unknown top-level name, an unknown leaf, an unknown head, an unknown name beside a
  // filer property, a dot after a non-object property, and the empty name.
  const char* names[] = {
      "Nope", "AudioFormat.Nope", "Nope.BufferSize", "AudioFormat.Link.X", "Caption.Length", ""};
  for (const char* name : names) {
    TWriter w;
    w.WriteInteger(1);
    TReader r(w.Data());
    try {
      ReadPropertyValue(*G, name, r);
      ADD_FAILURE() << name;
    } catch (const EReadError& e) {
      EXPECT_EQ(std::string(e.what()), "Property " + std::string(name) + " does not exist");
    }
  }
}

TEST_F(PropertyReaderTest, WrongValueTypesAreInvalid) {
  // A float from a string, a string and a boolean from integers, a collection from a plain list,
  // and an enum identifier outside the name list.
  const struct {
    const char* Name;
    Bytes Value;
  } cases[] = {
      {"CoefficientValue", {vaString, 1, '1'}},
      {"Caption", {vaInt8, 1}},
      {"AudioFormat.Enabled", {vaInt8, 1}},
      {"Channels", {vaList, vaNull}},
      {"Shape", {vaIdent, 7, 's', 'h', 'O', 'v', 'a', 'l', 'x'}},
  };
  for (const auto& c : cases) {
    TReader r(c.Value);
    try {
      ReadPropertyValue(*G, c.Name, r);
      ADD_FAILURE() << c.Name;
    } catch (const EReadError& e) {
      EXPECT_THAT(e.what(), HasSubstr("Invalid property value")) << c.Name;
    }
  }
}

// Channels = < item CoefData = (2.5) end  item Enabled = False  CoefData = (1.0) end >
Bytes TwoChannels() {
  // Only the second item carries an index; both are read in stream order.
  TWriter w;
  w.WriteCollectionBegin();
  w.WriteListBegin();
  w.WritePropName("CoefData");
  w.WriteListBegin();
  w.WriteFloat(2.5);
  w.WriteListEnd();
  w.WritePropName("InputPin.SourcePin");
  w.WriteIdent("MainForm.Amp3.OutputPin");
  w.WriteListEnd();
  w.WriteInteger(1);  // an item index, which reading ignores
  w.WriteListBegin();
  w.WritePropName("Enabled");
  w.WriteBoolean(false);
  w.WritePropName("CoefData");
  w.WriteListBegin();
  // Stored as vaInt8 3, which ReadFloat turns into 3.0.
  w.WriteInteger(3);  // the integer forms are numbers too
  w.WriteListEnd();
  w.WriteListEnd();
  w.WriteListEnd();
  return w.Data();
}

TEST_F(PropertyReaderTest, CollectionItemsAreReadInPlace) {
  // Reading a non-empty stored collection replaces existing items, so the count is 2, not 3.
  G->Channels()->Add();  // replaced by the stored items
  Bytes data = TwoChannels();
  TReader r(data);
  ReadPropertyValue(*G, "Channels", r);
  EXPECT_EQ(r.Position(), data.size());
  ASSERT_EQ(G->Channels()->Count(), 2);
  EXPECT_EQ(G->Channel(0)->FCoefficient, 2.5);
  // Item 0 stores no Enabled and keeps its default true.
  EXPECT_TRUE(G->Channel(0)->Enabled());
  EXPECT_EQ(G->Channel(0)->FPin.FSource, "MainForm.Amp3.OutputPin");
  EXPECT_EQ(G->Channel(1)->FCoefficient, 3.0);
  EXPECT_FALSE(G->Channel(1)->Enabled());
}

TEST_F(PropertyReaderTest, AnEmptyStoredCollectionKeepsTheItems) {
  G->Channels()->Add();
  // A stored collection with no items leaves the existing item in place.
  Bytes data{vaCollection, vaNull};
  TReader r(data);
  ReadPropertyValue(*G, "Channels", r);
  EXPECT_EQ(G->Channels()->Count(), 1);
}

// Item properties go through the same lookup, with the same error when a name is unknown.
TEST_F(PropertyReaderTest, AnUnknownItemPropertyIsReported) {
  TWriter w;
  w.WriteCollectionBegin();
  w.WriteListBegin();
  w.WritePropName("Weight");
  w.WriteFloat(1.0);
  w.WriteListEnd();
  w.WriteListEnd();
  TReader r(w.Data());
  try {
    ReadPropertyValue(*G, "Channels", r);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Property Weight does not exist");
  }
}

TEST_F(PropertyReaderTest, CoefDataIsWrittenAsAListOfOneExtended) {
  G->Channels()->Add();
  TWriter w;
  WriteCollection(*G->Channels(), w);
  // "CoefData" has length 8; then its list with one extended 1.0, the list end, the item end and
  // the collection end. Enabled is omitted because it is true, and InputPin.SourcePin because
  // FSource is empty.
  Bytes expected{vaCollection, vaList, 8,          'C',    'o',    'e',   'f', 'D', 'a', 't',
                 'a',          vaList, vaExtended, 0,      0,      0,     0,   0,   0,   0,
                 0x80,         0xff,   0x3f,       vaNull, vaNull, vaNull};
  EXPECT_EQ(w.Data(), expected);
}

// Everything written can be read back into a fresh object with the same result.
TEST_F(PropertyReaderTest, WrittenPropertiesReadBackTheSame) {
  G->SetName("Mixer1");
  G->SetCaption("Mix");
  G->SetShape(shRound);
  G->FFormat.SetBufferSize(1024);
  G->FFormat.SetEnabled(true);
  G->FFormat.FLink.FSource = "MainForm.X.OutputPin";
  // DesignTop stays 0, which the checks below expect to be left out of the stream.
  G->SetDesignLeft(65310);
  // Set on the field directly; 0.1 must survive the extended form exactly.
  G->FGain = 0.1;
  {
    Bytes data = TwoChannels();
    TReader r(data);
    ReadPropertyValue(*G, "Channels", r);
  }

  TWriter w;
  WritePublishedProperties(*G, w);
  // WritePublishedProperties does not close the list, so the vaNull ApplyAll stops at is written
  // here.
  w.WriteListEnd();

  TComponentPtr<TGadget> copy(new TGadget(nullptr));
  ApplyAll(*copy, w.Data());
  EXPECT_EQ(copy->Name(), "Mixer1");
  EXPECT_EQ(copy->Caption(), "Mix");
  EXPECT_EQ(copy->Shape(), shRound);
  EXPECT_EQ(copy->FFormat.BufferSize(), 1024);
  EXPECT_TRUE(copy->FFormat.Enabled());
  EXPECT_EQ(copy->FFormat.FLink.FSource, "MainForm.X.OutputPin");
  EXPECT_EQ(copy->DesignLeft(), 65310);
  EXPECT_EQ(copy->DesignTop(), 0);
  EXPECT_EQ(copy->Gain(), 0.1);
  ASSERT_EQ(copy->Channels()->Count(), 2);
  EXPECT_EQ(copy->Channel(0)->FCoefficient, 2.5);
  EXPECT_EQ(copy->Channel(0)->FPin.FSource, "MainForm.Amp3.OutputPin");
  EXPECT_FALSE(copy->Channel(1)->Enabled());

  // And writing the copy gives the same bytes.
  TWriter again;
  WritePublishedProperties(*copy, again);
  again.WriteListEnd();
  // Byte equality requires both the order and the form of the output to depend only on the
  // object's state.
  EXPECT_EQ(again.Data(), w.Data());

  // Unstored values are left out: no "Top", no "Enabled" of an enabled channel,
  // no "BuffersAhead".
  std::string text(w.Data().begin(), w.Data().end());
  // Searching with the length byte matches only a whole name of that length, so "\x03Top" cannot
  // match inside a longer name.
  EXPECT_EQ(text.find("\x03Top"), std::string::npos);
  EXPECT_EQ(text.find("BuffersAhead"), std::string::npos);
  size_t enabled = text.find(
      "\x07"
      "Enabled");
  // AudioFormat.Enabled is written as one 19-byte name, so only the disabled channel's bare
  // "Enabled" has the \x07 prefix.
  ASSERT_NE(enabled, std::string::npos);  // the disabled channel's
  EXPECT_EQ(text.find("\x07"
                      "Enabled",
                      enabled + 1),
            std::string::npos);
  // Sub-object filer properties are written under their full dotted name: 26 bytes here, and 18
  // for InputPin.SourcePin.
  EXPECT_NE(text.find("\x1A"
                      "AudioFormat.Link.SourcePin"),
            std::string::npos);
  EXPECT_NE(text.find("\x12"
                      "InputPin.SourcePin"),
            std::string::npos);
}

}  // namespace
