// The WAV player against real files written by the test: format, samples and
// pace of the stream, and clear errors for files it cannot play.
#include "TALWavePlayer.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClassLibError.h"
#include "TALAudioBuffer.h"
#include "TALAudioDeviceError.h"
#include "TComponent.h"
#include "TOWPins.h"
#include "TThread.h"
#include "WaitUntil.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder, named by process id and test name, so concurrent test processes
// and successive tests never share files; it is created if absent.
fs::path TempDir() {
  fs::path dir =
      fs::temp_directory_path() / ("ovt_wave_" + std::to_string(::getpid()) + "_" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(dir);
  return dir;
}

// Writes a WAV file whose sample k of channel c is Value(k, c).
void WriteWav(const fs::path& Path, int Rate, int Channels, int Subtype, int Frames,
              int (*Value)(int, int)) {
  SF_INFO info{};
  info.samplerate = Rate;
  info.channels = Channels;
  // The WAV container is combined with the sample subtype, such as 16- or 24-bit PCM.
  info.format = SF_FORMAT_WAV | Subtype;
  SNDFILE* f = sf_open(Path.c_str(), SFM_WRITE, &info);
  // A failed ASSERT in a void helper returns from the helper only; the calling test goes on with
  // no file.
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  // Samples are interleaved: frame k channel c sits at k * Channels + c.
  std::vector<int> data(static_cast<size_t>(Frames) * Channels);
  for (int k = 0; k < Frames; ++k)
    for (int c = 0; c < Channels; ++c) data[static_cast<size_t>(k) * Channels + c] = Value(k, c);
  // sf_writef_int counts frames, not samples.
  sf_writef_int(f, data.data(), Frames);
  sf_close(f);
}

// Left-justified 32-bit values as libsndfile takes them.
int Ramp16(int k, int c) {
  // The sample value sits in the top 16 bits, so a 16-bit file stores exactly (k % 1000) * 7 on
  // the left and * -5 on the right; for example k = 3, c = 0 gives 21 << 16, stored as 21. The
  // largest magnitude, 999 * 7 = 6993, fits 16 bits.
  return ((k % 1000) * (c == 0 ? 7 : -5)) << 16;
}
int Ramp24(int k, int c) {
  // Values lie in -4000000 to 3999999, inside the 24-bit range, and sit in the top 24 bits; for
  // example k = 0, c = 1 gives 17 - 4000000 = -3999983.
  return ((k * 131 + c * 17) % 8000000 - 4000000) << 8;
}

// Each notification the sink pin receives is appended here; the test reads these fields under
// Mutex while the player may still be delivering.
struct TRecorded {
  std::mutex Mutex;
  std::vector<TWaveFormatExtensible> Starts;
  int Stops = 0;
  std::vector<IALAudioBuffer> Buffers;
  std::vector<std::chrono::steady_clock::time_point> Times;
};

class TSinkComponent : public TComponent {
 public:
  // The sink belongs to AOwner and makes one sink pin whose callback sorts each operation into a
  // format start, a stop, or a supplied buffer with the moment it arrived.
  explicit TSinkComponent(TComponent* AOwner, TRecorded& R) : TComponent(AOwner), Rec(R) {
    Lock = TOWLock::Create();
    Pin = new TALOWAudioSinkPin(
        this, Lock, [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) {
          std::lock_guard<std::mutex> l(Rec.Mutex);
          if (auto* s = OperationAs<TOWStartWaveOperation>(Op))
            Rec.Starts.push_back(s->Format);
          else if (OperationIs<TOWStopOperation>(Op))
            ++Rec.Stops;
          else if (auto* b = OperationAs<TOWSuppliedBufferOperation>(Op)) {
            // The cast yields null for a buffer of another type, which the sample test catches
            // with ASSERT_TRUE(b).
            Rec.Buffers.push_back(std::dynamic_pointer_cast<TALAudioBuffer>(b->Buffer));
            Rec.Times.push_back(std::chrono::steady_clock::now());
          }
          return 0;
        });
  }
  // Only the pin is deleted here; the component itself is freed by its owner.
  ~TSinkComponent() override { delete Pin; }
  TRecorded& Rec;
  IOWLock Lock;
  TALOWAudioSinkPin* Pin;
};

class WavePlayerTest : public ::testing::Test {
 protected:
  // Player and sink share Owner, and TearDown frees only Owner, relying on it to free the
  // components it owns.
  void SetUp() override {
    Dir = TempDir();
    Owner = new TComponent(nullptr);
    Player = new TALWavePlayer(Owner);
    Sink = new TSinkComponent(Owner, Rec);
    Player->OutputPin()->Connect(Sink->Pin);
  }
  void TearDown() override {
    Owner->Free();
    fs::remove_all(Dir);
  }
  // Waits until playing ends or 10 seconds pass; on a timeout it simply returns, so the assertions
  // that follow fail instead of the test hanging.
  void WaitForEnd() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    WaitUntil([&] { return !Player->Playing() || std::chrono::steady_clock::now() > deadline; });
  }
  fs::path Dir;
  TComponent* Owner = nullptr;
  TALWavePlayer* Player = nullptr;
  TSinkComponent* Sink = nullptr;
  TRecorded Rec;
};

