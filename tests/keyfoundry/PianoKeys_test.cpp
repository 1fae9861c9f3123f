// The note-detection component: key table, key pins, settings, stream
// handling through its input pin, buffer conversion and its threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PropertyTable.h"
#include "TALAudioBuffer.h"
#include "TClassRegistry.h"
#include "TComponent.h"
#include "TFiler.h"
#include "TOWPins.h"
#include "TThread.h"
#include "WaitUntil.h"
#include "uKeyFoundry.h"

namespace {

// A window stand-in: owns the components and publishes one handler method.
class TTestRoot : public TComponent {
 public:
  TTestRoot() : TComponent(nullptr) {}
  std::any MethodAddress(const std::string& MethodName) const override {
    if (MethodName == "PianoKeys1FreqDetect")
      return TOnFreqDetect([this](TObject*, double Frequency) { BoundCalls.push_back(Frequency); });
    return {};
  }
  mutable std::vector<double> BoundCalls;
};

// Records every value the key pins send, in arrival order.
class TKeyRecorder : public TComponent {
 public:
  TKeyRecorder(TComponent* AOwner, TPianoKeys& Keys) : TComponent(AOwner) {
    for (int k = 0; k < PianoKeyCount; ++k) {
      auto* pin = new TOWBoolSinkPin(this, FLock, [this, k](TOWPin*, bool Value) {
        std::lock_guard<std::mutex> guard(FMutex);
        FLog.emplace_back(k, Value);
      });
      pin->Connect(static_cast<TOWSourcePin*>(Keys.OutputEnablePins()->Pins(k)));
      FPins.push_back(pin);
    }
    Clear();  // a new link hands over the source's value at once
  }
  ~TKeyRecorder() override {
    for (TOWBoolSinkPin* pin : FPins) delete pin;
  }
  std::vector<std::pair<int, bool>> Log() {
    std::lock_guard<std::mutex> guard(FMutex);
    return FLog;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(FMutex);
    FLog.clear();
  }

 private:
  IOWLock FLock = TOWLock::Create();
  std::vector<TOWBoolSinkPin*> FPins;
  std::mutex FMutex;
  std::vector<std::pair<int, bool>> FLog;
};

// An upstream stage that sends a stream into the detector's input pin.
class TFeeder : public TComponent {
 public:
  TFeeder(TComponent* AOwner, TPianoKeys& Keys) : TComponent(AOwner) {
    FOutputPin = new TALOWAudioSourcePin(this, FLock);
    FOutputPin->Connect(Keys.InputPin());
  }
  ~TFeeder() override { delete FOutputPin; }

  void Start(uint32_t Rate) {
    FRate = Rate;
    FOutputPin->Notify(MakeOperation<TOWStartWaveOperation>(
        TWaveFormatExtensible::MakePcm(Rate, 1, 16, 16, 0), uint8_t{0}));
  }
  // One 16-bit mono buffer of a sine (amplitude of full scale), continuing
  // the phase of the previous buffer.
  IALAudioBuffer ToneBuffer(double Frequency, uint32_t Frames, double Amplitude = 0.5) {
    IALAudioBuffer b = TALAudioBuffer::Create(FRate, 16, 1, Frames);
    for (uint32_t i = 0; i < Frames; ++i, ++FFrame)
      b->SetSample(i, 0,
                   static_cast<int32_t>(std::lround(
                       32767.0 * Amplitude * std::sin(2.0 * M_PI * Frequency * FFrame / FRate))));
    return b;
  }
  void Tone(double Frequency, uint32_t Frames, int Buffers) {
    for (int i = 0; i < Buffers; ++i) Send(ToneBuffer(Frequency, Frames));
  }
  // Sends a buffer the way a direct notify does, so errors reach the caller.
  void Send(const IOWDataBuffer& Buffer) {
    FOutputPin->Notify(MakeOperation<TOWSuppliedBufferOperation>(Buffer));
  }
  void Stop() { FOutputPin->SendStop(); }
  TALOWAudioSourcePin* OutputPin() const { return FOutputPin; }

