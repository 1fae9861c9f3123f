#include "TALDeviceConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "TALDeviceSettings.h"
#include "TFiler.h"
#include "TPropertyReader.h"

namespace {

struct TPcmCase {
  float Value;
  uint16_t Bits;
  int32_t Raw;
};

TEST(DeviceConversion, FloatToPcmRoundsHalfToEvenAndSaturatesPerWidth) {
  const TPcmCase cases[] = {
      {0.0f, 16, 0},          {0.5f, 16, 16384},     {-1.0f, 16, -32768},   {1.0f, 16, 32767},
      {2.0f, 16, 32767},      {-3.0f, 16, -32768},   {2.5f / 32768, 16, 2}, {3.5f / 32768, 16, 4},
      {0.0f, 8, 127},         {-1.0f, 8, 0},         {1.0f, 8, 254},        {0.5f, 24, 4194304},
      {-1.0f, 32, INT32_MIN}, {1.0f, 32, INT32_MAX},
      // A NaN from the device is silence at every width; infinities clamp.
      {NAN, 8, 127},          {NAN, 16, 0},          {NAN, 24, 0},          {NAN, 32, 0},
      {INFINITY, 16, 32767},  {-INFINITY, 32, INT32_MIN},
  };
  for (const TPcmCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Value) + " at " + std::to_string(c.Bits) + " bits");
    EXPECT_EQ(FloatToPcm(c.Value, c.Bits), c.Raw);
  }
}

TEST(DeviceConversion, PcmToFloatReadsEveryWidthAsGetSampleGivesIt) {
  const TPcmCase cases[] = {
      {0.0f, 8, 127},        {-127.0f / 128, 8, 0}, {0.5f, 16, 16384},      {-1.0f, 16, -32768},
      {-0.5f, 24, 0xC00000}, {0.5f, 24, 0x400000},  {-1.0f, 32, INT32_MIN},
  };
  for (const TPcmCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Raw) + " at " + std::to_string(c.Bits) + " bits");
    EXPECT_FLOAT_EQ(PcmToFloat(c.Raw, c.Bits), c.Value);
  }
}

// The capture path's whole-buffer conversion: a NaN in a device block stores
// what a zero stores, beside the samples around it.
TEST(DeviceConversion, MakePcmBufferStoresANaNAsSilence) {
  const float block[] = {std::nanf(""), 0.5f, -std::nanf(""), -0.5f};
  const float zeroed[] = {0.0f, 0.5f, 0.0f, -0.5f};
  for (uint16_t bits : {8, 16, 24, 32}) {
    SCOPED_TRACE(std::to_string(bits) + " bits");
    IALAudioBuffer buffer = MakePcmBuffer(block, 2, 2, {0, 1}, 48000, bits, 0);
    IALAudioBuffer expected = MakePcmBuffer(zeroed, 2, 2, {0, 1}, 48000, bits, 0);
    ASSERT_EQ(buffer->ByteCount(), expected->ByteCount());
    EXPECT_EQ(0, std::memcmp(buffer->ReadData(), expected->ReadData(), buffer->ByteCount()));
  }
}

TEST(DeviceConversion, MakePcmBufferMapsChannels) {
  const float block[] = {0.25f, -0.25f, 0.5f, -0.5f};  // two frames of two channels
  IALAudioBuffer buffer = MakePcmBuffer(block, 2, 2, {1, 1, 0}, 11025, 16, 0);
  ASSERT_EQ(buffer->Channels(), 3u);
  ASSERT_EQ(buffer->FrameCount(), 2u);
  EXPECT_EQ(static_cast<int16_t>(buffer->GetSample(0, 0)), -8192);
  EXPECT_EQ(static_cast<int16_t>(buffer->GetSample(0, 2)), 8192);
  EXPECT_EQ(static_cast<int16_t>(buffer->GetSample(1, 1)), -16384);
}

