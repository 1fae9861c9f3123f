/*
 * Checks and reads WAV files and plays one at a time into an audio output pin on a thread of its
 * own. TALWaveFile refuses a file in three stages: filesystem checks, the libsndfile open, then a
 * re-read of the RIFF header to explain a refusal in plain words. The format it hands on is
 * integer PCM at the file's width. TALWavePlayer's Start and Stop each raise FStopRequested and
 * join the previous thread before they touch the stream state, which FMutex shares with the play
 * thread. The play thread sends an optional start-wave, then buffers of about 20 ms paced against
 * a steady clock, until the file ends, a stop is requested, or a read or send fails.
 */
#include "TALWavePlayer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "ClassLibError.h"
#include "PropertyTable.h"
#include "TALAudioBuffer.h"
#include "TALAudioDeviceError.h"
#include "TALSampleCodec.h"
#include "TThread.h"
#include "TWaveFormatExtensible.h"

namespace {

constexpr int kMaxChannels = 32;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = static_cast<int>(MaxStreamSampleRate);
constexpr const char* kEncodings = "only PCM 8, 16, 24, 32-bit and float";

// Every refusal in this file leaves through this one exception, so a caller sees the same pattern:
// Cannot play "name": reason.
[[noreturn]] void Fail(const std::string& FileName, const std::string& Reason) {
  throw EInOutError("Cannot play \"" + FileName + "\": " + Reason);
}

std::string RateReason(uint64_t Rate) {
  return "sample rate " + std::to_string(Rate) + " Hz is not supported (" +
         std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz)";
}

std::string ChannelReason(uint64_t Channels) {
  return std::to_string(Channels) + " channels are not supported (1 to " +
         std::to_string(kMaxChannels) + ")";
}

// What keeps the file from being opened at all, checked before the decoder
// sees it: "" when it is an existing, readable, non-empty file.
std::string CheckBeforeOpening(const std::string& FileName) {
  namespace fs = std::filesystem;
  // The error_code overloads never throw: a path that cannot be examined gets a status that
  // fs::exists reports as false, so it is described as missing.
  std::error_code ec;
  const fs::file_status status = fs::status(FileName, ec);
  if (!fs::exists(status)) return "the file does not exist";
  if (fs::is_directory(status)) return "it is a folder, not a WAV file";
  if (!fs::is_regular_file(status)) return "it is not a regular file";
  // Opening the file shows whether this process may actually read it, which the status does not.
  // The descriptor is closed at once, and O_CLOEXEC keeps it out of any child process started
  // meanwhile.
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "the file cannot be read (" + std::generic_category().message(errno) + ")";
  ::close(fd);
  // When file_size fails, it sets ec and returns a nonzero value, so only a file whose size really
  // is zero is called empty.
  if (fs::file_size(FileName, ec) == 0 && !ec) return "the file is empty";
  return {};
}

// Builds the value from the highest byte down. For example, the bytes 44 AC 00 00 give 0x0000AC44,
// which is 44100.
uint32_t LittleEndian(const unsigned char* P, int Bytes) {
  uint32_t v = 0;
  for (int i = Bytes - 1; i >= 0; --i) v = (v << 8) | P[i];
  return v;
}

