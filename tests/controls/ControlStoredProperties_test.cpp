// The published properties of every control class of the stored networks,
// and the class library's control properties that a description written by
// the original desktop tools may hold.
#include "ControlStoredProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TComponentLoader.h"
#include "TFiler.h"
#include "TForm.h"
#include "TPropertyReader.h"
#include "TTextForm.h"
#include "uMusicControls.h"

namespace {

// Collects the names in the order PublishedProperties returns them. The first test depends on that
// order for its ordered comparison and for its check on the last name.
std::vector<std::string> Names(const TPersistent& Object) {
  std::vector<std::string> names;
  for (const TPropInfo& p : Object.PublishedProperties()) names.push_back(p.Name);
  return names;
}

// Names TXiTrackBar is expected to publish, in the order a description stores them: bounds, then
// the colour set, then slider behaviour (Position through Orientation), then the class library's
// control properties (Align through Visible), then OnChange last. It holds 54 names and also
// begins the list for TALVisualAmplifier.
const std::vector<std::string> TrackBarProperties{"Left",
                                                  "Top",
                                                  "Width",
                                                  "Height",
                                                  "BackColor",
                                                  "TickColor",
                                                  "DisabledTickColor",
                                                  "SlideBorderColor",
                                                  "SlideFaceColor",
                                                  "SlideGradColor",
                                                  "DisabledSlideBorderColor",
                                                  "DisabledSlideFaceColor",
                                                  "DisabledSlideGradColor",
                                                  "DisabledThumbBorderColor",
                                                  "DisabledThumbFaceColor",
                                                  "DisabledThumbGradColor",
                                                  "ThumbBorderColor",
                                                  "ThumbFaceColor",
                                                  "ThumbGradColor",
                                                  "OverThumbBorderColor",
                                                  "OverThumbFaceColor",
                                                  "OverThumbGradColor",
                                                  "DownThumbBorderColor",
                                                  "DownThumbFaceColor",
                                                  "DownThumbGradColor",
                                                  "SmoothCorners",
                                                  "ColorScheme",
                                                  "Position",
                                                  "Min",
                                                  "Max",
                                                  "Frequency",
                                                  "TickStyle",
                                                  "TickMarks",
                                                  "Orientation",
                                                  "Align",
                                                  "Anchors",
                                                  "BorderWidth",
                                                  "Constraints",
                                                  "Ctl3D",
                                                  "Cursor",
                                                  "DragCursor",
                                                  "DragKind",
                                                  "DragMode",
                                                  "Enabled",
                                                  "HelpContext",
                                                  "HelpKeyword",
                                                  "HelpType",
                                                  "Hint",
                                                  "ParentShowHint",
                                                  "PopupMenu",
                                                  "ShowHint",
                                                  "Tag",
                                                  "Visible",
                                                  "OnChange"};

// A is taken by value, so the caller's list stays unchanged and the result is A followed by B. For
// example, the 54 track bar names plus the three amplifier pins give 57 names, with EnablePin
// last.
std::vector<std::string> Concat(std::vector<std::string> A, const std::vector<std::string>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Each control class publishes the properties its description lists; Ordered:
// in that order (the order a description writes and applies them), else
// among the class library's others in any order.
TEST(ControlProperties, EveryControlClassOfTheNetworksPublishesItsListedProperties) {
  // Make creates the control with the given form as its owner, so the test keeps no pointer of its
  // own. Listed holds the names to look for, and Ordered chooses between an exact sequence
  // comparison and a set comparison.
  struct TCase {
    const char* Class;
    std::function<TPersistent*(TForm*)> Make;
    std::vector<std::string> Listed;
    bool Ordered;
  };
  // TGateRadioButton is the only unordered case, so only the presence of its names is checked, not
  // their order among the others.
  const TCase cases[] = {
      {"TXiTrackBar", [](TForm* F) { return new TXiTrackBar(F); }, TrackBarProperties, true},
      {"TALVisualAmplifier", [](TForm* F) { return new TALVisualAmplifier(F); },
       Concat(TrackBarProperties, {"InputPin", "OutputPin", "EnablePin"}), true},
      {"TOWORGate",
       [](TForm* F) { return new TOWORGate(F); },
       {"Enable", "EnablePin", "InputPin1", "InputPin2", "InputPin3", "InputPin4", "InputPin5",
        "InputPin6", "InputPin7", "OutputPin"},
       true},
      {"TGateRadioButton",
       [](TForm* F) { return new TGateRadioButton(F); },
       {"Caption", "Checked", "Color", "Font", "Enabled", "TabStop", "OnClick", "OutputPin"},
       false},
      {"TALChannelSelector",
       [](TForm* F) { return new TALChannelSelector(F); },
       {"OutputPin", "InputPins", "InputEnablePins", "ChannelCount"},
       true},
      {"TALRandomWavPlayer",
       [](TForm* F) { return new TALRandomWavPlayer(F); },
       {"Enable", "EnablePin", "NextSongInterval", "WaveFolder", "OutputPin"},
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Class);
    // Each case gets a fresh form, so controls from one case never share an owner with the next.
    TComponentPtr<TForm> form{new TForm(nullptr)};
    const std::vector<std::string> names = Names(*c.Make(form.get()));
    // Filtering keeps the published order and drops any inherited name not in the list. A listed
    // name the class does not publish is simply missing from the result, and the comparison below
    // fails on it.
    std::vector<std::string> listed;
    for (const std::string& n : names)
      if (std::find(c.Listed.begin(), c.Listed.end(), n) != c.Listed.end()) listed.push_back(n);
    if (c.Ordered) {
      // The class's own list ends the table (after the base classes' own).
      EXPECT_EQ(listed, c.Listed);
      // The last published name must be the last listed one, so nothing is published after the
      // class's own list. For TALVisualAmplifier that is EnablePin, and for TOWORGate it is
      // OutputPin.
      EXPECT_EQ(names.back(), c.Listed.back());
    } else {
      // Sorting both copies compares them as multisets. Order is ignored, but a missing name or
      // one published twice still fails.
      std::vector<std::string> want = c.Listed, got = listed;
      std::sort(want.begin(), want.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want);
    }
  }
}

class StoredControlProperties : public ::testing::Test {
 protected:
  // Each test gets its own form, which Load fills from a description.
  TComponentPtr<TForm> Form{new TForm(nullptr)};

  // The description of a window holding one track bar with Body.
  static std::string Window(const std::string& Body) {
    // Body must supply its own indentation and line ends. For example, Body "    Tag = 5\n" gives
    // a form holding one TXiTrackBar named Bar whose only property line is Tag = 5.
    return "object Form: TForm\n  object Bar: TXiTrackBar\n" + Body + "  end\nend\n";
  }
  TXiTrackBar* Load(const std::string& Body) {
    LoadComponentFromText(Form.get(), Window(Body));
    // Loader exceptions pass straight through to the caller. The dynamic_cast yields null when no
    // component named Bar exists or it is not a TXiTrackBar, which is what the callers assert
    // against.
    return dynamic_cast<TXiTrackBar*>(Form->FindComponent("Bar"));
  }
  // The bar's stored properties as text lines.
  static std::string Written(TXiTrackBar& Bar) {
    // The stream is built in the shape of a stored object: class name, object name, the
    // properties, one list end closing the properties and a second closing the (empty) child list.
    TWriter w;
    w.WriteShortString("TXiTrackBar");
    w.WriteShortString("Bar");
    WritePublishedProperties(Bar, w);
    w.WriteListEnd();
    w.WriteListEnd();
    // The TPF0 signature goes in front of the object data, because ObjectBinaryToText reads a
    // complete binary description.
    std::vector<uint8_t> data{'T', 'P', 'F', '0'};
    data.insert(data.end(), w.Data().begin(), w.Data().end());
    return ObjectBinaryToText(data);
  }
};

// A description naming every one of them loads with the class library's
// values, and writing the bar back gives each value that differs from its
// default, and no other.
TEST_F(StoredControlProperties, EveryClassLibraryPropertyLoadsAndIsWrittenBackWhereItDiffers) {
  // Only the values kept in StoredProperties are asserted below. Enabled, Hint, ParentShowHint,
  // ShowHint, Tag and Visible are loaded but neither read back nor searched for in the written
  // text.
  const std::string body =
      "    Align = alClient\n"
      "    Anchors = [akLeft, akRight, akBottom]\n"
      "    BorderWidth = 3\n"
      "    Constraints.MaxHeight = 60\n"
      "    Constraints.MinWidth = 20\n"
      "    Ctl3D = False\n"
      "    Cursor = crHandPoint\n"
      "    DragCursor = -30\n"
      "    DragKind = dkDock\n"
      "    DragMode = dmAutomatic\n"
      "    Enabled = False\n"
      "    HelpContext = 7\n"
      "    HelpKeyword = 'gain'\n"
      "    HelpType = htKeyword\n"
      "    Hint = 'Level'\n"
      "    ParentShowHint = False\n"
      "    PopupMenu = Menu1\n"
      "    ShowHint = True\n"
      "    Tag = 5\n"
      "    Visible = False\n";
  TXiTrackBar* bar = nullptr;
  // If loading throws, the test stops here with bar still null instead of dereferencing it.
  ASSERT_NO_THROW(bar = Load(body));
  ASSERT_NE(bar, nullptr);
  const TControlStoredProperties& s = bar->StoredProperties();
  EXPECT_EQ(s.Align, alClient);
  // Anchors is held as a bit set with one bit per anchor value. This one has the akLeft, akRight
  // and akBottom bits set and the akTop bit clear.
  EXPECT_EQ(s.Anchors, (1u << akLeft) | (1u << akRight) | (1u << akBottom));
  EXPECT_EQ(s.BorderWidth, 3);
  EXPECT_EQ(s.Constraints.MaxHeight(), 60);
  EXPECT_EQ(s.Constraints.MinWidth(), 20);
  EXPECT_FALSE(s.Ctl3D);
  // The cursor name crHandPoint is stored as its number, -21. DragCursor, given as the number -30
  // in the description, is stored unchanged.
  EXPECT_EQ(s.Cursor, -21);
  EXPECT_EQ(s.DragCursor, -30);
  EXPECT_EQ(s.DragKind, dkDock);
  EXPECT_EQ(s.DragMode, dmAutomatic);
  EXPECT_EQ(s.HelpContext, 7);
  EXPECT_EQ(s.HelpKeyword, "gain");
  EXPECT_EQ(s.HelpType, htKeyword);
  // PopupMenu keeps the referenced name as text. No component named Menu1 exists in the window,
  // yet the load succeeds.
  EXPECT_EQ(s.PopupMenu, "Menu1");

  // Each expected line is searched for as a substring of the whole text. Cursor must come back as
  // the name crHandPoint even though it is held as -21, and DragCursor as the plain number -30.
  const std::string text = Written(*bar);
  for (const char* line :
       {"Align = alClient", "Anchors = [akLeft, akRight, akBottom]", "BorderWidth = 3",
        "Constraints.MaxHeight = 60", "Constraints.MinWidth = 20", "Ctl3D = False",
        "Cursor = crHandPoint", "DragCursor = -30", "DragKind = dkDock", "DragMode = dmAutomatic",
        "HelpContext = 7", "HelpKeyword = 'gain'", "HelpType = htKeyword", "PopupMenu = Menu1"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  // Constraints are written one sub-value at a time, so MaxWidth, left at its default, must not
  // appear.
  EXPECT_EQ(text.find("Constraints.MaxWidth"), std::string::npos) << text;
}

TEST_F(StoredControlProperties, DefaultsAreNotWrittenAndWrongValuesNameTheProperty) {
  // Both values are written out explicitly, yet each equals its default. The search below expects
  // neither to be written back, like every property that was never set.
  TXiTrackBar* bar = Load("    Cursor = crDefault\n    Anchors = [akLeft, akTop]\n");
  ASSERT_NE(bar, nullptr);
  const std::string text = Written(*bar);
  for (const char* name :
       {"Align", "Anchors", "BorderWidth", "Constraints", "Ctl3D", "Cursor", "DragCursor",
        "DragKind", "DragMode", "HelpContext", "HelpKeyword", "HelpType", "PopupMenu"})
    EXPECT_EQ(text.find(std::string(name) + " ="), std::string::npos) << name << " in\n" << text;
  // Body is one property line with an identifier the property does not know. Value is that
  // identifier, which the error message must contain.
  struct TBad {
    const char* Body;
    const char* Value;
  };
  for (const TBad& bad :
       {TBad{"    Cursor = crPointy\n", "crPointy"}, TBad{"    Align = alMiddle\n", "alMiddle"},
        TBad{"    Anchors = [akLeft, akCentre]\n", "akCentre"}}) {
    // Each bad case loads into a fresh form, so a bar left half-loaded by one failure does not
    // reach the next case.
    TComponentPtr<TForm> form{new TForm(nullptr)};
    try {
      LoadComponentFromText(form.get(), Window(bad.Body));
      // This line is reached only when the load did not throw.
      ADD_FAILURE() << "loaded " << bad.Body;
    } catch (const EClassLibError& e) {
      // Only EClassLibError is caught, so any other exception type escapes and fails the test.
      EXPECT_NE(std::string(e.what()).find(bad.Value), std::string::npos) << e.what();
    }
  }
}

}  // namespace
