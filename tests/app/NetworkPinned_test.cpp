// The outputs of both stored networks, pinned: fixed inputs (notes across the
// keys, key changes, silence) under every control position that changes the
// signal, each recorded at the network's output and reduced to a 64-bit hash.
// A change that is not a mended fault must keep every hash.
//
// The input is fed one device period at a time, and the next period goes in
// only once the capture thread has carried the previous one through the whole
// network: a probe linked last to the input selector's output gets each
// buffer after both branches behind the selector have returned from it (the
// mixers produce on the thread that brings their last input, so the output
// has been sent by then). Controls change only then, so that thread timing
// and mixer clocks decide nothing.
//
// Re-pinning after a deliberate, reviewed change of the output:
//   OVT_PINNED_PRINT=1 test_app --gtest_filter='*Pinned*'
// prints every case's entry in the form of the table below.
#include <gtest/gtest.h>

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ALLowPass.h"
#include "FrameCounter.h"
#include "NetworkTestKit.h"
#include "uKeyFoundry.h"
#include "uMusicControls.h"

using namespace nettest;

namespace {

// One stretch of input: a note (its key's equal-tempered frequency with five
// overtones) or silence, after an optional control change.
struct TStep {
  int Key;  // 0..87; Silence for none
  double Seconds;
  std::function<void(TMainForm&)> Control = {};
  double Level = 1.0;  // scales the note's partials
};
constexpr int Silence = -1;

struct TCase {
  const char* Name;
  std::vector<TStep> Steps;
};

// Keys 21, 33, 45 and 57 switch harmonic chains; key 27 switches none.
void Check(TMainForm& W, TGateRadioButton* TMainForm::*Button) {
  (W.*Button)->SetChecked(true);
}

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      {"StartPositions", {{33, 0.5}, {45, 0.4}, {21, 0.6}, {57, 0.4}, {27, 0.4}, {Silence, 0.3}}},
      {"NoiseReduction",
       {{33, 0.4, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton8); }},
        {33, 0.3, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton10); }},
        {45, 0.4, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton11); }},
        {45, 0.3, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton7); }},
        {Silence, 0.2, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton9); }}}},
      {"InputDelay",
       {{33, 0.4, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton4); }},
        {57, 0.4, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton5); }},
        {33, 0.4, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton6); }},
        {Silence, 0.3, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton3); }}}},
      {"InputAmplification",
       {{45, 0.4, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton14); }},
        {45, 0.3, [](TMainForm& W) { W.ALVisualAmplifier7->SetPosition(30); }, 0.3},
        {21, 0.4, [](TMainForm& W) { W.ALVisualAmplifier7->SetPosition(4); }},
        {21, 0.3, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton13); }}}},
      {"FrequencyCutoff",
       {{21, 0.5, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton17); }},
        {45, 0.4, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton15); }},
        {57, 0.4, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton18); }},
        {33, 0.4, [](TMainForm& W) { Check(W, &TMainForm::GateRadioButton16); }}}},
      {"MixSliders",
       {{33, 0.4, [](TMainForm& W) { W.ALVisualAmplifier197->SetPosition(0); }},
        {33, 0.3, [](TMainForm& W) { W.ALVisualAmplifier198->SetPosition(10); }},
        {45, 0.4,
         [](TMainForm& W) {
           W.ALVisualAmplifier197->SetPosition(10);
           W.ALVisualAmplifier198->SetPosition(0);
         }},
        {45, 0.3, [](TMainForm& W) { W.ALVisualAmplifier198->SetPosition(2); }}}},
      {"TunerVolume",
       {{33, 0.4, [](TMainForm& W) { W.ALVisualAmplifier1->SetPosition(0); }},
        {33, 0.4, [](TMainForm& W) { W.ALVisualAmplifier1->SetPosition(40); }, 0.5},
        {57, 0.4, [](TMainForm& W) { W.ALVisualAmplifier1->SetPosition(3); }}}},
  };
  return cases;
}

struct TPinned {
  TBuild Build;
  const char* Case;
  uint64_t Hash;
  uint64_t Frames;
  const char* Keys;  // the keys that were on after some period
};

