/*
 * Checks a loader that builds a component tree from a text or binary description into an existing
 * root window. It creates registered classes and sets published, nested, set, event, collection
 * and filer-defined properties in stored order. It links parents, then calls Loaded on the root
 * and then on each created component once everything is read. Test components record every setter
 * call, parent link and Loaded call in a shared log, and count live stages. The tests can
 * therefore check order, loading state, and that a failed load frees every component it created.
 * Errors arrive as EDescriptionError carrying object path, property and line.
 */
#include "TComponentLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <functional>
#include <string>
#include <vector>

#include "PropertyTable.h"
#include "TClassRegistry.h"
#include "TCollection.h"
#include "TComponent.h"
#include "TFiler.h"

namespace {

// What the test components did, in order.
std::vector<std::string>& Log() {
  // Function-local static, so the log exists before any component writes to it; SetUp clears it
  // before each test.
  static std::vector<std::string> log;
  return log;
}

void Note(const std::string& S) {
  Log().push_back(S);
}

// Test stages alive now.
int LiveStages = 0;

// Counts log entries that start with Prefix; comparing only the first Prefix.size() characters
// acts as a starts-with test.
int CountIn(const std::string& Prefix) {
  return static_cast<int>(std::count_if(Log().begin(), Log().end(), [&](const std::string& s) {
    return s.compare(0, Prefix.size(), Prefix) == 0;
  }));
}

// Reached through the stage's Font object property as Font.Height and Font.Name. Its setters do
// not log, so they are absent from the expected log.
class TLdrFont : public TPersistent {
 public:
  int Height() const { return FHeight; }
  void SetHeight(int V) { FHeight = V; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& V) { FName = V; }
  void GetPublishedProperties(TPropList& List) const override {
    TPersistent::GetPublishedProperties(List);
    List.push_back(PropInt<TLdrFont>("Height", &TLdrFont::Height, &TLdrFont::SetHeight));
    List.push_back(PropString<TLdrFont>("Name", &TLdrFont::Name, &TLdrFont::SetName));
  }

 private:
  int FHeight = -11;
  std::string FName = "Tahoma";
};

// A mixer-like channel: a published weight and the coefficient as a filer
// property holding a one-value list.
class TLdrChannel : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  // Set by the CoefData reader; RawCoefData keeps the stored bytes of that same value for
  // comparison.
  double Coefficient = 1.0;
  std::vector<uint8_t> RawCoefData;
  int Weight() const { return FWeight; }
  void SetWeight(int V) { FWeight = V; }
  void GetPublishedProperties(TPropList& List) const override {
    TCollectionItem::GetPublishedProperties(List);
    List.push_back(PropInt<TLdrChannel>("Weight", &TLdrChannel::Weight, &TLdrChannel::SetWeight));
  }
  void DefineProperties(TFiler& Filer) override {
    TCollectionItem::DefineProperties(Filer);
    Filer.DefineProperty(
        "CoefData",
        [this](TReader& R) {
          // Reads the list once for its value, then rewinds to copy up to 13 raw bytes. It rewinds
          // again and skips the whole value, leaving the reader just past it, as the loader's
          // whole-value check requires.
          const size_t start = R.Position();
          R.ReadListBegin();
          Coefficient = R.ReadFloat();
          R.ReadListEnd();
          R.SetPosition(start);
          // Bounded by R.Size(), so a stream ending early stops the copy instead of reading past
          // its end.
          for (size_t i = 0; i < 13 && R.Position() < R.Size(); ++i)
            RawCoefData.push_back(R.ReadByte());
          R.SetPosition(start);
          R.SkipValue();
        },
        {}, true);
  }

 private:
  int FWeight = 0;
};

enum TLdrMode { mdOff, mdSlow, mdFast };

