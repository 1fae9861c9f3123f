#include "TOWPins.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ClassLibError.h"
#include "DiscardedErrors.h"
#include "PinTestNodes.h"

namespace {

class TPinsTest : public ::testing::Test {
 protected:
  TTestNode* Make(const std::string& Name) { return new TTestNode(FWindow.get(), Name); }
  TComponentPtr<TComponent> FWindow{new TComponent(nullptr)};
};

// A data buffer for supplied-buffer operations.
class TTestBuffer : public TOWDataBuffer {};

}  // namespace

TEST_F(TPinsTest, SourceDeliversTheSameOperationToEverySinkInLinkOrder) {
  TTestNode* a = Make("A");
  TTestNode* b = Make("B");
  TTestNode* c = Make("C");
  a->OutputPin()->Connect(b->InputPin());
  a->OutputPin()->Connect(c->InputPin());
  std::vector<std::string> order;
  b->OnInput = [&](const IOWNotifyOperation&) -> uint8_t {
    order.push_back("B");
    return 7;
  };
  c->OnInput = [&](const IOWNotifyOperation&) -> uint8_t {
    order.push_back("C");
    return 9;
  };
  auto op = MakeOperation<TOWStartWaveOperation>();
  EXPECT_EQ(a->OutputPin()->Notify(op), 9) << "the result is the last handler's";
  ASSERT_EQ(b->Received.size(), 1u);
  ASSERT_EQ(c->Received.size(), 1u);
  EXPECT_EQ(b->Received[0].get(), op.get());
  EXPECT_EQ(c->Received[0].get(), op.get());
  EXPECT_EQ(order, (std::vector<std::string>{"B", "C"}));
  EXPECT_TRUE(a->OutputPin()->IsConnected());
  EXPECT_EQ(a->OutputPin()->SinkCount(), 2);
}

TEST_F(TPinsTest, SinkNotifyGoesUpstreamToTheSourcesHandler) {
  TTestNode* a = Make("A");
  TTestNode* b = Make("B");
  auto pump = MakeOperation<TOWMasterPumpOperation>(b);
  EXPECT_EQ(b->InputPin()->Notify(pump), 0) << "an unlinked input sends nowhere";
  EXPECT_TRUE(a->FromDownstream.empty());
  a->OutputPin()->Connect(b->InputPin());
  b->InputPin()->Notify(pump);
  ASSERT_EQ(a->FromDownstream.size(), 1u);
  EXPECT_EQ(a->FromDownstream[0].get(), pump.get());
  EXPECT_TRUE(OperationIs<TOWMasterPumpOperation>(a->FromDownstream[0]));
}

TEST_F(TPinsTest, OperationsAreRecognisedByClassWithSubclassesCountingAsTheirBase) {
  IOWNotifyOperation endStop = MakeOperation<TOWEndStopOperation>();
  EXPECT_TRUE(OperationIs<TOWStopOperation>(endStop));
  EXPECT_TRUE(OperationIs<TOWStartOperation>(MakeOperation<TOWStartWaveOperation>()));
  EXPECT_FALSE(OperationIs<TOWStartWaveOperation>(MakeOperation<TOWStartOperation>()));
  EXPECT_FALSE(OperationIs<TOWSLPauseOperation>(MakeOperation<TOWSLResumeOperation>()));
}

