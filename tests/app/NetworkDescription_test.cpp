// The two stored networks loaded headless: what they hold, how they start,
// and how the key pins switch the harmonic chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ALAmplifier.h"
#include "ALAudioMixer.h"
#include "ALBandPass.h"
#include "ALDelayLine.h"
#include "ALLowPass.h"
#include "NetworkTestKit.h"
#include "TComponentLoader.h"
#include "TLabel.h"
#include "TMemo.h"
#include "TPanel.h"
#include "uKeyFoundry.h"
#include "uMusicControls.h"

using namespace nettest;

namespace {

class NetworkDescriptionTest : public NetworkFixture, public ::testing::WithParamInterface<TBuild> {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    // Loads the window of the build named by the test parameter, so every test starts from a
    // freshly loaded network in its stored state and never sees changes made by an earlier test.
    LoadWindow(GetParam());
  }
  // True only for the SerialAsio build; each expectation that differs between the builds branches
  // on it, for example 200 components for SerialAsio against 201 for Serial.
  bool Second() const { return GetParam() == TBuild::SerialAsio; }

  // Returns the enable output of piano key Key, an index 0..87 into PianoKeys1's 88 pins; the cast
  // lets a test drive the pin with SetValue directly, standing in for the key detector switching
  // it.
  TOWBoolSourcePin* KeyPin(int Key) {
    return static_cast<TOWBoolSourcePin*>(
        Find<TPianoKeys>("PianoKeys1")->OutputEnablePins()->Pins(Key));
  }
};

TEST_P(NetworkDescriptionTest, HoldsEveryComponentKindInItsNumber) {
  std::map<std::string, int> counts;
  // Counts components by class name, so a missing or extra component of any kind shows up as a
  // differing map entry rather than only as a wrong total.
  for (int i = 0; i < Window->ComponentCount(); ++i) ++counts[Window->Components(i)->ClassName()];
  std::map<std::string, int> expected = {{"TALBandPass", 71},
                                         {"TALLowPass", 7},
                                         {"TALAmplifier", 25},
                                         {"TALVisualAmplifier", 4},
                                         {"TALAudioMixer", 3},
                                         {"TALDelayLine", 3},
                                         {"TALRemoveDC", 1},
                                         {"TALChannelSelector", 1},
                                         {"TALRandomWavPlayer", 1},
                                         {"TPianoKeys", 1},
                                         {"TOWORGate", 39},
                                         {"TGateRadioButton", 17},
                                         {"TLabel", 20},
                                         {"TPanel", 4},
                                         {"TMemo", 1},
                                         {"TImage", 1}};
  // The builds differ only in their audio device: SerialAsio holds one ASIO device, Serial a
  // separate DirectSound input and output. The table above sums to 199, which gives the totals of
  // 200 and 201 checked below.
  if (Second()) {
    expected["TALASIOAudioDevice"] = 1;
  } else {
    expected["TALDSAudioIn"] = 1;
    expected["TALDSAudioOut"] = 1;
  }
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(Window->ComponentCount(), Second() ? 200 : 201);
  EXPECT_EQ(Window->Name(), "MainForm");
}

