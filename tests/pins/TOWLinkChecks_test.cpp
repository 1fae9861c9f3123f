// Links made at run time: a link that closes a loop a stream would run round,
// or that makes a chain longer than a delivering thread's stack holds, is
// refused where it is made; Boolean loops, which settle, are linked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ClassLibError.h"
#include "PropertyTable.h"
#include "TComponent.h"
#include "TOWLinkLoops.h"
#include "TOWLock.h"
#include "TOWPins.h"

namespace {

// A stage whose output derives from its input, as a filter's does; it passes
// every operation on.
class TChainStage : public TComponent {
 public:
  TChainStage(TComponent* AOwner, const std::string& AName) : TComponent(AOwner) {
    SetName(AName);
    FOutputPin = std::make_unique<TALOWAudioSourcePin>(this, FLock);
    FInputPin = std::make_unique<TALOWAudioSinkPin>(
        this, FLock, [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) {
          ++Received;
          return FOutputPin->Notify(Op);
        });
    FOutputPin->FunctionSinkPins().Add(FInputPin.get());
  }
  ~TChainStage() override {
    TOWLockSection stop = FLock->StopLock();
    FInputPin.reset();
    FOutputPin.reset();
  }
  TALOWAudioSinkPin* InputPin() const { return FInputPin.get(); }
  TALOWAudioSourcePin* OutputPin() const { return FOutputPin.get(); }
  void GetPublishedProperties(TPropList& List) const override {
    TComponent::GetPublishedProperties(List);
    List.push_back(PropObject<TChainStage>("InputPin", &TChainStage::InputPin));
    List.push_back(PropObject<TChainStage>("OutputPin", &TChainStage::OutputPin));
  }

  int Received = 0;

 private:
  IOWLock FLock = TOWLock::Create();
  std::unique_ptr<TALOWAudioSinkPin> FInputPin;
  std::unique_ptr<TALOWAudioSourcePin> FOutputPin;
};

// Two Boolean inputs, their OR at the output (sent only when it changes).
class TOrNode : public TComponent {
 public:
  TOrNode(TComponent* AOwner, const std::string& AName) : TComponent(AOwner) {
    SetName(AName);
    FOutputPin = std::make_unique<TOWBoolSourcePin>(this, FLock);
    for (auto& input : FInputPins) {
      input = std::make_unique<TOWBoolSinkPin>(this, FLock, [this](TOWPin*, bool) {
        ++Evaluations;
        FOutputPin->SetValue(FInputPins[0]->Value() || FInputPins[1]->Value());
      });
      FOutputPin->FunctionSinkPins().Add(input.get());
    }
  }
  ~TOrNode() override {
    TOWLockSection stop = FLock->StopLock();
    for (auto& input : FInputPins) input.reset();
    FOutputPin.reset();
  }
  TOWBoolSinkPin* Input1() const { return FInputPins[0].get(); }
  TOWBoolSinkPin* Input2() const { return FInputPins[1].get(); }
  TOWBoolSourcePin* OutputPin() const { return FOutputPin.get(); }
  void GetPublishedProperties(TPropList& List) const override {
    TComponent::GetPublishedProperties(List);
    List.push_back(PropObject<TOrNode>("Input1", &TOrNode::Input1));
    List.push_back(PropObject<TOrNode>("Input2", &TOrNode::Input2));
    List.push_back(PropObject<TOrNode>("OutputPin", &TOrNode::OutputPin));
  }

  int Evaluations = 0;

 private:
  IOWLock FLock = TOWLock::Create();
  std::unique_ptr<TOWBoolSinkPin> FInputPins[2];
  std::unique_ptr<TOWBoolSourcePin> FOutputPin;
};

class LinkChecks : public ::testing::Test {
 protected:
  LinkChecks() { FWindow->SetName("MainForm"); }
  TChainStage* Stage(const std::string& Name) { return new TChainStage(FWindow.get(), Name); }
  // Stages First..Last named Prefix<n>, linked in a row; made as the loader
  // makes links (the components loading), so that Connect leaves the check
  // to the end.
  std::vector<TChainStage*> Chain(const std::string& Prefix, int First, int Last) {
    std::vector<TChainStage*> stages;
    for (int i = First; i <= Last; ++i) {
      stages.push_back(Stage(Prefix + std::to_string(i)));
      stages.back()->SetLoading(true);
      if (stages.size() > 1)
        stages[stages.size() - 2]->OutputPin()->Connect(stages.back()->InputPin());
    }
    for (TChainStage* stage : stages) stage->SetLoading(false);
    return stages;
  }
  // The message of the error that linking raises ("" when it links).
  static std::string LinkError(TOWSourcePin* Source, TOWSinkPin* Sink) {
    try {
      Source->Connect(Sink);
    } catch (const EInvalidOperation& e) {
      return e.what();
    }
    return {};
  }

