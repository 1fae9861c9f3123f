/*
 * Checks the gain stage by sending buffers from a test source through the amplifier into a
 * recording test sink and comparing what the sink recorded. The fixture links source, stage and
 * sink before each test, and Run answers with the samples of the newest recorded buffer. The
 * storage tests run only the CoefficientValue entry that DefineProperties hands a writer or
 * reader. The last test changes Coefficient and Enabled from a second thread while buffers flow.
 */
#include "ALAmplifier.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "ALStageTestKit.h"
#include "ClassLibError.h"
#include "TClassRegistry.h"
#include "TFiler.h"

using namespace stagekit;

namespace {

class GainStage : public ::testing::Test {
 protected:
  // Root owns the three components created below it, so freeing Root at the end of each test frees
  // them too.
  TComponentPtr<TComponent> Root{new TComponent(nullptr)};
  TTestSource* Source = new TTestSource(Root.get());
  TALAmplifier* Amp = new TALAmplifier(Root.get());
  TTestSink* Sink = new TTestSink(Root.get());

  void SetUp() override {
    Source->Pin->Connect(Amp->InputPin());
    Amp->OutputPin()->Connect(Sink->Pin.get());
  }

  // Starts a fresh mono 11025 Hz wave before each buffer, so a case may change Bits between calls.
  std::vector<int32_t> Run(uint16_t Bits, const std::vector<int32_t>& In) {
    Source->StartWave(Pcm(11025, 1, Bits));
    Source->Send(MakeBuffer(11025, Bits, 1, In));
    return Samples(*Sink->Buffers.back());
  }
};

TEST_F(GainStage, ScalesEverySampleRoundingHalvesToEvenAndWrapping) {
  struct {
    double Factor;
    uint16_t Bits;
    std::vector<int32_t> In, Out;
  } const cases[] = {
      {0.5, 16, {3, 5, -3, 7}, {2, 2, -2, 4}},
      {2.0, 16, {20000, -20000}, {-25536, 25536}},
      {1.0, 16, {-32768, 32767, 1}, {-32768, 32767, 1}},
      {-3.0, 16, {1000, -1000}, {0, 0}},
      {std::numeric_limits<double>::quiet_NaN(), 16, {1000}, {0}},
      // 8-bit scales the stored unsigned value about 0 and keeps the low 8 bits.
      {2.0, 8, {100, 200}, {200, 144}},
      // 24-bit keeps the low 24 bits.
      {2.0, 24, {Raw24(5000000)}, {Raw24(10000000 - 0x1000000)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << c.Factor << " bits " << c.Bits);
    // The same linked stage serves every case; only the coefficient changes.
    Amp->SetCoefficient(c.Factor);
    EXPECT_EQ(Run(c.Bits, c.In), c.Out);
  }
}

TEST_F(GainStage, NegativeAndNaNCoefficientsReadBackAsZero) {
  Amp->SetCoefficient(-3);
  EXPECT_EQ(Amp->Coefficient(), 0.0);
  Amp->SetCoefficient(std::nan(""));
  EXPECT_EQ(Amp->Coefficient(), 0.0);
  Amp->SetCoefficient(0.25);
  EXPECT_EQ(Amp->Coefficient(), 0.25);
}

TEST_F(GainStage, DisabledPassesInputWhateverTheCoefficient) {
  Amp->SetCoefficient(3.0);
  Amp->SetEnabled(false);
  EXPECT_EQ(Run(16, {10, -20, 30}), (std::vector<int32_t>{10, -20, 30}));
}

// A second sink on the same source shows that only the stage's copy is scaled: the sibling and the
// sent buffer keep 100, 200.
TEST_F(GainStage, OnlyTheStagesOutputIsScaled) {
  auto* sibling = new TTestSink(Root.get());
  Source->Pin->Connect(sibling->Pin.get());
  Amp->SetCoefficient(2.0);
  auto in = MakeBuffer(11025, 16, 1, {100, 200});
  Source->StartWave(Pcm(11025, 1, 16));
  Source->Send(in);
  ASSERT_EQ(sibling->Buffers.size(), 1u);
  EXPECT_EQ(Samples(*sibling->Buffers[0]), (std::vector<int32_t>{100, 200}));
  EXPECT_EQ(Samples(*Sink->Buffers[0]), (std::vector<int32_t>{200, 400}));
  EXPECT_EQ(Samples(*in), (std::vector<int32_t>{100, 200}));
}

// Runs only the CoefficientValue writer, so the returned bytes are that value alone; reports a
// failure and returns nothing when the entry is missing.
std::vector<uint8_t> WrittenCoefficientValue(TALAmplifier& Amp) {
  TWriter writer;
  Amp.DefineProperties(writer);
  auto defined = writer.TakeDefinedProperties();
  for (auto& d : defined)
    if (d.Name == "CoefficientValue") {
      d.Write(writer);
      return writer.Data();
    }
  ADD_FAILURE() << "CoefficientValue is not defined";
  return {};
}

// The ASSERT inside this void helper returns from the helper only, not from the calling test.
void ReadCoefficientValue(TALAmplifier& Amp, std::vector<uint8_t> Bytes) {
  TReader reader(std::move(Bytes));
  Amp.DefineProperties(reader);
  const TReaderProc* read = reader.FindDefinedProperty("CoefficientValue");
  ASSERT_NE(read, nullptr);
  (*read)(reader);
}

TEST_F(GainStage, CoefficientValueIsWrittenAsExtendedWhateverTheValue) {
  struct {
    double Value;
    std::array<uint8_t, 10> Bytes;
  } const cases[] = {
      {0.1, {0x00, 0xd0, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xfb, 0x3f}},
      {1.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xff, 0x3f}},
      {0.0, {}},
  };
  // Zero is written in the same tagged ten-byte form as any other value, and a fresh stage reading
  // those bytes gets the value back exactly.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    Amp->SetCoefficient(c.Value);
    std::vector<uint8_t> expected = {5};
    expected.insert(expected.end(), c.Bytes.begin(), c.Bytes.end());
    EXPECT_EQ(WrittenCoefficientValue(*Amp), expected);
    // And it reads back to the same Double.
    TALAmplifier* other = new TALAmplifier(Root.get());
    ReadCoefficientValue(*other, expected);
    EXPECT_EQ(other->Coefficient(), c.Value);
  }
}