 private:
  IOWLock FLock = TOWLock::Create();
  TALOWAudioSourcePin* FOutputPin;
  uint32_t FRate = 11025;
  uint64_t FFrame = 0;
};

class PianoKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    Root.reset(new TTestRoot());
    Keys = new TPianoKeys(Root.get());
    Feeder = new TFeeder(Root.get(), *Keys);
    Recorder = new TKeyRecorder(Root.get(), *Keys);
  }
  void TearDown() override { Root.reset(); }

  int OnKey() const {
    int on = -1;
    for (int k = 0; k < PianoKeyCount; ++k)
      if (static_cast<TOWBoolSourcePin*>(Keys->OutputEnablePins()->Pins(k))->Value()) {
        EXPECT_EQ(on, -1) << "two keys on";
        on = k;
      }
    return on;
  }

  TComponentPtr<TTestRoot> Root;
  TPianoKeys* Keys = nullptr;
  TFeeder* Feeder = nullptr;
  TKeyRecorder* Recorder = nullptr;
};

TEST_F(PianoKeysTest, NewComponent) {
  EXPECT_TRUE(Keys->Enable());
  EXPECT_TRUE(Keys->Synchronize());
  EXPECT_EQ(Keys->SignalLevel(), 5);
  EXPECT_EQ(Keys->SilenceDetection(), sdAdvanced);
  EXPECT_EQ(Keys->WindowInterval(), 100);
  EXPECT_EQ(Keys->SilenceConfirmInterval(), 10);
  EXPECT_EQ(Keys->Instrument(), nullptr);
  EXPECT_EQ(Keys->CurrentKey(), 0.0);

  TOWPinList* pins = Keys->OutputEnablePins();
  ASSERT_EQ(pins->Count(), 88);
  EXPECT_TRUE(pins->OwnsPins());
  ASSERT_EQ(Keys->Keys().size(), 88u);
  for (int k = 0; k < 88; ++k) {
    const TRangeItem& item = Keys->Keys()[static_cast<size_t>(k)];
    EXPECT_EQ(pins->Pins(k), item.Pin) << k;
    EXPECT_FALSE(item.Pin->Value()) << k;
    EXPECT_EQ(item.Tolerance, 0.03);
    ASSERT_EQ(item.Pin->FunctionSinkPins().Count(), 1);
    EXPECT_EQ(item.Pin->FunctionSinkPins().Pins(0), Keys->InputPin());
    if (k > 0) {
      EXPECT_GT(item.Frequency, Keys->Keys()[k - 1].Frequency);
    }
  }
  EXPECT_EQ(Keys->Keys()[48].Frequency, 440.0);
  EXPECT_EQ(Keys->Keys().front().Frequency, 27.5);
  EXPECT_EQ(Keys->Keys().back().Frequency, 4186.01);
}

TEST(PianoKeyTable, TellingRows) {
  const std::pair<int, double> rows[] = {
      {0, 27.5},   {1, 29.1352}, {2, 30.8677},  {3, 32.7032},  {12, 55.0},
      {24, 110.0}, {36, 220.0},  {39, 261.626}, {48, 440.0},   {49, 466.164},
      {60, 880.0}, {72, 1760.0}, {84, 3520.0},  {86, 3951.07}, {87, 4186.01},
  };
  for (auto [key, frequency] : rows) EXPECT_EQ(PianoKeyFrequency(key), frequency) << key;
}

TEST_F(PianoKeysTest, SelectKeyBoundaries) {
  struct TCase {
    double Frequency;
    int Key;  // -1: nothing selected, the pins stay as they were
  };
  const TCase cases[] = {
      {440.0, 48},  {452.1, 48}, {452.2, 49},   {26.675, 0},   {26.6, -1},
      {28.26, 0},   {28.262, 1}, {4060.42, 86}, {4060.43, 87}, {4311.59, 87},
      {4312.0, -1}, {0.0, -1},   {220.0, 36},   {213.4, 36},   {-440.0, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Frequency);
    Keys->SelectKey(1000.0);  // a known state: key 59 (B5) on
    const int before = OnKey();
    Keys->SelectKey(c.Frequency);
    EXPECT_EQ(OnKey(), c.Key == -1 ? before : c.Key);
    if (c.Key >= 0) {
      EXPECT_EQ(Keys->CurrentKey(), PianoKeyFrequency(c.Key));
    }
  }
}