TEST_P(NetworkDescriptionTest, JoinsEveryStoredLinkOnceAndNothingIsLeftHeld) {
  // The SerialAsio build holds one more audio link and one more boolean link than Serial.
  const TLinkSet links = LinksOf(*Window);
  EXPECT_EQ(links.Audio.size(), Second() ? 121u : 120u);
  EXPECT_EQ(links.Boolean.size(), Second() ? 114u : 113u);
  // gtest evaluates the streamed message only when the expectation fails, so front() is called
  // only on a non-empty list.
  EXPECT_TRUE(links.Inconsistent.empty()) << links.Inconsistent.front();
  // Once loading has finished, the window's pin registry must hold no pending entries.
  EXPECT_EQ(TOWPinRegistry::ForRoot(Window.get()).PendingCount(), 0);

  // Each list holds 88 pins, but only the stated number are linked: 2 selector inputs, 2 selector
  // enables and 13 keys, which are the 13 rows of KeyRows below.
  struct TList {
    const char* Component;
    TOWPinList* List;
    int Linked;
  } lists[] = {
      {"ALChannelSelector1", Find<TALChannelSelector>("ALChannelSelector1")->InputPins(), 2},
      {"ALChannelSelector1", Find<TALChannelSelector>("ALChannelSelector1")->InputEnablePins(), 2},
      {"PianoKeys1", Find<TPianoKeys>("PianoKeys1")->OutputEnablePins(), 13},
  };
  for (const TList& l : lists) {
    // The ASSERT ends this test before the loop indexes 88 pins of a shorter list.
    ASSERT_EQ(l.List->Count(), 88) << l.Component;
    int linked = 0;
    for (int i = 0; i < 88; ++i) linked += l.List->Pins(i)->IsConnected() ? 1 : 0;
    EXPECT_EQ(linked, l.Linked) << l.Component;
  }
  // The pins of the mixers' channels are the ones the chains feed.
  auto* mixer6 = Find<TALAudioMixer>("ALAudioMixer6");
  // Index 2 is the last of the three channels, so the comparison below checks that ALBandPass80
  // feeds mixer6's third input.
  ASSERT_EQ(mixer6->Channels()->Count(), 3);
  EXPECT_EQ(static_cast<TOWSinkPin*>(mixer6->InputPins()->Pins(2))->SourcePin(),
            Find<TALBandPass>("ALBandPass80")->OutputPin());
  auto* mixer2 = Find<TALAudioMixer>("ALAudioMixer2");
  EXPECT_EQ(mixer2->Channels()->Count(), 2);
  // ALAudioMixer2 keeps two channels, but nothing is linked to its output.
  EXPECT_FALSE(mixer2->OutputPin()->IsConnected());
}

TEST_P(NetworkDescriptionTest, StartsInTheStoredStartState) {
  EXPECT_EQ(Find<TALChannelSelector>("ALChannelSelector1")->Selected(), 0);
  EXPECT_FALSE(Find<TALRandomWavPlayer>("ALRandomWavPlayer1")->Enable());

  // Only these stages process; every chain stage, delay line and other
  // low-pass passes through, and so does the input amplification slider.
  const std::set<std::string> processing = {
      "ALBandPass4",          "ALLowPass13",         "ALRemoveDC1",   "ALAmplifier1",
      "ALAmplifier2",         "ALAmplifier4",        "A1LAmplifier3", "ALVisualAmplifier1",
      "ALVisualAmplifier197", "ALVisualAmplifier198"};
  // Every stage absent from the set must be disabled, so a stage added to either network fails
  // here until it is listed.
  for (const auto& [name, enabled] : StageStates(*Window))
    EXPECT_EQ(enabled, processing.count(name) == 1) << name;

  struct TSlider {
    const char* Name;
    int Position, Max;
  } sliders[] = {{"ALVisualAmplifier1", 10, 40},
                 {"ALVisualAmplifier7", 10, 30},
                 {"ALVisualAmplifier197", 3, 10},
                 {"ALVisualAmplifier198", 6, 10}};
  // Each slider's position, within 0..Max, is also its amplifier's coefficient; for example,
  // ALVisualAmplifier197 at 3 of 10 multiplies by 3.0.
  for (const TSlider& s : sliders) {
    auto* slider = Find<TALVisualAmplifier>(s.Name);
    EXPECT_EQ(slider->Position(), s.Position) << s.Name;
    EXPECT_EQ(slider->Min(), 0) << s.Name;
    EXPECT_EQ(slider->Max(), s.Max) << s.Name;
    EXPECT_DOUBLE_EQ(slider->Amplifier()->Coefficient(), s.Position) << s.Name;
  }

  // One checked button per group (the radio buttons of one parent).
  std::map<std::string, std::vector<std::string>> checked;
  for (int i = 0; i < Window->ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TGateRadioButton*>(Window->Components(i))) {
      // The ASSERT ends the test on a parentless button, since Parent()->Name() below would
      // dereference null.
      ASSERT_NE(b->Parent(), nullptr) << b->Name() << " was not placed in its parent";
      // Buttons placed directly on the window form one group named "window"; buttons on a panel
      // are grouped under that panel's name.
      const std::string group = b->Parent() == Window.get() ? "window" : b->Parent()->Name();
      if (b->Checked()) checked[group].push_back(b->Name());
      // A button's output pin carries its checked state, which is what switches the stages linked
      // to it.
      EXPECT_EQ(b->OutputPin()->Value(), b->Checked()) << b->Name();
    }
  // Five groups with exactly one checked button each; a second checked button in a group would
  // make its vector longer and fail the comparison.
  EXPECT_EQ(checked,
            (std::map<std::string, std::vector<std::string>>{{"window", {"GateRadioButton1"}},
                                                             {"Panel41", {"GateRadioButton3"}},
                                                             {"Panel42", {"GateRadioButton9"}},
                                                             {"Panel43", {"GateRadioButton13"}},
                                                             {"Panel44", {"GateRadioButton16"}}}));
  EXPECT_EQ(Window->Caption(), "");
  EXPECT_EQ(Window->Memo1->Lines().Count(), 0);
}