// SendBuffer wraps the buffer in a new supplied-buffer operation and discards
// any error raised downstream; a failing branch does not cost the other sinks
// their buffer.
TEST_F(TPinsTest, SendBufferDiscardsDownstreamErrors) {
  struct TCase {
    const char* Name;
    std::function<void()> Throw;
  };
  const TCase cases[] = {
      {"class-library error", [] { throw EClassLibError("stage failed"); }},
      {"std error", [] { throw std::runtime_error("bad"); }},
      {"non-standard", [] { throw 42; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestNode* a = Make("");
    TTestNode* bad = Make("");
    TTestNode* good = Make("");
    a->OutputPin()->Connect(bad->InputPin());
    a->OutputPin()->Connect(good->InputPin());
    bad->OnInput = [&](const IOWNotifyOperation&) -> uint8_t {
      c.Throw();
      return 0;
    };
    auto buffer = std::make_shared<TTestBuffer>();
    const uint64_t discarded = DiscardedErrorCount("a buffer delivery");
    EXPECT_NO_THROW(a->OutputPin()->SendBuffer(buffer));
    // Discarded, but counted.
    EXPECT_EQ(DiscardedErrorCount("a buffer delivery"), discarded + 1);
    ASSERT_EQ(good->Received.size(), 1u);
    auto* supplied = OperationAs<TOWSuppliedBufferOperation>(good->Received[0]);
    ASSERT_NE(supplied, nullptr);
    EXPECT_EQ(supplied->Buffer.get(), buffer.get());
    EXPECT_EQ(bad->Received[0].get(), good->Received[0].get());
  }
}

// A stop forwarded by a middle component reaches the caller with the error
// that a component further down raised; a buffer through the same chain does
// not.
TEST_F(TPinsTest, ForwardedStopLetsDownstreamErrorsThrough) {
  TTestNode* a = Make("A");
  TTestNode* middle = Make("M");
  TTestNode* d = Make("D");
  a->OutputPin()->Connect(middle->InputPin());
  middle->OutputPin()->Connect(d->InputPin());
  middle->OnInput = [&](const IOWNotifyOperation& Op) -> uint8_t {
    return middle->OutputPin()->Notify(Op);
  };
  d->OnInput = [](const IOWNotifyOperation&) -> uint8_t { throw EInvalidOperation("cannot stop"); };

  EXPECT_THROW(a->OutputPin()->SendStop(), EInvalidOperation);
  ASSERT_EQ(d->Received.size(), 1u);
  EXPECT_TRUE(OperationIs<TOWStopOperation>(d->Received[0]));
  // The sender's lock is whole again after the error went through.
  auto section = a->FLock->WriteLock();
  EXPECT_TRUE(section);
  section.Release();

  EXPECT_NO_THROW(a->OutputPin()->SendBuffer(std::make_shared<TTestBuffer>()));
  EXPECT_EQ(d->Received.size(), 2u);
}

TEST_F(TPinsTest, BoolSourceSendsOnlyOnChange) {
  TTestNode* a = Make("A");
  TTestNode* b = Make("B");
  EXPECT_FALSE(a->BoolOut()->Value());
  a->BoolOut()->Connect(b->EnablePin());
  ASSERT_EQ(b->EnableValues, std::vector<bool>{false});

  for (bool v : {false, true, true, false, false, true}) a->BoolOut()->SetValue(v);
  EXPECT_EQ(b->EnableValues, (std::vector<bool>{false, true, false, true}));
  EXPECT_TRUE(b->EnablePin()->Value());
}

// A newly linked sink receives the source's current value through its
// ordinary handler, False included, exactly once per link.
TEST_F(TPinsTest, NewlyLinkedSinkReceivesTheCurrentValue) {
  for (bool current : {false, true}) {
    SCOPED_TRACE(current);
    TTestNode* a = Make("");
    TTestNode* b = Make("");
    a->BoolOut()->SetValue(current);
    a->BoolOut()->Connect(b->EnablePin());
    EXPECT_EQ(b->EnableValues, std::vector<bool>{current});
    EXPECT_EQ(b->EnablePin()->Value(), current);
    // Joining the same link again changes nothing and hands nothing over.
    a->BoolOut()->Connect(b->EnablePin());
    b->EnablePin()->Connect(a->BoolOut());
    EXPECT_EQ(b->EnableValues, std::vector<bool>{current});
    EXPECT_EQ(a->BoolOut()->SinkCount(), 1);
  }
}

TEST_F(TPinsTest, BoolSinkStoresAndReportsRepeatedValues) {
  TTestNode* b = Make("B");
  for (bool v : {true, true, false, false}) {
    b->EnablePin()->Receive(nullptr, MakeOperation<TOWSuppliedBoolOperation>(v));
    EXPECT_EQ(b->EnablePin()->Value(), v);
  }
  EXPECT_EQ(b->EnableValues, (std::vector<bool>{true, true, false, false}));
}

TEST_F(TPinsTest, ConnectChecksKindsAndTheSinksSingleSource) {
  TTestNode* a = Make("A");
  TTestNode* b = Make("B");
  TTestNode* c = Make("C");
  EXPECT_THROW(a->OutputPin()->Connect(b->EnablePin()), EInvalidOperation);
  EXPECT_THROW(a->BoolOut()->Connect(b->InputPin()), EInvalidOperation);
  EXPECT_THROW(a->OutputPin()->Connect(nullptr), EInvalidOperation);
  EXPECT_FALSE(b->EnablePin()->IsConnected());
  EXPECT_FALSE(b->InputPin()->IsConnected());

  a->OutputPin()->Connect(b->InputPin());
  try {
    c->OutputPin()->Connect(b->InputPin());
    FAIL() << "a sink took a second source";
  } catch (const EInvalidOperation& e) {
    EXPECT_NE(std::string(e.what()).find("already linked"), std::string::npos) << e.what();
  }
  EXPECT_EQ(b->InputPin()->SourcePin(), a->OutputPin());
  EXPECT_FALSE(c->OutputPin()->IsConnected());
  // A state pin is a Boolean sink.
  a->BoolOut()->Connect(c->StatePin());
  EXPECT_EQ(c->StateValues, std::vector<bool>{false});
}

TEST_F(TPinsTest, DisconnectAndDestructionUnlinkBothEnds) {
  TTestNode* a = Make("A");
  TTestNode* b = Make("B");
  TTestNode* c = Make("C");
  a->OutputPin()->Connect(b->InputPin());
  a->OutputPin()->Connect(c->InputPin());

  b->InputPin()->Disconnect();
  EXPECT_FALSE(b->InputPin()->IsConnected());
  EXPECT_FALSE(a->OutputPin()->IsLinkedTo(b->InputPin()));
  EXPECT_TRUE(a->OutputPin()->IsLinkedTo(c->InputPin()));

  c->Free();  // its pins unlink themselves
  EXPECT_FALSE(a->OutputPin()->IsConnected());
  EXPECT_EQ(a->OutputPin()->Notify(MakeOperation<TOWFlushStreamOperation>()), 0);

  a->OutputPin()->Connect(b->InputPin());
  a->Free();
  EXPECT_FALSE(b->InputPin()->IsConnected());
  EXPECT_EQ(b->InputPin()->Notify(MakeOperation<TOWFlushStreamOperation>()), 0);
}

// A sink component destroyed on one thread while another thread keeps
// sending into it: deliveries end cleanly (under the sanitizers: no use after
// free, no race).
TEST_F(TPinsTest, SinkDestroyedWhileAnotherThreadSends) {
  for (int round = 0; round < 20; ++round) {
    TTestNode* a = Make("");
    TTestNode* b = Make("");
    a->OutputPin()->Connect(b->InputPin());
    std::atomic<bool> stop{false};
    std::thread sender([&] {
      while (!stop) {
        auto section = a->FLock->WriteLock();
        a->OutputPin()->SendBuffer(std::make_shared<TTestBuffer>());
      }
    });
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
    b->Free();
    stop = true;
    sender.join();
    EXPECT_FALSE(a->OutputPin()->IsConnected());
    a->Free();
  }
}

// A wide fan-out whose sinks are linked, unlinked and destroyed one by one
// while another thread keeps sending: every delivery reaches linked sinks
// only, and none reaches a destroyed one (under the sanitizers: no use after
// free, no race).
TEST_F(TPinsTest, FanOutChangedWhileAnotherThreadSends) {
  TTestNode* a = Make("");
  std::vector<TTestNode*> sinks;
  for (int i = 0; i < 12; ++i) {
    sinks.push_back(Make(""));
    a->OutputPin()->Connect(sinks.back()->InputPin());
  }
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    while (!stop) {
      auto section = a->FLock->WriteLock();
      a->OutputPin()->SendBuffer(std::make_shared<TTestBuffer>());
    }
  });
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    TTestNode* sink = sinks[static_cast<size_t>(i)];
    if (i % 3 == 0) {
      a->OutputPin()->DisconnectSink(sink->InputPin());
      a->OutputPin()->Connect(sink->InputPin());
    }
    sink->Free();
  }
  stop = true;
  sender.join();
  EXPECT_EQ(a->OutputPin()->SinkCount(), 0);
  a->Free();
}