// clang-format off
const TPinned PinnedOutputs[] = {
    {TBuild::Serial, "StartPositions", 0x7e4e57fc597ba6f1ull, 28800, "21,27,33,40,45,57"},
    {TBuild::Serial, "NoiseReduction", 0xa63079203e96dcc8ull, 17800, "33,45"},
    {TBuild::Serial, "InputDelay", 0xd60e92654cb35b3bull, 16600, "22,33,45,57"},
    {TBuild::Serial, "InputAmplification", 0xa55d9905367a42b9ull, 15600, "21,45"},
    {TBuild::Serial, "FrequencyCutoff", 0xfa6bfa79e3287336ull, 18800, "4,7,21,33,45"},
    {TBuild::Serial, "MixSliders", 0xa9b47cb8b528cab1ull, 15600, "33,45"},
    {TBuild::Serial, "TunerVolume", 0xe6ccad14da66fa28ull, 13200, "33,34"},
    {TBuild::SerialAsio, "StartPositions", 0x38afdcfc499247d4ull, 114688, "5,21,27,33,40,45,57"},
    {TBuild::SerialAsio, "NoiseReduction", 0x1dc8ccd2da2cb5baull, 70656, "33,45"},
    {TBuild::SerialAsio, "InputDelay", 0x88010f450760e5ebull, 65536, "19,33,45,57"},
    {TBuild::SerialAsio, "InputAmplification", 0xf402f08c4fab6f34ull, 61440, "21,45"},
    {TBuild::SerialAsio, "FrequencyCutoff", 0xace1c0ee8bfc00c4ull, 74752, "21,23,26,33"},
    {TBuild::SerialAsio, "MixSliders", 0x9a6cc30699f7b796ull, 61440, "33,45"},
    {TBuild::SerialAsio, "TunerVolume", 0x21f9fd1e02b22476ull, 52224, "33,34"},
};
// clang-format on

double KeyFrequency(int Key) {
  return 440.0 * std::pow(2.0, (Key - 48) / 12.0);
}

// 64-bit FNV-1a.
struct TFnv {
  uint64_t Value = 14695981039346656037ull;
  void Add(uint64_t Word, int Bytes) {
    for (int i = 0; i < Bytes; ++i) {
      Value ^= (Word >> (8 * i)) & 0xFF;
      Value *= 1099511628211ull;
    }
  }
};

using TParam = std::tuple<TBuild, size_t>;

std::string ParamName(const ::testing::TestParamInfo<TParam>& Info) {
  return std::string(std::get<0>(Info.param) == TBuild::Serial ? "Serial_" : "SerialAsio_") +
         Cases()[std::get<1>(Info.param)].Name;
}