TEST_F(PianoKeysTest, PinsSwitchInKeyOrderOnlyOnAChange) {
  using TLog = std::vector<std::pair<int, bool>>;
  Keys->SelectKey(440.0);
  EXPECT_EQ(Recorder->Log(), (TLog{{48, true}}));
  Recorder->Clear();
  Keys->SelectKey(220.0);  // lower key: its True precedes the old False
  EXPECT_EQ(Recorder->Log(), (TLog{{36, true}, {48, false}}));
  Recorder->Clear();
  Keys->SelectKey(440.0);  // higher key: the old False goes first
  EXPECT_EQ(Recorder->Log(), (TLog{{36, false}, {48, true}}));
  Recorder->Clear();
  Keys->SelectKey(441.0);  // the same key again
  Keys->SelectKey(0.0);    // nothing found: the key stays on
  EXPECT_TRUE(Recorder->Log().empty());
  EXPECT_EQ(OnKey(), 48);
}

TEST(PianoKeysConversion, BufferToSamples) {
  struct TCase {
    const char* Name;
    uint16_t ValidBits;
    std::vector<std::vector<int32_t>> Frames;  // raw samples per frame, per channel
    std::vector<double> Expected;
  };
  const TCase cases[] = {
      {"stereo 16-bit", 16, {{1000, -3000}, {500, 500}}, {-0.091552734375, 0.0152587890625}},
      {"equal magnitudes: the lower channel",
       16,
       {{-500, 500}, {500, -500}},
       {-500.0 / 32768, 500.0 / 32768}},
      {"mono 16-bit extremes", 16, {{-32768}, {32767}, {0}}, {-1.0, 32767.0 / 32768, 0.0}},
      // 8-bit samples are unsigned bytes, silence 127.
      {"8-bit", 8, {{255, 127}, {0, 200}}, {1.0, -127.0 / 128}},
      {"24-bit", 24, {{-8388608, 10}, {4194304, 0}}, {-1.0, 0.5}},
      {"32-bit", 32, {{-2147483647 - 1, 7}, {1073741824, -1}}, {-1.0, 0.5}},
      {"three channels", 16, {{1, -2, 3}, {-9, 8, 0}}, {3.0 / 32768, -9.0 / 32768}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const uint16_t channels = static_cast<uint16_t>(c.Frames[0].size());
    IALAudioBuffer b = TALAudioBuffer::Create(11025, c.ValidBits, channels,
                                              static_cast<uint32_t>(c.Frames.size()));
    for (uint32_t f = 0; f < c.Frames.size(); ++f)
      for (uint16_t ch = 0; ch < channels; ++ch) b->SetSample(f, ch, c.Frames[f][ch]);
    TDynDoubleArray samples{42.0};
    TPianoKeys::BufferToSamples(b, samples);
    EXPECT_EQ(samples, c.Expected);
  }
}

TEST_F(PianoKeysTest, SettingsAreClamped) {
  enum TSetting { stSignalLevel, stWindow, stConfirm };
  struct TCase {
    TSetting Setting;
    int32_t Value, Expected;
  };
  const std::vector<TCase> cases = {
      {stSignalLevel, -3, 0}, {stSignalLevel, 150, 100}, {stSignalLevel, 20, 20},
      {stWindow, 20, 50},     {stWindow, 5000, 1000},    {stWindow, 100, 100},
      {stConfirm, 5, 10},     {stConfirm, 80, 50},       {stConfirm, 30, 30},
  };
  for (const TCase& c : cases) {
    switch (c.Setting) {
      case stSignalLevel:
        Keys->SetSignalLevel(c.Value);
        EXPECT_EQ(Keys->SignalLevel(), c.Expected) << c.Value;
        break;
      case stWindow:
        Keys->SetWindowInterval(c.Value);
        EXPECT_EQ(Keys->WindowInterval(), c.Expected) << c.Value;
        break;
      case stConfirm:
        Keys->SetSilenceConfirmInterval(c.Value);
        EXPECT_EQ(Keys->SilenceConfirmInterval(), c.Expected) << c.Value;
        break;
    }
  }
  // The confirm interval is not clamped again when the window shrinks.
  Keys->SetWindowInterval(1000);
  Keys->SetSilenceConfirmInterval(500);
  Keys->SetWindowInterval(50);
  EXPECT_EQ(Keys->SilenceConfirmInterval(), 500);
}

TEST_F(PianoKeysTest, SettingsReachTheRunningInstrument) {
  Feeder->Start(11025);
  ASSERT_NE(Keys->Instrument(), nullptr);
  Keys->SetSignalLevel(150);
  Keys->SetSilenceDetection(sdSimple);
  Keys->SetWindowInterval(200);
  Keys->SetSilenceConfirmInterval(70);
  const TMusicInstrument* in = Keys->Instrument();
  EXPECT_EQ(in->SignalLevel(), 100);
  EXPECT_EQ(in->SilenceDetection(), sdSimple);
  EXPECT_EQ(in->WindowInterval(), 200);
  EXPECT_EQ(in->SilenceConfirmInterval(), 70);
}

TEST_F(PianoKeysTest, PublishedPropertiesInOrder) {
  TPropList list = Keys->PublishedProperties();
  std::vector<std::string> names;
  for (const TPropInfo& p : list) names.push_back(p.Name);
  const std::vector<std::string> own = {
      "InputPin",         "OnFreqDetect",          "Enable",      "EnablePin",
      "OutputEnablePins", "Synchronize",           "SignalLevel", "SilenceDetection",
      "WindowInterval",   "SilenceConfirmInterval"};
  ASSERT_GE(names.size(), own.size());
  EXPECT_EQ(std::vector<std::string>(names.end() - own.size(), names.end()), own);
  EXPECT_EQ(FindProp(list, "OnFreqDetect")->Kind, TPropKind::Method);
  EXPECT_EQ(FindProp(list, "OutputEnablePins")->Object(*Keys), Keys->OutputEnablePins());

  // Stored values go through the setters: 150 (a 16-bit integer) is clamped,
  // an identifier selects the trimming rule, and the handler is bound from
  // the root's published method.
  TReader level({3, 150, 0});
  FindProp(list, "SignalLevel")->Read(*Keys, level);
  EXPECT_EQ(Keys->SignalLevel(), 100);
  TReader rule({7, 8, 's', 'd', 'S', 'i', 'm', 'p', 'l', 'e'});
  FindProp(list, "SilenceDetection")->Read(*Keys, rule);
  EXPECT_EQ(Keys->SilenceDetection(), sdSimple);
  const std::string method = "PianoKeys1FreqDetect";
  std::vector<uint8_t> bytes = {7, static_cast<uint8_t>(method.size())};
  bytes.insert(bytes.end(), method.begin(), method.end());
  TReader event(bytes);
  event.SetRoot(Root.get());
  FindProp(list, "OnFreqDetect")->Read(*Keys, event);
  ASSERT_TRUE(Keys->OnFreqDetect());
  Keys->OnFreqDetect()(Keys, 12.5);
  EXPECT_EQ(Root->BoundCalls, std::vector<double>{12.5});
}

TEST(PianoKeysRegistry, CreatableByClassName) {
  TComponentPtr<TTestRoot> root(new TTestRoot());
  TComponent* c = CreateComponent("TPianoKeys", root.get());
  ASSERT_NE(dynamic_cast<TPianoKeys*>(c), nullptr);
  EXPECT_EQ(c->Owner(), root.get());
}

// Records each event with the key that was on while it ran.
struct TEventLog {
  std::vector<double> Frequencies;
  std::vector<int> KeyOnDuringEvent;
};

TEST_F(PianoKeysTest, StreamFiresOneEventPerBufferThenSelectsTheKey) {
  TEventLog log;
  Keys->SetSynchronize(false);
  Keys->SetOnFreqDetect([&](TObject* Sender, double Frequency) {
    EXPECT_EQ(Sender, Keys);
    log.Frequencies.push_back(Frequency);
    log.KeyOnDuringEvent.push_back(OnKey());
  });
  Feeder->Start(11025);
  Feeder->Tone(440.0, 200, 8);
  ASSERT_EQ(log.Frequencies.size(), 8u);
  for (int b = 0; b < 5; ++b) EXPECT_EQ(log.Frequencies[b], 0.0) << b;  // no window yet
  for (int b = 5; b < 8; ++b) EXPECT_NEAR(log.Frequencies[b], 440.0, 5.0) << b;
  // The event of the first detection runs before the key is selected.
  EXPECT_EQ(log.KeyOnDuringEvent[5], -1);
  EXPECT_EQ(log.KeyOnDuringEvent[6], 48);
  EXPECT_EQ(OnKey(), 48);
  EXPECT_EQ(Keys->Frequency(), log.Frequencies.back());

  // Silence does not switch the key off; another note switches it.
  Feeder->Tone(0.0, 200, 3);
  EXPECT_EQ(OnKey(), 48);
  Feeder->Tone(220.0, 200, 8);
  EXPECT_EQ(OnKey(), 36);

  // The stop keeps key and frequency; the next start keeps the pins but
  // forgets the current key, so 220 Hz again sends nothing.
  Feeder->Stop();
  EXPECT_EQ(Keys->Instrument(), nullptr);
  EXPECT_EQ(OnKey(), 36);
  Feeder->Start(11025);
  EXPECT_EQ(Keys->CurrentKey(), 0.0);
  Recorder->Clear();
  Feeder->Tone(220.0, 200, 8);
  EXPECT_EQ(Keys->CurrentKey(), 220.0);
  EXPECT_TRUE(Recorder->Log().empty());
}

TEST_F(PianoKeysTest, BuffersOutsideAStreamAreIgnored) {
  int events = 0;
  Keys->SetSynchronize(false);
  Keys->SetOnFreqDetect([&](TObject*, double) { ++events; });
  Feeder->Tone(440.0, 200, 3);  // before any start
  EXPECT_EQ(events, 0);
  Feeder->Start(11025);
  Feeder->Send(std::make_shared<TOWDataBuffer>());  // not an audio buffer
  EXPECT_EQ(events, 0);
  Feeder->OutputPin()->Notify(MakeOperation<TOWFlushStreamOperation>());
  EXPECT_EQ(events, 0);
  Feeder->Tone(440.0, 200, 1);
  EXPECT_EQ(events, 1);
  Feeder->Stop();
  Feeder->Stop();  // a stop while idle changes nothing
  Feeder->Tone(440.0, 200, 1);
  EXPECT_EQ(events, 1);
}

TEST_F(PianoKeysTest, SecondStartKeepsTheFirstRate) {
  Feeder->Start(11025);
  const TMusicInstrument* first = Keys->Instrument();
  Feeder->Start(44100);
  EXPECT_EQ(Keys->Instrument(), first);
  EXPECT_EQ(Keys->Instrument()->SampleRate(), 11025);
}

// A stream rate outside 1 .. MaxStreamSampleRate is refused before anything
// is allocated, with the rate written as the unsigned value it is.
TEST_F(PianoKeysTest, StreamRatesBeyondTheHighestAreRefused) {
  const struct {
    uint32_t Rate;
    bool Accepted;
  } cases[] = {{0, false},      {1, true},          {MaxStreamSampleRate, true},
               {384001, false}, {300000000, false}, {4000000000u, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rate);
    if (c.Accepted) {
      EXPECT_NO_THROW(Feeder->Start(c.Rate));
      ASSERT_NE(Keys->Instrument(), nullptr);
      EXPECT_EQ(Keys->Instrument()->SampleRate(), static_cast<int32_t>(c.Rate));
      Feeder->Stop();
      continue;
    }
    try {
      Feeder->Start(c.Rate);
      ADD_FAILURE() << "accepted";
    } catch (const EKeyFoundryError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(" " + std::to_string(c.Rate) + " Hz"), std::string::npos) << message;
      EXPECT_NE(message.find("384000"), std::string::npos) << message;
    }
    EXPECT_EQ(Keys->Instrument(), nullptr);
  }
  // A refused start leaves the detector ready for the next stream.
  Feeder->Start(11025);
  Feeder->Tone(440.0, 200, 6);
  EXPECT_EQ(OnKey(), 48);
}

