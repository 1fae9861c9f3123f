/*
 * These tests cover the per-window pin registry. It resolves dotted paths of window, component,
 * pin property and optional pin-list member to pins, and builds such paths back from pins. It also
 * joins links that are read from stored pin properties. Each test creates components under the
 * fixture's window, feeds writer-built values through ReadProp, then checks links, the pending
 * count and the Boolean values handed to sinks. A link whose far end is missing is held until
 * RetryPending joins it, and RetryPending returns how many it joined.
 */
#include "TOWPinRegistry.h"

#include <gtest/gtest.h>

#include "ClassLibError.h"
#include "PinRegistryFixture.h"
#include "PinTestNodes.h"
#include "TFiler.h"
#include "TPropertyReader.h"

// Members can be named as "_PinN" or "Pin [N]", with or without the space, and matching ignores
// case; with 40 keys the indices run 0..39.
TEST_F(TRegistryTest, FindsPlainPinsAndPinListMembersInBothForms) {
  auto* amp = new TTestNode(FWindow.get(), "ALAmplifier4");
  auto* keys = new TTestKeys(FWindow.get(), "PianoKeys1", 40);
  struct TCase {
    const char* Path;
    TOWPin* Expected;
  };
  // A null result means the path is well formed but names nothing yet, which is different from the
  // paths that throw in the next test.
  const TCase cases[] = {
      {"MainForm.ALAmplifier4.OutputPin", amp->OutputPin()},
      {"MainForm.ALAmplifier4.EnablePin", amp->EnablePin()},
      {"mainform.alamplifier4.inputpin", amp->InputPin()},
      {"MainForm.PianoKeys1.OutputEnablePins._Pin33", keys->Key(33)},
      {"MainForm.PianoKeys1.OutputEnablePins.Pin [33]", keys->Key(33)},
      {"MainForm.PianoKeys1.OutputEnablePins.Pin[0]", keys->Key(0)},
      {"MainForm.PianoKeys1.InputEnablePins._Pin39", keys->Enable(39)},
      // Not there (yet): no component of that name, or no such index so far.
      {"MainForm.ALAmplifier5.OutputPin", nullptr},
      {"MainForm.PianoKeys1.OutputEnablePins._Pin40", nullptr},
  };
  // Streaming the path into the failure message shows which case broke.
  for (const TCase& c : cases) EXPECT_EQ(Registry().FindPin(c.Path), c.Expected) << c.Path;
}

// Unlike a missing component or index, each of these paths has a shape or a property type that no
// later component can make valid, so FindPin throws.
TEST_F(TRegistryTest, RejectsPathsThatCanNeverName_aPin) {
  new TTestNode(FWindow.get(), "ALAmplifier4");
  new TTestKeys(FWindow.get(), "PianoKeys1", 4);
  const char* bad[] = {
      "ALAmplifier4.OutputPin",                         // no window
      "MainForm.ALAmplifier4",                          // no pin
      "MainForm..OutputPin",                            // empty name
      "MainForm.ALAmplifier4.OutputPin.Extra.More",     // too deep
      "MainForm.ALAmplifier4.NoSuchPin",                // no such property
      "MainForm.ALAmplifier4.Name",                     // not a pin
      "MainForm.ALAmplifier4.OutputPin._Pin1",          // not a pin list
      "MainForm.PianoKeys1.OutputEnablePins",           // a list, not a pin
      "MainForm.PianoKeys1.OutputEnablePins._PinX",     // bad member
      "MainForm.PianoKeys1.OutputEnablePins.Pin [-1]",  // bad member
      "OtherForm.ALAmplifier4.OutputPin",               // another window
  };
  // Every malformed path must raise EReadError.
  for (const char* path : bad) EXPECT_THROW(Registry().FindPin(path), EReadError) << path;
}

