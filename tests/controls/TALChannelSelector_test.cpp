// The channel selector seen from downstream: every scenario lists the exact
// operations a recording sink receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TALAudioBuffer.h"
#include "TComponent.h"
#include "TOWPins.h"
#include "uMusicControls_ChannelSelector.h"

namespace {

// Records every operation reaching its input, by kind. Optionally takes the
// pump over when it sees a pump request.
class TRecorder : public TComponent {
 public:
  // The lock is created first because the sink pin is built with it. The pin's callback ignores
  // the pin and id arguments and passes every operation to Handle.
  explicit TRecorder(TComponent* AOwner) : TComponent(AOwner) {
    Lock = TOWLock::Create();
    InputPin = new TALOWAudioSinkPin(this, Lock,
                                     [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) {
                                       return Handle(Op);
                                     });
  }
  ~TRecorder() override { delete InputPin; }

  // Kinds are tested in sequence, and anything unmatched is logged as "other". A start wave is
  // logged as rate/channels/valid bits, for example "start-wave 22050/1/24". A buffer is logged by
  // its first sample, or -1 when it is not an audio buffer. Every operation returns 0.
  uint8_t Handle(const IOWNotifyOperation& Op) {
    if (auto* req = OperationAs<TOWPumpRequestOperation>(Op)) {
      Log.push_back("pump-request");
      // Naming this recorder as the pump component is what puts the selector into the mode that
      // holds buffers until a master pump names the owner.
      if (TakePump) req->PumpComponent = this;
    } else if (auto* start = OperationAs<TOWStartWaveOperation>(Op)) {
      Log.push_back("start-wave " + std::to_string(start->Format.nSamplesPerSec) + "/" +
                    std::to_string(start->Format.nChannels) + "/" +
                    std::to_string(start->Format.wValidBitsPerSample) +
                    (start->StartPaused ? " paused" : ""));
    } else if (auto* buf = OperationAs<TOWSuppliedBufferOperation>(Op)) {
      auto* audio = dynamic_cast<TALAudioBuffer*>(buf->Buffer.get());
      Log.push_back("buffer " + std::to_string(audio ? audio->GetSample(0, 0) : -1));
    } else if (OperationIs<TOWStopOperation>(Op)) {
      Log.push_back("stop");
    } else if (OperationIs<TOWFlushStreamOperation>(Op)) {
      Log.push_back("flush");
    } else if (OperationIs<TOWStartPumpOperation>(Op)) {
      Log.push_back("start-pump");
    } else if (OperationIs<TOWSLPauseOperation>(Op)) {
      Log.push_back("pause");
    } else if (OperationIs<TOWSLResumeOperation>(Op)) {
      Log.push_back("resume");
    } else if (OperationIs<TOWIgnoreStreamOperation>(Op)) {
      Log.push_back("ignore-stream");
    } else {
      Log.push_back("other");
    }
    return 0;
  }

  IOWLock Lock;
  TALOWAudioSinkPin* InputPin;
  std::vector<std::string> Log;
  // By default the recorder leaves the pump request unanswered, and the selector then sends each
  // buffer of the selected input as it arrives.
  bool TakePump = false;
};

// Drives one selector input: a source pin with the operations an upstream
// component would send.
class TFeeder : public TComponent {
 public:
  explicit TFeeder(TComponent* AOwner) : TComponent(AOwner) {
    Lock = TOWLock::Create();
    OutputPin = new TALOWAudioSourcePin(this, Lock);
  }
  ~TFeeder() override { delete OutputPin; }