// A buffer without frames is skipped: no analysis, no event, no key change.
TEST_F(PianoKeysTest, BuffersWithoutFramesAreSkipped) {
  std::vector<double> events;
  Keys->SetSynchronize(false);
  Keys->SetOnFreqDetect([&](TObject*, double Frequency) { events.push_back(Frequency); });
  Feeder->Start(11025);
  Feeder->Tone(440.0, 200, 6);
  ASSERT_EQ(events.size(), 6u);
  const double frequency = Keys->Frequency();
  for (uint16_t channels : {1, 2}) Feeder->Send(TALAudioBuffer::Create(11025, 16, channels, 0));
  EXPECT_EQ(events.size(), 6u);
  EXPECT_EQ(Keys->Frequency(), frequency);
  EXPECT_EQ(Keys->Instrument()->Buffer().size(), 1102u);
  TDynDoubleArray samples(5, 1.0);
  TPianoKeys::BufferToSamples(TALAudioBuffer::Create(11025, 16, 2, 0), samples);
  EXPECT_TRUE(samples.empty());
  Feeder->Tone(440.0, 200, 1);
  EXPECT_EQ(events.size(), 7u);
}

TEST_F(PianoKeysTest, EnableGatesBuffersButNotStartAndStop) {
  int events = 0;
  Keys->SetSynchronize(false);
  Keys->SetOnFreqDetect([&](TObject*, double) { ++events; });
  // The enable pin drives Enable; writing Enable does not move the pin.
  IOWLock lock = TOWLock::Create();
  TOWBoolSourcePin enable(Root.get(), lock);
  enable.Connect(Keys->EnablePin());
  enable.SetValue(true);
  enable.SetValue(false);
  EXPECT_FALSE(Keys->Enable());

  Feeder->Start(11025);
  EXPECT_NE(Keys->Instrument(), nullptr);
  Feeder->Tone(440.0, 200, 8);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(OnKey(), -1);

  Keys->SetEnable(true);
  EXPECT_FALSE(Keys->EnablePin()->Value());
  Feeder->Tone(440.0, 200, 6);
  EXPECT_EQ(events, 6);
  EXPECT_EQ(OnKey(), 48);
  Feeder->Stop();
  enable.Disconnect();
}