// PinPath uses the "_PinN" member form and PinDisplayPath uses the "Pin [N]" form; both are built
// from the pin alone.
TEST_F(TRegistryTest, BuildsPathsFromPins) {
  auto* amp = new TTestNode(FWindow.get(), "ALAmplifier4");
  auto* keys = new TTestKeys(FWindow.get(), "PianoKeys1", 40);
  EXPECT_EQ(TOWPinRegistry::PinPath(amp->OutputPin()), "MainForm.ALAmplifier4.OutputPin");
  EXPECT_EQ(TOWPinRegistry::PinPath(keys->Key(33)), "MainForm.PianoKeys1.OutputEnablePins._Pin33");
  EXPECT_EQ(TOWPinRegistry::PinDisplayPath(keys->Key(33)),
            "MainForm.PianoKeys1.OutputEnablePins.Pin [33]");
  IOWLock lock = TOWLock::Create();
  TOWBoolSinkPin loose(amp, lock);  // published under no property
  // A pin reachable from no published property has no path, so PinPath gives an empty string.
  EXPECT_EQ(TOWPinRegistry::PinPath(&loose), "");
}

// Every link is stored at both ends; whichever end is read first, the link is
// joined once and the Boolean value is handed over once.
TEST_F(TRegistryTest, LinkNamedAtBothEndsJoinsOnce) {
  // Each pass starts from a new window, so one pass's registry state cannot join the other pass's
  // link.
  for (bool sourceFirst : {true, false}) {
    SCOPED_TRACE(sourceFirst ? "source read first" : "sink read first");
    // The old window's registry is released while that window still exists, before reset destroys
    // it.
    TOWPinRegistry::Release(FWindow.get());
    FWindow.reset(new TComponent(nullptr));
    FWindow->SetName("MainForm");

    // The source stores one entry per key: vaNil for an unlinked key, or the Sinks tag and a list
    // of sink paths. Here keys 0, 1 and 3 are unlinked and key 2 names the gate.
    auto readSource = [&] {
      auto* keys = new TTestKeys(FWindow.get(), "PianoKeys1", 4);
      // Key 2 is set True beforehand, so the single handover can be seen as {true}.
      keys->Key(2)->SetValue(true);
      ReadProp(*keys, "OutputEnablePins.Pins", [](TWriter& w) {
        w.WriteListBegin();
        w.WriteValue(vaNil);
        w.WriteValue(vaNil);
        w.WriteIdent("Sinks");
        w.WriteListBegin();
        w.WriteIdent("MainForm.Gate1.EnablePin");
        w.WriteListEnd();
        w.WriteValue(vaNil);
        w.WriteListEnd();
      });
    };
    // The sink stores its SourcePin in both member forms through MemberPath; the Form value is
    // checked at the end of the loop.
    auto readSink = [&] {
      auto* gate = new TTestNode(FWindow.get(), "Gate1");
      ReadProp(*gate, "EnablePin.Form", [](TWriter& w) { w.WriteIdent("MainForm"); });
      ReadProp(*gate, "EnablePin.SourcePin", [](TWriter& w) {
        MemberPath(w, "MainForm.PianoKeys1.OutputEnablePins._Pin2",
                   "MainForm.PianoKeys1.OutputEnablePins.Pin [2]");
      });
    };
    if (sourceFirst) {
      readSource();
      // The far end does not exist yet, so the first read holds exactly one link.
      EXPECT_EQ(Registry().PendingCount(), 1);
      readSink();
    } else {
      readSink();
      EXPECT_EQ(Registry().PendingCount(), 1);
      readSource();
    }
    // Both ends name the same link, so joining it from the second read must also drop the end held
    // by the first.
    EXPECT_EQ(Registry().PendingCount(), 0) << "the held end of a joined link stayed pending";
    EXPECT_EQ(Registry().RetryPending(), 0);

    auto* gate = static_cast<TTestNode*>(FWindow->FindComponent("Gate1"));
    auto* keys = static_cast<TTestKeys*>(FWindow->FindComponent("PianoKeys1"));
    // One True, not two, shows the link was joined only once.
    EXPECT_EQ(gate->EnableValues, std::vector<bool>{true});
    EXPECT_EQ(gate->EnablePin()->SourcePin(), keys->Key(2));
    EXPECT_EQ(keys->Key(2)->SinkCount(), 1);
    EXPECT_EQ(gate->EnablePin()->Form(), "MainForm");
  }
}