// A negative read from storage is kept as read, unlike SetCoefficient, which turns it into zero.
TEST_F(GainStage, CoefficientValueReadsIntegerFormsAndStoresNegativesAsRead) {
  struct {
    std::vector<uint8_t> Bytes;
    double Value;
  } const cases[] = {
      {{2, 0xfd}, -3.0},
      {{3, 0x10, 0x27}, 10000.0},
      {{4, 0x02, 0x00, 0x00, 0x00}, 2.0},
      {{19, 0x07, 0, 0, 0, 0, 0, 0, 0}, 7.0},
  };
  for (const auto& c : cases) {
    ReadCoefficientValue(*Amp, c.Bytes);
    EXPECT_EQ(Amp->Coefficient(), c.Value);
  }
}

// A value of a type the entry does not take throws and leaves the earlier 0.5 in place.
TEST_F(GainStage, CoefficientValueOfAnotherTypeFailsTheRead) {
  Amp->SetCoefficient(0.5);
  TReader reader(std::vector<uint8_t>{6, 1, 'x'});
  Amp->DefineProperties(reader);
  EXPECT_THROW((*reader.FindDefinedProperty("CoefficientValue"))(reader), EReadError);
  EXPECT_EQ(Amp->Coefficient(), 0.5);
}

TEST_F(GainStage, StoredZeroGivesSilence) {
  ReadCoefficientValue(*Amp, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Run(16, {1234, -4321}), (std::vector<int32_t>{0, 0}));
}

// Coefficient has a reader but no writer, so its value reaches a stream only through
// CoefficientValue.
TEST_F(GainStage, PublishedCoefficientIsNeverStoredByName) {
  const TPropList props = Amp->PublishedProperties();
  ASSERT_FALSE(props.empty());
  EXPECT_EQ(props.back().Name, "Coefficient");
  EXPECT_FALSE(props.back().Write);
  EXPECT_TRUE(props.back().Read);
}

TEST_F(GainStage, RegisteredByClassName) {
  TComponent* c = CreateComponent("TALAmplifier", Root.get());
  EXPECT_NE(dynamic_cast<TALAmplifier*>(c), nullptr);
}

// Coefficient and Enabled written from another thread never land inside a
// buffer: every output buffer is scaled by one coefficient throughout.
TEST_F(GainStage, WritesFromAnotherThreadNeverSplitABuffer) {
  // Every input sample is 1000, so an output buffer holding two different samples would mean a
  // change landed mid-buffer.
  constexpr int Buffers = 1500;
  constexpr uint32_t Frames = 256;
  Source->StartWave(Pcm(11025, 2, 16));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int k = 0; !done.load(); ++k) {
      // Cycles the factor through 0, 0.25, … 2.0, and every fifth step toggles Enabled, off when k
      // is a multiple of 10.
      Amp->SetCoefficient(0.25 * (k % 9));
      if (k % 5 == 0) Amp->SetEnabled(k % 10 != 0);
    }
  });
  for (int i = 0; i < Buffers; ++i) {
    std::vector<int32_t> in(Frames * 2, 1000);
    Source->Send(MakeBuffer(11025, 16, 2, in));
  }
  // Set only after every buffer is sent, so the writer keeps changing values for the whole stream.
  done = true;
  writer.join();
  ASSERT_EQ(Sink->Buffers.size(), static_cast<size_t>(Buffers));
  std::set<int32_t> seen;
  for (const auto& b : Sink->Buffers) {
    const auto s = Samples(*b);
    for (int32_t v : s) ASSERT_EQ(v, s.front());
    seen.insert(s.front());
  }
  // Several coefficients really did change during the stream.
  EXPECT_GT(seen.size(), 1u);
}

}  // namespace