TEST_F(WavePlayerTest, StreamsFormatAndSamplesOfEveryKindOfFile) {
  struct Case {
    const char* Name;
    int Rate, Channels, Subtype, Bits;
    int (*Value)(int, int);
  } cases[] = {
      {"stereo11025.wav", 11025, 2, SF_FORMAT_PCM_16, 16, Ramp16},
      {"stereo44100.wav", 44100, 2, SF_FORMAT_PCM_16, 16, Ramp16},
      {"mono.wav", 11025, 1, SF_FORMAT_PCM_16, 16, Ramp16},
      {"deep.wav", 11025, 2, SF_FORMAT_PCM_24, 24, Ramp24},
  };
  // Each case differs from the one before in rate, channels or depth, so every song must announce
  // its format anew with its own start.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      std::lock_guard<std::mutex> l(Rec.Mutex);
      Rec.Starts.clear();
      Rec.Buffers.clear();
      Rec.Stops = 0;
    }
    // For example 11025 / 10 gives 1102 frames.
    const int frames = c.Rate / 10;  // 100 ms
    WriteWav(Dir / c.Name, c.Rate, c.Channels, c.Subtype, frames, c.Value);
    Player->SetFileName((Dir / c.Name).string());
    Player->Start();
    EXPECT_TRUE(Player->Playing());
    WaitForEnd();
    EXPECT_FALSE(Player->Playing());
    EXPECT_FALSE(Player->Enabled());
    Player->Stop();  // not playing: no stop goes downstream, and the stream is ended here
    std::lock_guard<std::mutex> l(Rec.Mutex);
    ASSERT_EQ(Rec.Starts.size(), 1u);
    EXPECT_EQ(Rec.Starts[0].nSamplesPerSec, static_cast<uint32_t>(c.Rate));
    EXPECT_EQ(Rec.Starts[0].nChannels, c.Channels);
    EXPECT_EQ(Rec.Starts[0].wValidBitsPerSample, c.Bits);
    EXPECT_EQ(Rec.Stops, 0);
    int k = 0;
    for (const IALAudioBuffer& b : Rec.Buffers) {
      ASSERT_TRUE(b);
      EXPECT_EQ(b->SampleRate(), static_cast<uint32_t>(c.Rate));
      for (uint32_t f = 0; f < b->FrameCount(); ++f, ++k)
        for (int ch = 0; ch < c.Channels; ++ch) {
          // Shifting right by 32 - Bits undoes the left justification: Ramp16(3, 0) is 21 << 16,
          // and >> 16 gives 21.
          const int expected = c.Value(k, ch) >> (32 - c.Bits);
          ASSERT_EQ(b->GetChannelIntegers(static_cast<uint16_t>(ch))->Data()[f], expected)
              << "frame " << k << " channel " << ch;
        }
    }
    // k counts frames over all buffers in arrival order, so together they must hold exactly the
    // file's frames, none missing or extra.
    EXPECT_EQ(k, frames);
  }
}