// A link whose far end does not exist yet is held and joined by RetryPending
// once the far component has been created; a False source still hands False.
TEST_F(TRegistryTest, PendingLinkIsJoinedWhenTheFarEndAppears) {
  auto* sink = new TTestNode(FWindow.get(), "ALBandPass8");
  // Neither GateRadioButton3 nor ALRemoveDC1 exists, so both links are held.
  ReadProp(*sink, "EnablePin.SourcePin",
           [](TWriter& w) { Ident(w, "MainForm.GateRadioButton3.BoolOut"); });
  ReadProp(*sink, "InputPin.SourcePin",
           [](TWriter& w) { Ident(w, "MainForm.ALRemoveDC1.OutputPin"); });
  EXPECT_EQ(Registry().PendingCount(), 2);
  EXPECT_EQ(Registry().RetryPending(), 0);
  auto pending = Registry().PendingLinks();
  ASSERT_EQ(pending.size(), 2u);
  // Each entry reads "sink path -> source path", in the order the links were read.
  EXPECT_EQ(pending[0], "MainForm.ALBandPass8.EnablePin -> MainForm.GateRadioButton3.BoolOut");

  auto* button = new TTestNode(FWindow.get(), "GateRadioButton3");
  // Only the link whose far end now exists is joined; the other stays held.
  EXPECT_EQ(Registry().RetryPending(), 1);
  EXPECT_EQ(Registry().PendingCount(), 1);
  // The new source's value is False, and False is still handed over once.
  EXPECT_EQ(sink->EnableValues, std::vector<bool>{false});
  EXPECT_EQ(sink->EnablePin()->SourcePin(), button->BoolOut());

  auto* dc = new TTestNode(FWindow.get(), "ALRemoveDC1");
  EXPECT_EQ(Registry().RetryPending(), 1);
  EXPECT_EQ(Registry().PendingCount(), 0);
  EXPECT_EQ(sink->InputPin()->SourcePin(), dc->OutputPin());
  // Joining the audio link must not hand the Boolean value over again.
  EXPECT_EQ(sink->EnableValues, std::vector<bool>{false}) << "handed over twice";
}

TEST_F(TRegistryTest, PendingLinkOfADestroyedPinIsDropped) {
  auto* sink = new TTestNode(FWindow.get(), "Sink");
  ReadProp(*sink, "InputPin.SourcePin", [](TWriter& w) { Ident(w, "MainForm.Later.OutputPin"); });
  EXPECT_EQ(Registry().PendingCount(), 1);
  // Freeing the sink drops its held link, so the later component joins nothing.
  sink->Free();
  EXPECT_EQ(Registry().PendingCount(), 0);
  new TTestNode(FWindow.get(), "Later");
  EXPECT_EQ(Registry().RetryPending(), 0);
}

// Held links are kept by path: a pin that no path leads to links at once when
// its far end exists; otherwise it must have a path by the next retry, or the
// retry raises an error and holds nothing.
TEST_F(TRegistryTest, PinWithoutAPathLinksAtOnceOrRaises) {
  auto* amp = new TTestNode(FWindow.get(), "ALAmplifier4");
  IOWLock lock = TOWLock::Create();
  TOWBoolSinkPin loose(amp, lock);  // published under no property
  // The far end exists, so LinkSink joins at once even though the loose pin has no path.
  Registry().LinkSink(&loose, "MainForm.ALAmplifier4.BoolOut");
  EXPECT_EQ(loose.SourcePin(), amp->BoolOut());
  loose.Disconnect();
  Registry().LinkSink(&loose, "MainForm.Later.BoolOut");
  EXPECT_EQ(Registry().PendingCount(), 1);
  // The held link belongs to a pin with no path, so the retry throws and drops it.
  EXPECT_THROW(Registry().RetryPending(), EReadError);
  EXPECT_EQ(Registry().PendingCount(), 0);
  new TTestNode(FWindow.get(), "Later");
  EXPECT_EQ(Registry().RetryPending(), 0);
  // Because the retry dropped the link, creating Later afterwards links nothing.
  EXPECT_FALSE(loose.IsConnected());
}