TEST_F(PianoKeysTest, HandlerErrorReachesTheSenderAndSkipsTheKey) {
  Keys->SetSynchronize(false);
  bool fail = true;
  Keys->SetOnFreqDetect([&](TObject*, double Frequency) {
    if (fail && Frequency > 0.0) throw std::runtime_error("handler failed");
  });
  Feeder->Start(11025);
  Feeder->Tone(440.0, 200, 5);
  EXPECT_THROW(Feeder->Tone(440.0, 200, 1), std::runtime_error);
  EXPECT_EQ(OnKey(), -1);
  // The section was released: a setter from another thread gets through.
  std::thread other([&] { Keys->SetSignalLevel(7); });
  other.join();
  EXPECT_EQ(Keys->SignalLevel(), 7);
  fail = false;
  Feeder->Tone(440.0, 200, 1);
  EXPECT_EQ(OnKey(), 48);
}

// Waits (without running queued calls) until Done holds or a minute passes;
// the delivering thread must finish while the main thread stalls.
bool FinishesWhileTheMainThreadStalls(const std::atomic<bool>& Done) {
  for (int i = 0; i < 60000 && !Done; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Done;
}

// With Synchronize set the delivering thread never waits for the main thread:
// while the main thread stalls, buffers keep flowing and the key pins switch;
// the events run later on the main thread, in order, the newest last, and
// only the latest MaxPendingFreqEvents of them.
TEST_F(PianoKeysTest, EventsWaitForAStalledMainThreadWithoutHoldingUpTheStream) {
  ASSERT_TRUE(TThread::IsMainThread());
  constexpr int Buffers = MaxPendingFreqEvents + 44;
  std::vector<double> events;
  std::vector<std::thread::id> eventThreads;
  Keys->SetOnFreqDetect([&](TObject* Sender, double Frequency) {
    EXPECT_EQ(Sender, Keys);
    events.push_back(Frequency);
    eventThreads.push_back(std::this_thread::get_id());
  });
  std::vector<double> found;  // worker only, until joined
  std::atomic<bool> done{false};
  std::thread worker([&] {
    Feeder->Start(11025);
    for (int b = 0; b < Buffers; ++b) {
      Feeder->OutputPin()->SendBuffer(Feeder->ToneBuffer(b < Buffers / 2 ? 440.0 : 220.0, 200));
      found.push_back(Keys->Frequency());
    }
    done = true;
  });
  const bool finished = FinishesWhileTheMainThreadStalls(done);
  if (!finished) WaitUntil([&] { return done.load(); });  // release it to report
  worker.join();
  ASSERT_TRUE(finished) << "the delivering thread waited for the main thread";
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(OnKey(), 36);  // switched from A4 to A3 meanwhile
  const std::vector<std::pair<int, bool>> sent = Recorder->Log();
  EXPECT_EQ(sent, (std::vector<std::pair<int, bool>>{{48, true}, {36, true}, {48, false}}));
  EXPECT_EQ(Keys->PendingFreqEvents(), MaxPendingFreqEvents);
  EXPECT_EQ(Keys->DroppedFreqEvents(), Buffers - MaxPendingFreqEvents);

  Keys->RunPendingFreqEvents();
  const std::vector<double> newest(found.end() - MaxPendingFreqEvents, found.end());
  EXPECT_EQ(events, newest);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), Keys->Frequency());
  for (const std::thread::id& id : eventThreads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(Keys->PendingFreqEvents(), 0);

  // Once caught up, each buffer gives one event again, none dropped.
  done = false;
  std::thread more([&] {
    Feeder->Tone(220.0, 200, 3);
    done = true;
  });
  WaitUntil([&] { return done.load(); });
  more.join();
  Keys->RunPendingFreqEvents();
  EXPECT_EQ(events.size(), static_cast<size_t>(MaxPendingFreqEvents) + 3);
  EXPECT_EQ(Keys->DroppedFreqEvents(), Buffers - MaxPendingFreqEvents);
}