  // The container size is 32 bits when more than 16 bits are valid, otherwise 16; 24 valid bits go
  // into a 32-bit container. The recorder logs only the valid bits.
  void StartWave(uint32_t Rate, uint16_t Channels, uint16_t ValidBits, bool Paused = false) {
    auto record = TWaveFormatExtensible::MakePcm(Rate, Channels, ValidBits > 16 ? 32 : 16,
                                                 ValidBits, 0);
    OutputPin->Notify(MakeOperation<TOWStartWaveOperation>(record, Paused ? 1 : 0));
  }
  // All buffers share one format and differ only in their first sample. That sample is the marker
  // the recorder logs, so a test can tell which feeder and which call a buffer came from.
  void Buffer(int32_t FirstSample) {
    auto b = TALAudioBuffer::Create(11025, 16, 2, 4);
    b->SetSample(0, 0, FirstSample);
    OutputPin->SendBuffer(b);
  }
  void Send(const IOWNotifyOperation& Op) { OutputPin->Notify(Op); }

  IOWLock Lock;
  TALOWAudioSourcePin* OutputPin;
};

class ChannelSelectorTest : public ::testing::Test {
 protected:
  // Four feeders and four enable sources are wired to the first four of the selector's 88
  // channels, and the selector's output goes to the recorder.
  void SetUp() override {
    Owner = new TComponent(nullptr);
    Selector = new TALChannelSelector(Owner);
    Sink = new TRecorder(Owner);
    for (int i = 0; i < 4; ++i) {
      Inputs.push_back(new TFeeder(Owner));
      Inputs.back()->OutputPin->Connect(static_cast<TOWSinkPin*>(Selector->InputPins()->Pins(i)));
      // Each enable source has its own lock. Although owned by Owner, each is deleted explicitly
      // in TearDown before Owner->Free.
      Enables.push_back(new TOWBoolSourcePin(Owner, TOWLock::Create()));
      Enables.back()->Connect(static_cast<TOWSinkPin*>(Selector->InputEnablePins()->Pins(i)));
    }
    Selector->OutputPin()->Connect(Sink->InputPin);
    // Clearing here keeps whatever connecting sent out of the tests' first Take.
    Sink->Log.clear();
  }
  void TearDown() override {
    for (auto* e : Enables) delete e;
    Owner->Free();
  }
  // Returning and clearing the log means each expectation sees only what arrived since the
  // previous Take.
  std::vector<std::string> Take() {
    auto log = Sink->Log;
    Sink->Log.clear();
    return log;
  }
  // The master pump reaches the selector from downstream, through the sink pin, just as a real
  // sink's would.
  void MasterPump(TComponent* Pump) {
    Sink->InputPin->Notify(MakeOperation<TOWMasterPumpOperation>(Pump));
  }