// A source destroyed while another thread keeps notifying it from its sink
// (upstream): the notifications end cleanly once the link is gone.
TEST_F(TPinsTest, SourceDestroyedWhileItsSinkNotifiesUpstream) {
  for (int round = 0; round < 20; ++round) {
    TTestNode* a = Make("");
    TTestNode* b = Make("");
    a->OutputPin()->Connect(b->InputPin());
    std::atomic<bool> stop{false};
    std::thread notifier([&] {
      while (!stop) b->InputPin()->Notify(MakeOperation<TOWMasterPumpOperation>());
    });
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
    a->Free();
    stop = true;
    notifier.join();
    EXPECT_FALSE(b->InputPin()->IsConnected());
    b->Free();
  }
}

TEST_F(TPinsTest, PinListIndexesOwnsAndRemoves) {
  IOWLock lock = TOWLock::Create();
  TTestNode* owner = Make("Owner");
  auto* owning = new TOWPinList(owner, lock, true);
  TOWPinList plain(owner, lock, false);
  std::vector<TOWBoolSinkPin*> pins;
  for (int i = 0; i < 4; ++i) {
    pins.push_back(new TOWBoolSinkPin(owner, lock));
    EXPECT_EQ(owning->Add(pins.back()), i);
    EXPECT_EQ(plain.Add(pins.back()), i);
  }
  EXPECT_EQ(owning->Add(pins[2]), 2) << "a pin already listed keeps its index";
  EXPECT_EQ(owning->Count(), 4);
  EXPECT_EQ(owning->IndexOf(pins[3]), 3);
  EXPECT_EQ(pins[1]->PinList(), owning);
  EXPECT_EQ(pins[1]->GetOwner(), owning);
  EXPECT_EQ(owning->GetOwner(), owner);

  owning->Move(3, 0);
  EXPECT_EQ(owning->Pins(0), pins[3]);
  EXPECT_THROW(owning->Delete(4), EListError);
  EXPECT_THROW(owning->Move(0, 9), EListError);

  plain.Remove(pins[0]);  // not owned: the pin lives on
  EXPECT_EQ(plain.IndexOf(pins[0]), -1);
  EXPECT_EQ(owning->IndexOf(pins[0]), 1);

  owning->Remove(pins[0]);  // owned: freed, and gone from every list
  EXPECT_EQ(owning->Count(), 3);
  owning->Remove(pins[1]);
  EXPECT_EQ(plain.IndexOf(pins[1]), -1) << "a freed pin stayed in another list";
  EXPECT_EQ(plain.Count(), 2);

  delete owning;  // frees the rest, which leave the other list
  EXPECT_EQ(plain.Count(), 0);
}