TEST_F(TRegistryTest, SinkPinListEntriesAndSourceSinkPinsAreRead) {
  auto* a = new TTestNode(FWindow.get(), "A");
  auto* b = new TTestNode(FWindow.get(), "B");
  auto* c = new TTestNode(FWindow.get(), "C");
  auto* selector = new TTestKeys(FWindow.get(), "Selector", 3);
  // A stored Count is ignored; the list keeps its three pins.
  ReadProp(*selector, "InputEnablePins.Count", [](TWriter& w) { w.WriteInteger(88); });
  EXPECT_EQ(selector->InputEnablePins()->Count(), 3) << "Count is a record, not a command";
  ReadProp(*selector, "InputEnablePins.Form", [](TWriter& w) { w.WriteIdent("MainForm"); });
  // In a sink list each entry is either vaNil or a source path; here pin 0 stays unlinked and pin
  // 1 links to A's BoolOut.
  ReadProp(*selector, "InputEnablePins.Pins", [](TWriter& w) {
    w.WriteListBegin();
    w.WriteValue(vaNil);
    w.WriteIdent("MainForm.A.BoolOut");
    w.WriteListEnd();
  });
  EXPECT_EQ(selector->InputEnablePins()->Form(), "MainForm");
  EXPECT_FALSE(selector->Enable(0)->IsConnected());
  EXPECT_EQ(selector->Enable(1)->SourcePin(), a->BoolOut());
  EXPECT_EQ(selector->Values[1], std::vector<bool>{false});

  // A source's SinkPins lists sink paths, and the sinks are linked in the listed order.
  ReadProp(*a, "OutputPin.SinkPins", [](TWriter& w) {
    w.WriteListBegin();
    w.WriteIdent("MainForm.B.InputPin");
    w.WriteIdent("MainForm.C.InputPin");
    w.WriteListEnd();
  });
  EXPECT_EQ(a->OutputPin()->SinkCount(), 2);
  EXPECT_EQ(a->OutputPin()->Sinks(0), b->InputPin());
  EXPECT_EQ(a->OutputPin()->Sinks(1), c->InputPin());
}

TEST_F(TRegistryTest, BadStoredLinksGiveClearErrors) {
  auto* a = new TTestNode(FWindow.get(), "A");
  auto* keys = new TTestKeys(FWindow.get(), "Keys", 2);
  // A link for a pin the list does not have.
  EXPECT_THROW(ReadProp(*keys, "InputEnablePins.Pins",
                        [](TWriter& w) {
                          w.WriteListBegin();
                          w.WriteValue(vaNil);
                          w.WriteValue(vaNil);
                          w.WriteIdent("MainForm.A.BoolOut");
                          w.WriteListEnd();
                        }),
               EReadError);
  // A source entry without the Sinks tag.
  EXPECT_THROW(ReadProp(*keys, "OutputEnablePins.Pins",
                        [](TWriter& w) {
                          w.WriteListBegin();
                          w.WriteIdent("MainForm.A.EnablePin");
                          w.WriteListEnd();
                        }),
               EReadError);
  // A sink naming a sink as its source; an audio sink naming a Boolean source.
  EXPECT_THROW(ReadProp(*a, "InputPin.SourcePin",
                        [](TWriter& w) { Ident(w, "MainForm.Keys.InputEnablePins._Pin0"); }),
               EReadError);
  EXPECT_THROW(
      ReadProp(*a, "InputPin.SourcePin", [](TWriter& w) { Ident(w, "MainForm.A.BoolOut"); }),
      EInvalidOperation);
  EXPECT_THROW(ReadProp(*a, "InputPin.SourcePin", [](TWriter& w) { w.WriteInteger(3); }),
               EReadError);
  // Reading links needs a window.
  TWriter w;
  w.WriteIdent("MainForm.Keys.OutputEnablePins._Pin0");
  TReader r(w.Data());
  EXPECT_THROW(ReadPropertyValue(*a, "EnablePin.SourcePin", r), EReadError);
}