// Reads the RIFF header the decoder refused and says what is wrong with it
// in the user's words; "" when nothing wrong is found there.
std::string DescribeRefusedHeader(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  // At most the first 64 KiB are read. A shorter file just leaves a smaller head, and the tag
  // lambda and the loop bound check every access against its size.
  std::vector<unsigned char> head(65536);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  const auto tag = [&](size_t At, const char* Tag) {
    return At + 4 <= head.size() && std::memcmp(&head[At], Tag, 4) == 0;
  };
  if (!(tag(0, "RIFF") || tag(0, "RF64")) || !tag(8, "WAVE"))
    return "it is not a WAV file (it does not begin with a RIFF/WAVE header)";
  bool haveFormat = false;
  // The chunks begin after the 12-byte RIFF/WAVE preamble. Each chunk is a 4-byte id, a 4-byte
  // little-endian size and then its body.
  size_t at = 12;
  while (at + 8 <= head.size()) {
    const uint32_t size = LittleEndian(&head[at + 4], 4);
    if (tag(at, "fmt ")) {
      // Sixteen bytes cover the fields read below: encoding at offset 0, channels at 2, rate at 4
      // and bits per sample at 14.
      if (size < 16 || at + 8 + 16 > head.size())
        return "its header is damaged (the format chunk is cut short)";
      const unsigned char* f = &head[at + 8];
      const uint32_t encoding = LittleEndian(f, 2);
      const uint32_t channels = LittleEndian(f + 2, 2);
      const uint32_t rate = LittleEndian(f + 4, 4);
      const uint32_t bits = LittleEndian(f + 14, 2);
      // The checks run in this order, so when several fields are wrong, only the first failure is
      // named.
      if (channels < 1 || channels > kMaxChannels) return ChannelReason(channels);
      if (rate < kMinRate || rate > kMaxRate) return RateReason(rate);
      // 1 PCM, 3 IEEE float, 0xFFFE extensible (its sub-format decides).
      if (encoding != 1 && encoding != 3 && encoding != 0xFFFE)
        return "its sample encoding (format tag " + std::to_string(encoding) +
               ") is not supported (" + kEncodings + ")";
      if (bits == 0 || bits > 64)
        return std::to_string(bits) + " bits per sample are not supported (" + kEncodings + ")";
      haveFormat = true;
    } else if (tag(at, "data")) {
      if (!haveFormat) return "its header is damaged (audio data before the format chunk)";
      // A data chunk after a valid format chunk means the header shows nothing wrong. The empty
      // result makes the caller fall back to the decoder's own error.
      return {};
    }
    // Odd-sized chunks are followed by a pad byte. For example, size 7 at offset 12 moves the walk
    // to 12 + 8 + 7 + 1 = 28. A chunk running past the bytes read ends the walk.
    at += 8 + static_cast<size_t>(size) + (size & 1);
  }
  // Reached when the bytes ran out before a data chunk was found.
  if (!haveFormat) return "its header is damaged or cut short (no format chunk)";
  return "it holds no audio (no data chunk)";
}

// The decoder's refusal in the user's words, for what the header check above
// did not explain.
std::string DescribeDecoderError(int Error) {
  const std::string detail = sf_error_number(Error);
  switch (Error) {
    case SF_ERR_UNRECOGNISED_FORMAT:
      return "it is not a WAV file that can be read (" + detail + ")";
    case SF_ERR_SYSTEM:
      return "the file cannot be read (" + detail + ")";
    case SF_ERR_UNSUPPORTED_ENCODING:
      return std::string("its sample encoding is not supported (") + kEncodings + ")";
    default:
      return "the file is damaged (" + detail + ")";
  }
}

}  // namespace

// ---------------------------------------------------------------- TALWaveFile