// The window's typed fields must point at the same objects that lookup by name returns, so code
// using either way reaches one component.
TEST_P(NetworkDescriptionTest, EveryFieldOfTheWindowIsItsComponent) {
  EXPECT_EQ(static_cast<TComponent*>(Window->Memo1), Window->FindComponent("Memo1"));
  EXPECT_EQ(static_cast<TComponent*>(Window->PianoKeys1), Window->FindComponent("PianoKeys1"));
  EXPECT_EQ(static_cast<TComponent*>(Window->F3Filter2), Window->FindComponent("F3Filter2"));
  EXPECT_EQ(static_cast<TComponent*>(Window->GateRadioButton18),
            Window->FindComponent("GateRadioButton18"));
  // Each device field is null in the build that lacks that device.
  EXPECT_EQ(Window->ALASIOAudioDevice1 != nullptr, Second());
  EXPECT_EQ(Window->ALDSAudioIn1 != nullptr, !Second());
  EXPECT_EQ(Window->ALDSAudioOut1 != nullptr, !Second());
  // Panel controls sit in their panels.
  EXPECT_EQ(static_cast<TComponent*>(Window->ALVisualAmplifier7->Parent()), Window->Panel43);
  EXPECT_EQ(static_cast<TComponent*>(Window->Label285->Parent()), Window->Panel41);
  EXPECT_EQ(static_cast<TComponent*>(Window->Memo1->Parent()), Window.get());
}

// Besides geometry, the builds differ in sample rate, buffer size and two delay lengths, and each
// button caption matches its delay value: 75/100 ms in SerialAsio, 100/150 ms in Serial.
TEST_P(NetworkDescriptionTest, DiffersBetweenTheBuildsWhereTheyDiffer) {
  EXPECT_EQ(Window->Left(), Second() ? 55 : 45);
  EXPECT_EQ(Window->Top(), Second() ? 112 : 103);
  EXPECT_EQ(Window->Height(), Second() ? 618 : 615);
  EXPECT_EQ(Window->Width(), 948);
  EXPECT_EQ(Window->Label9->Left(), Second() ? 266 : 265);
  EXPECT_EQ(Window->Label193->Caption(),
            Second() ? "( .wav 16 Bit Stereo 44100 Hz)" : "( .wav 16 Bit Stereo 11025 Hz)");
  EXPECT_EQ(Window->GateRadioButton5->Caption(), Second() ? "75 ms" : "100 ms");
  EXPECT_EQ(Window->GateRadioButton6->Caption(), Second() ? "100 ms" : "150 ms");
  EXPECT_EQ(Window->ALDelayLine1->DelayValue()->Value(), 50);
  EXPECT_EQ(Window->ALDelayLine2->DelayValue()->Value(), Second() ? 75 : 100);
  EXPECT_EQ(Window->ALDelayLine3->DelayValue()->Value(), Second() ? 100 : 150);
  EXPECT_DOUBLE_EQ(Window->ALBandPass1->FreqHigh(), Second() ? 300.0 : 296.0);
  for (TALAudioMixer* mixer :
       {Window->ALAudioMixer1, Window->ALAudioMixer2, Window->ALAudioMixer6}) {
    EXPECT_TRUE(mixer->AudioFormat()->Enabled()) << mixer->Name();
    // Every checked mixer runs at 44100 Hz with 1024-frame buffers in SerialAsio, and at 11025 Hz
    // with 200-frame buffers in Serial.
    EXPECT_EQ(mixer->AudioFormat()->SampleRate(), Second() ? 44100u : 11025u) << mixer->Name();
    EXPECT_EQ(mixer->AudioFormat()->BufferSize(), Second() ? 1024u : 200u) << mixer->Name();
  }
}