class NetworkPinnedTest : public NetworkFixture, public ::testing::WithParamInterface<TParam> {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    Build = std::get<0>(GetParam());
    LoadWindow(Build);
    ASSERT_NE(Window, nullptr);
    Rate = Build == TBuild::Serial ? 11025 : 44100;
    Period = Build == TBuild::Serial ? 200 : 1024;
    ASSERT_NE(System->WaitForStream(Build == TBuild::Serial ? 1 : 0), nullptr);
    for (const auto& stream : System->Streams())
      if (stream->InputChannels() > 0) Capture = stream;
    ASSERT_NE(Capture, nullptr);
    Probe.reset(new TComponent(nullptr));
    Output = new TRecordingSink(Probe.get());
    Window->ALLowPass13->OutputPin()->Connect(Output->InputPin());
    OutputCounter = new TFrameCounter(Probe.get());
    Window->ALLowPass13->OutputPin()->Connect(OutputCounter->InputPin());
    // Linked after the two branches, so it sees each buffer last.
    Carried = new TFrameCounter(Probe.get());
    Window->ALChannelSelector1->OutputPin()->Connect(Carried->InputPin());
  }
  void TearDown() override {
    Window.reset();
    Probe.reset();
    NetworkFixture::TearDown();
  }

  void Play(const TStep& Step) {
    const auto periods = static_cast<uint32_t>(std::lround(Step.Seconds * Rate / Period));
    const double f = KeyFrequency(Step.Key);
    static constexpr double Amplitudes[] = {0.2, 0.1, 0.05, 0.03, 0.02, 0.01};
    const uint32_t channels = Capture->InputChannels();
    std::vector<float> input(static_cast<size_t>(Period) * channels);
    for (uint32_t p = 0; p < periods; ++p) {
      for (uint32_t i = 0; i < Period; ++i) {
        double v = 0;
        if (Step.Key != Silence) {
          const double t = static_cast<double>(Fed + i) / Rate;
          for (int h = 0; h < 6; ++h)
            v += Step.Level * Amplitudes[h] * std::sin(2 * std::numbers::pi * (h + 1) * f * t);
        }
        for (uint32_t c = 0; c < channels; ++c) input[i * channels + c] = static_cast<float>(v);
      }
      Capture->Process(input, Period);
      Fed += Period;
      ASSERT_TRUE(PumpUntil([&] { return Carried->Frames() >= Fed; }))
          << "the network stopped carrying sound after " << Fed << " frames";
      ASSERT_EQ(OutputFrames(), Fed) << "the output does not keep pace with the input";
      for (int key = 0; key < 88; ++key)
        if (static_cast<TOWBoolSourcePin*>(Window->PianoKeys1->OutputEnablePins()->Pins(key))
                ->Value())
          KeysOn.insert(key);
    }
  }

  uint64_t OutputFrames() const { return OutputCounter->Frames(); }

  TBuild Build = TBuild::Serial;
  uint32_t Rate = 0;
  uint32_t Period = 0;
  std::shared_ptr<TALTestStreamPort> Capture;
  TComponentPtr<TComponent> Probe;
  TRecordingSink* Output = nullptr;
  TFrameCounter* Carried = nullptr;
  TFrameCounter* OutputCounter = nullptr;
  uint64_t Fed = 0;
  std::set<int> KeysOn;
};

TEST_P(NetworkPinnedTest, OutputIsUnchanged) {
  const TCase& c = Cases()[std::get<1>(GetParam())];
  for (const TStep& step : c.Steps) {
    if (step.Control) step.Control(*Window);
    Play(step);
    if (HasFatalFailure()) return;
  }
  TFnv hash;
  uint64_t frames = 0;
  for (const TRecordedOp& op : Output->Ops()) {
    if (op.Kind != TRecordedOp::Buffer) continue;
    frames += op.Frames;
    hash.Add(op.Channels, 2);
    for (int32_t s : op.Samples) hash.Add(static_cast<uint32_t>(s), 4);
  }
  hash.Add(frames, 8);
  std::string keys;
  for (int k : KeysOn) keys += (keys.empty() ? "" : ",") + std::to_string(k);

  const char* build = Build == TBuild::Serial ? "TBuild::Serial" : "TBuild::SerialAsio";
  if (std::getenv("OVT_PINNED_PRINT") != nullptr)
    std::printf("    {%s, \"%s\", 0x%016" PRIx64 "ull, %" PRIu64 ", \"%s\"},\n", build, c.Name,
                hash.Value, frames, keys.c_str());

  const TPinned* pinned = nullptr;
  for (const TPinned& p : PinnedOutputs)
    if (p.Build == Build && std::string(p.Case) == c.Name) pinned = &p;
  ASSERT_NE(pinned, nullptr) << "no pinned output for " << build << " " << c.Name;
  EXPECT_EQ(pinned->Hash, hash.Value)
      << c.Name << " (" << build << "): the output changed; expected hash 0x" << std::hex
      << pinned->Hash << ", got 0x" << hash.Value << std::dec << " (" << frames
      << " frames, pinned " << pinned->Frames << "; keys on " << keys << ", pinned " << pinned->Keys
      << ")";
  EXPECT_EQ(pinned->Frames, frames) << c.Name;
  EXPECT_EQ(std::string(pinned->Keys), keys) << c.Name;
}

std::vector<size_t> CaseIndices() {
  std::vector<size_t> indices;
  for (size_t i = 0; i < Cases().size(); ++i) indices.push_back(i);
  return indices;
}

INSTANTIATE_TEST_SUITE_P(Pinned, NetworkPinnedTest,
                         ::testing::Combine(::testing::Values(TBuild::Serial, TBuild::SerialAsio),
                                            ::testing::ValuesIn(CaseIndices())),
                         ParamName);

}  // namespace