TALWaveFile::TALWaveFile(const std::string& FileName) : FName(FileName) {
  // The filesystem checks come first, so a missing, unreadable or empty file gets a plain reason
  // rather than the decoder's.
  if (std::string reason = CheckBeforeOpening(FileName); !reason.empty()) Fail(FileName, reason);
  SF_INFO info{};
  SNDFILE* file = sf_open(FileName.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    // With a null handle, sf_error reports why the last open failed. It is read before the header
    // re-read can do anything else with the library.
    const int error = sf_error(nullptr);
    std::string reason = DescribeRefusedHeader(FileName);
    Fail(FileName, reason.empty() ? DescribeDecoderError(error) : reason);
  }
  // A throwing constructor never runs the destructor, so the catch below must close this handle
  // itself, and it rethrows the same exception.
  FFile = file;
  try {
    // libsndfile opens many containers; only the WAV family passes this check.
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64)
      Fail(FileName, "it is not a WAV file");
    if (info.channels < 1 || info.channels > kMaxChannels)
      Fail(FileName, ChannelReason(static_cast<uint64_t>(std::max(info.channels, 0))));
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate)
      Fail(FileName, RateReason(static_cast<uint64_t>(std::max(info.samplerate, 0))));
    if (info.frames <= 0) Fail(FileName, "it holds no audio (the data chunk is empty)");
    FSubtype = info.format & SF_FORMAT_SUBMASK;
    uint16_t bits = 0;
    switch (FSubtype) {
      case SF_FORMAT_PCM_U8:
      case SF_FORMAT_PCM_S8:
        bits = 8;
        break;
      case SF_FORMAT_PCM_16:
      case SF_FORMAT_FLOAT:  // played as 16-bit
      case SF_FORMAT_DOUBLE:
        bits = 16;
        break;
      case SF_FORMAT_PCM_24:
        bits = 24;
        break;
      case SF_FORMAT_PCM_32:
        bits = 32;
        break;
      default:
        Fail(FileName, std::string("its sample encoding is not supported (") + kEncodings + ")");
    }
    if (FSubtype == SF_FORMAT_FLOAT || FSubtype == SF_FORMAT_DOUBLE)
      sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    FFrames = info.frames;
    // FFormat is only ever integer PCM at the width chosen above, with the container width equal
    // to the valid width.
    FFormat = TWaveFormatExtensible::MakePcm(static_cast<uint32_t>(info.samplerate),
                                             static_cast<uint16_t>(info.channels), bits, bits, 0);
  } catch (...) {
    sf_close(file);
    FFile = nullptr;
    throw;
  }
}

TALWaveFile::~TALWaveFile() {
  if (FFile != nullptr) sf_close(static_cast<SNDFILE*>(FFile));
}

uint32_t TALWaveFile::Read(uint8_t* Dest, uint32_t Count) {
  auto* file = static_cast<SNDFILE*>(FFile);
  // The scratch vectors only ever grow, so reads of the usual buffer size allocate nothing after
  // the first one.
  const size_t samples = static_cast<size_t>(Count) * FFormat.nChannels;
  const uint16_t bits = FFormat.wBitsPerSample;
  sf_count_t got = 0;
  // Widths up to 16 bits go through short and 24 and 32 bits through int, matching the branches of
  // the conversion below.
  if (bits <= 16) {
    if (FShorts.size() < samples) FShorts.resize(samples);
    got = sf_readf_short(file, FShorts.data(), Count);
  } else {
    if (FInts.size() < samples) FInts.resize(samples);
    got = sf_readf_int(file, FInts.data(), Count);
  }
  // read counts samples, not frames. A zero or negative result from the decoder converts nothing.
  const size_t read = got > 0 ? static_cast<size_t>(got) * FFormat.nChannels : 0;
  sample_codec::WithWidth(bits, [&](auto Tag) {
    using sample_codec::TWidth;
    constexpr TWidth w = decltype(Tag)::value;
    constexpr size_t bytes = sample_codec::Bytes<w>;
    // For 8 bits, the high byte of each short is shifted back to unsigned: -32768 becomes 0, 0
    // becomes 128 and 32767 becomes 255.
    for (size_t i = 0; i < read; ++i) {
      if constexpr (w == TWidth::U8) {
        // The file's own unsigned bytes: libsndfile scales them to 16 bits around 0.
        sample_codec::StoreLow<w>(Dest + i, static_cast<uint32_t>((FShorts[i] >> 8) + 128));
      } else if constexpr (w == TWidth::S16) {
        sample_codec::StoreLow<w>(Dest + bytes * i, static_cast<uint32_t>(FShorts[i]));
      } else {
        // libsndfile left-justifies every wider width in 32 bits.
        sample_codec::StoreWide<w>(Dest + bytes * i, FInts[i]);
      }
    }
  });
  // A count below Count tells the caller that the file ended early or failed; ReadError then says
  // which.
  return got > 0 ? static_cast<uint32_t>(got) : 0;
}