// Channel coefficients are compared in channel order; mixer6 weighs its three inputs 1, 2 and 3.
TEST_P(NetworkDescriptionTest, MixersWeighTheirChannelsAsStored) {
  struct TMixer {
    TALAudioMixer* Mixer;
    std::vector<double> Coefficients;
  } mixers[] = {{Window->ALAudioMixer6, {1.0, 2.0, 3.0}},
                {Window->ALAudioMixer1, {1.0, 1.0}},
                {Window->ALAudioMixer2, {1.0, 1.0}}};
  for (const TMixer& m : mixers) {
    // The ASSERT keeps Items(i) below the channel count before the loop indexes it.
    ASSERT_EQ(m.Mixer->Channels()->Count(), static_cast<int>(m.Coefficients.size()));
    for (size_t i = 0; i < m.Coefficients.size(); ++i)
      EXPECT_DOUBLE_EQ(
          static_cast<TALAudioMixerChannelItem*>(m.Mixer->Channels()->Items(static_cast<int>(i)))
              ->Coefficient(),
          m.Coefficients[i])
          << m.Mixer->Name() << " channel " << i;
  }
}

// The stages that each linked key enables, per chain, in chain order.
struct TKeyRow {
  // Key indexes the 88 enable pins of PianoKeys1.
  int Key;
  std::vector<std::string> ChainA, ChainB, ChainC;
};

// Returns the 13 linked keys with the stages each enables; only rows[1], key 22, depends on the
// build, gaining ALAmplifier7 ahead of ALAmplifier11 in SerialAsio.
std::vector<TKeyRow> KeyRows(bool Second) {
  std::vector<TKeyRow> rows = {
      {21, {"ALBandPass127"}, {"ALBandPass121"}, {"ALAmplifier15", "ALBandPass129"}},
      {22,
       {"ALAmplifier11"},
       {"ALBandPass115", "ALAmplifier24"},
       {"ALAmplifier17", "ALBandPass113"}},
      {24, {"ALAmplifier11"}, {"ALAmplifier6"}, {"ALAmplifier15", "ALBandPass101"}},
      {30, {"ALAmplifier11"}, {"ALBandPass44"}, {"ALAmplifier16", "ALBandPass45"}},
      {33, {"ALBandPass8", "ALAmplifier8"}, {"ALBandPass147"}, {"ALBandPass9"}},
      {34, {"ALAmplifier5", "ALBandPass1"}, {"ALAmplifier9", "ALBandPass3"}, {"ALBandPass9"}},
      {36, {"ALBandPass1", "ALAmplifier14"}, {"ALBandPass17"}, {"ALAmplifier15", "ALBandPass192"}},
      {42,
       {"ALAmplifier7", "ALBandPass156"},
       {"ALBandPass143", "ALAmplifier23"},
       {"ALAmplifier15", "ALBandPass192"}},
      {45, {"ALBandPass166"}, {"ALBandPass167"}, {"ALAmplifier15", "ALBandPass232"}},
      {46,
       {"ALAmplifier5", "ALBandPass181"},
       {"ALBandPass183", "ALAmplifier21"},
       {"ALBandPass192"}},
      {48, {"ALBandPass156"}, {"ALAmplifier6"}, {"ALAmplifier15", "ALBandPass192"}},
      {54,
       {"ALBandPass57"},
       {"ALBandPass223", "ALAmplifier21"},
       {"ALAmplifier15", "ALBandPass232"}},
      {57,
       {"ALBandPass236", "ALAmplifier7"},
       {"ALBandPass237", "ALAmplifier24"},
       {"ALBandPass238", "ALAmplifier15"}},
  };
  // The second build's key 22 also drives OWORGate1, ahead of the gain 0.
  if (Second) rows[1].ChainA = {"ALAmplifier7", "ALAmplifier11"};
  return rows;
}

// Returns the entries of After whose value differs from Before. at() throws std::out_of_range when
// After names a stage missing from Before, so a stage that appears only after a change fails the
// test instead of being silently counted.
std::map<std::string, bool> Changed(const std::map<std::string, bool>& Before,
                                    const std::map<std::string, bool>& After) {
  std::map<std::string, bool> diff;
  for (const auto& [name, value] : After)
    if (Before.at(name) != value) diff[name] = value;
  return diff;
}

