#include "TALWavePlayer.h"

#include <sndfile.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "ClassLibError.h"
#include "PropertyTable.h"
#include "TALAudioBuffer.h"
#include "TThread.h"
#include "TWaveFormatExtensible.h"

namespace {

constexpr int kMaxChannels = 32;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = static_cast<int>(MaxStreamSampleRate);

[[noreturn]] void Fail(const std::string& FileName, const std::string& Reason) {
  throw EInOutError("Cannot play \"" + FileName + "\": " + Reason);
}

}  // namespace

// ---------------------------------------------------------------- TALWaveFile

TALWaveFile::TALWaveFile(const std::string& FileName) : FName(FileName) {
  SF_INFO info{};
  SNDFILE* file = sf_open(FileName.c_str(), SFM_READ, &info);
  if (file == nullptr) Fail(FileName, sf_strerror(nullptr));
  FFile = file;
  try {
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64)
      Fail(FileName, "not a WAV file");
    if (info.channels < 1 || info.channels > kMaxChannels)
      Fail(FileName, "unsupported channel count " + std::to_string(info.channels));
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate)
      Fail(FileName, "unsupported sample rate " + std::to_string(info.samplerate) + " Hz");
    if (info.frames <= 0) Fail(FileName, "the file holds no audio");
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
        Fail(FileName, "unsupported sample encoding (only PCM 8, 16, 24, 32-bit and float)");
    }
    if (FSubtype == SF_FORMAT_FLOAT || FSubtype == SF_FORMAT_DOUBLE)
      sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    FFrames = info.frames;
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
  const size_t samples = static_cast<size_t>(Count) * FFormat.nChannels;
  sf_count_t got = 0;
  switch (FFormat.wBitsPerSample) {
    case 8: {
      if (FShorts.size() < samples) FShorts.resize(samples);
      const short* tmp = FShorts.data();
      got = sf_readf_short(file, FShorts.data(), Count);
      // The file's own unsigned bytes: libsndfile scales them to 16 bits around 0.
      for (size_t i = 0; i < static_cast<size_t>(got) * FFormat.nChannels; ++i)
        Dest[i] = static_cast<uint8_t>((tmp[i] >> 8) + 128);
      break;
    }
    case 16: {
      if (FShorts.size() < samples) FShorts.resize(samples);
      const short* tmp = FShorts.data();
      got = sf_readf_short(file, FShorts.data(), Count);
      for (size_t i = 0; i < static_cast<size_t>(got) * FFormat.nChannels; ++i) {
        const auto v = static_cast<uint16_t>(tmp[i]);
        Dest[2 * i] = static_cast<uint8_t>(v);
        Dest[2 * i + 1] = static_cast<uint8_t>(v >> 8);
      }
      break;
    }
    case 24:
    case 32: {
      if (FInts.size() < samples) FInts.resize(samples);
      const int* tmp = FInts.data();
      got = sf_readf_int(file, FInts.data(), Count);
      const size_t width = FFormat.wBitsPerSample / 8;
      for (size_t i = 0; i < static_cast<size_t>(got) * FFormat.nChannels; ++i) {
        // libsndfile left-justifies every width in 32 bits.
        uint32_t v = static_cast<uint32_t>(tmp[i]);
        if (width == 3) v >>= 8;
        for (size_t b = 0; b < width; ++b) Dest[width * i + b] = static_cast<uint8_t>(v >> (8 * b));
      }
      break;
    }
    default:
      break;
  }
  return got > 0 ? static_cast<uint32_t>(got) : 0;
}

// -------------------------------------------------------------- TALWavePlayer

TALWavePlayer::TALWavePlayer(TComponent* AOwner) : TComponent(AOwner) {
  FLock = TOWLock::Create();
  FOutputPin = new TALOWAudioSourcePin(this, FLock);
}

TALWavePlayer::~TALWavePlayer() {
  JoinThread();
  delete FOutputPin;
  FOutputPin = nullptr;
}

void TALWavePlayer::BeforeDestruction() {
  // Ends the thread without sending anything: the components downstream may
  // be going away too.
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopRequested = true;
  }
  FWake.notify_all();
  JoinThread();
  TComponent::BeforeDestruction();
}

