/*
 * Checks an audio format that holds sample rate, channel count, bit depth, speaker mask, buffer
 * size and an enabled flag, and that turns these into a 40-byte extensible wave format record and
 * back. The fixture's format reports each effective change through a callback that bumps
 * Notifications. Every write goes through a shared lock. The tests can therefore see when a write
 * notifies, when it clamps silently, when it throws, and when a held stop lock turns it into a
 * no-op. Assign and the published property list are checked as the paths that copy and stream
 * whole formats.
 */
#include "TALAudioFormat.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ClassLibError.h"
#include "PropertyTable.h"
#include "TFiler.h"
#include "TOWLock.h"

namespace {

struct TALAudioFormatTest : ::testing::Test {
  // Shared with the format below; the lock test takes this lock's stop section from another thread
  // to block the format's writes.
  IOWLock Lock = TOWLock::Create();
  int Notifications = 0;
  // The callback runs once per effective change, so tests set Notifications back to zero just
  // before the writes whose reports they count.
  TALOptionalAudioFormat Format{nullptr, [this] { ++Notifications; }, Lock};
};

TEST_F(TALAudioFormatTest, DefaultsAndTheirRecord) {
  EXPECT_FALSE(Format.Enabled());
  EXPECT_EQ(Format.SampleRate(), 11025u);
  EXPECT_EQ(Format.Channels(), 2);
  EXPECT_EQ(Format.Bits(), 16);
  EXPECT_EQ(Format.BufferSize(), 1024u);
  EXPECT_EQ(Format.ChannelMask(), SpeakerBit(spFrontLeft) | SpeakerBit(spFrontRight));

  TWaveFormatExtensible r = Format.FormatRecord();
  EXPECT_EQ(r.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(r.nChannels, 2);
  EXPECT_EQ(r.nSamplesPerSec, 11025u);
  // Average bytes per second is block align times rate: 2 channels × 2 bytes = 4, and 4 × 11025 =
  // 44100.
  EXPECT_EQ(r.nAvgBytesPerSec, 44100u);
  EXPECT_EQ(r.nBlockAlign, 4);
  EXPECT_EQ(r.wBitsPerSample, 16);
  EXPECT_EQ(r.wValidBitsPerSample, 16);
  // Front left and front right are the two lowest mask bits, giving 3.
  EXPECT_EQ(r.dwChannelMask, 3u);
  EXPECT_EQ(r.ToBytes().size(), 40u);
}

TEST_F(TALAudioFormatTest, RecordCarriesContainerAndValidBits) {
  Format.SetBits(20);
  Format.SetChannels(3);
  Format.SetSampleRate(44100);
  Format.SetChannelMask(SpeakerBit(spFrontLeft) | SpeakerBit(spFrontRight) |
                        SpeakerBit(spLowFrequency));
  TWaveFormatExtensible r = Format.FormatRecord();
  // A 20-bit sample sits in a 24-bit container: bits per sample rounds up to whole bytes, while
  // valid bits keeps the 20.
  EXPECT_EQ(r.wBitsPerSample, 24);
  EXPECT_EQ(r.wValidBitsPerSample, 20);
  // Block align uses the container size: 3 channels × 3 bytes = 9, so the average rate is 9 ×
  // 44100.
  EXPECT_EQ(r.nBlockAlign, 9);
  EXPECT_EQ(r.nAvgBytesPerSec, 9u * 44100);
  EXPECT_EQ(r.dwChannelMask, 0xBu);

  // And back: a record sets the basic values.
  TALAudioFormatBasic basic(nullptr, nullptr, nullptr);
  // Converting back takes the valid bits (20), not the container size (24), along with channels,
  // rate and mask.
  basic.SetFromRecord(r);
  EXPECT_EQ(basic.Bits(), 20);
  EXPECT_EQ(basic.Channels(), 3);
  EXPECT_EQ(basic.SampleRate(), 44100u);
  EXPECT_EQ(basic.ChannelMask(), 0xBu);
}

TEST_F(TALAudioFormatTest, NotifiesOnlyOnChangeAndClampsSilently) {
  // Out-of-range values are clamped rather than refused: a rate of 0 becomes 1, channels and bits
  // are kept within 1..32, and a buffer of 0 becomes 1. Writing the value already held sends no
  // notification.
  struct Case {
    const char* Name;
    std::function<void()> Write;
    std::function<bool()> Holds;
    int Notifications;
  } cases[] = {
      {"same rate", [&] { Format.SetSampleRate(11025); },
       [&] { return Format.SampleRate() == 11025; }, 0},
      {"new rate", [&] { Format.SetSampleRate(44100); },
       [&] { return Format.SampleRate() == 44100; }, 1},
      {"rate 0", [&] { Format.SetSampleRate(0); }, [&] { return Format.SampleRate() == 1; }, 1},
      {"channels 0", [&] { Format.SetChannels(0); }, [&] { return Format.Channels() == 1; }, 1},
      {"channels 40", [&] { Format.SetChannels(40); }, [&] { return Format.Channels() == 32; }, 1},
      {"bits 0", [&] { Format.SetBits(0); }, [&] { return Format.Bits() == 1; }, 1},
      {"bits 64", [&] { Format.SetBits(64); }, [&] { return Format.Bits() == 32; }, 1},
      {"buffer 0", [&] { Format.SetBufferSize(0); }, [&] { return Format.BufferSize() == 1; }, 1},
      {"same buffer", [&] { Format.SetBufferSize(1024); },
       [&] { return Format.BufferSize() == 1024; }, 0},
      {"buffer at the limit", [&] { Format.SetBufferSize(TALAudioFormat::MaxBufferSize); },
       [&] { return Format.BufferSize() == TALAudioFormat::MaxBufferSize; }, 1},
      {"enabled", [&] { Format.SetEnabled(true); }, [&] { return Format.Enabled(); }, 1},
      {"same enabled", [&] { Format.SetEnabled(false); }, [&] { return !Format.Enabled(); }, 0},
      {"mask", [&] { Format.SetChannelMask(4); }, [&] { return Format.ChannelMask() == 4; }, 1},
  };
  for (const Case& c : cases) {
    // Assigning a default format puts Format back to its defaults before each case, so every case
    // starts with Enabled false and the default buffer.
    TALOptionalAudioFormat fresh(nullptr, nullptr, nullptr);
    Format.Assign(&fresh);
    // Zeroed after the reset, so only the case's own write is counted.
    Notifications = 0;
    c.Write();
    EXPECT_TRUE(c.Holds()) << c.Name;
    EXPECT_EQ(Notifications, c.Notifications) << c.Name;
  }
}

TEST_F(TALAudioFormatTest, ABufferSizeBeyondTheLimitIsRefusedNamingValueAndLimit) {
  Format.SetBufferSize(200);
  Notifications = 0;
  // Sizes past MaxBufferSize, up to the largest uint32_t, throw instead of clamping. The message
  // must name both the value and the limit.
  for (uint32_t size : {TALAudioFormat::MaxBufferSize + 1, 16777216u, 0xFFFFFFFFu}) {
    try {
      Format.SetBufferSize(size);
      ADD_FAILURE() << size << " frames were accepted";
    } catch (const EInvalidOperation& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(std::to_string(size)), std::string::npos) << message;
      EXPECT_NE(message.find(std::to_string(TALAudioFormat::MaxBufferSize)), std::string::npos)
          << message;
    }
    // A refused size leaves the earlier 200 in place and sends no notification.
    EXPECT_EQ(Format.BufferSize(), 200u);
  }
  EXPECT_EQ(Notifications, 0);
}

TEST_F(TALAudioFormatTest, AssignCopiesWhatBothClassesHold) {
  TALAudioFormat source(nullptr, nullptr, nullptr);
  source.SetBufferSize(200);
  source.SetSampleRate(8000);
  Notifications = 0;
  Format.SetEnabled(true);
  // A plain format has no Enabled, so Assign copies only the shared values. Buffer and rate both
  // change, yet the whole Assign sends a single notification.
  Format.Assign(&source);
  EXPECT_EQ(Format.BufferSize(), 200u);
  EXPECT_EQ(Format.SampleRate(), 8000u);
  EXPECT_TRUE(Format.Enabled()) << "a plain format has no Enabled to copy";
  EXPECT_EQ(Notifications, 2);  // SetEnabled, then one for the whole Assign
  Format.Assign(&source);
  EXPECT_EQ(Notifications, 2) << "nothing changed";

  TALAudioFormatBasic basic(nullptr, nullptr, nullptr);
  // Assign works downward too: a basic format takes the values it holds from an optional one.
  basic.Assign(&Format);
  EXPECT_EQ(basic.SampleRate(), 8000u);

  TPersistent other;
  // A source that is not an audio format raises EConvertError.
  EXPECT_THROW(Format.Assign(&other), EConvertError);
}

TEST_F(TALAudioFormatTest, WritesAreRefusedWhileTheLockStops) {
  std::promise<void> held, release;
  std::thread stopper([&] {
    TOWLockSection stop = Lock->StopLock();
    held.set_value();
    release.get_future().wait();
  });
  // Waits until the other thread holds the stop section, so that every write below runs while the
  // lock stops.
  held.get_future().wait();
  // Each of these writes, and the Assign below, is dropped without an exception. All values stay
  // at their defaults and no notification is sent.
  Format.SetSampleRate(48000);
  Format.SetBufferSize(10);
  Format.SetEnabled(true);
  TALOptionalAudioFormat source(nullptr, nullptr, nullptr);
  source.SetChannels(1);
  Format.Assign(&source);
  // Released only after all the writes; join then waits for the stop section to end.
  release.set_value();
  stopper.join();
  EXPECT_EQ(Format.SampleRate(), 11025u);
  EXPECT_EQ(Format.BufferSize(), 1024u);
  EXPECT_FALSE(Format.Enabled());
  EXPECT_EQ(Format.Channels(), 2);
  EXPECT_EQ(Notifications, 0);
}

TEST_F(TALAudioFormatTest, PublishedPropertiesRoundTripThroughTheStream) {
  TPropList props = Format.PublishedProperties();
  std::vector<std::string> names;
  for (const TPropInfo& p : props) names.push_back(p.Name);
  // The basic values come first, in this order, then BufferSize and Enabled.
  EXPECT_EQ(names, (std::vector<std::string>{"SampleRate", "Channels", "Bits", "ChannelMask",
                                             "BufferSize", "Enabled"}));

  TALOptionalAudioFormat source(nullptr, nullptr, nullptr);
  source.SetSampleRate(44100);
  source.SetBufferSize(200);
  source.SetEnabled(true);
  source.SetChannelMask(SpeakerBit(spFrontCenter) | SpeakerBit(spTopBackRight));
  TWriter w;
  // Each property writes itself in list order, and reading in the same order sets Format from the
  // stream.
  for (const TPropInfo& p : props) p.Write(source, w);
  TReader r(w.Data());
  for (const TPropInfo& p : props) p.Read(Format, r);
  EXPECT_EQ(Format.SampleRate(), 44100u);
  EXPECT_EQ(Format.BufferSize(), 200u);
  EXPECT_TRUE(Format.Enabled());
  EXPECT_EQ(Format.ChannelMask(), source.ChannelMask());

  // An unknown speaker name in a stored set is a read error naming it.
  TWriter bad;
  bad.WriteSet({"spFrontLeft", "spNowhere"});
  TReader br(bad.Data());
  try {
    // A set naming an unknown speaker raises an EClassLibError whose message holds that name.
    FindProp(props, "ChannelMask")->Read(Format, br);
    FAIL() << "expected a read error";
  } catch (const EClassLibError& e) {
    EXPECT_NE(std::string(e.what()).find("spNowhere"), std::string::npos) << e.what();
  }
}

}  // namespace