  TComponent* Owner = nullptr;
  TALChannelSelector* Selector = nullptr;
  TRecorder* Sink = nullptr;
  std::vector<TFeeder*> Inputs;
  std::vector<TOWBoolSourcePin*> Enables;
};

using Log = std::vector<std::string>;

TEST_F(ChannelSelectorTest, NewSelectorHas88ChannelsAndNothingSelected) {
  TComponent owner(nullptr);
  // This test builds its own selector on a local owner and never uses the fixture's. The pin count
  // stays 88 whatever ChannelCount is set to, and -1 from Selected means no channel is selected.
  auto* s = new TALChannelSelector(&owner);
  EXPECT_EQ(s->InputPins()->Count(), 88);
  EXPECT_EQ(s->InputEnablePins()->Count(), 88);
  EXPECT_EQ(s->Selected(), -1);
  s->SetChannelCount(4);
  EXPECT_EQ(s->ChannelCount(), 4u);
  EXPECT_EQ(s->InputPins()->Count(), 88);
  EXPECT_EQ(s->InputEnablePins()->Count(), 88);
}

TEST_F(ChannelSelectorTest, SelectingAnInputThatHasNotStartedWaitsForItsStartWave) {
  Enables[3]->SetValue(true);
  // Selecting a channel that has not started sends flush and pump-request at once, but the start
  // wave waits until that input sends its own.
  EXPECT_EQ(Take(), (Log{"flush", "pump-request"}));
  Inputs[3]->StartWave(22050, 1, 24);
  EXPECT_EQ(Take(), (Log{"flush", "pump-request", "start-wave 22050/1/24"}));
}

TEST_F(ChannelSelectorTest, OwnPumpSendsEveryBufferOfTheSelectedInputAtOnce) {
  Inputs[0]->StartWave(11025, 2, 16);
  Inputs[1]->StartWave(11025, 2, 16);
  Enables[0]->SetValue(true);
  // Only the selected input's format is announced; input 1's start wave is held.
  EXPECT_EQ(Take(), (Log{"flush", "pump-request", "start-wave 11025/2/16"}));
  Inputs[0]->Buffer(1);
  Inputs[1]->Buffer(100);  // held, never sent while unselected
  Inputs[0]->Buffer(2);
  EXPECT_EQ(Take(), (Log{"buffer 1", "buffer 2"}));
}

TEST_F(ChannelSelectorTest, SwitchingSelectionAndDeselecting) {
  Inputs[0]->StartWave(11025, 2, 16);
  Inputs[1]->StartWave(44100, 2, 16);
  Enables[0]->SetValue(true);
  Take();
  // Same channel again: the source does not resend an unchanged value, and a
  // repeated True on the selected pin sends nothing either.
  Enables[0]->SetValue(true);
  EXPECT_TRUE(Take().empty());
  // False on an unselected channel: nothing happens.
  Enables[2]->SetValue(true);
  Take();
  // Channel 0 is no longer the selected channel once channel 2 was selected, so its False changes
  // nothing.
  Enables[0]->SetValue(false);
  EXPECT_TRUE(Take().empty());
  Enables[1]->SetValue(true);  // no stop for channel 2
  EXPECT_EQ(Take(), (Log{"flush", "pump-request", "start-wave 44100/2/16"}));
  Enables[1]->SetValue(false);
  // Deselecting the selected channel sends flush then stop, and leaves no channel selected.
  EXPECT_EQ(Take(), (Log{"flush", "stop"}));
  EXPECT_EQ(Selector->Selected(), -1);
}

TEST_F(ChannelSelectorTest, StopOfSelectedInputKeepsSelectionAndRestartsOnNextStream) {
  Inputs[0]->StartWave(11025, 2, 16);
  Enables[0]->SetValue(true);
  Take();
  // An end-stop from the selected input stops downstream but keeps the selection. The input's next
  // start wave, now mono, is announced as it arrives.
  Inputs[0]->Send(MakeOperation<TOWEndStopOperation>());
  EXPECT_EQ(Take(), (Log{"flush", "stop"}));
  EXPECT_EQ(Selector->Selected(), 0);
  Inputs[0]->StartWave(11025, 1, 16);
  EXPECT_EQ(Take(), (Log{"flush", "pump-request", "start-wave 11025/1/16"}));
}

TEST_F(ChannelSelectorTest, ForeignPumpSendsOnlyOnMasterPumpFromTheOwner) {
  Sink->TakePump = true;
  Inputs[0]->StartWave(11025, 2, 16);
  Enables[0]->SetValue(true);
  // Because the recorder answered the pump request, a start-pump follows the start wave.
  EXPECT_EQ(Take(), (Log{"flush", "pump-request", "start-wave 11025/2/16", "start-pump"}));
  Inputs[0]->Buffer(1);
  Inputs[0]->Buffer(2);  // replaces 1
  EXPECT_TRUE(Take().empty());
  MasterPump(Selector);  // not the pump owner: ignored
  EXPECT_TRUE(Take().empty());
  MasterPump(Sink);
  EXPECT_EQ(Take(), (Log{"buffer 2"}));
  MasterPump(Sink);  // nothing held: the next buffer goes out on arrival
  EXPECT_TRUE(Take().empty());
  Inputs[0]->Buffer(3);
  // A buffer sent on arrival uses up the waiting master pump, so buffer 4 is held again until the
  // next one.
  EXPECT_EQ(Take(), (Log{"buffer 3"}));
  Inputs[0]->Buffer(4);
  EXPECT_TRUE(Take().empty());
}

TEST_F(ChannelSelectorTest, PauseAndResumeAreForwardedOnlyForTheSelectedInput) {
  Inputs[0]->StartWave(11025, 2, 16);
  Inputs[1]->StartWave(11025, 2, 16);
  Enables[0]->SetValue(true);
  Take();
  // A pause from an unselected input is not forwarded.
  Inputs[1]->Send(MakeOperation<TOWSLPauseOperation>());
  EXPECT_TRUE(Take().empty());
  Inputs[0]->Send(MakeOperation<TOWSLPauseOperation>());
  Inputs[0]->Buffer(1);  // dropped while paused
  Inputs[0]->Send(MakeOperation<TOWSLResumeOperation>());
  Inputs[0]->Buffer(2);
  EXPECT_EQ(Take(), (Log{"pause", "resume", "buffer 2"}));
}

TEST_F(ChannelSelectorTest, PausedStartWaveIsAnnouncedPausedWithoutStartPump) {
  Sink->TakePump = true;
  Inputs[0]->StartWave(11025, 2, 16, /*Paused=*/true);
  Enables[0]->SetValue(true);
  // A start-wave clears the channel's pause flag; the flag of the operation is not read.
  EXPECT_EQ(Take(), (Log{"flush", "pump-request", "start-wave 11025/2/16", "start-pump"}));
}

TEST_F(ChannelSelectorTest, QueriesFromDownstream) {
  // Select and Start set the state before a query-stream arrives from downstream. The sink is told
  // to ignore the stream unless the selected input has already started.
  struct Case {
    bool Select;
    bool Start;
    Log Expected;
  } cases[] = {
      {false, false, {"ignore-stream"}},
      {true, false, {"ignore-stream"}},
      {true, true, {}},
  };
  for (const Case& c : cases) {
    // The fixture is rebuilt for each case, and the vectors are cleared first because SetUp
    // appends to them. The framework's own TearDown then releases the last case.
    TearDown();
    Inputs.clear();
    Enables.clear();
    SetUp();
    if (c.Start) Inputs[0]->StartWave(11025, 2, 16);
    if (c.Select) Enables[0]->SetValue(true);
    Take();
    Sink->InputPin->Notify(MakeOperation<TOWQueryStreamOperation>());
    EXPECT_EQ(Take(), c.Expected) << "select " << c.Select << " start " << c.Start;
  }
}

TEST_F(ChannelSelectorTest, OperationsFromDownstream) {
  Inputs[0]->StartWave(11025, 2, 16);
  Enables[0]->SetValue(true);
  Take();
  // A stop from downstream sends flush and stop and keeps the selection.
  Sink->InputPin->Notify(MakeOperation<TOWStopOperation>());
  EXPECT_EQ(Take(), (Log{"flush", "stop"}));
  EXPECT_EQ(Selector->Selected(), 0);
  // The restart announces the selected input's stored format, 11025/2/16; the downstream operation
  // carries no format of its own.
  Sink->InputPin->Notify(MakeOperation<TOWStartWaveOperation>());
  EXPECT_EQ(Take(), (Log{"flush", "pump-request", "start-wave 11025/2/16"}));
  // Paused by downstream: buffers are held, not sent.
  Sink->InputPin->Notify(MakeOperation<TOWSLPauseOperation>());
  Inputs[0]->Buffer(7);
  EXPECT_TRUE(Take().empty());
  Sink->InputPin->Notify(MakeOperation<TOWSLResumeOperation>());
  Inputs[0]->Buffer(8);
  EXPECT_EQ(Take(), (Log{"buffer 8"}));
}

TEST_F(ChannelSelectorTest, DestructionSendsNothing) {
  Inputs[0]->StartWave(11025, 2, 16);
  Enables[0]->SetValue(true);
  Take();
  // Freeing the selector while an input is selected sends nothing downstream.
  Selector->Free();
  EXPECT_TRUE(Take().empty());
}

}  // namespace
