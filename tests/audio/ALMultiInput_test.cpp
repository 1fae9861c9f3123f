/*
 * Tests for a frame that merges several queued inputs. TRecordingFrame overrides Produce so that
 * each production reads one output buffer's worth from every input and records it. MultiInputTest
 * builds such a frame with N input pins, each fed by its own test source, and a test sink on the
 * output. The tests cover the quota arithmetic, the variant queue, nearest-neighbour reading at
 * another rate, and which deliveries trigger production under skipping and stream-less inputs.
 * They also cover rate negotiation and which operations end at the frame and which travel on.
 */
#include "ALMultiInput.h"

#include <gtest/gtest.h>

#include <random>

#include "MixerTestKit.h"
#include "Numeric.h"

using namespace mixkit;
using TKind = TTestSink::TKind;

namespace {

// A frame whose Produce reads one output buffer's worth of every input that
// counts and records what it read (nullptr for an input left out or short).
class TRecordingFrame : public TALMultiInput {
 public:
  using TALMultiInput::TALMultiInput;
  // Each pin that Build added through AddInputPin is removed from the frame before it is deleted.
  ~TRecordingFrame() override {
    for (TALOWQueuedAudioSinkPin* pin : Pins) {
      RemoveInputPin(pin);
      delete pin;
    }
  }

  // Lets a test choose what the frame answers when an input stops. It defaults to true.
  bool ForgetFormatOnStop() override { return Forget; }
  void Produce() override {
    std::vector<IALAudioBuffer> row;
    for (int i = 0; i < InputCount(); ++i) {
      TALOWQueuedAudioSinkPin* pin = Inputs(i);
      // An input that is skipping, unlinked or has no format yet contributes nullptr instead of a
      // read.
      if (pin->Skip() || !pin->IsConnected() || !pin->FormatReceived()) {
        row.push_back(nullptr);
        continue;
      }
      // The destination buffer uses the output format's rate, bits and channels, with
      // AudioFormat's BufferSize frames. An input at another rate is therefore read into exactly
      // one output buffer.
      IALAudioBuffer dest =
          TALAudioBuffer::Create(OutFormat()->SampleRate(), OutFormat()->Bits(),
                                 OutFormat()->Channels(), AudioFormat()->BufferSize());
      // A failed ReadInto, such as one with too few frames queued, is recorded as nullptr.
      row.push_back(pin->ReadInto(dest) ? dest : nullptr);
    }
    Produced.push_back(row);
  }

  bool Forget = true;
  // Holds one row per production, with one entry per input in pin order.
  std::vector<std::vector<IALAudioBuffer>> Produced;
  std::vector<TALOWQueuedAudioSinkPin*> Pins;
};

class MultiInputTest : public ::testing::Test {
 protected:
  // The tests treat FixedRate as fixing the mix rate; with false, the rate is negotiated from the
  // inputs. Sources only grows, so tests that call Build again first destroy the components and
  // clear it.
  void Build(int Inputs, uint32_t MixRate, uint32_t BufferSize, bool FixedRate = true) {
    Frame = new TRecordingFrame(Root.get());
    Frame->AudioFormat()->SetChannels(1);
    Frame->AudioFormat()->SetBufferSize(BufferSize);
    Frame->AudioFormat()->SetSampleRate(MixRate);
    Frame->AudioFormat()->SetEnabled(FixedRate);
    Sink = new TTestSink(Root.get());
    Sink->In->Connect(Frame->OutputPin());
    for (int i = 0; i < Inputs; ++i) {
      TALOWQueuedAudioSinkPin* pin = Frame->AddInputPin();
      Frame->Pins.push_back(pin);
      auto* source = new TTestSource(Root.get());
      source->Out->Connect(pin);
      Sources.push_back(source);
    }
  }
  // First sample of what input I contributed to production P (-1: nothing).
  int32_t Read(size_t P, size_t I) const {
    // at() throws on a production or input that does not exist, rather than reading past the
    // record.
    const IALAudioBuffer& b = Frame->Produced.at(P).at(I);
    // Test samples are never negative here, so -1 can mark an input that contributed nothing.
    return b ? Sample(*b, 0) : -1;
  }