// Stored string lists come as a list, an empty list, nil or one string.
TEST(DeviceSettings, AlternativeDevicesReadEveryStoredForm) {
  struct TCase {
    const char* Name;
    std::function<void(TWriter&)> Write;
    TALStringList Expected;
  } cases[] = {
      {"list",
       [](TWriter& w) {
         w.WriteListBegin();
         w.WriteString("Card A");
         w.WriteIdent("CardB");
         w.WriteListEnd();
       },
       {"Card A", "CardB"}},
      {"empty list",
       [](TWriter& w) {
         w.WriteListBegin();
         w.WriteListEnd();
       },
       {}},
      {"nil", [](TWriter& w) { w.WriteIdent("nil"); }, {}},
      {"one string", [](TWriter& w) { w.WriteString("USB"); }, {"USB"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWriter writer;
    c.Write(writer);
    TReader reader(writer.Data());
    TALAudioDeviceSelection selection(nullptr);
    selection.SetAlternativeDevices({"old"});
    ReadPropertyValue(selection, "AlternativeDevices", reader);
    EXPECT_EQ(selection.AlternativeDevices(), c.Expected);
  }
}

TEST(DeviceSettings, DuplexSettingsClampAndChooseTheStoredNameFirst) {
  TALSampleRateSetting rate(nullptr);
  rate.SetRate(10.0);
  EXPECT_EQ(rate.Rate(), 1000.0);
  rate.SetRate(48000.0);
  EXPECT_EQ(rate.Rate(), 48000.0);
  TALBufferSizeSetting size(nullptr);
  size.SetSize(0);
  EXPECT_EQ(size.Size(), 16);
  TALASIODeviceSelection device(nullptr);
  device.SetAlternativeDevices({"b", "ASIO4ALL v2", "c"});
  EXPECT_EQ(device.Candidates(), (TALStringList{"ASIO4ALL v2", "b", "c"}));
}

}  // namespace

namespace {

// The conversions written out one sample at a time with libm's rounding.
int32_t FloatToPcmByHand(float Value, int Bits) {
  const double full = static_cast<double>(int64_t{1} << (Bits - 1));
  const double v = std::clamp(static_cast<double>(Value) * full, -full, full - 1.0);
  const auto pcm = static_cast<int64_t>(std::nearbyint(v));
  if (Bits == 8) return static_cast<int32_t>(std::clamp<int64_t>(pcm + 127, 0, 255));
  return static_cast<int32_t>(pcm);
}

float PcmToFloatByHand(int32_t Raw, int Bits) {
  if (Bits == 8) return static_cast<float>((Raw & 0xFF) - 127) / 128.0f;
  if (Bits == 16) return static_cast<float>(static_cast<int16_t>(Raw)) / 32768.0f;
  if (Bits == 24) {
    int32_t v = Raw & 0xFFFFFF;
    if (v & 0x800000) v -= 0x1000000;
    return static_cast<float>(v) / 8388608.0f;
  }
  return static_cast<float>(static_cast<double>(Raw) / 2147483648.0);
}

}  // namespace

// Every width, over values at and between the steps (exact halves), beyond
// full scale, and random ones: the same bits as the one-sample formulas.
TEST(DeviceConversion, ConversionsEqualTheOneSampleFormulasBitForBit) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> d(-1.5f, 1.5f);
  for (int bits : {8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    const float step = std::ldexp(1.0f, -(bits - 1));
    std::vector<float> values = {0.0f,        -0.0f,        1.0f,        -1.0f,
                                 2.0f,        -2.0f,        0.5f * step, -0.5f * step,
                                 1.5f * step, -1.5f * step, 2.5f * step, 1.0f - step};
    for (int i = 0; i < 20000; ++i) values.push_back(d(rng));
    for (float v : values)
      ASSERT_EQ(FloatToPcm(v, static_cast<uint16_t>(bits)), FloatToPcmByHand(v, bits)) << v;
    std::uniform_int_distribution<int64_t> raw(0, (int64_t{1} << bits) - 1);
    for (int i = 0; i < 20000; ++i) {
      const auto r = static_cast<int32_t>(static_cast<uint32_t>(raw(rng)));
      const int32_t asRead = bits == 16 ? static_cast<int16_t>(r) : r;
      const float a = PcmToFloat(asRead, static_cast<uint16_t>(bits));
      const float b = PcmToFloatByHand(asRead, bits);
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << r;
    }
  }
}

// Whole buffers: what the per-sample setter would store, for every width;
// a 0-frame block gives an empty buffer.
TEST(DeviceConversion, MakePcmBufferEqualsSampleBySampleStores) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> d(-1.2f, 1.2f);
  std::vector<float> block(3 * 500);
  for (float& v : block) v = d(rng);
  for (uint16_t bits : {8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    IALAudioBuffer b = MakePcmBuffer(block.data(), 3, 500, {2, 0}, 44100, bits, 0);
    ASSERT_EQ(b->FrameCount(), 500u);
    for (uint32_t f = 0; f < 500; ++f)
      for (uint16_t c = 0; c < 2; ++c) {
        TALAudioBuffer one(44100, bits, 1, 1);
        one.SetSample(0, 0, FloatToPcmByHand(block[f * 3 + (c == 0 ? 2 : 0)], bits));
        ASSERT_EQ(b->GetSample(f, c), one.GetSample(0, 0)) << f << " " << c;
      }
    EXPECT_EQ(MakePcmBuffer(block.data(), 3, 0, {2, 0}, 44100, bits, 0)->FrameCount(), 0u);
  }
}

namespace {

// A capture whose worker fell behind keeps the newest second and drops the
// oldest frames, counting them; only a worker stalled for longer than the ring
// holds loses the newest.
TEST(CaptureDelivery, AWorkerFallingBehindLosesTheOldestFramesAndCountsThem) {
  TALCaptureDelivery capture;
  capture.Configure(1000, 1, 1000, 10);  // a second is 1000 frames
  std::vector<float> ramp(1500);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i + 1) / 4096.0f;
  capture.Push(ramp.data(), 1500);
  EXPECT_EQ(capture.OverrunFrames(), 0u);
  capture.Collect();
  EXPECT_EQ(capture.OverrunFrames(), 500u);
  std::vector<float> block;
  ASSERT_TRUE(capture.TakeBlock(1000, block));
  EXPECT_EQ(block.front(), ramp[500]);
  EXPECT_EQ(block.back(), ramp[1499]);
  EXPECT_FALSE(capture.TakeBlock(1, block));

  // The ring holds 2048 frames: beyond that the device thread cannot wait
  // for the worker, and what does not fit is lost and counted too.
  for (int i = 0; i < 2; ++i) capture.Push(ramp.data(), 1500);
  EXPECT_EQ(capture.OverrunFrames(), 500u + 952u);
  capture.Collect();
  EXPECT_EQ(capture.OverrunFrames(), 500u + 952u + 1048u);
  ASSERT_TRUE(capture.TakeBlock(1000, block));
  EXPECT_EQ(block.back(), ramp[547]);
}

// The worker is due only once its next block is whole: periods of 256 frames
// and blocks of 1024 wake it at every fourth period. A block completed while
// the worker was still busy is reported to the worker itself. With a rate
// converter every period is due.
TEST(CaptureDelivery, ThePeriodThatCompletesABlockIsTheOneDue) {
  const std::vector<float> period(256, 0.25f);
  std::vector<float> block;
  TALCaptureDelivery capture;
  capture.Configure(44100, 1, 44100, 256);
  capture.Push(period.data(), 256);
  EXPECT_TRUE(capture.BlockDue()) << "before the worker says what it waits for";
  capture.Collect();
  EXPECT_FALSE(capture.TakeBlock(1024, block));
  EXPECT_FALSE(capture.AwaitBlock(1024));
  std::vector<bool> due;
  for (int i = 0; i < 3; ++i) {
    capture.Push(period.data(), 256);
    due.push_back(capture.BlockDue());
  }
  EXPECT_EQ(due, (std::vector<bool>{false, false, true}));
  // The worker finds it itself when the device got there first.
  capture.Push(period.data(), 256);
  EXPECT_TRUE(capture.AwaitBlock(1024));
  capture.Collect();
  ASSERT_TRUE(capture.TakeBlock(1024, block));
  EXPECT_FALSE(capture.TakeBlock(1024, block));
  EXPECT_FALSE(capture.AwaitBlock(1024));  // 256 pending, 768 to come
  capture.Push(period.data(), 256);
  EXPECT_FALSE(capture.BlockDue());

  TALCaptureDelivery converted;
  converted.Configure(48000, 1, 44100, 256);
  converted.Push(period.data(), 256);
  converted.Collect();
  EXPECT_FALSE(converted.AwaitBlock(1024));
  converted.Push(period.data(), 256);
  EXPECT_TRUE(converted.BlockDue());
}

}  // namespace
