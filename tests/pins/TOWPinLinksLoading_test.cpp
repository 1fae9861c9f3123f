// Loading descriptions whose objects name pin links: links are joined once,
// whichever end is read first, Boolean values are handed over on joining,
// named state links join, and links that cannot be joined fail the load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PinTestNodes.h"
#include "PropertyTable.h"
#include "TClassRegistry.h"
#include "TComponentLoader.h"
#include "TOWPinRegistry.h"

namespace {

// A stage with a Boolean output that a stored Checked sets while it is read,
// as a radio button does.
class TLinkNode : public TTestNode {
 public:
  explicit TLinkNode(TComponent* AOwner) : TTestNode(AOwner) {}
  bool Checked() const { return BoolOut()->Value(); }
  void SetChecked(bool V) { BoolOut()->SetValue(V); }
  void GetPublishedProperties(TPropList& List) const override {
    TTestNode::GetPublishedProperties(List);
    List.push_back(PropBool<TLinkNode>("Checked", &TLinkNode::Checked, &TLinkNode::SetChecked));
  }
};

// Four Boolean key outputs and four Boolean enable inputs.
class TLinkKeys : public TTestKeys {
 public:
  explicit TLinkKeys(TComponent* AOwner) : TTestKeys(AOwner, "", 4) {}
};

class TLinkWindow : public TComponent {
 public:
  using TComponent::TComponent;
};

class TPinLinksLoadingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterComponentClass<TLinkNode>("TLinkNode");
    RegisterComponentClass<TLinkKeys>("TLinkKeys");
  }
  void SetUp() override { Window = new TLinkWindow(nullptr); }
  void TearDown() override {
    Window->DestroyComponents();
    TOWPinRegistry::Release(Window);
    Window->Free();
  }

  void Load(const std::string& Body) {
    LoadComponentFromText(Window, "object MainForm: TLinkWindow\n" + Body + "end\n");
  }
  TLinkNode* Node(const char* Name) const {
    return dynamic_cast<TLinkNode*>(Window->FindComponent(Name));
  }
  TLinkKeys* Keys() const { return dynamic_cast<TLinkKeys*>(Window->FindComponent("Keys")); }

  TLinkWindow* Window = nullptr;
};

// Each object stores every link it has, so every link is named at both ends.
const char* const SrcObject =
    "  object Src: TLinkNode\n"
    "    Checked = True\n"
    "    OutputPin.Form = MainForm\n"
    "    OutputPin.SinkPins = (\n"
    "      MainForm.Dst1.InputPin\n"
    "      MainForm.Dst2.InputPin)\n"
    "    BoolOut.Form = MainForm\n"
    "    BoolOut.SinkPins = (\n"
    "      MainForm.Dst1.EnablePin\n"
    "      MainForm.Keys.InputEnablePins._Pin2)\n"
    "  end\n";
const char* const Dst1Object =
    "  object Dst1: TLinkNode\n"
    "    InputPin.Form = MainForm\n"
    "    InputPin.SourcePin = MainForm.Src.OutputPin\n"
    "    EnablePin.Form = MainForm\n"
    "    EnablePin.SourcePin = MainForm.Src.BoolOut\n"
    "  end\n";
const char* const Dst2Object =
    "  object Dst2: TLinkNode\n"
    "    InputPin.SourcePin = MainForm.Src.OutputPin\n"
    "    EnablePin.SourcePin = (\n"
    "      MainForm.Keys.OutputEnablePins._Pin1\n"
    "      'MainForm.Keys.OutputEnablePins.Pin [1]')\n"
    "  end\n";
const char* const KeysObject =
    "  object Keys: TLinkKeys\n"
    "    OutputEnablePins.Count = 4\n"
    "    OutputEnablePins.Form = MainForm\n"
    "    OutputEnablePins.Pins = (\n"
    "      nil\n"
    "      Sinks\n"
    "      (\n"
    "        MainForm.Dst2.EnablePin)\n"
    "      nil\n"
    "      nil)\n"
    "    InputEnablePins.Count = 4\n"
    "    InputEnablePins.Form = MainForm\n"
    "    InputEnablePins.Pins = (\n"
    "      nil\n"
    "      nil\n"
    "      (\n"
    "        MainForm.Src.BoolOut\n"
    "        'MainForm.Src.BoolOut')\n"
    "      nil)\n"
    "  end\n";

struct TOrderCase {
  const char* Name;
  std::vector<const char*> Objects;
};

const TOrderCase OrderCases[] = {
    {"SourcesFirst", {SrcObject, KeysObject, Dst1Object, Dst2Object}},
    {"SinksFirst", {Dst2Object, Dst1Object, KeysObject, SrcObject}},
    {"Mixed", {Dst1Object, SrcObject, Dst2Object, KeysObject}},
};

class TLinkOrderTest : public TPinLinksLoadingTest,
                       public ::testing::WithParamInterface<TOrderCase> {};