std::string TALWaveFile::ReadError() const {
  auto* file = static_cast<SNDFILE*>(FFile);
  // The error is that of this handle. A short read with no decoder error gives "", which SendSong
  // replaces with its own cut-short message.
  if (file == nullptr || sf_error(file) == SF_ERR_NO_ERROR) return {};
  return std::string("reading the file failed (") + sf_strerror(file) + ")";
}

// -------------------------------------------------------------- TALWavePlayer

EWavePlayError::EWavePlayError(const std::string& Component, const std::string& FileName,
                               const std::string& Message)
    : EAudioDeviceError(Component, FileName, Message), FText(Component + ": " + Message) {}

TALWavePlayer::TALWavePlayer(TComponent* AOwner) : TComponent(AOwner) {
  FLock = TOWLock::Create();
  FOwnOutputPin = std::make_unique<TALOWAudioSourcePin>(this, FLock);
  FOutputPin = FOwnOutputPin.get();
}

TALWavePlayer::~TALWavePlayer() {
  // The thread is joined before the pin goes, because the thread reads FOutputPin for every send.
  JoinThread();
  FOutputPin = nullptr;
  FOwnOutputPin.reset();
}

void TALWavePlayer::SetOutputPin(TALOWAudioSourcePin* Pin) {
  // The store is atomic, so a playing song sends its next buffer to the new pin. A null Pin
  // restores the player's own pin.
  FOutputPin = Pin != nullptr ? Pin : FOwnOutputPin.get();
}

void TALWavePlayer::BeforeDestruction() {
  // Ends the thread without sending anything: the components downstream may
  // be going away too.
  {
    // Setting the flag under FMutex keeps the thread's predicate wait from missing it between its
    // check and its sleep.
    std::lock_guard<std::mutex> lock(FMutex);
    FStopRequested = true;
  }
  FWake.notify_all();
  JoinThread();
  TComponent::BeforeDestruction();
}

// Rate / 50 is 20 ms. For example, 44100 Hz gives 882 frames, while 1000 Hz would give 20 and is
// raised to 64.
uint32_t TALWavePlayer::FramesPerBuffer(uint32_t SampleRate) {
  const uint32_t frames = SampleRate / 50;
  return frames < 64 ? 64 : frames;
}

void TALWavePlayer::SetFileName(const std::string& Value) {
  FFileName = Value;
  // The old prepared file is dropped before the open. If the open throws, the new name stays in
  // FFileName and Start retries it, raising the same error.
  FPrepared.reset();
  if (!Value.empty()) FPrepared = std::make_shared<TALWaveFile>(Value);
}

void TALWavePlayer::SetEnabled(bool Value) {
  if (Value)
    Start();
  else
    Stop();
}

void TALWavePlayer::JoinThread() {
  if (!FThread.joinable()) return;
  // Joining the calling thread itself cannot work, so a call that reaches this point on the play
  // thread detaches instead and lets the thread finish.
  if (FThread.get_id() == std::this_thread::get_id()) {
    FThread.detach();
    return;
  }
  // The thread's sends may wait for the main thread (Synchronize downstream):
  // a main-thread wait keeps running those calls.
  FThreadEnded.Wait([this] { return FThreadDone.load(); });
  FThread.join();
}

void TALWavePlayer::Start() {
  // Taking the prepared file means it is played only once. Without one, the file is opened now,
  // and a refusal is thrown before the running song is touched.
  std::shared_ptr<TALWaveFile> file = FPrepared;
  FPrepared.reset();
  if (!file) {
    if (FFileName.empty()) throw EInOutError("Cannot play: no file name is set");
    file = std::make_shared<TALWaveFile>(FFileName);
  }
  // A song in progress ends without a stop: the stream continues.
  {
    std::lock_guard<std::mutex> lock(FMutex);
    // FStreamStarted is left as it is, so the running stream gets no stop and continues into the
    // new song.
    FStopRequested = true;
  }
  FWake.notify_all();
  JoinThread();

  bool sendStartWave;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    // For example, a 48 kHz file after a 44.1 kHz song sends a start-wave, while a second 44.1 kHz
    // song with the same format does not.
    sendStartWave = !FStreamStarted || !(FStreamFormat == file->Format());
    FStreamStarted = true;
    FStreamFormat = file->Format();
    FStopRequested = false;
    FPlayError.clear();
  }
  // These flags are set before the thread exists, so Playing reads true at once and JoinThread
  // waits for this thread.
  FEnabled = true;
  FPlaying = true;
  FThreadDone = false;
  // The lambda holds the only reference to the file, and PlayThread takes it over, so the file
  // closes on the play thread.
  FThread = TThread::Start(TThread::DeliveryStackSize, [this, file = std::move(file), sendStartWave,
                                                        label = ReportLabel()]() mutable {
    PlayThread(std::move(file), sendStartWave, std::move(label));
  });
}

