/*
 * Checks an OR gate with seven Boolean inputs, an enable input and one output. A bench of source
 * pins drives it, and a sink records every value it receives. The fixture links the output to that
 * sink and clears the starting False the link hands over, so Received holds only later sends. Link
 * and Set take input numbers from 1 and map them onto the bench's sources from 0. The tests cover
 * change-only sending, when the enable input takes effect, the published pin order and index
 * range, and consistency under deliveries from two threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "ClassLibError.h"
#include "uMusicControls.h"

namespace {

// Boolean sources for the gate's inputs and a recorder on its output.
class TBoolBench : public TComponent {
 public:
  // Every pin on the bench shares the one lock built here; Lock is declared first, so it exists
  // before the body creates the pins.
  explicit TBoolBench(TComponent* AOwner) : TComponent(AOwner), Lock(TOWLock::Create()) {
    for (auto& s : Sources) s = std::make_unique<TOWBoolSourcePin>(this, Lock);
    Enable = std::make_unique<TOWBoolSourcePin>(this, Lock);
    // The sink appends under Mutex because the thread test receives from two threads at once.
    Sink = std::make_unique<TOWBoolSinkPin>(this, Lock, [this](TOWPin*, bool v) {
      std::lock_guard<std::mutex> g(Mutex);
      Received.push_back(v);
    });
  }
  // Releases the pins before the lock and the other members they were built with.
  ~TBoolBench() override {
    Sink.reset();
    Enable.reset();
    for (auto& s : Sources) s.reset();
  }
  IOWLock Lock;
  std::unique_ptr<TOWBoolSourcePin> Sources[7];
  std::unique_ptr<TOWBoolSourcePin> Enable;
  std::unique_ptr<TOWBoolSinkPin> Sink;
  std::mutex Mutex;
  std::vector<bool> Received;
};

class ORGate : public ::testing::Test {
 protected:
  TComponentPtr<TComponent> Root{new TComponent(nullptr)};
  TOWORGate* Gate = new TOWORGate(Root.get());
  TBoolBench* Bench = new TBoolBench(Root.get());
  void SetUp() override {
    Gate->OutputPin()->Connect(Bench->Sink.get());
    Bench->Received.clear();  // the hand-over of the starting False
  }
  // Number is 1 to 7, so input 2 is driven by Sources[1].
  void Link(int Number) { Bench->Sources[Number - 1]->Connect(Gate->InputPins(Number)); }
  void Set(int Number, bool Value) { Bench->Sources[Number - 1]->SetValue(Value); }
};

// Linking delivers False, which matches the output, so nothing is sent. Setting 2 True sends True;
// setting 5 True and 2 False keeps the OR True and sends nothing; setting 5 False sends False.
TEST_F(ORGate, OutputIsTheOrOfTheInputsAndSendsOnlyChanges) {
  EXPECT_TRUE(Gate->Enable());
  EXPECT_FALSE(Gate->OutputPin()->Value());
  Link(2);
  Link(5);
  EXPECT_TRUE(Bench->Received.empty());  // linking delivers False: no change
  Set(2, true);
  Set(5, true);
  Set(2, false);
  EXPECT_EQ(Bench->Received, (std::vector<bool>{true}));
  Set(5, false);
  EXPECT_EQ(Bench->Received, (std::vector<bool>{true, false}));
}

// SetEnable(false) sends nothing until an input delivery, even one unchanged, recomputes the
// output as False. Linking the enable source hands over False, and switching it to True sends
// nothing either. The next delivery sends True because input 1 still holds True.
TEST_F(ORGate, EnableTakesEffectAtTheNextDelivery) {
  Link(1);
  Link(3);
  Set(1, true);
  Gate->SetEnable(false);
  EXPECT_EQ(Bench->Received, (std::vector<bool>{true}));  // nothing sent yet
  // A delivery, even of the value the input already holds, rewrites the output.
  Gate->InputPins(3)->Receive(nullptr, MakeOperation<TOWSuppliedBoolOperation>(false));
  EXPECT_EQ(Bench->Received, (std::vector<bool>{true, false}));
  Bench->Enable->Connect(Gate->EnablePin());  // hands over False
  Bench->Enable->SetValue(true);
  EXPECT_TRUE(Gate->Enable());
  EXPECT_EQ(Bench->Received.size(), 2u);
  Gate->InputPins(3)->Receive(nullptr, MakeOperation<TOWSuppliedBoolOperation>(false));
  EXPECT_EQ(Bench->Received, (std::vector<bool>{true, false, true}));
}

// InputPins accepts only 1 to 7 and throws EListError for 0 and 8; the output pin reports seven
// function sink pins.
TEST_F(ORGate, PinsArePublishedInOrderAndOnlySevenInputsExist) {
  std::vector<std::string> names;
  for (const auto& p : Gate->PublishedProperties()) names.push_back(p.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Enable", "EnablePin", "InputPin1",
                                             "InputPin2", "InputPin3", "InputPin4", "InputPin5",
                                             "InputPin6", "InputPin7", "OutputPin"}));
  EXPECT_THROW(Gate->InputPins(0), EListError);
  EXPECT_THROW(Gate->InputPins(8), EListError);
  EXPECT_EQ(Gate->OutputPin()->FunctionSinkPins().Count(), 7);
}

// An atomic flag releases both threads together; each toggles its input 500 times (True on even
// steps) and ends with False. The final delivery on input 1 recomputes the output after both
// threads have stopped, so it must be False whatever order the concurrent deliveries took.
TEST(ORGateThreads, DeliveriesFromTwoThreadsLeaveTheOutputConsistent) {
  TComponentPtr<TComponent> root(new TComponent(nullptr));
  auto* gate = new TOWORGate(root.get());
  auto* bench = new TBoolBench(root.get());
  gate->OutputPin()->Connect(bench->Sink.get());
  bench->Sources[0]->Connect(gate->InputPin1());
  bench->Sources[1]->Connect(gate->InputPin2());
  std::atomic<bool> go{false};
  auto toggle = [&](int Index) {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 500; ++i) bench->Sources[Index]->SetValue(i % 2 == 0);
    bench->Sources[Index]->SetValue(false);
  };
  std::thread a(toggle, 0), b(toggle, 1);
  go = true;
  a.join();
  b.join();
  gate->InputPin1()->Receive(nullptr, MakeOperation<TOWSuppliedBoolOperation>(false));
  EXPECT_FALSE(gate->OutputPin()->Value());
}

}  // namespace