TEST_F(TRegistryTest, StoredStateJoinsTheWindowsNamedStateLink) {
  auto* button = new TTestNode(FWindow.get(), "GateRadioButton12");
  auto* player = new TTestNode(FWindow.get(), "ALRandomWavPlayer1");
  // Both pins name the same state link in this window, so joining hands the button's False to the
  // player.
  ReadProp(*button, "BoolOut.State", [](TWriter& w) { w.WriteString("MainFormLink1"); });
  ReadProp(*player, "StatePin.State", [](TWriter& w) { w.WriteString("MainFormLink1"); });
  EXPECT_EQ(player->StatePin()->StateName(), "MainFormLink1");
  EXPECT_EQ(player->StateValues, std::vector<bool>{false});
  // Later changes reach the player through the state link, with no pin link between the two.
  button->BoolOut()->SetValue(true);
  EXPECT_EQ(player->StateValues, (std::vector<bool>{false, true}));
  ASSERT_NE(player->StatePin()->StateLink(), nullptr);
  EXPECT_EQ(player->StatePin()->StateLink()->PinCount(), 2);
}

// Written links read back into a fresh window give the same network.
TEST_F(TRegistryTest, WrittenLinksReadBackToTheSameNetwork) {
  auto* keys = new TTestKeys(FWindow.get(), "PianoKeys1", 3);
  auto* gate = new TTestNode(FWindow.get(), "Gate1");
  auto* stage = new TTestNode(FWindow.get(), "Stage");
  // Key 1 fans out to two enable pins, the gate's audio feeds the stage, and the gate's BoolOut
  // names a state link.
  keys->Key(1)->Connect(gate->EnablePin());
  keys->Key(1)->Connect(stage->EnablePin());
  gate->OutputPin()->Connect(stage->InputPin());
  gate->BoolOut()->SetStateName("Link9");

  // The end-of-list marker written here is what ends the read loop in load.
  auto save = [](TPersistent& Obj) {
    TWriter w;
    WritePublishedProperties(Obj, w);
    w.WriteListEnd();
    return w.Data();
  };
  auto keysData = save(*keys);
  auto gateData = save(*gate);
  auto stageData = save(*stage);

  // The new window has the same name, so the stored "MainForm..." paths resolve in it.
  TComponentPtr<TComponent> window2(new TComponent(nullptr));
  window2->SetName("MainForm");
  auto load = [&](TPersistent& Obj, const std::vector<uint8_t>& Data) {
    TReader r(Data);
    // Setting the root lets paths resolve; without a root, reading links throws as shown earlier.
    r.SetRoot(window2.get());
    while (!r.EndOfList()) {
      std::string name = r.ReadShortString();
      ReadPropertyValue(Obj, name, r);
    }
  };
  // Sink ends first this time.
  auto* stage2 = new TTestNode(window2.get(), "Stage");
  load(*stage2, stageData);
  auto* gate2 = new TTestNode(window2.get(), "Gate1");
  load(*gate2, gateData);
  auto* keys2 = new TTestKeys(window2.get(), "PianoKeys1", 3);
  load(*keys2, keysData);

  TOWPinRegistry& registry2 = TOWPinRegistry::ForRoot(window2.get());
  // Every link was named at both ends, so none remains held after all three reads.
  EXPECT_EQ(registry2.PendingCount(), 0);
  EXPECT_EQ(keys2->Key(1)->SinkCount(), 2);
  EXPECT_EQ(gate2->EnablePin()->SourcePin(), keys2->Key(1));
  EXPECT_EQ(stage2->EnablePin()->SourcePin(), keys2->Key(1));
  EXPECT_EQ(stage2->InputPin()->SourcePin(), gate2->OutputPin());
  EXPECT_EQ(gate2->BoolOut()->StateName(), "Link9");
  EXPECT_FALSE(keys2->Key(0)->IsConnected());
  // Key 1 of the new keys is False, and the gate received that False exactly once.
  EXPECT_EQ(gate2->EnableValues, std::vector<bool>{false});
  // The second window's registry is released before window2 is destroyed at the end of the scope.
  TOWPinRegistry::Release(window2.get());
}