// The delivering thread is an audio thread: handing an event to the main
// thread takes no lock of the main thread's queue and wakes nothing there;
// the events wait until the main thread runs them.
TEST_F(PianoKeysTest, PostingAnEventCallsNothingOfTheMainThread) {
  std::atomic<int> wakes{0};
  TThread::SetWakeMainThread([&] { ++wakes; });
  std::vector<double> events;
  Keys->SetOnFreqDetect([&](TObject*, double Frequency) { events.push_back(Frequency); });
  std::vector<double> found;
  std::thread worker([&] {
    Feeder->Start(11025);
    for (int b = 0; b < 5; ++b) {
      Feeder->OutputPin()->SendBuffer(Feeder->ToneBuffer(440.0, 200));
      found.push_back(Keys->Frequency());
    }
  });
  worker.join();
  TThread::SetWakeMainThread({});
  EXPECT_EQ(wakes.load(), 0);
  EXPECT_FALSE(CheckSynchronize());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Keys->PendingFreqEvents(), 5);
  Keys->RunPendingFreqEvents();
  EXPECT_EQ(events, found);
  EXPECT_EQ(Keys->PendingFreqEvents(), 0);
}

// A detector whose pending events a test posts directly.
class TPostingKeys : public TPianoKeys {
 public:
  using TPianoKeys::PostFreqDetect;
  using TPianoKeys::TPianoKeys;
};