// A stage with plain, clamped, enumerated, set, nested, event, collection and
// filer properties. Every setter notes its call and whether the component
// was loading at that moment.
class TLdrStage : public TComponent {
 public:
  explicit TLdrStage(TComponent* AOwner)
      : TComponent(AOwner), FChannels(this, CollectionItemFactory<TLdrChannel>()) {
    // Counting live stages lets the error tests check that every stage a failed load created was
    // destroyed.
    ++LiveStages;
  }
  ~TLdrStage() override { --LiveStages; }

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V) { Set("Enabled", FEnabled, V); }
  double Gain() const { return FGain; }
  void SetGain(double V) { Set("Gain", FGain, V); }
  int Position() const { return FPosition; }
  // Clamped to the range in force when it is set.
  void SetPosition(int V) { Set("Position", FPosition, std::clamp(V, FMin, FMax)); }
  int Max() const { return FMax; }
  void SetMax(int V) { Set("Max", FMax, V); }
  TLdrMode Mode() const { return FMode; }
  void SetMode(TLdrMode V) { Set("Mode", FMode, V); }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& V) { Set("Caption", FCaption, V); }
  TLdrFont* Font() { return &FFont; }
  TCollection* Channels() { return &FChannels; }
  TLdrChannel* Channel(int I) { return static_cast<TLdrChannel*>(FChannels.Items(I)); }

  std::vector<std::string> Style;
  std::function<void(int)> OnTick;
  double CoefficientValue = 1.0;
  std::vector<uint8_t> RawCoefficient;
  bool LoadedRan = false;
  TComponent* Parent = nullptr;

  void Loaded() override {
    TComponent::Loaded();
    LoadedRan = true;
    Note("Loaded:" + Name());
    // A stage named Failing throws from Loaded, so a failure after all properties have been read
    // can be tested.
    if (Name() == "Failing") throw EInvalidOperation("device cannot start");
  }
  void SetParentComponent(TComponent* Value) override {
    Parent = Value;
    // Logs child, then parent, with "nil" for a null parent.
    Note("Parent:" + Name() + "<-" + (Value ? Value->Name() : "nil"));
  }
  // Tells the loader to link nested objects to this stage as their parent.
  bool IsParentComponent() const override { return true; }

  void GetPublishedProperties(TPropList& List) const override {
    TComponent::GetPublishedProperties(List);
    List.push_back(PropBool<TLdrStage>("Enabled", &TLdrStage::Enabled, &TLdrStage::SetEnabled));
    List.push_back(PropFloat<TLdrStage>("Gain", &TLdrStage::Gain, &TLdrStage::SetGain));
    List.push_back(PropInt<TLdrStage>("Position", &TLdrStage::Position, &TLdrStage::SetPosition));
    List.push_back(PropInt<TLdrStage>("Max", &TLdrStage::Max, &TLdrStage::SetMax));
    List.push_back(PropEnum<TLdrStage, TLdrMode>("Mode", &TLdrStage::Mode, &TLdrStage::SetMode,
                                                 {"mdOff", "mdSlow", "mdFast"}));
    List.push_back(PropString<TLdrStage>("Caption", &TLdrStage::Caption, &TLdrStage::SetCaption));
    List.push_back(PropObject<TLdrStage>("Font", &TLdrStage::Font));
    List.push_back(PropCollection<TLdrStage>("Channels", &TLdrStage::Channels));
    // Style has a Read but no getter or Write. Its names go straight into the field, without a log
    // entry.
    TPropInfo style;
    style.Name = "Style";
    style.Kind = TPropKind::Set;
    style.Read = [](TPersistent& o, TReader& r) { static_cast<TLdrStage&>(o).Style = r.ReadSet(); };
    List.push_back(style);
    // Takes whatever the root's MethodAddress returned; any_cast throws std::bad_any_cast unless
    // it holds a std::function<void(int)>.
    List.push_back(PropEvent("OnTick", [](TPersistent& o, const std::any& m) {
      static_cast<TLdrStage&>(o).OnTick = std::any_cast<std::function<void(int)>>(m);
    }));
  }

  void DefineProperties(TFiler& Filer) override {
    TComponent::DefineProperties(Filer);
    Filer.DefineProperty(
        "CoefficientValue",
        [this](TReader& R) {
          const size_t start = R.Position();
          // For an extended value, the type byte and its ten data bytes are copied raw. The reader
          // is then rewound so ReadFloat reads the same value again as a double.
          if (R.NextValue() == vaExtended)
            for (int i = 0; i < 11; ++i) RawCoefficient.push_back(R.ReadByte());
          R.SetPosition(start);
          CoefficientValue = R.ReadFloat();
        },
        {}, true);
    // Reads only the type byte of its value: the loader must notice.
    Filer.DefineProperty(
        "Sloppy", [](TReader& R) { R.ReadValue(); }, {}, true);
  }

 private:
  // Assigns first, then logs "Set:<name>.<prop>", adding " loading" when the component is loading
  // at that moment.
  template <class T, class V>
  void Set(const char* Prop, T& Field, const V& Value) {
    Field = Value;
    Note(std::string("Set:") + Name() + "." + Prop + (IsLoading() ? " loading" : ""));
  }
  bool FEnabled = true;
  double FGain = 1.0;
  int FPosition = 0;
  // Position is clamped to FMin..FMax as they stand when it is set, so a Max stored after Position
  // does not widen it.
  int FMin = 0;
  int FMax = 10;
  TLdrMode FMode = mdOff;
  std::string FCaption;
  TLdrFont FFont;
  TCollection FChannels;
};

