// TALWavePlayer: plays one WAV file into its audio output pin at the file's
// real-time pace, on a thread of its own.
//
// FileName opens and checks the file at once, so a file that cannot be played
// raises EInOutError (naming the file and the reason) from the assignment, and
// nothing that is playing is disturbed. Start plays the named file from its
// beginning. The start-wave, carrying the file's format, goes downstream only
// for the first song after the stream was last stopped, or when a file's
// format differs from the running stream's (the stream is then announced anew
// with the new format, so its samples are never taken for the old format). At
// the end of a file the player closes it and stops by itself, sending nothing
// downstream; Stop sends a stop when it was playing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TComponent.h"
#include "TOWPins.h"
#include "TWaveFormatExtensible.h"

class TALWaveFile;

class TALWavePlayer : public TComponent {
 public:
  explicit TALWavePlayer(TComponent* AOwner);
  ~TALWavePlayer() override;
  void BeforeDestruction() override;

  const std::string& FileName() const { return FFileName; }
  // Opens and checks the file; raises EInOutError when it cannot be played.
  // Assigning while a song plays prepares the next one without disturbing it.
  void SetFileName(const std::string& Value);

  // Plays the named file from its beginning (Enabled := True). Raises
  // EInOutError when no playable file is named.
  void Start();
  // Ends playing (Enabled := False); sends a stop downstream when it was playing.
  void Stop();

  bool Playing() const { return FPlaying.load(); }
  bool Enabled() const { return FEnabled.load(); }
  void SetEnabled(bool Value);
  bool RestartOnNewFile() const { return FRestartOnNewFile; }
  void SetRestartOnNewFile(bool Value) { FRestartOnNewFile = Value; }

  TALOWAudioSourcePin* OutputPin() const { return FOutputPin; }
  void SetOutputPin(TALOWAudioSourcePin* Pin) { FOutputPin = Pin; }

  // Frames per buffer sent downstream for a file of the given rate (about 20 ms).
  static uint32_t FramesPerBuffer(uint32_t SampleRate);

  void GetPublishedProperties(TPropList& List) const override;

 private:
  void PlayThread(std::shared_ptr<TALWaveFile> File, bool SendStartWave);
  void JoinThread();

  IOWLock FLock;
  TALOWAudioSourcePin* FOutputPin = nullptr;
  std::string FFileName;
  std::shared_ptr<TALWaveFile> FPrepared;  // opened by SetFileName, played by Start
  bool FRestartOnNewFile = false;

  std::thread FThread;
  std::mutex FMutex;  // guards FStopRequested, FStreamFormat, FStreamStarted
  std::condition_variable FWake;
  bool FStopRequested = false;
  bool FStreamStarted = false;  // a start-wave went downstream and no stop since
  TWaveFormatExtensible FStreamFormat;
  std::atomic<bool> FPlaying{false};
  std::atomic<bool> FEnabled{false};
  std::atomic<bool> FThreadDone{true};
};

// Checks and reads one WAV file (PCM 8/16/24/32-bit, float or double, 1 to 32
// channels). Raises EInOutError naming the file and the reason.
class TALWaveFile {
 public:
  explicit TALWaveFile(const std::string& FileName);
  ~TALWaveFile();
  TALWaveFile(const TALWaveFile&) = delete;
  TALWaveFile& operator=(const TALWaveFile&) = delete;

  const TWaveFormatExtensible& Format() const { return FFormat; }
  int64_t Frames() const { return FFrames; }
  // Reads up to Count frames as interleaved samples in the format's container
  // width into Dest (Count * BlockAlign bytes); returns the frames read.
  uint32_t Read(uint8_t* Dest, uint32_t Count);

 private:
  std::string FName;
  void* FFile = nullptr;  // SNDFILE*
  TWaveFormatExtensible FFormat;
  int64_t FFrames = 0;
  int FSubtype = 0;
  // Samples as libsndfile hands them over, reused from read to read.
  std::vector<short> FShorts;
  std::vector<int> FInts;
};