// The main thread runs the events while the delivering thread posts, and
// falls behind at times: the events it runs are the posted ones, in order,
// and every event either runs or counts as dropped.
TEST(PianoKeysQueue, EventsRunWhilePostingGoesOnLoseNothingUncounted) {
  TComponentPtr<TTestRoot> root(new TTestRoot());
  auto* keys = new TPostingKeys(root.get());
  std::vector<double> events;
  keys->SetOnFreqDetect([&](TObject*, double Frequency) { events.push_back(Frequency); });
  constexpr int Posts = 20000;
  std::atomic<bool> done{false};
  std::thread poster([&] {
    for (int i = 1; i <= Posts; ++i) keys->PostFreqDetect(i);
    done = true;
  });
  while (!done) keys->RunPendingFreqEvents();
  poster.join();
  keys->RunPendingFreqEvents();
  ASSERT_FALSE(events.empty());
  for (size_t i = 1; i < events.size(); ++i) ASSERT_LT(events[i - 1], events[i]);
  EXPECT_EQ(events.back(), Posts);
  EXPECT_EQ(static_cast<int64_t>(events.size()) + keys->DroppedFreqEvents(), Posts);
  EXPECT_EQ(keys->PendingFreqEvents(), 0);
}

// An error raised by the handler on the main thread leaves the call that runs
// the events (the window's timer reports it); the events behind it run at the
// next call, in order.
TEST_F(PianoKeysTest, AHandlerErrorOnTheMainThreadLeavesTheLaterEventsPending) {
  int calls = 0;
  Keys->SetOnFreqDetect([&](TObject*, double) {
    if (++calls == 2) throw std::runtime_error("handler failed");
  });
  std::thread worker([&] {
    Feeder->Start(11025);
    Feeder->Tone(440.0, 200, 5);
  });
  worker.join();
  EXPECT_THROW(Keys->RunPendingFreqEvents(), std::runtime_error);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Keys->PendingFreqEvents(), 3);
  Keys->RunPendingFreqEvents();
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(Keys->PendingFreqEvents(), 0);
}