void TALWavePlayer::Stop() {
  // This is read before the join. After a song ended by itself or broke off, FPlaying is already
  // false, so no second stop is sent.
  const bool wasPlaying = FPlaying.load();
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopRequested = true;
  }
  FWake.notify_all();
  JoinThread();
  FPlaying = false;
  FEnabled = false;
  bool sendStop = false;
  {
    // A song that broke off has sent its stop already.
    std::lock_guard<std::mutex> lock(FMutex);
    // If nothing was playing, FStreamStarted is kept, so the next song in the same format needs no
    // start-wave.
    sendStop = wasPlaying && FStreamStarted;
    if (wasPlaying) FStreamStarted = false;
  }
  if (sendStop) OutputPin()->SendStop();
}

std::string TALWavePlayer::TakePlayError() {
  std::lock_guard<std::mutex> lock(FMutex);
  return std::exchange(FPlayError, std::string());
}

std::string TALWavePlayer::ReportLabel() const {
  for (const TComponent* c = this; c != nullptr; c = c->Owner())
    if (!c->Name().empty()) return c->Name();
  return ClassName();
}

void TALWavePlayer::PlayThread(std::shared_ptr<TALWaveFile> File, bool SendStartWave,
                               std::string Label) {
  TThread::FlushDenormals();
  TThread::NameThreadForDebugging("WavePlayer");
  const std::string fileName = File->FileName();
  const uint32_t rate = File->Format().nSamplesPerSec;
  const int64_t totalFrames = File->Frames();
  TSongEnd end = SendSong(*File, SendStartWave);
  File.reset();  // closes the file
  // A broken song counts as ended, so the flags below are cleared just as at the file's end.
  if (!end.Failure.empty()) {
    EndBrokenSong(Label, fileName, rate, totalFrames, end);
    end.Ended = true;
  }
  // Ended stays false only on a stop request; Start or Stop then set the flags themselves.
  if (end.Ended) {
    FPlaying = false;
    FEnabled = false;
  }
  // FThreadDone is set after the flags, so JoinThread's waiter sees them final. Notify wakes that
  // wait.
  FThreadDone = true;
  FThreadEnded.Notify();
}

TALWavePlayer::TSongEnd TALWavePlayer::SendSong(TALWaveFile& File, bool SendStartWave) {
  const TWaveFormatExtensible format = File.Format();
  TSongEnd end;
  try {
    if (SendStartWave) OutputPin()->Notify(MakeOperation<TOWStartWaveOperation>(format, 0));
    const uint32_t frames = FramesPerBuffer(format.nSamplesPerSec);
    // begin is taken once, and every wait is measured from it, so the time spent sending does not
    // add up to drift.
    const std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(FMutex);
        // The stop request is checked before each buffer, so a stop takes effect at the next
        // buffer boundary or sooner through the wait.
        if (FStopRequested) break;
      }
      const int64_t left = File.Frames() - end.FramesSent;
      if (left <= 0) {
        end.Ended = true;
        break;
      }
      // Only the last buffer is shorter than frames, holding whatever is left.
      const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(frames, left));
      const uint32_t got = SendNextBuffer(File, frames, wanted);
      end.FramesSent += got;
      if (got < wanted) {
        // The file was cut short or damaged after it was opened.
        end.Failure = File.ReadError();
        if (end.Failure.empty())
          end.Failure = "the file ends early: it was cut short or damaged while it played";
        break;
      }
      WaitUntilPlayed(begin, end.FramesSent, format.nSamplesPerSec);
    }
  } catch (const std::exception& e) {
    // Downstream refused what was sent (a format it cannot take, a component
    // going away): the song ends, the next one starts normally.
    end.Failure = std::string("sending it downstream failed: ") + e.what();
  } catch (...) {
    end.Failure = "sending it downstream failed";
  }
  return end;
}

