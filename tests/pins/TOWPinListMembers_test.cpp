// Stored links of pin-list members that their component creates only later
// while its description loads (a mixer creates its channels' pins when it
// reads its Channels, which are stored after its InputPins).
#include <gtest/gtest.h>

#include "ClassLibError.h"
#include "PinRegistryFixture.h"
#include "PinTestNodes.h"
#include "TFiler.h"
#include "TOWPinRegistry.h"
#include "TPropertyReader.h"

namespace {

// Links to list members name them as "List._PinN" and "List.Pin [N]".
class TLateMemberTest : public TRegistryTest {
 protected:
  // Member writes one link to list member Index in both of its stored spellings, passing them to
  // MemberPath; for "MainForm.Gates.InputEnablePins" and 0 that is
  // "MainForm.Gates.InputEnablePins._Pin0" and "MainForm.Gates.InputEnablePins.Pin [0]".
  static void Member(TWriter& W, const std::string& List, int Index) {
    MemberPath(W, List + "._Pin" + std::to_string(Index),
               List + ".Pin [" + std::to_string(Index) + "]");
  }
};

TEST_F(TLateMemberTest, ASinkMemberStoredBeforeItExistsIsJoinedWhenItIsCreated) {
  auto* keys = new TTestKeys(FWindow.get(), "PianoKeys1", 2);
  auto* late = new TTestKeys(FWindow.get(), "Selector", 1);
  // Selector is put in its loading state before its pins are read, so that links to its missing
  // members are held rather than failing.
  late->SetLoading(true);
  // Key 1 is set True before any link exists, so the later join can be seen handing the value
  // over.
  keys->Key(1)->SetValue(true);
  ReadProp(*late, "InputEnablePins.Pins", [](TWriter& w) {
    w.WriteListBegin();
    // The nil leaves member 0 unlinked; the second entry names member 1, which Selector, built
    // with one input, does not have yet.
    w.WriteValue(vaNil);
    Member(w, "MainForm.PianoKeys1.OutputEnablePins", 1);
    w.WriteListEnd();
  });
  ASSERT_EQ(Registry().PendingCount(), 1);
  EXPECT_EQ(
      Registry().PendingLinks().front(),
      "MainForm.Selector.InputEnablePins._Pin1 -> MainForm.PianoKeys1.OutputEnablePins._Pin1");
  // RetryPending returns how many held links it joined: none while member 1 is still absent.
  EXPECT_EQ(Registry().RetryPending(), 0) << "the member does not exist yet";

  auto* created = new TOWBoolSinkPin(
      late, late->FLock, [late](TOWPin*, bool Value) { late->Values[0].push_back(Value); });
  // Added after the existing input, the new pin becomes member 1, the index the held link names.
  late->InputEnablePins()->Add(created);
  EXPECT_EQ(Registry().RetryPending(), 1);
  EXPECT_TRUE(keys->Key(1)->IsLinkedTo(created));
  EXPECT_TRUE(created->Value()) << "joining hands the source's value over";
  EXPECT_EQ(Registry().PendingCount(), 0);
}

TEST_F(TLateMemberTest, ASourceMembersSinksAreJoinedWhenItIsCreated) {
  auto* sinks = new TTestKeys(FWindow.get(), "Gates", 3);
  // PianoKeys1 starts with no outputs, so every sink in its Sinks list is held until output member
  // 0 is created.
  auto* late = new TTestKeys(FWindow.get(), "PianoKeys1", 0);
  late->SetLoading(true);
  ReadProp(*late, "OutputEnablePins.Pins", [](TWriter& w) {
    w.WriteListBegin();
    w.WriteIdent("Sinks");
    w.WriteListBegin();
    Member(w, "MainForm.Gates.InputEnablePins", 0);
    // Gates' input 0 is named in both spellings, input 2 only as "_Pin2", and input 1 not at all,
    // which must leave it unlinked.
    w.WriteIdent("MainForm.Gates.InputEnablePins._Pin2");
    w.WriteListEnd();
    w.WriteListEnd();
  });
  // Two held links: one per sink, although the first was written in two spellings.
  EXPECT_EQ(Registry().PendingCount(), 2);
  auto* created = new TOWBoolSourcePin(late, late->FLock);
  late->OutputEnablePins()->Add(created);
  EXPECT_EQ(Registry().RetryPending(), 2);
  EXPECT_TRUE(created->IsLinkedTo(sinks->Enable(0)));
  EXPECT_TRUE(created->IsLinkedTo(sinks->Enable(2)));
  EXPECT_FALSE(created->IsLinkedTo(sinks->Enable(1)));
}

TEST_F(TLateMemberTest, AMemberNamedFromBothEndsIsJoinedOnce) {
  auto* keys = new TTestKeys(FWindow.get(), "PianoKeys1", 1);
  auto* late = new TTestKeys(FWindow.get(), "Selector", 0);
  late->SetLoading(true);
  ReadProp(*late, "InputEnablePins.Pins", [](TWriter& w) {
    w.WriteListBegin();
    w.WriteIdent("MainForm.PianoKeys1.OutputEnablePins._Pin0");
    w.WriteListEnd();
  });
  // Selector was built with no members, so Values is sized here to take member 0's values.
  auto* created = new TOWBoolSinkPin(late, late->FLock, [late](TOWPin*, bool Value) {
    late->Values.resize(1);
    late->Values[0].push_back(Value);
  });
  late->InputEnablePins()->Add(created);
  // The source names the member too, now that it exists.
  ReadProp(*keys, "OutputEnablePins.Pins", [](TWriter& w) {
    w.WriteListBegin();
    w.WriteIdent("Sinks");
    w.WriteListBegin();
    Member(w, "MainForm.Selector.InputEnablePins", 0);
    w.WriteListEnd();
    w.WriteListEnd();
  });
  // Reading the source's list joined the link, so the link held from Selector's end is dropped
  // rather than joined again.
  EXPECT_EQ(Registry().RetryPending(), 0) << "already joined from the source's end";
  EXPECT_EQ(Registry().PendingCount(), 0);
  EXPECT_EQ(keys->Key(0)->SinkCount(), 1);
  ASSERT_EQ(late->Values.size(), 1u);
  // A single False shows the value was handed over only once.
  EXPECT_EQ(late->Values[0], std::vector<bool>{false}) << "one hand-over only";
}

TEST_F(TLateMemberTest, AMemberOfTheWrongDirectionIsAClearError) {
  new TTestKeys(FWindow.get(), "PianoKeys1", 1);
  auto* late = new TTestKeys(FWindow.get(), "Selector", 0);
  late->SetLoading(true);
  // Stored as a sink's source path, but the member created is a source.
  ReadProp(*late, "OutputEnablePins.Pins", [](TWriter& w) {
    w.WriteListBegin();
    w.WriteIdent("MainForm.PianoKeys1.OutputEnablePins._Pin0");
    w.WriteListEnd();
  });
  // A source member is created where the stored source path asked for a sink, so the retry throws
  // EReadError naming the held path.
  late->OutputEnablePins()->Add(new TOWBoolSourcePin(late, late->FLock));
  try {
    Registry().RetryPending();
    FAIL() << "joined";
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("MainForm.Selector.OutputEnablePins._Pin0"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