// Destroying the detector withdraws its pending events: none runs later.
TEST_F(PianoKeysTest, PendingEventsOfADestroyedDetectorNeverRun) {
  std::atomic<int> events{0};
  Keys->SetOnFreqDetect([&](TObject*, double) { ++events; });
  std::thread worker([&] {
    Feeder->Start(11025);
    Feeder->Tone(440.0, 200, 10);
  });
  worker.join();
  EXPECT_EQ(Keys->PendingFreqEvents(), 10);
  Root.reset();
  CheckSynchronize();
  EXPECT_EQ(events, 0);
}

// A handler that frees its own detector (raising afterwards, or not) ends the
// run of pending events: nothing touches the freed detector, and none of the
// events behind it runs later.
TEST_F(PianoKeysTest, AHandlerThatFreesItsDetectorEndsTheRunOfEvents) {
  for (bool raise : {false, true}) {
    SCOPED_TRACE(raise ? "raising afterwards" : "returning");
    auto* keys = new TPianoKeys(Root.get());
    auto* feeder = new TFeeder(Root.get(), *keys);
    int events = 0;
    std::vector<std::string> errors;
    keys->SetOnFreqDetect([&, keys](TObject*, double) {
      ++events;
      keys->Free();
      if (raise) throw std::runtime_error("handler failed after freeing");
    });
    std::thread worker([&] {
      feeder->Start(11025);
      feeder->Tone(440.0, 200, 5);
    });
    worker.join();
    try {
      keys->RunPendingFreqEvents();
    } catch (const std::runtime_error& e) {
      errors.push_back(e.what());
    }
    EXPECT_EQ(events, 1);
    EXPECT_EQ(errors.size(), raise ? 1u : 0u);
    feeder->Free();
  }
}

// Destroyed on another thread while the main thread works off its events: the
// destruction waits for the event that runs now, and no event runs after it.
TEST_F(PianoKeysTest, DestroyingWhileTheMainThreadRunsTheEvents) {
  std::atomic<bool> inHandler{false}, destroyStarted{false}, destroyed{false};
  std::atomic<bool> handlerRanAfterDestruction{false}, handlerRunningAtReturn{false};
  std::atomic<int> events{0};
  Keys->SetOnFreqDetect([&](TObject*, double) {
    if (destroyed) handlerRanAfterDestruction = true;
    inHandler = true;
    if (++events == 1) {
      while (!destroyStarted) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    inHandler = false;
  });
  std::thread worker([&] {
    Feeder->Start(11025);
    Feeder->Tone(440.0, 200, 20);
    Feeder->Stop();
  });
  worker.join();
  std::thread destroyer([&] {
    while (!inHandler) std::this_thread::yield();
    destroyStarted = true;
    Root.reset();
    handlerRunningAtReturn = inHandler.load();
    destroyed = true;
  });
  Keys->RunPendingFreqEvents();  // the destroyer frees Keys meanwhile
  destroyer.join();
  EXPECT_FALSE(handlerRunningAtReturn);
  EXPECT_FALSE(handlerRanAfterDestruction);
  EXPECT_GE(events, 1);
  EXPECT_LT(events, 20);
}

// Freeing the owner while a worker streams: no deadlock (the main thread runs
// queued events while it waits for the worker to leave the component), and no
// event after destruction has begun.
TEST(PianoKeysShutdown, FreeingTheOwnerWhileAStreamRuns) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    auto* root = new TTestRoot();
    auto* keys = new TPianoKeys(root);
    auto* feeder = new TFeeder(root, *keys);
    std::atomic<bool> destroying{false};
    std::atomic<int> events{0};
    std::atomic<int> lateEvents{0};
    keys->SetOnFreqDetect([&](TObject*, double) {
      ++events;
      if (destroying || keys->IsDestroying()) ++lateEvents;
    });
    std::atomic<bool> stop{false};
    std::thread worker([&] {
      feeder->Start(11025);
      while (!stop) feeder->OutputPin()->SendBuffer(feeder->ToneBuffer(440.0, 200));
    });
    WaitUntil([&] {
      keys->RunPendingFreqEvents();
      return events.load() >= 3 + round;
    });
    destroying = true;
    // The worker's own stage outlives the detector here, so the stream is
    // still running into the detector while it is freed.
    root->RemoveComponent(feeder);
    root->Free();
    stop = true;
    worker.join();
    feeder->Free();
    EXPECT_EQ(lateEvents.load(), 0);
  }
}

}  // namespace