class TLdrWindow : public TComponent {
 public:
  using TComponent::TComponent;
  int Ticks = 0;
  int Tag() const { return FTag; }
  void SetTag(int V) {
    FTag = V;
    // Logs like the stage setters, but without the window's name.
    Note(std::string("Set:window.Tag") + (IsLoading() ? " loading" : ""));
  }
  void Loaded() override {
    TComponent::Loaded();
    Note("Loaded:" + Name());
  }
  bool IsParentComponent() const override { return true; }
  // Returns a callable only for "StageTick". Any other name gives an empty std::any, which the
  // NoSuchMethod case relies on.
  std::any MethodAddress(const std::string& MethodName) const override {
    if (MethodName == "StageTick")
      return std::function<void(int)>([this](int N) { const_cast<TLdrWindow*>(this)->Ticks += N; });
    return {};
  }
  void GetPublishedProperties(TPropList& List) const override {
    TComponent::GetPublishedProperties(List);
    List.push_back(PropInt<TLdrWindow>("Tag", &TLdrWindow::Tag, &TLdrWindow::SetTag));
  }

 private:
  int FTag = 0;
};

class TComponentLoaderTest : public ::testing::Test {
 protected:
  // Runs once for the suite; both classes stay registered for every test below.
  static void SetUpTestSuite() {
    RegisterComponentClass<TLdrStage>("TLdrStage");
    RegisterComponentClass<TLdrWindow>("TLdrWindow");
  }
  void SetUp() override {
    Log().clear();
    LiveStages = 0;
    // Each test gets a fresh root window, with the log and the live stage count reset.
    Window.reset(new TLdrWindow(nullptr));
  }
  TLdrStage* Stage(const char* Name) {
    // Searches the components the window owns, nested ones included, and yields nullptr for a name
    // that is not a stage.
    return dynamic_cast<TLdrStage*>(Window->FindComponent(Name));
  }
  TComponentPtr<TLdrWindow> Window;
};

