// Sound through the whole first-build network, from the capture device of
// the test backend to the network's output pin (what the render device
// plays): the mix at the start positions, the bands of a detected key, and
// the input switch.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ALLowPass.h"
#include "NetworkTestKit.h"
#include "uKeyFoundry.h"
#include "uMusicControls.h"

using namespace nettest;

namespace {

constexpr double Rate = 11025.0;
constexpr uint32_t Period = 200;

struct TPartial {
  double Frequency;
  double Amplitude;
};

// Amplitude of the component at Frequency in Samples (a Hann-windowed
// single-bin DFT; the same estimate on input and output, so its scale cancels
// in their ratio).
double AmplitudeAt(const std::vector<float>& Samples, double Frequency) {
  const size_t n = Samples.size();
  double re = 0, im = 0, weight = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / (n - 1));
    const double phase = 2 * std::numbers::pi * Frequency * static_cast<double>(i) / Rate;
    re += w * Samples[i] * std::cos(phase);
    im += w * Samples[i] * std::sin(phase);
    weight += w;
  }
  return 2 * std::sqrt(re * re + im * im) / weight;
}

double Rms(const std::vector<float>& Samples) {
  double sum = 0;
  for (float s : Samples) sum += static_cast<double>(s) * s;
  return Samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(Samples.size()));
}

class NetworkAudioTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    LoadWindow(TBuild::Serial);
    for (const auto& stream : System->Streams())
      if (stream->Request().InputChannels > 0) Capture = stream;
    ASSERT_NE(Capture, nullptr);
    // A second sink on the network's output, beside the render device.
    Probe.reset(new TComponent(nullptr));
    Output = new TRecordingSink(Probe.get());
    Window->ALLowPass13->OutputPin()->Connect(Output->InputPin());
  }
  void TearDown() override {
    Window.reset();
    Probe.reset();
    NetworkFixture::TearDown();
  }

  // Feeds Seconds of the partials (the same on both channels) a period at a
  // time, as the device would, and waits until the network has carried it
  // to the output (a mixer may hold one buffer back).
  void Play(const std::vector<TPartial>& Partials, double Seconds) {
    const auto periods = static_cast<uint32_t>(Seconds * Rate / Period);
    for (uint32_t p = 0; p < periods; ++p) {
      std::vector<float> input;
      for (uint32_t f = 0; f < Period; ++f) {
        double v = 0;
        const double t = static_cast<double>(Fed + f) / Rate;
        for (const TPartial& partial : Partials)
          v += partial.Amplitude * std::sin(2 * std::numbers::pi * partial.Frequency * t);
        input.push_back(static_cast<float>(v));
        input.push_back(static_cast<float>(v));
      }
      Capture->Process(input, Period);
      Fed += Period;
      ASSERT_TRUE(PumpUntil([&] { return OutputFrames() + 2 * Period >= Fed; }))
          << "the network stopped carrying sound after " << Fed << " frames";
    }
  }
  size_t OutputFrames() { return Output->Channel16(0).size(); }
  // The last Seconds of the output's left channel.
  std::vector<float> LastOutput(double Seconds) {
    std::vector<float> all = Output->Channel16(0);
    const auto n = std::min(all.size(), static_cast<size_t>(Seconds * Rate));
    return std::vector<float>(all.end() - static_cast<std::ptrdiff_t>(n), all.end());
  }
  bool AnyLinkedKeyOn() {
    for (int key : {21, 22, 24, 30, 33, 34, 36, 42, 45, 46, 48, 54, 57})
      if (static_cast<TOWBoolSourcePin*>(Window->PianoKeys1->OutputEnablePins()->Pins(key))
              ->Value())
        return true;
    return false;
  }

  std::shared_ptr<TALTestStreamPort> Capture;
  TComponentPtr<TComponent> Probe;
  TRecordingSink* Output = nullptr;
  size_t Fed = 0;
};