uint32_t TALWavePlayer::FramesPerBuffer(uint32_t SampleRate) {
  const uint32_t frames = SampleRate / 50;
  return frames < 64 ? 64 : frames;
}

void TALWavePlayer::SetFileName(const std::string& Value) {
  FFileName = Value;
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
  if (FThread.get_id() == std::this_thread::get_id()) {
    FThread.detach();
    return;
  }
  // The thread's sends may wait for the main thread (Synchronize downstream):
  // a main-thread wait keeps running those calls.
  WaitUntil([this] { return FThreadDone.load(); });
  FThread.join();
}

void TALWavePlayer::Start() {
  std::shared_ptr<TALWaveFile> file = FPrepared;
  FPrepared.reset();
  if (!file) {
    if (FFileName.empty()) throw EInOutError("Cannot play: no file name is set");
    file = std::make_shared<TALWaveFile>(FFileName);
  }
  // A song in progress ends without a stop: the stream continues.
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopRequested = true;
  }
  FWake.notify_all();
  JoinThread();

  bool sendStartWave;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    sendStartWave = !FStreamStarted || !(FStreamFormat == file->Format());
    FStreamStarted = true;
    FStreamFormat = file->Format();
    FStopRequested = false;
  }
  FEnabled = true;
  FPlaying = true;
  FThreadDone = false;
  FThread = std::thread(&TALWavePlayer::PlayThread, this, std::move(file), sendStartWave);
}

void TALWavePlayer::Stop() {
  const bool wasPlaying = FPlaying.load();
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopRequested = true;
  }
  FWake.notify_all();
  JoinThread();
  FPlaying = false;
  FEnabled = false;
  if (wasPlaying) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FStreamStarted = false;
    }
    FOutputPin->SendStop();
  }
}

void TALWavePlayer::PlayThread(std::shared_ptr<TALWaveFile> File, bool SendStartWave) {
  TThread::FlushDenormals();
  TThread::NameThreadForDebugging("WavePlayer");
  const TWaveFormatExtensible format = File->Format();
  bool ended = false;
  try {
    if (SendStartWave) FOutputPin->Notify(MakeOperation<TOWStartWaveOperation>(format, 0));
    const uint32_t frames = FramesPerBuffer(format.nSamplesPerSec);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    int64_t framesSent = 0;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(FMutex);
        if (FStopRequested) break;
      }
      // Read straight into the buffer that goes downstream; the last one of a
      // file is cut to what was left.
      IALAudioBuffer buffer =
          TALAudioBuffer::Create(format.nSamplesPerSec, format.wValidBitsPerSample,
                                 format.nChannels, frames, format.dwChannelMask);
      const uint32_t got = File->Read(buffer->WriteData(), frames);
      if (got == 0) {
        ended = true;
        break;
      }
      if (got < frames) buffer->SetFrameCount(got, true);
      FOutputPin->SendBuffer(buffer);
      framesSent += got;
      // Absolute schedule: buffer k leaves when the audio before it has played.
      const auto due =
          begin + std::chrono::nanoseconds(framesSent * 1000000000LL /
                                           static_cast<int64_t>(format.nSamplesPerSec));
      std::unique_lock<std::mutex> lock(FMutex);
      FWake.wait_until(lock, due, [this] { return FStopRequested; });
    }
  } catch (...) {
    // An error while announcing the stream ends this song; there is nobody to report to
    // on this thread, and the next song starts normally.
    ended = true;
  }
  File.reset();  // closes the file
  if (ended) {
    FPlaying = false;
    FEnabled = false;
  }
  FThreadDone = true;
}

void TALWavePlayer::GetPublishedProperties(TPropList& List) const {
  TComponent::GetPublishedProperties(List);
  List.push_back(
      PropString<TALWavePlayer>("FileName", &TALWavePlayer::FileName, &TALWavePlayer::SetFileName));
  List.push_back(PropBool<TALWavePlayer>("RestartOnNewFile", &TALWavePlayer::RestartOnNewFile,
                                         &TALWavePlayer::SetRestartOnNewFile));
  List.push_back(PropObject<TALWavePlayer>("OutputPin", &TALWavePlayer::OutputPin));
}