// Inner is nested inside Panel1. Stage2 stores Position before Max. The first channel's CoefData
// spans two text lines. #13 joins a character of code 13 between the two quoted pieces of Caption.
const char* const Description =
    "object MainForm: TLdrWindow\n"                                  // 1
    "  Tag = 7\n"                                                    // 2
    "  object Panel1: TLdrStage\n"                                   // 3
    "    Caption = 'Input'#13'delay'\n"                              // 4
    "    object Inner: TLdrStage\n"                                  // 5
    "      Enabled = False\n"                                        // 6
    "      Font.Height = -13\n"                                      // 7
    "      Font.Name = 'Arial'\n"                                    // 8
    "    end\n"                                                      // 9
    "  end\n"                                                        // 10
    "  object Stage2: TLdrStage\n"                                   // 11
    "    Position = 30\n"                                            // 12
    "    Max = 40\n"                                                 // 13
    "    Mode = mdFast\n"                                            // 14
    "    Gain = 0.25\n"                                              // 15
    "    Style = [fsBold, fsItalic]\n"                               // 16
    "    OnTick = StageTick\n"                                       // 17
    "    CoefficientValue = 0.1000000000000000055511151231257827\n"  // 18
    "    Channels = <\n"                                             // 19
    "      item\n"                                                   // 20
    "        CoefData = (\n"                                         // 21
    "          1.0)\n"                                               // 22
    "      end\n"                                                    // 23
    "      item\n"                                                   // 24
    "        Weight = 3\n"                                           // 25
    "        CoefData = (2.5)\n"                                     // 26
    "      end>\n"                                                   // 27
    "  end\n"                                                        // 28
    "end\n";                                                         // 29

TEST_F(TComponentLoaderTest, BuildsTheTreeInStoredOrder) {
  TComponentLoader loader(Window.get());
  loader.LoadFromText(Description);

  EXPECT_EQ(Window->Name(), "MainForm");
  EXPECT_EQ(Window->Tag(), 7);
  ASSERT_EQ(Window->ComponentCount(), 3);  // the window owns every object, nested or not
  ASSERT_EQ(loader.Created().size(), 3u);
  EXPECT_EQ(loader.Created()[0]->Name(), "Panel1");
  EXPECT_EQ(loader.Created()[1]->Name(), "Inner");
  EXPECT_EQ(loader.Created()[2]->Name(), "Stage2");
  // Parents follow the nesting in the text, while ownership stays flat under the window.
  EXPECT_EQ(Stage("Panel1")->Parent, Window.get());
  EXPECT_EQ(Stage("Inner")->Parent, Stage("Panel1"));
  EXPECT_EQ(Stage("Stage2")->Parent, Window.get());

  EXPECT_EQ(Stage("Panel1")->Caption(), "Input\rdelay");
  EXPECT_FALSE(Stage("Inner")->Enabled());
  EXPECT_EQ(Stage("Inner")->Font()->Height(), -13);
  EXPECT_EQ(Stage("Inner")->Font()->Name(), "Arial");
  TLdrStage* s2 = Stage("Stage2");
  // Position is set before Max and clamped to the range then in force.
  EXPECT_EQ(s2->Position(), 10);
  EXPECT_EQ(s2->Max(), 40);
  EXPECT_EQ(s2->Mode(), mdFast);
  EXPECT_EQ(s2->Gain(), 0.25);
  EXPECT_EQ(s2->Style, (std::vector<std::string>{"fsBold", "fsItalic"}));
  ASSERT_TRUE(s2->OnTick);
  // The handler came from the window's MethodAddress, so ticking the stage adds 4 to the window's
  // Ticks.
  s2->OnTick(4);
  EXPECT_EQ(Window->Ticks, 4);

  // Names and parents come first, setters run in stored order while loading,
  // and Loaded runs after everything, the window first, then creation order.
  const std::vector<std::string> expected = {
      "Set:window.Tag loading",
      "Parent:Panel1<-MainForm",
      "Set:Panel1.Caption loading",
      "Parent:Inner<-Panel1",
      "Set:Inner.Enabled loading",
      "Parent:Stage2<-MainForm",
      "Set:Stage2.Position loading",
      "Set:Stage2.Max loading",
      "Set:Stage2.Mode loading",
      "Set:Stage2.Gain loading",
      "Loaded:MainForm",
      "Loaded:Panel1",
      "Loaded:Inner",
      "Loaded:Stage2",
  };
  // Font, Style, OnTick, CoefficientValue and Channels leave no entries, because their writers do
  // not log.
  EXPECT_EQ(Log(), expected);
  // No component is left in loading state once the load ends.
  for (TComponent* c : loader.Created()) EXPECT_FALSE(c->IsLoading());
  EXPECT_FALSE(Window->IsLoading());
}