TEST_P(TLinkOrderTest, EveryOrderGivesTheSameNetwork) {
  std::string body;
  for (const char* object : GetParam().Objects) body += object;
  Load(body);

  TLinkNode* src = Node("Src");
  TLinkNode* dst1 = Node("Dst1");
  TLinkNode* dst2 = Node("Dst2");
  // Each link joined once although it is stored at both ends.
  ASSERT_EQ(src->OutputPin()->SinkCount(), 2);
  EXPECT_TRUE(src->OutputPin()->IsLinkedTo(dst1->InputPin()));
  EXPECT_TRUE(src->OutputPin()->IsLinkedTo(dst2->InputPin()));
  ASSERT_EQ(src->BoolOut()->SinkCount(), 2);
  EXPECT_EQ(dst1->EnablePin()->SourcePin(), src->BoolOut());
  EXPECT_EQ(Keys()->Enable(2)->SourcePin(), src->BoolOut());
  EXPECT_EQ(Keys()->Key(1)->SinkCount(), 1);
  EXPECT_EQ(dst2->EnablePin()->SourcePin(), Keys()->Key(1));
  for (int i : {0, 2, 3}) EXPECT_FALSE(Keys()->Key(i)->IsConnected());
  EXPECT_EQ(TOWPinRegistry::ForRoot(Window).PendingCount(), 0);

  // The source was set True while it was read, before any of its links
  // existed; joining handed True over once to each Boolean sink, and False
  // from the key that is still off.
  EXPECT_EQ(dst1->EnableValues, std::vector<bool>{true});
  EXPECT_EQ(Keys()->Values[2], std::vector<bool>{true});
  EXPECT_EQ(dst2->EnableValues, std::vector<bool>{false});

  // The joined links carry later values.
  Keys()->Key(1)->SetValue(true);
  EXPECT_EQ(dst2->EnableValues, (std::vector<bool>{false, true}));
}

INSTANTIATE_TEST_SUITE_P(Orders, TLinkOrderTest, ::testing::ValuesIn(OrderCases),
                         [](const ::testing::TestParamInfo<TOrderCase>& info) {
                           return std::string(info.param.Name);
                         });

TEST_F(TPinLinksLoadingTest, NamedStateLinkJoinsItsPins) {
  Load(
      "  object Button: TLinkNode\n"
      "    BoolOut.Form = MainForm\n"
      "    BoolOut.State = 'MainFormLink1'\n"
      "  end\n"
      "  object Player: TLinkNode\n"
      "    StatePin.Form = MainForm\n"
      "    StatePin.State = 'MainFormLink1'\n"
      "  end\n");
  TLinkNode* player = Node("Player");
  EXPECT_EQ(player->StateValues, std::vector<bool>{false});  // handed over on joining
  Node("Button")->BoolOut()->SetValue(true);
  EXPECT_EQ(player->StateValues, (std::vector<bool>{false, true}));
  EXPECT_FALSE(player->StatePin()->IsConnected());  // a state link is not a pin link
}

struct TLinkErrorCase {
  const char* Name;
  const char* Body;
  const char* ObjectPath;
  const char* Property;
  int Line;
  const char* Why;
};

// Bodies start on line 2.
const TLinkErrorCase LinkErrorCases[] = {
    // The far component exists, but has no pin of that name.
    {"NoSuchPinNow",
     "  object Src: TLinkNode\n  end\n  object Dst: TLinkNode\n"
     "    InputPin.SourcePin = MainForm.Src.Output\n  end\n",
     "MainForm.Dst", "InputPin.SourcePin", 5, "Output"},
    // The far component never appears.
    {"NoSuchComponent",
     "  object Dst: TLinkNode\n    Checked = False\n"
     "    InputPin.SourcePin = MainForm.Ghost.OutputPin\n  end\n",
     "MainForm.Dst", "InputPin.SourcePin", 4, "MainForm.Ghost.OutputPin"},
    // Held until the far component appears, which then lacks the pin.
    {"NoSuchPinLater",
     "  object Dst: TLinkNode\n    InputPin.SourcePin = MainForm.Src.Output\n  end\n"
     "  object Src: TLinkNode\n  end\n",
     "MainForm.Dst", "InputPin.SourcePin", 3, "Output"},
    // A pin-list index beyond the list.
    {"IndexBeyondList",
     "  object Keys: TLinkKeys\n  end\n  object Dst: TLinkNode\n"
     "    EnablePin.SourcePin = MainForm.Keys.OutputEnablePins._Pin9\n  end\n",
     "MainForm.Dst", "EnablePin.SourcePin", 5, "_Pin9"},
    // An audio input naming a Boolean output.
    {"KindsDiffer",
     "  object Src: TLinkNode\n  end\n  object Dst: TLinkNode\n"
     "    InputPin.SourcePin = MainForm.Src.BoolOut\n  end\n",
     "MainForm.Dst", "InputPin.SourcePin", 5, "MainForm.Src.BoolOut"},
    // A source list naming something that is not a sink.
    {"SinkIsASource",
     "  object Dst: TLinkNode\n  end\n  object Src: TLinkNode\n"
     "    OutputPin.SinkPins = (\n      MainForm.Dst.OutputPin)\n  end\n",
     "MainForm.Src", "OutputPin.SinkPins", 5, "not a sink pin"},
    // A path of another window.
    {"OtherWindow",
     "  object Dst: TLinkNode\n    InputPin.SourcePin = OtherForm.Src.OutputPin\n  end\n",
     "MainForm.Dst", "InputPin.SourcePin", 3, "OtherForm"},
};

class TLinkErrorTest : public TPinLinksLoadingTest,
                       public ::testing::WithParamInterface<TLinkErrorCase> {};

TEST_P(TLinkErrorTest, NamesThePropertyThatHoldsTheLink) {
  const TLinkErrorCase& c = GetParam();
  try {
    Load(c.Body);
    FAIL() << "loaded without an error";
  } catch (const EDescriptionError& e) {
    EXPECT_EQ(e.ObjectPath(), c.ObjectPath) << e.what();
    EXPECT_EQ(e.Property(), c.Property) << e.what();
    EXPECT_EQ(e.Line(), c.Line) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.Why), std::string::npos) << e.what();
  }
  EXPECT_EQ(Window->ComponentCount(), 0);
  EXPECT_EQ(TOWPinRegistry::ForRoot(Window).PendingCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Errors, TLinkErrorTest, ::testing::ValuesIn(LinkErrorCases),
                         [](const ::testing::TestParamInfo<TLinkErrorCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