uint32_t TALWavePlayer::SendNextBuffer(TALWaveFile& File, uint32_t Frames, uint32_t Wanted) {
  // Read straight into the buffer that goes downstream; the last one of a
  // file is cut to what was left.
  const TWaveFormatExtensible& format = File.Format();
  IALAudioBuffer buffer = TALAudioBuffer::Create(format.nSamplesPerSec, format.wValidBitsPerSample,
                                                 format.nChannels, Frames, format.dwChannelMask);
  const uint32_t got = File.Read(buffer->WriteData(), Wanted);
  if (got > 0) {
    // The final buffer is trimmed to the frames read. A read of zero frames sends nothing.
    if (got < Frames) buffer->SetFrameCount(got, true);
    OutputPin()->SendBuffer(buffer);
  }
  return got;
}

void TALWavePlayer::WaitUntilPlayed(std::chrono::steady_clock::time_point Begin, int64_t FramesSent,
                                    uint32_t Rate) {
  // Absolute schedule: buffer k leaves when the audio before it has played.
  const auto due =
      Begin + std::chrono::nanoseconds(FramesSent * 1000000000LL / static_cast<int64_t>(Rate));
  std::unique_lock<std::mutex> lock(FMutex);
  // The predicate ends the wait early on a stop request and sends a spurious wake back to sleep.
  FWake.wait_until(lock, due, [this] { return FStopRequested; });
}

void TALWavePlayer::EndBrokenSong(const std::string& Label, const std::string& FileName,
                                  uint32_t Rate, int64_t TotalFrames, const TSongEnd& End) {
  const auto seconds = [Rate](int64_t Frames) {
    char text[32];
    // For example, 44100 frames at 44100 Hz print as 1.00 s.
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(Frames) / Rate);
    return std::string(text);
  };
  const std::string message = "\"" + FileName + "\" stopped after " +
                              std::to_string(End.FramesSent) + " of " +
                              std::to_string(TotalFrames) + " frames (" + seconds(End.FramesSent) +
                              " of " + seconds(TotalFrames) + "): " + End.Failure;
  {
    std::unique_lock<std::mutex> lock(FMutex);
    // Unless Stop or destruction is ending the stream anyway, downstream
    // learns at once that no more audio comes.
    if (!FStopRequested && FStreamStarted) {
      FStreamStarted = false;
      lock.unlock();
      try {
        OutputPin()->SendStop();
      } catch (...) {
        // Nothing more can be done for a stream whose receiver fails.
      }
      lock.lock();
    }
    FPlayError = message;
  }
  // The report goes out after FMutex is released, and after FPlayError already holds the message
  // for TakePlayError.
  ReportAudioDeviceError(EWavePlayError(Label, FileName, message));
}

void TALWavePlayer::GetPublishedProperties(TPropList& List) const {
  TComponent::GetPublishedProperties(List);
  // FileName goes through SetFileName, so a file set through the properties is checked and
  // prepared at once.
  List.push_back(
      PropString<TALWavePlayer>("FileName", &TALWavePlayer::FileName, &TALWavePlayer::SetFileName));
  List.push_back(PropBool<TALWavePlayer>("RestartOnNewFile", &TALWavePlayer::RestartOnNewFile,
                                         &TALWavePlayer::SetRestartOnNewFile));
  List.push_back(PropObject<TALWavePlayer>("OutputPin", &TALWavePlayer::OutputPin));
}