TEST_F(TPinsTest, BoolSinkJoinsTheListGivenAtCreation) {
  IOWLock lock = TOWLock::Create();
  TOWPinList list(nullptr, lock, true);
  auto* pin = new TOWBoolSinkPin(nullptr, lock, {}, &list);
  EXPECT_EQ(list.IndexOf(pin), 0);
}

TEST_F(TPinsTest, StateLinkCarriesValuesBetweenPinsThatNameIt) {
  TTestNode* button = Make("Button");
  TTestNode* player = Make("Player");
  TTestNode* bystander = Make("Other");
  button->BoolOut()->SetValue(true);
  button->BoolOut()->SetStateName("Link1");
  player->StatePin()->SetStateName("Link1");
  EXPECT_EQ(player->StateValues, std::vector<bool>{true}) << "joining hands the value over";
  bystander->StatePin()->SetStateName("Link2");

  button->BoolOut()->SetValue(false);
  button->BoolOut()->SetValue(false);
  button->BoolOut()->SetValue(true);
  EXPECT_EQ(player->StateValues, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(bystander->StateValues.empty());

  // Another window's link of the same name is another link.
  TComponentPtr<TComponent> window2(new TComponent(nullptr));
  TTestNode* foreign = new TTestNode(window2.get(), "Player");
  foreign->StatePin()->SetStateName("Link1");
  button->BoolOut()->SetValue(false);
  EXPECT_TRUE(foreign->StateValues.empty());
  EXPECT_EQ(player->StateValues.back(), false);

  player->Free();  // leaves the link
  button->BoolOut()->SetValue(true);
  TOWStateDispatcher::ReleaseScope(window2.get());
  TOWStateDispatcher::ReleaseScope(FWindow.get());
}

// A mixer's clock thread asks whether its upstream source still has sinks
// while the main thread unlinks them at window close: the link state is read
// under the same guard it is written under (ThreadSanitizer reports the race
// otherwise), and the reader sees the final state once the writer is done.
TEST_F(TPinsTest, SinkStateReadWhileAnotherThreadLinksAndUnlinks) {
  TTestNode* a = Make("A");
  TTestNode* b = Make("B");
  TTestNode* c = Make("C");
  std::atomic<bool> done{false};
  std::atomic<int> seenLinked{0};
  std::thread reader([&] {
    while (!done.load()) {
      TALOWAudioSourcePin* out = a->OutputPin();
      if (out->IsConnected()) seenLinked.fetch_add(1);
      const int count = out->SinkCount();
      EXPECT_GE(count, 0);
      EXPECT_LE(count, 2);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    a->OutputPin()->Connect(b->InputPin());
    a->OutputPin()->Connect(c->InputPin());
    if (i % 2 == 0) {
      b->InputPin()->Disconnect();
      a->OutputPin()->DisconnectSink(c->InputPin());
    } else {
      a->OutputPin()->Disconnect();
    }
  }
  done = true;
  reader.join();
  EXPECT_FALSE(a->OutputPin()->IsConnected());
  EXPECT_EQ(a->OutputPin()->SinkCount(), 0);
}