  TComponentPtr<TComponent> Root{new TComponent(nullptr)};
  TRecordingFrame* Frame = nullptr;
  TTestSink* Sink = nullptr;
  std::vector<TTestSource*> Sources;
};

// ---------------------------------------------------------------------------
// Quota and queue

struct QuotaCase {
  uint32_t Rate, BufferSize;
  float MixRate;
  uint32_t Quota;
};

// Quota = round(rate × size / mix rate). For example, 8000 × 200 / 11025 = 145.12 gives 145. Ties
// round to even: 0.5 gives 0 and 1.5 gives 2. In the last case 5e9 wraps to 705032704, and
// 705032704 / 1000 = 705032.7 gives 705033.
TEST(QueuedPinTest, QuotaRoundsRateTimesSizeOverSinglePrecisionMixRate) {
  const QuotaCase cases[] = {
      {11025, 200, 11025.0f, 200},
      {44100, 200, 11025.0f, 800},
      {8000, 200, 11025.0f, 145},   // 145.12
      {11030, 200, 11025.0f, 200},  // 200.09
      {22050, 1024, 44100.0f, 512},
      {11025, 1, 22050.0f, 0},  // exactly 0.5: half to even
      {33075, 1, 22050.0f, 2},  // exactly 1.5
      // The product wraps in 32 bits: 5000000 * 1000 = 5e9 -> 705032704.
      {5000000, 1000, 1000.0f, 705033},
  };
  auto lock = TOWLock::Create();
  for (const QuotaCase& c : cases) {
    // A fresh ownerless pin for each case, sharing one lock, so no quota carries over between
    // cases.
    TALOWQueuedAudioSinkPin pin(nullptr, lock, {});
    pin.StoreFormat(Pcm(c.Rate));
    pin.SetQuota(c.BufferSize, c.MixRate);
    EXPECT_EQ(pin.Quota(), c.Quota) << c.Rate << " Hz, " << c.BufferSize << " into " << c.MixRate;
  }
}

TEST(VariantQueueTest, ReadsAcrossBufferBoundariesAndKeepsTheRestAtTheHead) {
  TALVariantQueue q;
  q.Push(Counting(11025, 512, 0));
  q.Push(Counting(11025, 512, 512));
  auto dest = TALAudioBuffer::Create(11025, 16, 1, 200);

  // The first read takes frames 0–199 of the head buffer. ReadPos is the offset into that buffer,
  // and 1024 − 200 = 824 frames remain.
  ASSERT_TRUE(q.Read(*dest));
  EXPECT_EQ(Sample(*dest, 0), 0);
  EXPECT_EQ(Sample(*dest, 199), 199);
  EXPECT_EQ(q.Count(), 2);
  EXPECT_EQ(q.ReadPos(), 200u);
  EXPECT_EQ(q.Frames(), 824u);

  ASSERT_TRUE(q.Read(*dest));
  EXPECT_EQ(Sample(*dest, 0), 200);
  EXPECT_EQ(q.ReadPos(), 400u);

  // The third read spans both buffers.
  ASSERT_TRUE(q.Read(*dest));
  for (uint32_t f = 0; f < 200; ++f) ASSERT_EQ(Sample(*dest, f), 400 + static_cast<int>(f)) << f;
  EXPECT_EQ(q.Count(), 1);
  EXPECT_EQ(q.ReadPos(), 88u);
  EXPECT_EQ(q.Frames(), 424u);

  // Too little queued: nothing read, nothing changed.
  auto big = TALAudioBuffer::Create(11025, 16, 1, 425);
  // 425 is more than the 424 frames queued, so the read fails and leaves the queue untouched.
  EXPECT_FALSE(q.Read(*big));
  EXPECT_EQ(q.Frames(), 424u);
  EXPECT_EQ(q.ReadPos(), 88u);
}

// Reads of random size must succeed exactly when enough frames are queued. The counting samples
// prove the order across buffer boundaries. The 32-bit samples hold counts up to 280000 without
// wrapping.
TEST(VariantQueueTest, RandomPushAndReadSizesGiveTheFramesInOrder) {
  std::mt19937 rng(7);
  TALVariantQueue q;
  int32_t pushed = 0, expected = 0;
  for (int round = 0; round < 400; ++round) {
    const uint32_t in = std::uniform_int_distribution<uint32_t>(0, 700)(rng);
    q.Push(Counting(11025, in, pushed, 1, 32));
    pushed += static_cast<int32_t>(in);
    const uint32_t want = std::uniform_int_distribution<uint32_t>(1, 700)(rng);
    auto dest = TALAudioBuffer::Create(11025, 32, 1, want);
    const bool enough = q.Frames() >= want;
    ASSERT_EQ(q.Read(*dest), enough);
    if (!enough) continue;
    for (uint32_t f = 0; f < want; ++f) ASSERT_EQ(Sample(*dest, f), expected++);
    ASSERT_EQ(q.Frames(), static_cast<uint32_t>(pushed - expected));
  }
}

// ---------------------------------------------------------------------------
// Reading at another rate

struct ResampleCase {
  uint32_t InRate;
  uint32_t Quota;
  // Input frame expected for some output frames.
  std::vector<std::pair<uint32_t, int32_t>> Picks;
};

// The step is quota / 200. At 44100 Hz the step is 4, so output frame n takes input 4n. At 8000 Hz
// the step is 0.725, so frame 199 at 144.275 takes 144.
TEST_F(MultiInputTest, InputsAtAnotherRateArePickedByNearestNeighbour) {
  const ResampleCase cases[] = {
      {44100, 800, {{0, 0}, {1, 4}, {50, 200}, {199, 796}}},
      // Step 0.725, the position accumulated in double precision: frames 100
      // and 140 land just past and just short of their halves.
      {8000, 145, {{0, 0}, {1, 1}, {2, 1}, {20, 14}, {100, 73}, {140, 101}, {199, 144}}},
  };
  for (const ResampleCase& c : cases) {
    SCOPED_TRACE(c.InRate);
    Build(1, 11025, 200);
    Sources[0]->StartWave(Pcm(c.InRate));
    EXPECT_EQ(Frame->Inputs(0)->Quota(), c.Quota);
    Sources[0]->Send(Counting(c.InRate, c.Quota, 0));
    ASSERT_EQ(Frame->Produced.size(), 1u);
    const IALAudioBuffer& out = Frame->Produced[0][0];
    ASSERT_TRUE(out);
    ASSERT_EQ(out->FrameCount(), 200u);
    for (auto [frame, input] : c.Picks) EXPECT_EQ(Sample(*out, frame), input) << "frame " << frame;
    // Every frame comes from the accumulated position.
    double pos = 0.0;
    // Recomputes each pick by the same double accumulation and clamps it to the last input frame,
    // quota − 1.
    for (uint32_t i = 0; i < 200; ++i, pos += static_cast<double>(c.Quota) / 200.0)
      ASSERT_EQ(Sample(*out, i), std::min<int64_t>(Round(pos), c.Quota - 1)) << i;
    EXPECT_EQ(Frame->Inputs(0)->QueuedFrames(), 0u);
    // Frees the frame and sources so the next Build starts clean. The cleared pointers would
    // otherwise dangle.
    Root->DestroyComponents();
    Sources.clear();
  }
}

// Input 0 sends 100 frames counting from 1000, read with step 4. Output frames 0–24 take
// 1000…1096, frames 25–99 repeat the last frame 1099, and frames 100–199 are silence.
TEST_F(MultiInputTest, AStoppedResampledInputIsDrainedIntoSilenceAndForgetsItsFormat) {
  Build(2, 11025, 200);
  Frame->Forget = false;
  Sources[0]->StartWave(Pcm(44100));
  Sources[1]->StartWave(Pcm(11025));
  Sources[0]->Send(Counting(44100, 100, 1000));
  Sources[0]->Stop();
  // Input 0 has ended, so the next buffer on input 1 produces.
  Sources[1]->Send(Filled(11025, 200, 5));
  ASSERT_EQ(Frame->Produced.size(), 1u);
  const IALAudioBuffer& out = Frame->Produced[0][0];
  ASSERT_TRUE(out);
  for (uint32_t i = 0; i <= 24; ++i) EXPECT_EQ(Sample(*out, i), 1000 + 4 * int(i)) << i;
  for (uint32_t i = 25; i <= 99; ++i) EXPECT_EQ(Sample(*out, i), 1099) << i;
  for (uint32_t i = 100; i < 200; ++i) EXPECT_EQ(Sample(*out, i), 0) << i;
  // Input 0 loses its format even though Forget is false.
  EXPECT_FALSE(Frame->Inputs(0)->FormatReceived());
  EXPECT_EQ(Read(0, 1), 5);
}

// At the mix rate, 150 frames are less than a 200-frame quota, so they stay queued through the
// stop. The next stream's 200 frames then follow them, and the read gives 1…200 without a gap.
TEST_F(MultiInputTest, FramesLeftOfAStoppedInputAtTheMixRatePrecedeItsNextStream) {
  Build(2, 11025, 200);
  Frame->Forget = false;
  Sources[1]->StartWave(Pcm(11025));
  Sources[0]->StartWave(Pcm(11025));
  Sources[0]->Send(Counting(11025, 150, 1));
  Sources[0]->Stop();
  Sources[1]->Send(Filled(11025, 200, 7));
  ASSERT_EQ(Frame->Produced.size(), 1u);
  EXPECT_EQ(Read(0, 0), -1);  // short: never read
  EXPECT_EQ(Frame->Inputs(0)->QueuedFrames(), 150u);

  Sources[0]->StartWave(Pcm(11025));
  Sources[0]->Send(Counting(11025, 200, 151));
  Sources[1]->Send(Filled(11025, 200, 7));
  ASSERT_EQ(Frame->Produced.size(), 2u);
  const IALAudioBuffer& out = Frame->Produced[1][0];
  ASSERT_TRUE(out);
  for (uint32_t f = 0; f < 200; ++f) ASSERT_EQ(Sample(*out, f), 1 + int(f));
}

// ---------------------------------------------------------------------------
// When production happens

TEST_F(MultiInputTest, DeliveryOrderDecidesWhetherTheSecondInputLagsByOneBuffer) {
  struct Case {
    bool FirstInputFirst;
    // Per production: first samples of input 0 and input 1 (-1: not read).
    std::vector<std::pair<int, int>> Expected;
  };
  // When input 0 delivers first, each of its buffers triggers production before input 1's buffer
  // of the same cycle arrives. Input 1 is skipping at first, then lags one cycle. When input 1
  // delivers first, both inputs are read from the same cycle.
  const Case cases[] = {
      {true, {{100, -1}, {101, 200}, {102, 201}}},
      {false, {{100, 200}, {101, 201}, {102, 202}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FirstInputFirst ? "input 1 first" : "input 2 first");
    Build(2, 11025, 200);
    Sources[0]->StartWave(Pcm(11025));
    // With a fixed rate, the first start-wave starts the frame, so input 1 announces late and
    // begins by skipping.
    EXPECT_TRUE(Frame->Started());
    EXPECT_TRUE(Frame->Inputs(1)->Skip());
    Sources[1]->StartWave(Pcm(11025));
    for (int cycle = 0; cycle < 3; ++cycle) {
      if (c.FirstInputFirst) {
        Sources[0]->Send(Filled(11025, 200, 100 + cycle));
        Sources[1]->Send(Filled(11025, 200, 200 + cycle));
      } else {
        Sources[1]->Send(Filled(11025, 200, 200 + cycle));
        Sources[0]->Send(Filled(11025, 200, 100 + cycle));
      }
    }
    ASSERT_EQ(Frame->Produced.size(), c.Expected.size());
    for (size_t p = 0; p < c.Expected.size(); ++p) {
      EXPECT_EQ(Read(p, 0), c.Expected[p].first) << "production " << p;
      EXPECT_EQ(Read(p, 1), c.Expected[p].second) << "production " << p;
    }
    Root->DestroyComponents();
    Sources.clear();
  }
}

TEST_F(MultiInputTest, AnInputWithoutStreamHoldsNothingBackUntilItResumes) {
  enum class How { StartPaused, IgnoreStream, Pause };
  // Each case tests one way an input can have no stream. Input 0 then produces alone, but once
  // resumed, input 1 holds production back until it delivers too.
  for (How how : {How::StartPaused, How::IgnoreStream, How::Pause}) {
    SCOPED_TRACE(static_cast<int>(how));
    Build(2, 11025, 200);
    // Input 2 announces first, so it is not a skipping input afterwards.
    switch (how) {
      case How::StartPaused:
        Sources[1]->StartWave(Pcm(11025), true);
        break;
      case How::IgnoreStream:
        Sources[1]->StartWave(Pcm(11025));
        Sources[1]->Op(MakeOperation<TOWIgnoreStreamOperation>());
        break;
      case How::Pause:
        Sources[1]->StartWave(Pcm(11025));
        Sources[1]->Op(MakeOperation<TOWSLPauseOperation>());
        break;
    }
    Sources[0]->StartWave(Pcm(11025));
    EXPECT_TRUE(Frame->Inputs(1)->NoStream());
    EXPECT_FALSE(Frame->Inputs(1)->Skip());
    for (int i = 0; i < 3; ++i) Sources[0]->Send(Filled(11025, 200, i));
    EXPECT_EQ(Frame->Produced.size(), 3u);

    Sources[1]->Op(MakeOperation<TOWSLResumeOperation>());
    EXPECT_FALSE(Frame->Inputs(1)->NoStream());
    Sources[0]->Send(Filled(11025, 200, 9));
    EXPECT_EQ(Frame->Produced.size(), 3u) << "the resumed input now holds production back";
    Sources[1]->Send(Filled(11025, 200, 9));
    EXPECT_EQ(Frame->Produced.size(), 4u);
    Root->DestroyComponents();
    Sources.clear();
  }
}

// The late input keeps skipping until a full 200-frame quota is queued. It then joins at its first
// queued frame, 20, so nothing it sent is lost.
TEST_F(MultiInputTest, AnInputThatStartsLateJoinsOnceItHasAFullQuota) {
  Build(2, 11025, 200);
  Sources[0]->StartWave(Pcm(11025));
  Sources[0]->Send(Filled(11025, 200, 1));
  ASSERT_EQ(Frame->Produced.size(), 1u);
  Sources[1]->StartWave(Pcm(11025));
  EXPECT_EQ(Frame->Inputs(1)->Quota(), 200u);
  EXPECT_TRUE(Frame->Inputs(1)->Skip());
  Sources[1]->Send(Filled(11025, 100, 20));
  Sources[0]->Send(Filled(11025, 200, 2));
  ASSERT_EQ(Frame->Produced.size(), 2u);
  EXPECT_EQ(Read(1, 1), -1) << "still skipping with half a quota";
  Sources[1]->Send(Filled(11025, 100, 21));
  Sources[0]->Send(Filled(11025, 200, 3));
  ASSERT_EQ(Frame->Produced.size(), 3u);
  EXPECT_EQ(Read(2, 0), 3);
  EXPECT_EQ(Read(2, 1), 20);
  EXPECT_FALSE(Frame->Inputs(1)->Skip());
}

// ---------------------------------------------------------------------------
// Negotiation and the output stream

TEST_F(MultiInputTest, WithoutAFixedRateTheHighestInputRateWinsOnceEveryInputAnnounced) {
  Build(2, 11025, 200, false);
  Sources[0]->StartWave(Pcm(22050));
  // Input 2's source answers no query: negotiation waits for it.
  EXPECT_EQ(Sources[1]->Queries, 1);
  EXPECT_FALSE(Frame->Started());
  EXPECT_EQ(Sink->Count(TKind::StartWave), 0);

  Sources[1]->StartWave(Pcm(11025));
  ASSERT_TRUE(Frame->Started());
  // Of 22050 and 11025, the higher rate wins. The quotas at that mix rate are 22050 × 200 / 22050
  // = 200 and 11025 × 200 / 22050 = 100.
  EXPECT_EQ(Frame->MixRate(), 22050.0);
  auto events = Sink->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Kind, TKind::StartWave);
  EXPECT_EQ(events[0].Format.nSamplesPerSec, 22050u);
  EXPECT_EQ(events[0].Format.nChannels, 1u);
  EXPECT_EQ(Frame->Inputs(0)->Quota(), 200u);
  EXPECT_EQ(Frame->Inputs(1)->Quota(), 100u);
}

TEST_F(MultiInputTest, ASourceAnsweringTheQueryWithIgnoreLetsNegotiationGoOn) {
  Build(2, 11025, 200, false);
  Sources[1]->AnswerQueryWithIgnore = true;
  Sources[0]->StartWave(Pcm(11025));
  // The ignore answer marks input 2 as stream-less, so negotiation completes with input 1 alone.
  EXPECT_TRUE(Frame->Started());
  EXPECT_TRUE(Frame->Inputs(1)->NoStream());
  // The answer came during negotiation, before the start-wave went out, and
  // travelled on downstream.
  EXPECT_EQ(Sink->Kinds(), (std::vector<TKind>{TKind::Ignore, TKind::StartWave}));
}

TEST_F(MultiInputTest, AStartPumpBeforeTheStartMakesAPumpRequestFollowTheStartWave) {
  Build(1, 11025, 200);
  // Before the frame has started, a start pump returns 0 and nothing goes downstream. The
  // start-wave is then followed by a pump request.
  EXPECT_EQ(Sources[0]->Op(MakeOperation<TOWStartPumpOperation>()), 0);
  EXPECT_EQ(Sink->Events().size(), 0u);
  Sources[0]->StartWave(Pcm(11025));
  EXPECT_EQ(Sink->Kinds(), (std::vector<TKind>{TKind::StartWave, TKind::PumpRequest}));
  // Once started, a start pump goes downstream; a pump request from upstream never does.
  Sources[0]->Op(MakeOperation<TOWStartPumpOperation>());
  Sources[0]->Op(MakeOperation<TOWPumpRequestOperation>());
  EXPECT_EQ(Sink->Kinds(),
            (std::vector<TKind>{TKind::StartWave, TKind::PumpRequest, TKind::StartPump}));
}

TEST_F(MultiInputTest, OperationsFromUpstreamEitherEndHereOrGoDownstream) {
  struct Case {
    IOWNotifyOperation Op;
    bool PassedDown;
  };
  Build(1, 11025, 200);
  Sources[0]->StartWave(Pcm(11025));
  Sink->Clear();
  Sink->Answer = 42;
  // Pause, resume and pump request end at the frame and return 0. The other operations reach the
  // sink and return its answer, 42.
  const Case cases[] = {
      {MakeOperation<TOWSLPauseOperation>(), false},
      {MakeOperation<TOWSLResumeOperation>(), false},
      {MakeOperation<TOWPumpRequestOperation>(), false},
      {MakeOperation<TOWFlushStreamOperation>(), true},
      {MakeOperation<TOWQueryStreamOperation>(), true},
      {MakeOperation<TOWIgnoreStreamOperation>(), true},
      {MakeOperation<TOWStartOperation>(), true},
  };
  for (const Case& c : cases) {
    Sink->Clear();
    const uint8_t answer = Sources[0]->Op(c.Op);
    EXPECT_EQ(Sink->Events().size(), c.PassedDown ? 1u : 0u) << c.Op->ClassName();
    EXPECT_EQ(answer, c.PassedDown ? 42 : 0) << c.Op->ClassName();
  }
}

TEST_F(MultiInputTest, MasterPumpsAreRelayedInTheRatioOfInputRateToMixRate) {
  struct Case {
    uint32_t MixRate, InRate;
    int Pumps, Expected;
  };
  // Pumps from downstream are scaled by input rate / mix rate: 4 × 22050 / 11025 = 8, 4 × 11025 /
  // 22050 = 2, and 3 × 44100 / 11025 = 12.
  const Case cases[] = {
      {11025, 11025, 4, 4},
      {11025, 22050, 4, 8},
      {22050, 11025, 4, 2},
      {11025, 44100, 3, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.InRate);
    Build(2, c.MixRate, 200);
    Sources[0]->StartWave(Pcm(c.InRate));  // input 2 has no format: no pumps
    for (int i = 0; i < c.Pumps; ++i)
      EXPECT_EQ(Sink->In->Notify(MakeOperation<TOWMasterPumpOperation>()), 0);
    EXPECT_EQ(Sources[0]->MasterPumps, c.Expected);
    EXPECT_EQ(Sources[1]->MasterPumps, 0);
    Root->DestroyComponents();
    Sources.clear();
  }
}

// The query reaches both sources. Source 2's ignore marks input 2 as stream-less, and only that
// ignore reaches the sink.
TEST_F(MultiInputTest, AQueryFromDownstreamGoesUpEveryInputAndAnIgnoreComesBack) {
  Build(2, 11025, 200);
  Sources[0]->StartWave(Pcm(11025));
  Sources[1]->StartWave(Pcm(11025));
  Sources[1]->AnswerQueryWithIgnore = true;
  Sink->Clear();
  Sink->In->Notify(MakeOperation<TOWQueryStreamOperation>());
  EXPECT_EQ(Sources[0]->Queries, 1);
  EXPECT_EQ(Sources[1]->Queries, 1);
  EXPECT_TRUE(Frame->Inputs(1)->NoStream());
  EXPECT_FALSE(Frame->Inputs(0)->NoStream());
  EXPECT_EQ(Sink->Kinds(), std::vector<TKind>{TKind::Ignore});
}

// With no input linked, a start from downstream comes back as a pump request followed by the start
// itself, and a query comes back unchanged.
TEST_F(MultiInputTest, WithNoInputLinkedRequestsFromDownstreamComeBackDown) {
  Frame = new TRecordingFrame(Root.get());
  Sink = new TTestSink(Root.get());
  Sink->In->Connect(Frame->OutputPin());
  Frame->Pins.push_back(Frame->AddInputPin());  // not linked

  Sink->In->Notify(MakeOperation<TOWStartOperation>());
  EXPECT_EQ(Sink->Kinds(), (std::vector<TKind>{TKind::PumpRequest, TKind::Other}));
  Sink->Clear();
  Sink->In->Notify(MakeOperation<TOWQueryStreamOperation>());
  EXPECT_EQ(Sink->Kinds(), std::vector<TKind>{TKind::Query});
  Sink->Clear();
  // A start-wave has no input to announce a stream on: only the pump request.
  Sink->In->Notify(MakeOperation<TOWStartWaveOperation>(Pcm(11025), 0));
  Sink->In->Notify(MakeOperation<TOWPumpRequestOperation>());
  EXPECT_EQ(Sink->Kinds(), std::vector<TKind>{TKind::PumpRequest});
  EXPECT_FALSE(Frame->Started());
}

// Stopping one of two inputs leaves the frame started. The last stop sends one Stop downstream,
// and the next start-wave negotiates again and sends a second StartWave.
TEST_F(MultiInputTest, TheLastInputToStopStopsTheOutputAndANewStartNegotiatesAgain) {
  Build(2, 11025, 200);
  Sources[0]->StartWave(Pcm(11025));
  Sources[1]->StartWave(Pcm(11025));
  Sources[0]->Stop();
  EXPECT_TRUE(Frame->Started());
  Sources[1]->Stop();
  EXPECT_FALSE(Frame->Started());
  EXPECT_EQ(Sink->Kinds(), (std::vector<TKind>{TKind::StartWave, TKind::Stop}));
  Sources[0]->StartWave(Pcm(11025));
  EXPECT_TRUE(Frame->Started());
  EXPECT_EQ(Sink->Count(TKind::StartWave), 2);
}

// Freeing a started frame sends Stop to the sink and unlinks the source's pin.
TEST_F(MultiInputTest, DestroyingAStartedFrameStopsItsOutput) {
  Build(1, 11025, 200);
  Sources[0]->StartWave(Pcm(11025));
  Frame->Free();
  EXPECT_EQ(Sink->Kinds(), (std::vector<TKind>{TKind::StartWave, TKind::Stop}));
  EXPECT_FALSE(Sources[0]->Out->IsConnected());
}

// 44100 × 200 / 11025 = 800. With size 100 the quota is 400. The mix rate and the single
// start-wave stay unchanged.
TEST_F(MultiInputTest, AChangeOfBufferSizeWhileStartedOnlyUpdatesTheQuotas) {
  Build(1, 11025, 200);
  Sources[0]->StartWave(Pcm(44100));
  EXPECT_EQ(Frame->Inputs(0)->Quota(), 800u);
  Frame->AudioFormat()->SetBufferSize(100);
  EXPECT_EQ(Frame->Inputs(0)->Quota(), 400u);
  Frame->AudioFormat()->SetSampleRate(22050);
  EXPECT_EQ(Frame->MixRate(), 11025.0) << "the rate is fixed while started";
  EXPECT_EQ(Sink->Count(TKind::StartWave), 1);
}

}  // namespace