// For each row, raising the key must enable exactly that row's stages, and lowering it must
// restore the start state exactly; this also keeps each row's check independent of the rows before
// it.
TEST_P(NetworkDescriptionTest, EachLinkedKeyEnablesExactlyTheStagesOfItsRow) {
  const std::map<std::string, bool> start = StageStates(*Window);
  for (const TKeyRow& row : KeyRows(Second())) {
    SCOPED_TRACE("key " + std::to_string(row.Key));
    KeyPin(row.Key)->SetValue(true);
    std::map<std::string, bool> expected;
    // The map merges duplicates, so a stage named in two chains of one row is expected once; chain
    // order does not matter here.
    for (const auto* chain : {&row.ChainA, &row.ChainB, &row.ChainC})
      for (const std::string& name : *chain) expected[name] = true;
    EXPECT_EQ(Changed(start, StageStates(*Window)), expected);
    KeyPin(row.Key)->SetValue(false);
    EXPECT_TRUE(Changed(start, StageStates(*Window)).empty());
  }
}

// Every key outside the rows must be unlinked, and raising it must change no stage.
TEST_P(NetworkDescriptionTest, KeysWithoutLinksEnableNothing) {
  const std::map<std::string, bool> start = StageStates(*Window);
  std::set<int> linked;
  for (const TKeyRow& row : KeyRows(Second())) linked.insert(row.Key);
  for (int key = 0; key < 88; ++key) {
    if (linked.count(key) != 0) continue;
    EXPECT_FALSE(KeyPin(key)->IsConnected()) << key;
    KeyPin(key)->SetValue(true);
    EXPECT_TRUE(Changed(start, StageStates(*Window)).empty()) << key;
    KeyPin(key)->SetValue(false);
  }
}

// Key 48 is raised before key 42 is lowered. The stages the two keys share (ALBandPass156,
// ALAmplifier15, ALBandPass192) must stay enabled, and ALAmplifier7 and key 42's chain-B stages
// must go off, leaving exactly key 48's row.
TEST_P(NetworkDescriptionTest, ChangingTheKeyTurnsThePreviousKeysStagesOff) {
  const std::map<std::string, bool> start = StageStates(*Window);
  KeyPin(42)->SetValue(true);
  // The note detector switches the new key on, then the old one off.
  KeyPin(48)->SetValue(true);
  KeyPin(42)->SetValue(false);
  const std::map<std::string, bool> expected = {{"ALBandPass156", true},
                                                {"ALAmplifier6", true},
                                                {"ALAmplifier15", true},
                                                {"ALBandPass192", true}};
  EXPECT_EQ(Changed(start, StageStates(*Window)), expected);
}

// Each case checks a button, compares the change against the start state, then rechecks the
// group's start button; that return to start lets one start snapshot serve every case.
TEST_P(NetworkDescriptionTest, RadioGroupsSwitchTheirStages) {
  struct TCase {
    const char* Button;
    // The group's button that was checked at start; it has no link, or it is
    // "2000 Hz", so checking it again restores the start state.
    const char* StartButton;
    std::map<std::string, bool> Changes;  // against the start state
  } cases[] = {
      {"GateRadioButton7", "GateRadioButton9", {{"ALLowPass13", false}}},
      {"GateRadioButton8", "GateRadioButton9", {{"ALLowPass13", false}, {"ALLowPass2", true}}},
      {"GateRadioButton10", "GateRadioButton9", {{"ALLowPass13", false}, {"ALLowPass1", true}}},
      {"GateRadioButton11", "GateRadioButton9", {{"ALLowPass13", false}, {"ALLowPass3", true}}},
      {"GateRadioButton4", "GateRadioButton3", {{"ALDelayLine1", true}}},
      {"GateRadioButton5", "GateRadioButton3", {{"ALDelayLine2", true}}},
      {"GateRadioButton6", "GateRadioButton3", {{"ALDelayLine3", true}}},
      {"GateRadioButton14",
       "GateRadioButton13",
       {{"ALAmplifier3", true}, {"ALVisualAmplifier7", true}}},
      {"GateRadioButton17", "GateRadioButton16", {{"ALLowPass4", true}}},
      {"GateRadioButton15", "GateRadioButton16", {{"ALLowPass5", true}}},
      {"GateRadioButton18", "GateRadioButton16", {{"ALLowPass6", true}}},
  };
  // Captured once; each case must leave the network back in this state, or the cases after it fail
  // too.
  const std::map<std::string, bool> start = StageStates(*Window);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Button);
    Find<TGateRadioButton>(c.Button)->SetChecked(true);
    EXPECT_EQ(Changed(start, StageStates(*Window)), c.Changes);
    Find<TGateRadioButton>(c.StartButton)->SetChecked(true);
    EXPECT_TRUE(Changed(start, StageStates(*Window)).empty());
  }
}

