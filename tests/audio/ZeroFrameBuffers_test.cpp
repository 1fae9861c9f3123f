// Every one-in-one-out stage and every mixer takes buffers of 0 frames in the
// middle of a stream: nothing is read or written out of range (the address
// and undefined-behaviour build checks that), an empty buffer leaves the
// stage's state alone, and the frames around it come out as they would
// without it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ALAmplifier.h"
#include "ALAudioMixer.h"
#include "ALBandPass.h"
#include "ALCommonFilter.h"
#include "ALDelayLine.h"
#include "ALLowPass.h"
#include "MixerTestKit.h"

using namespace mixkit;

namespace {

constexpr uint32_t Rate = 11025;

struct TStage {
  TALOWAudioSinkPin* In = nullptr;
  TALOWAudioSourcePin* Out = nullptr;
};

struct TCase {
  const char* Name;
  std::function<TStage(TComponent* Root)> Build;
  // The output, frame by frame, for the input 1, 2, 3, ... (0 where silent);
  // empty: only the frame count is checked.
  std::function<std::vector<int32_t>(const std::vector<int32_t>& In)> Expected;
};

std::vector<int32_t> Scaled(const std::vector<int32_t>& In, int32_t Factor) {
  std::vector<int32_t> out;
  for (int32_t v : In) out.push_back(v * Factor);
  return out;
}

std::vector<int32_t> Delayed(const std::vector<int32_t>& In, size_t Frames) {
  std::vector<int32_t> out(std::min(Frames, In.size()), 0);
  for (size_t i = 0; out.size() < In.size(); ++i) out.push_back(In[i]);
  return out;
}

template <class T>
TStage FilterStage(TComponent* Root, const std::function<void(T&)>& Setup = {}) {
  T* stage = new T(Root);
  if (Setup) Setup(*stage);
  return {stage->InputPin(), stage->OutputPin()};
}

TStage MixerStage(TComponent* Root, int Channels) {
  auto* mixer = new TALAudioMixer(Root);
  mixer->AudioFormat()->SetEnabled(true);
  mixer->AudioFormat()->SetSampleRate(Rate);
  mixer->AudioFormat()->SetBufferSize(100);
  mixer->AudioFormat()->SetChannels(1);
  mixer->AudioFormat()->SetChannelMask(0);
  TALOWAudioSinkPin* first = nullptr;
  for (int i = 0; i < Channels; ++i) {
    TALAudioMixerChannelItem* channel = mixer->Channels()->Add();
    if (first == nullptr) first = channel->InputPin();
  }
  return {first, mixer->OutputPin()};
}

const TCase Cases[] = {
    {"FilterFrame", [](TComponent* R) { return FilterStage<TALCommonFilter>(R); },
     [](const std::vector<int32_t>& In) { return In; }},
    {"AmplifierTimesTwo",
     [](TComponent* R) {
       return FilterStage<TALAmplifier>(R, [](TALAmplifier& A) { A.SetCoefficient(2.0); });
     },
     [](const std::vector<int32_t>& In) { return Scaled(In, 2); }},
    {"AmplifierTimesOne", [](TComponent* R) { return FilterStage<TALAmplifier>(R); },
     [](const std::vector<int32_t>& In) { return In; }},
    {"AmplifierDisabled",
     [](TComponent* R) {
       return FilterStage<TALAmplifier>(R, [](TALAmplifier& A) {
         A.SetCoefficient(3.0);
         A.SetEnabled(false);
       });
     },
     [](const std::vector<int32_t>& In) { return In; }},
    {"DelayLineOf150Frames",
     [](TComponent* R) {
       return FilterStage<TALDelayLine>(R, [](TALDelayLine& D) {
         D.DelayValue()->SetMode(dmSamples);
         D.DelayValue()->SetValue(150);
       });
     },
     [](const std::vector<int32_t>& In) { return Delayed(In, 150); }},
    {"DelayLineOf200Frames",
     [](TComponent* R) {
       return FilterStage<TALDelayLine>(R, [](TALDelayLine& D) {
         D.DelayValue()->SetMode(dmSamples);
         D.DelayValue()->SetValue(200);
       });
     },
     [](const std::vector<int32_t>& In) { return Delayed(In, 200); }},
    {"DelayLineOfNoFrames",
     [](TComponent* R) {
       return FilterStage<TALDelayLine>(R, [](TALDelayLine& D) {
         D.DelayValue()->SetMode(dmSamples);
         D.DelayValue()->SetValue(0);
       });
     },
     [](const std::vector<int32_t>& In) { return In; }},
    {"LowPass", [](TComponent* R) { return FilterStage<TALLowPass>(R); }, nullptr},
    {"BandPass", [](TComponent* R) { return FilterStage<TALBandPass>(R); }, nullptr},
    {"MixerOfOneInput", [](TComponent* R) { return MixerStage(R, 1); },
     [](const std::vector<int32_t>& In) { return In; }},
    // The second input is linked to nothing, so it never holds the mix back.
    {"MixerOfTwoInputs", [](TComponent* R) { return MixerStage(R, 2); },
     [](const std::vector<int32_t>& In) { return In; }},
};

class ZeroFrameBufferTest : public ::testing::TestWithParam<TCase> {};

TEST_P(ZeroFrameBufferTest, EmptyBuffersAmongFullOnesChangeNothing) {
  TComponentPtr<TComponent> root(new TComponent(nullptr));
  const TStage stage = GetParam().Build(root.get());
  auto* source = new TTestSource(root.get());
  auto* sink = new TTestSink(root.get());
  source->Out->Connect(stage.In);
  sink->In->Connect(stage.Out);

  // An empty buffer before the stream, then empty buffers between and after
  // full ones of 200 and 100 frames.
  source->Send(TALAudioBuffer::Create(Rate, 16, 1, 0));
  source->StartWave(Pcm(Rate));
  std::vector<int32_t> fed;
  int32_t next = 1;
  for (uint32_t frames : {0u, 200u, 0u, 0u, 100u, 0u, 200u, 0u}) {
    IALAudioBuffer b = TALAudioBuffer::Create(Rate, 16, 1, frames);
    for (uint32_t f = 0; f < frames; ++f) {
      b->SetSample(f, 0, next);
      fed.push_back(next++);
    }
    source->Send(b);
  }

  std::vector<int32_t> out;
  for (const IALAudioBuffer& b : sink->Buffers())
    for (uint32_t f = 0; f < b->FrameCount(); ++f) out.push_back(Sample(*b, f));
  // A mixer sends whole output buffers only; the rest pass every frame.
  EXPECT_EQ(out.size(), fed.size());
  if (GetParam().Expected) {
    EXPECT_EQ(out, GetParam().Expected(fed));
  }
  source->Stop();
}

INSTANTIATE_TEST_SUITE_P(Stages, ZeroFrameBufferTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TCase>& Info) {
                           return std::string(Info.param.Name);
                         });

}  // namespace