TEST_F(NetworkAudioTest, WithNoKeyTheOutputIsThreePointNineTimesTheInputBeforeTheLowPass) {
  // "Off": the output low-pass passes through, so the level is the mix alone.
  Window->GateRadioButton7->SetChecked(true);
  ASSERT_FALSE(Window->ALLowPass13->Enabled());
  // A mixer input whose stream starts after the mixer's output has started
  // is mixed one buffer later than the first one (the fan-out delivers to
  // one sink after the other). A tone of a whole number of cycles per
  // 200-frame buffer keeps its phase across that buffer, so the level shows
  // the gains alone: 18 cycles per buffer, 992.25 Hz, outside the tuner's
  // band, so no key is detected either.
  const double f = 18 * Rate / Period;
  Play({{f, 0.1}}, 1.0);
  EXPECT_FALSE(AnyLinkedKeyOn());
  const double ratio = AmplitudeAt(LastOutput(0.5), f) / 0.1;
  // Original 0.1 x 3 plus processed 0.1 x 6 x (1 + 2 + 3).
  EXPECT_NEAR(ratio, 3.9, 0.06);
}

TEST_F(NetworkAudioTest, TheNoteOfKey33ComesOutThroughTheBandsOfItsRow) {
  // Only the processed path: the original slider at its bottom end.
  Window->ALVisualAmplifier197->SetPosition(0);
  const double f = 184.997;  // F#3
  const std::vector<TPartial> note = {{f, 0.2},      {2 * f, 0.1},  {3 * f, 0.05},
                                      {4 * f, 0.03}, {5 * f, 0.02}, {6 * f, 0.01}};
  auto* key33 = static_cast<TOWBoolSourcePin*>(Window->PianoKeys1->OutputEnablePins()->Pins(33));
  for (int i = 0; i < 20 && !key33->Value(); ++i) Play(note, 0.1);
  ASSERT_TRUE(key33->Value()) << "the note detector did not find key 33 (caption "
                              << Window->Caption() << ")";
  // Let the switched filters fill, then measure the steady sound.
  Play(note, 0.8);
  ASSERT_TRUE(key33->Value());
  const std::vector<float> out = LastOutput(0.5);
  // Processed path: 0.1 x 6 times the harmonic mix.
  struct TBand {
    int Harmonic;
    double Low, High;  // gain of the whole network at that harmonic
  } bands[] = {
      {1, 0.0, 0.15},   // no chain passes the fundamental
      {2, 0.9, 1.5},    // chain C, 320-470 Hz, weight 2: 1.2
      {3, 1.4, 2.2},    // chain B, 470-640 Hz, weight 3: 1.8
      {5, 10.0, 14.0},  // chain A, 825-1025 Hz, x 20, weight 1: 12
  };
  for (const TBand& b : bands) {
    const double gain = AmplitudeAt(out, b.Harmonic * f) / note[b.Harmonic - 1].Amplitude;
    EXPECT_GE(gain, b.Low) << "harmonic " << b.Harmonic;
    EXPECT_LE(gain, b.High) << "harmonic " << b.Harmonic;
  }
}

TEST_F(NetworkAudioTest, FromFileTakesTheLiveInputOffAndInstrumentBringsItBack) {
  const std::vector<TPartial> tone = {{1000.0, 0.1}};
  Play(tone, 0.4);
  EXPECT_GT(Rms(LastOutput(0.2)), 0.1);

  Window->GateRadioButton12->SetChecked(true);
  EXPECT_EQ(Window->ALChannelSelector1->Selected(), 1);
  EXPECT_TRUE(Window->ALRandomWavPlayer1->EnablePin()->Value());
  const size_t before = OutputFrames();
  // The WAV player has no files here: nothing of the live input may pass.
  for (int i = 0; i < 10; ++i) {
    std::vector<float> input(2 * Period, 0.3f);
    Capture->Process(input, Period);
    CheckSynchronize(std::chrono::milliseconds(5));
  }
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  const std::vector<float> all = Output->Channel16(0);
  // Buffers that were on their way when the input switched, and the filters'
  // tails, may still come out: on a loaded machine the output may lag the
  // input by a few buffers.
  const size_t from = std::min(all.size(), before + 6 * Period);
  const std::vector<float> after(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
  EXPECT_LT(Rms(after), 0.01);

  Window->GateRadioButton1->SetChecked(true);
  EXPECT_EQ(Window->ALChannelSelector1->Selected(), 0);
  EXPECT_FALSE(Window->ALRandomWavPlayer1->EnablePin()->Value());
  Fed = OutputFrames();
  Play(tone, 0.4);
  EXPECT_GT(Rms(LastOutput(0.2)), 0.1);
}

}  // namespace