TEST_F(WavePlayerTest, PlaysAtTheFilesRealTimePace) {
  // 11025 * 4 / 10 = 4410 frames at 11025 Hz.
  WriteWav(Dir / "pace.wav", 11025, 2, SF_FORMAT_PCM_16, 11025 * 4 / 10, Ramp16);  // 400 ms
  Player->SetFileName((Dir / "pace.wav").string());
  const auto begin = std::chrono::steady_clock::now();
  Player->Start();
  WaitForEnd();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // Paced, not sent at once; generous on the upper side for loaded machines.
  EXPECT_GE(seconds, 0.3);
  EXPECT_LT(seconds, 5.0);
}

TEST_F(WavePlayerTest, StartWaveOnlyForTheFirstSongUnlessTheFormatChanges) {
  // a and b share one format; c changes the rate to 44100 Hz.
  WriteWav(Dir / "a.wav", 11025, 2, SF_FORMAT_PCM_16, 500, Ramp16);
  WriteWav(Dir / "b.wav", 11025, 2, SF_FORMAT_PCM_16, 500, Ramp16);
  WriteWav(Dir / "c.wav", 44100, 2, SF_FORMAT_PCM_16, 2000, Ramp16);
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
    Player->SetFileName((Dir / name).string());
    Player->Start();
    WaitForEnd();
  }
  {
    std::lock_guard<std::mutex> l(Rec.Mutex);
    ASSERT_EQ(Rec.Starts.size(), 2u);  // a (first song), c (new format); not b
    EXPECT_EQ(Rec.Starts[1].nSamplesPerSec, 44100u);
    EXPECT_EQ(Rec.Stops, 0);
  }
  // Stopping while playing ends the stream downstream; the next song announces it again.
  WriteWav(Dir / "long.wav", 11025, 2, SF_FORMAT_PCM_16, 11025 * 5, Ramp16);
  Player->SetFileName((Dir / "long.wav").string());
  Player->Start();
  // Stop comes straight after Start, while the song is still playing, so exactly one stop must go
  // downstream.
  Player->Stop();
  EXPECT_FALSE(Player->Playing());
  Player->SetFileName((Dir / "a.wav").string());
  Player->Start();
  WaitForEnd();
  std::lock_guard<std::mutex> l(Rec.Mutex);
  EXPECT_EQ(Rec.Stops, 1);
  // long.wav (back to 11025 Hz) and a.wav after the stop.
  EXPECT_EQ(Rec.Starts.size(), 4u);
}