TEST_F(TComponentLoaderTest, FilerPropertiesReadTheStreamAsStored) {
  LoadComponentFromText(Window.get(), Description);
  TLdrStage* s2 = Stage("Stage2");
  // CoefficientValue: type 5 and the ten bytes of the widened double 0.1.
  const std::vector<uint8_t> coefficient = {5,    0x00, 0xD0, 0xCC, 0xCC, 0xCC,
                                            0xCC, 0xCC, 0xCC, 0xFB, 0x3F};
  // Comparing the raw bytes checks that the filer callback is handed the value exactly as the text
  // was converted to the stream.
  EXPECT_EQ(s2->RawCoefficient, coefficient);
  // The long decimal in the text reads to the double nearest 0.1.
  EXPECT_EQ(s2->CoefficientValue, 0.1);
  // CoefData (1.0): list start, extended 1.0, list end.
  ASSERT_EQ(s2->Channels()->Count(), 2);
  const std::vector<uint8_t> one = {1, 5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F, 0};
  // The first item's CoefData spans two text lines but reaches the callback as one list value.
  EXPECT_EQ(s2->Channel(0)->RawCoefData, one);
  EXPECT_EQ(s2->Channel(0)->Coefficient, 1.0);
  EXPECT_EQ(s2->Channel(1)->Coefficient, 2.5);
  EXPECT_EQ(s2->Channel(1)->Weight(), 3);
}

TEST_F(TComponentLoaderTest, EighteenDigitDecimalsReadAsTheNearestDouble) {
  LoadComponentFromText(Window.get(),
                        "object MainForm: TLdrWindow\n"
                        "  object A: TLdrStage\n"
                        "    CoefficientValue = 0.100000000000000000\n"
                        "    Gain = 3.900000000000000000\n"
                        "  end\n"
                        "end\n");
  // Decimals with 18 fractional digits must come out as the same doubles as the literals 0.1 and
  // 3.9.
  EXPECT_EQ(Stage("A")->CoefficientValue, 0.1);
  EXPECT_EQ(Stage("A")->Gain(), 3.9);
}

struct TLoadErrorCase {
  const char* Name;
  const char* Body;  // objects between the window's header and end
  // Root name first, then the failing object's name, with no intermediate parents: the window owns
  // every object.
  const char* ObjectPath;
  // Empty when the error concerns the object itself rather than one of its properties.
  const char* Property;
  int Line;
  // Text the message must contain.
  const char* Why;
};