// Both buttons belong to the "window" group: GateRadioButton12 selects channel 1 and enables the
// player, and GateRadioButton1 restores channel 0 and disables it.
TEST_P(NetworkDescriptionTest, FromFileSelectsThePlayerAndInstrumentTheLiveInput) {
  auto* selector = Find<TALChannelSelector>("ALChannelSelector1");
  auto* player = Find<TALRandomWavPlayer>("ALRandomWavPlayer1");
  Find<TGateRadioButton>("GateRadioButton12")->SetChecked(true);
  EXPECT_EQ(selector->Selected(), 1);
  EXPECT_TRUE(player->EnablePin()->Value());
  Find<TGateRadioButton>("GateRadioButton1")->SetChecked(true);
  EXPECT_EQ(selector->Selected(), 0);
  EXPECT_FALSE(player->EnablePin()->Value());
}

// Records links, stage states, the selected channel and the checked buttons, then reloads the
// description with its objects in reverse order; equal results show that a link loads the same
// whichever of its ends is read first.
TEST_P(NetworkDescriptionTest, ReadingEveryLinkFromItsOtherEndFirstGivesTheSameNetwork) {
  const TLinkSet links = LinksOf(*Window);
  const std::map<std::string, bool> stages = StageStates(*Window);
  const int selected = Find<TALChannelSelector>("ALChannelSelector1")->Selected();
  std::set<std::string> checked;
  for (int i = 0; i < Window->ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TGateRadioButton*>(Window->Components(i)))
      if (b->Checked()) checked.insert(b->Name());
  // Destroys the first window so that only the reloaded one exists while it is read.
  Window.reset();

  const std::string reversed = ReverseObjectOrder(DescriptionOf(GetParam()));
  // The ASSERT ensures the reversal changed the text; otherwise the test would reload the same
  // order and prove nothing.
  ASSERT_NE(reversed, DescriptionOf(GetParam()));
  // The last object of the window now comes first.
  EXPECT_LT(reversed.find("object OWORGate39"), reversed.find("object Label13"));
  LoadWindowFromText(GetParam(), reversed);
  const TLinkSet again = LinksOf(*Window);
  EXPECT_EQ(again.Audio, links.Audio);
  EXPECT_EQ(again.Boolean, links.Boolean);
  EXPECT_TRUE(again.Inconsistent.empty());
  EXPECT_EQ(StageStates(*Window), stages);
  EXPECT_EQ(Find<TALChannelSelector>("ALChannelSelector1")->Selected(), selected);
  std::set<std::string> checkedAgain;
  for (int i = 0; i < Window->ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TGateRadioButton*>(Window->Components(i)))
      if (b->Checked()) checkedAgain.insert(b->Name());
  EXPECT_EQ(checkedAgain, checked);
}

// Runs every test above once per build, with test names produced by BuildName.
INSTANTIATE_TEST_SUITE_P(Builds, NetworkDescriptionTest,
                         ::testing::Values(TBuild::Serial, TBuild::SerialAsio), BuildName);

// Takes no build parameter; its test loads only a corrupted text.
class BrokenDescriptionTest : public NetworkFixture {};

TEST_F(BrokenDescriptionTest, AFaultNamesObjectAndLineAndLeavesNoDeviceRunning) {
  std::string text = MainFormSerialDescription();
  // The last object of the window: everything before it, the devices
  // included, has been created when the fault is found.
  const size_t at = text.find("object OWORGate39: TOWORGate");
  ASSERT_NE(at, std::string::npos);
  // 28 is the length of "object OWORGate39: TOWORGate", so the replacement only appends X to the
  // class name and leaves the line count unchanged.
  text.replace(at, 28, "object OWORGate39: TOWORGateX");
  const int line = static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
  try {
    LoadWindowFromText(TBuild::Serial, text);
    // Reached only if the load threw nothing.
    FAIL() << "the description loaded";
  } catch (const EDescriptionError& e) {
    EXPECT_EQ(e.ObjectPath(), "MainForm.OWORGate39");
    EXPECT_EQ(e.Line(), line);
    EXPECT_NE(std::string(e.what()).find("TOWORGateX"), std::string::npos) << e.what();
  }
  // After the failure no window is left, and the system holds no stream even though devices were
  // created before the fault.
  EXPECT_EQ(Window, nullptr);
  EXPECT_TRUE(System->Streams().empty()) << "a device started although loading failed";
}

}  // namespace