  TComponentPtr<TComponent> FWindow{new TComponent(nullptr)};
};

TEST_F(LinkChecks, ALinkThatClosesAStreamLoopIsRefusedNamingTheLoop) {
  struct Case {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Links;  // made first
    std::string From, To;                                    // the link that closes the loop
    const char* Loop;
  };
  const std::vector<Case> cases = {
      {"a stage into itself", {}, "A", "A", "A -> A"},
      {"two stages", {{"A", "B"}}, "B", "A", "B -> A -> B"},
      {"three stages beside a branch",
       {{"A", "B"}, {"A", "X"}, {"B", "C"}},
       "C",
       "A",
       "C -> A -> B -> C"},
  };
  for (const Case& c : cases) {
    FWindow->DestroyComponents();
    for (const char* name : {"A", "B", "C", "X"}) Stage(name);
    auto stage = [&](const std::string& Name) {
      return static_cast<TChainStage*>(FWindow->FindComponent(Name));
    };
    for (const auto& [from, to] : c.Links) stage(from)->OutputPin()->Connect(stage(to)->InputPin());
    TALOWAudioSinkPin* closing = stage(c.To)->InputPin();
    const std::string error = LinkError(stage(c.From)->OutputPin(), closing);
    EXPECT_NE(error.find("feedback loop (" + std::string(c.Loop) + ")"), std::string::npos)
        << c.Name << ": " << error;
    ASSERT_EQ(closing->SourcePin(), nullptr) << c.Name;
    // What enters the stages now passes each of them once.
    stage("A")->OutputPin()->Notify(MakeOperation<TOWStartWaveOperation>());
    EXPECT_LE(stage(c.From)->Received, 1) << c.Name;
  }
}

// OR nodes linked in a loop: a value that comes round finds the output
// holding it already, so nothing more is sent. The loop holds True once any
// input was True, as two gates that feed each other do.
TEST_F(LinkChecks, BooleanLoopsAreLinkedAndSettle) {
  auto* p = new TOrNode(FWindow.get(), "P");
  auto* q = new TOrNode(FWindow.get(), "Q");
  auto* self = new TOrNode(FWindow.get(), "Self");
  TOWBoolSourcePin key(nullptr, TOWLock::Create());
  key.Connect(p->Input1());
  p->OutputPin()->Connect(q->Input1());
  EXPECT_EQ(LinkError(q->OutputPin(), p->Input2()), "");
  EXPECT_EQ(LinkError(self->OutputPin(), self->Input2()), "");
  q->OutputPin()->Connect(self->Input1());

  key.SetValue(true);
  EXPECT_TRUE(p->OutputPin()->Value());
  EXPECT_TRUE(q->OutputPin()->Value());
  EXPECT_TRUE(self->OutputPin()->Value());
  key.SetValue(false);
  EXPECT_TRUE(p->OutputPin()->Value()) << "Q holds P's second input True";
  EXPECT_TRUE(self->OutputPin()->Value());
  // Linking handed over False five times; the True went round once (P, Q, P
  // again, Self twice); the False stopped at P.
  EXPECT_EQ(p->Evaluations + q->Evaluations + self->Evaluations, 11);
  key.Disconnect();
}

TEST_F(LinkChecks, AChainLongerThanTheLimitIsRefusedWhicheverLinkMakesIt) {
  const int limit = MaxLinkChainStages;
  const std::string over = "chain of " + std::to_string(limit + 1) + " stages";
  const std::string named = "more than the limit of " + std::to_string(limit);

  // At the end and at the beginning of a chain at the limit.
  std::vector<TChainStage*> full = Chain("S", 1, limit);
  TChainStage* after = Stage("After");
  std::string error = LinkError(full.back()->OutputPin(), after->InputPin());
  EXPECT_NE(error.find(over + " (from S1 to After)"), std::string::npos) << error;
  EXPECT_NE(error.find(named), std::string::npos) << error;
  EXPECT_EQ(after->InputPin()->SourcePin(), nullptr);
  TChainStage* before = Stage("Before");
  error = LinkError(before->OutputPin(), full.front()->InputPin());
  EXPECT_NE(error.find(over + " (from Before to S" + std::to_string(limit) + ")"),
            std::string::npos)
      << error;

  // Two chains joined in the middle: at the limit they link, one more is refused.
  std::vector<TChainStage*> left = Chain("L", 1, limit / 2);
  std::vector<TChainStage*> right = Chain("R", 1, limit - limit / 2);
  std::vector<TChainStage*> more = Chain("M", 1, limit - limit / 2);
  TChainStage* fork = Stage("Fork");
  left.back()->OutputPin()->Connect(fork->InputPin());  // a branch does not lengthen it
  EXPECT_EQ(LinkError(left.back()->OutputPin(), right.front()->InputPin()), "");
  error = LinkError(fork->OutputPin(), more.front()->InputPin());
  EXPECT_NE(error.find(over), std::string::npos) << error;

  // Every stage of the chain at the limit carries what enters it.
  left.front()->OutputPin()->Notify(MakeOperation<TOWStartWaveOperation>());
  EXPECT_EQ(right.back()->Received, 1);
}

}  // namespace