// Bodies start on line 2; each creates one or two components before failing.
const TLoadErrorCase LoadErrorCases[] = {
    {"UnknownClass", "  object A: TLdrStage\n  end\n  object X1: TNoSuchClass\n  end\n",
     "MainForm.X1", "", 4, "TNoSuchClass"},
    {"UnknownProperty",
     "  object A: TLdrStage\n  end\n  object B: TLdrStage\n    Gain = 2.0\n    Foo = 1\n  end\n",
     "MainForm.B", "Foo", 6, "Property Foo does not exist"},
    {"WrongKind", "  object A: TLdrStage\n    Gain = 'loud'\n  end\n", "MainForm.A", "Gain", 3,
     "Invalid property value"},
    {"UnknownEnumValue", "  object A: TLdrStage\n    Mode = mdWarp\n  end\n", "MainForm.A", "Mode",
     3, "mdWarp"},
    {"NoSuchMethod", "  object A: TLdrStage\n    OnTick = Missing\n  end\n", "MainForm.A", "OnTick",
     3, "Missing"},
    {"DuplicateName", "  object A: TLdrStage\n  end\n  object a: TLdrStage\n  end\n", "MainForm.a",
     "", 4, "already exists"},
    {"FilerPropertyOfWrongKind", "  object A: TLdrStage\n    CoefficientValue = 'x'\n  end\n",
     "MainForm.A", "CoefficientValue", 3, "Invalid property value"},
    {"MissingSubProperty", "  object A: TLdrStage\n    Font.Width = 3\n  end\n", "MainForm.A",
     "Font.Width", 3, "does not exist"},
    {"ValueNotReadWhole", "  object A: TLdrStage\n    Sloppy = 5\n  end\n", "MainForm.A", "Sloppy",
     3, "not read whole"},
    {"CollectionItemProperty",
     "  object A: TLdrStage\n    Channels = <\n      item\n        Nope = 1\n      end>\n  end\n",
     "MainForm.A", "Channels", 3, "Nope"},
    {"NestedFailure",
     "  object P: TLdrStage\n    object Q: TLdrStage\n      Max = True\n    end\n  end\n",
     "MainForm.Q", "Max", 4, "Invalid property value"},
    {"SyntaxError", "  object A: TLdrStage\n    Gain = 1.0.0\n  end\n", "MainForm.A", "Gain", 3,
     "Invalid number"},
    {"FailingLoaded", "  object A: TLdrStage\n  end\n  object Failing: TLdrStage\n  end\n",
     "MainForm.Failing", "", 4, "device cannot start"},
};

// Each case runs on the fixture's fresh window, so no case sees another case's components.
class TLoadErrorTest : public TComponentLoaderTest,
                       public ::testing::WithParamInterface<TLoadErrorCase> {};