TEST_F(WavePlayerTest, BrokenFilesRaiseClearErrorsAndDoNotDisturbPlaying) {
  // One second of good audio, long enough to still be playing while every bad name below is
  // refused.
  WriteWav(Dir / "good.wav", 11025, 2, SF_FORMAT_PCM_16, 11025, Ramp16);
  {
    // A temporary stream creates the file and closes it at once, leaving it empty.
    std::ofstream(Dir / "empty.wav", std::ios::binary);
    std::ofstream(Dir / "text.wav") << "this is not a sound file\n";
    std::ofstream truncated(Dir / "truncated.wav", std::ios::binary);
    truncated.write("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    // A header whose data chunk claims about 4 GB behind a few bytes of audio.
    std::ofstream huge(Dir / "huge.wav", std::ios::binary);
    const unsigned char
        header[] = {'R',  'I',  'F', 'F', 0xF0, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E',
                    'f',  'm',  't', ' ', 16,   0,    0,    0,    1,   0,   0,   0,
                    0x11, 0x2B, 0,   0,   0x44, 0xAC, 0,    0,    4,   0,   16,  0,
                    'd',  'a',  't', 'a', 0xF0, 0xFF, 0xFF, 0xFF};  // zero channels, too
    huge.write(reinterpret_cast<const char*>(header), sizeof header);
    huge.write("\0\0\0\0\0\0\0\0", 8);
  }
  Player->SetFileName((Dir / "good.wav").string());
  Player->Start();
  // missing.wav is never written, so its case is a file that does not exist.
  for (const char* name : {"empty.wav", "text.wav", "truncated.wav", "huge.wav", "missing.wav"}) {
    SCOPED_TRACE(name);
    try {
      Player->SetFileName((Dir / name).string());
      FAIL() << "no error";
    } catch (const EInOutError& e) {
      // The error message must name the file that was refused.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    EXPECT_TRUE(Player->Playing());  // the good song plays on
  }
  EXPECT_THROW(Player->Start(), EInOutError);  // the failed name stays; Start tries it again
  Player->Stop();
}

// A canonical 44-byte WAV header followed by DataBytes zero bytes of audio.
std::string WavBytes(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint16_t Bits,
                     uint32_t DataBytes, bool WithData = true) {
  std::string b;
  // Both writers append little-endian: u16 low byte first, u32 low half first.
  const auto u16 = [&](uint32_t v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
  };
  const auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  b += "RIFF";
  // The RIFF size counts everything after its first 8 bytes: 4 for WAVE, 24 for the format chunk,
  // 8 for the data header, then the audio.
  u32(36 + DataBytes);
  b += "WAVEfmt ";
  u32(16);
  u16(Tag);
  u16(Channels);
  u32(Rate);
  // Byte rate is rate times channels times bytes per sample, with bits rounded up to whole bytes;
  // for 11025 Hz stereo 16-bit that is 11025 * 2 * 2 = 44100.
  u32(Rate * Channels * ((Bits + 7) / 8));
  // Block align is the size of one frame, 4 bytes for stereo 16-bit.
  u16(static_cast<uint16_t>(Channels * ((Bits + 7) / 8)));
  u16(Bits);
  if (WithData) {
    b += "data";
    u32(DataBytes);
    b += std::string(DataBytes, '\0');
  } else {
    // Without data, a LIST chunk holding only INFO takes the data chunk's place, so the file has a
    // format but no audio chunk.
    b += "LIST";
    u32(4);
    b += "INFO";
  }
  return b;
}

// Each malformed or refused file must raise EInOutError whose text holds the full path and a plain
// reason, with none of the decoder's own messages.
TEST_F(WavePlayerTest, RefusedFilesAreExplainedInPlainWords) {
  struct Case {
    const char* Name;
    std::string Bytes;  // "" with Folder: a folder of that name
    bool Folder;
    const char* Reason;
  } cases[] = {
      {"folder.wav", "", true, "is a folder, not a WAV file"},
      {"rate0.wav", WavBytes(1, 2, 0, 16, 400), false,
       "sample rate 0 Hz is not supported (1000 to 384000 Hz)"},
      {"rate4e9.wav", WavBytes(1, 2, 4000000000u, 16, 400), false,
       "sample rate 4000000000 Hz is not supported (1000 to 384000 Hz)"},
      {"rate500.wav", WavBytes(1, 1, 500, 16, 400), false,
       "sample rate 500 Hz is not supported (1000 to 384000 Hz)"},
      {"nochannels.wav", WavBytes(1, 0, 11025, 16, 400), false,
       "0 channels are not supported (1 to 32)"},
      {"manychannels.wav", WavBytes(1, 40, 11025, 16, 400 * 40), false,
       "40 channels are not supported (1 to 32)"},
      {"mp3.wav", WavBytes(0x55, 2, 11025, 16, 400), false, "sample encoding"},
      {"alaw.wav", WavBytes(6, 1, 8000, 8, 400), false, "sample encoding is not supported"},
      {"nodata.wav", WavBytes(1, 2, 11025, 16, 0, false), false, "no audio"},
      {"emptydata.wav", WavBytes(1, 2, 11025, 16, 0), false, "no audio"},
      {"cut.wav", WavBytes(1, 2, 11025, 16, 0).substr(0, 24), false, "cut short"},
      {"text.wav", "this is not a sound file\n", false, "not a WAV file"},
      {"empty.wav", "", false, "the file is empty"},
      {"missing.wav", "", false, "does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path path = Dir / c.Name;
    // The folder case makes a directory under the file name; every other case except missing.wav
    // writes its bytes, so the empty case yields a zero-length file.
    if (c.Folder)
      fs::create_directories(path);
    else if (std::string(c.Name) != "missing.wav")
      std::ofstream(path, std::ios::binary) << c.Bytes;
    try {
      Player->SetFileName(path.string());
      FAIL() << "no error";
    } catch (const EInOutError& e) {
      const std::string text = e.what();
      // The whole path must appear in the text, not just the file name.
      EXPECT_NE(text.find(path.string()), std::string::npos) << text;
      EXPECT_NE(text.find(c.Reason), std::string::npos) << text;
      // None of the decoder's own wording.
      EXPECT_EQ(text.find("SF_INFO"), std::string::npos) << text;
      EXPECT_EQ(text.find("Format not recognised"), std::string::npos) << text;
    }
  }
}

// Adds a collector for asynchronous audio-device errors, stored under Rec.Mutex; TearDown removes
// the handler before the base TearDown frees the components, so the lambda capturing this is gone
// first.
class WavePlayerErrorTest : public WavePlayerTest {
 protected:
  void SetUp() override {
    WavePlayerTest::SetUp();
    SetAudioDeviceErrorHandler([this](const EAudioDeviceError& e) {
      std::lock_guard<std::mutex> l(Rec.Mutex);
      Errors.push_back(e.what());
    });
  }
  void TearDown() override {
    SetAudioDeviceErrorHandler({});
    WavePlayerTest::TearDown();
  }
  // Total frames delivered so far, summed over every recorded buffer.
  int64_t FramesReceived() {
    std::lock_guard<std::mutex> l(Rec.Mutex);
    int64_t n = 0;
    for (const IALAudioBuffer& b : Rec.Buffers) n += b->FrameCount();
    return n;
  }
  std::vector<std::string> Errors;  // guarded by Rec.Mutex
};

TEST_F(WavePlayerErrorTest, FileCutShortWhilePlayingReportsHowFarItGotAndStopsTheStream) {
  const fs::path path = Dir / "cut.wav";
  // 33075 frames is 3 seconds at 11025 Hz.
  const int frames = 33075;  // 3 s
  WriteWav(path, 11025, 2, SF_FORMAT_PCM_16, frames, Ramp16);
  // Stereo 16-bit is 4 bytes a frame; taking the audio as the last frames * 4 bytes, the
  // difference is where the audio starts.
  const uintmax_t dataStart = fs::file_size(path) - uintmax_t(frames) * 4;
  Player->SetFileName(path.string());
  Player->Start();
  // Once audio flows, cut the file one second ahead of what has been sent:
  // the player reads at the file's pace, so it has not got there yet.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  WaitUntil([&] { return FramesReceived() > 0 || std::chrono::steady_clock::now() > deadline; });
  // 11025 frames is one second beyond what has arrived, so the cut lies ahead of the player.
  const int64_t cutAt = FramesReceived() + 11025;
  ASSERT_LT(cutAt, frames);
  // Truncates the file to exactly cutAt whole frames of audio.
  fs::resize_file(path, dataStart + uintmax_t(cutAt) * 4);
  WaitForEnd();
  ASSERT_FALSE(Player->Playing());
  EXPECT_FALSE(Player->Enabled());
  // Every frame before the cut must still be delivered, and none after it.
  EXPECT_EQ(FramesReceived(), cutAt);
  // For example, a cut at 12000 frames expects the text "12000 of 33075 frames".
  const std::string expected = std::to_string(cutAt) + " of " + std::to_string(frames) + " frames";
  {
    std::lock_guard<std::mutex> l(Rec.Mutex);
    EXPECT_EQ(Rec.Stops, 1);  // downstream learns that no more audio comes
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find(path.string()), std::string::npos) << Errors[0];
    EXPECT_NE(Errors[0].find(expected), std::string::npos) << Errors[0];
  }
  // TakePlayError hands the error over once; the second call must return an empty string.
  const std::string error = Player->TakePlayError();
  EXPECT_NE(error.find(expected), std::string::npos) << error;
  EXPECT_EQ(Player->TakePlayError(), "");
  // Stop after the break sends no second stop; the next song announces the stream anew.
  Player->Stop();
  WriteWav(Dir / "next.wav", 11025, 2, SF_FORMAT_PCM_16, 500, Ramp16);
  Player->SetFileName((Dir / "next.wav").string());
  Player->Start();
  WaitForEnd();
  std::lock_guard<std::mutex> l(Rec.Mutex);
  EXPECT_EQ(Rec.Stops, 1);
  // Starts come from cut.wav and next.wav; the stop after the break added none.
  EXPECT_EQ(Rec.Starts.size(), 2u);
  EXPECT_EQ(Errors.size(), 1u);
}

TEST_F(WavePlayerErrorTest, SongsThatEndNormallyReportNothing) {
  WriteWav(Dir / "a.wav", 11025, 2, SF_FORMAT_PCM_16, 1234, Ramp16);
  Player->SetFileName((Dir / "a.wav").string());
  Player->Start();
  WaitForEnd();
  // All 1234 frames arrive, with no error and no stop for a song that runs to its end.
  EXPECT_EQ(FramesReceived(), 1234);
  EXPECT_EQ(Player->TakePlayError(), "");
  std::lock_guard<std::mutex> l(Rec.Mutex);
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(Rec.Stops, 0);
}

TEST_F(WavePlayerTest, DestroyingWhilePlayingEndsPromptly) {
  // Ten seconds of audio, so the song is surely still playing when the player is freed.
  WriteWav(Dir / "long.wav", 11025, 2, SF_FORMAT_PCM_16, 11025 * 10, Ramp16);
  Player->SetFileName((Dir / "long.wav").string());
  Player->Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto begin = std::chrono::steady_clock::now();
  // Freeing must end the playing promptly; the bound of 2 seconds is far below the song's length.
  Player->Free();
  // Cleared so the fixture never touches the freed player again.
  Player = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
}

}  // namespace

namespace {

// A pin put in place of the player's output receives its songs, and the
// player's own pin nothing; the player deletes only its own pin, so the one
// put in place is still its owner's to delete after the player has gone
// (AddressSanitizer reports a pin deleted twice or one never deleted).
TEST_F(WavePlayerTest, APinPutInPlaceReceivesTheSongsAndStaysItsOwners) {
  WriteWav(Dir / "a.wav", 11025, 2, SF_FORMAT_PCM_16, 500, Ramp16);
  TRecorded other;
  // The second sink belongs to Owner and records into its own TRecorded, apart from Rec.
  auto* otherSink = new TSinkComponent(Owner, other);
  // The replacement pin belongs to the test, not the player, and is deleted by hand after the
  // player is freed.
  auto* pin = new TALOWAudioSourcePin(otherSink, TOWLock::Create());
  pin->Connect(otherSink->Pin);
  // From here the player sends through pin, reaching otherSink, while its own pin, still wired to
  // Sink, gets nothing.
  Player->SetOutputPin(pin);
  EXPECT_EQ(Player->OutputPin(), pin);
  Player->SetFileName((Dir / "a.wav").string());
  Player->Start();
  WaitForEnd();
  {
    std::lock_guard<std::mutex> l(other.Mutex);
    EXPECT_EQ(other.Starts.size(), 1u);
    EXPECT_FALSE(other.Buffers.empty());
  }
  {
    std::lock_guard<std::mutex> l(Rec.Mutex);
    EXPECT_TRUE(Rec.Starts.empty());
    EXPECT_TRUE(Rec.Buffers.empty());
  }
  // Null puts the player's own pin back.
  Player->SetOutputPin(nullptr);
  EXPECT_NE(Player->OutputPin(), pin);
  Player->Free();
  Player = nullptr;
  delete pin;
}

}  // namespace