TEST_P(TLoadErrorTest, NamesObjectPropertyLineAndLeavesNothing) {
  const TLoadErrorCase& c = GetParam();
  const std::string text = std::string("object MainForm: TLdrWindow\n") + c.Body + "end\n";
  try {
    LoadComponentFromText(Window.get(), text);
    FAIL() << "loaded without an error";
  } catch (const EDescriptionError& e) {
    EXPECT_EQ(e.ObjectPath(), c.ObjectPath) << e.what();
    EXPECT_EQ(e.Property(), c.Property) << e.what();
    EXPECT_EQ(e.Line(), c.Line) << e.what();
    const std::string message = e.what();
    EXPECT_NE(message.find(c.Why), std::string::npos) << message;
    std::string where = std::string(c.ObjectPath) + (*c.Property ? "." : "") + c.Property;
    EXPECT_EQ(message.rfind(where + " (line " + std::to_string(c.Line) + "): ", 0), 0u) << message;
  }
  // After a failed load, nothing created remains on the window and the window is no longer
  // loading.
  EXPECT_EQ(Window->ComponentCount(), 0);
  EXPECT_FALSE(Window->IsLoading());
  // Every component created was freed, and no after-loading step ran except
  // in the case where that step itself failed.
  EXPECT_EQ(LiveStages, 0);
  // Only FailingLoaded reaches the Loaded calls, since its error is raised by one of them.
  if (std::string(c.Name) != "FailingLoaded") {
    EXPECT_EQ(CountIn("Loaded:"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, TLoadErrorTest, ::testing::ValuesIn(LoadErrorCases),
                         [](const ::testing::TestParamInfo<TLoadErrorCase>& info) {
                           // Names each instance after its case, so a failure report shows which
                           // description failed.
                           return std::string(info.param.Name);
                         });

TEST_F(TComponentLoaderTest, DescriptionOfAnotherWindowClassIsRefused) {
  // The header names a class other than the root's, so the load is refused and nothing is created.
  EXPECT_THROW(LoadComponentFromText(Window.get(), "object MainForm: TOtherForm\nend\n"),
               EDescriptionError);
  EXPECT_EQ(Window->ComponentCount(), 0);
}

TEST_F(TComponentLoaderTest, DeepNestingIsRefusedAndLeavesNothing) {
  // 5,000 levels of collection items, of lists and of objects, each under a
  // stage: refused with a message, never a stack overflow.
  auto repeat = [](const std::string& S, int N) {
    std::string r;
    for (int i = 0; i < N; ++i) r += S;
    return r;
  };
  const int depth = 5000;
  const std::string head = "object MainForm: TLdrWindow\n  object A: TLdrStage\n";
  const std::string tail = "  end\nend\n";
  // Each text opens 5000 levels, of collection items, of parenthesized lists, or of objects, then
  // closes them all. The depth check must refuse it before recursion runs out of stack.
  const std::string texts[] = {
      head + "    Channels = " + repeat("<item Channels = ", depth) + "<>" +
          repeat(" end>", depth) + "\n" + tail,
      head + "    CoefData = " + repeat("(", depth) + repeat(")", depth) + "\n" + tail,
      head + repeat("object B: TLdrStage\n", depth) + repeat("end\n", depth) + tail,
  };
  for (const std::string& text : texts) {
    try {
      LoadComponentFromText(Window.get(), text);
      FAIL() << "accepted";
    } catch (const EDescriptionError& e) {
      EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Window->ComponentCount(), 0);
  }

  // The binary form of collections nested as deep.
  TWriter w;
  // The binary layout used below: class name, object name, properties up to a list end, then
  // children up to a list end.
  w.WriteShortString("TLdrWindow");
  w.WriteShortString("MainForm");
  w.WriteListEnd();
  w.WriteShortString("TLdrStage");
  w.WriteShortString("A");
  for (int i = 0; i < depth; ++i) {
    // Each level writes a Channels property, a collection start and one item's list start.
    w.WritePropName("Channels");
    w.WriteCollectionBegin();
    w.WriteListBegin();
  }
  for (int i = 0; i < depth; ++i) {
    // Per level, one end for the item's properties and one for the collection.
    w.WriteListEnd();
    w.WriteListEnd();
  }
  // Then the ends of A's properties, of A's children and of the window's children.
  for (int i = 0; i < 3; ++i) w.WriteListEnd();
  try {
    TComponentLoader(Window.get()).LoadFromBinary(w.Data());
    FAIL() << "accepted";
  } catch (const EDescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Window->ComponentCount(), 0);
}

TEST_F(TComponentLoaderTest, BinaryStreamLoadsWithoutLineNumbers) {
  TWriter w;
  w.WriteShortString("TLdrWindow");
  w.WriteShortString("Main");
  // The window has no properties, so its property list ends at once and A follows as its child.
  w.WriteListEnd();
  w.WriteShortString("TLdrStage");
  w.WriteShortString("A");
  w.WritePropName("Gain");
  w.WriteFloat(0.5);
  w.WriteListEnd();
  w.WriteListEnd();
  // Ends of A's properties, of A's children and of the window's children.
  w.WriteListEnd();
  TComponentLoader loader(Window.get());
  loader.LoadFromBinary(w.Data());
  EXPECT_EQ(Window->Name(), "Main");
  EXPECT_EQ(Stage("A")->Gain(), 0.5);

  // The same stream cut short: the error has no line and nothing stays.
  TComponentPtr<TLdrWindow> other(new TLdrWindow(nullptr));
  // Drops the last four bytes, so the stream ends while A is being read. The binary form carries
  // no lines, so Line() is 0.
  std::vector<uint8_t> cut(w.Data().begin(), w.Data().end() - 4);
  try {
    TComponentLoader(other.get()).LoadFromBinary(cut);
    FAIL();
  } catch (const EDescriptionError& e) {
    EXPECT_EQ(e.Line(), 0);
    EXPECT_EQ(e.ObjectPath(), "Main.A");
  }
  // The partly loaded A is freed along with everything else the load created.
  EXPECT_EQ(other->ComponentCount(), 0);
}

}  // namespace
