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
//
// A file that breaks off while it plays (cut short or damaged after it was
// opened, so a read comes back short or fails) ends the song as at its end,
// sends a stop downstream (no more audio comes), and reports an EWavePlayError
// naming the file and how far it got to the audio error handler
// (ReportAudioDeviceError), which the program shows in its window.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TALAudioDeviceError.h"
#include "TComponent.h"
#include "TOWPins.h"
#include "TThread.h"
#include "TWaveFormatExtensible.h"

class TALWaveFile;

// A song that broke off while it played; reported like a device's error, with
// the file in place of the device.
class EWavePlayError : public EAudioDeviceError {
 public:
  EWavePlayError(const std::string& Component, const std::string& FileName,
                 const std::string& Message);
  const char* what() const noexcept override { return FText.c_str(); }

 private:
  std::string FText;
};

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
  // Why the last song broke off before its end ("" when it did not), and
  // forgets it; set before Playing turns False.
  std::string TakePlayError();
  bool Enabled() const { return FEnabled.load(); }
  void SetEnabled(bool Value);
  bool RestartOnNewFile() const { return FRestartOnNewFile; }
  void SetRestartOnNewFile(bool Value) { FRestartOnNewFile = Value; }

  TALOWAudioSourcePin* OutputPin() const { return FOutputPin.load(); }
  // Sends the songs to Pin instead (to the player's own pin again when Pin is
  // null); a song playing sends its next buffer there. The player keeps and
  // deletes only its own pin: Pin stays its owner's and must outlive its use
  // here (until the player is destroyed or another pin is set).
  void SetOutputPin(TALOWAudioSourcePin* Pin);

  // Frames per buffer sent downstream for a file of the given rate (about 20 ms).
  static uint32_t FramesPerBuffer(uint32_t SampleRate);

  void GetPublishedProperties(TPropList& List) const override;

 private:
  // How the sending of a song ended: at the file's end, on a stop request,
  // or broken off (Failure says why).
  struct TSongEnd {
    bool Ended = false;
    std::string Failure;
    int64_t FramesSent = 0;
  };
  // The play thread's steps. Label: the name its errors go by (taken on the
  // main thread).
  void PlayThread(std::shared_ptr<TALWaveFile> File, bool SendStartWave, std::string Label);
  TSongEnd SendSong(TALWaveFile& File, bool SendStartWave);
  // Reads up to Wanted frames into a buffer of Frames and sends what was read;
  // returns the frames read.
  uint32_t SendNextBuffer(TALWaveFile& File, uint32_t Frames, uint32_t Wanted);
  // Waits (or a stop request) until FramesSent frames have played since Begin.
  void WaitUntilPlayed(std::chrono::steady_clock::time_point Begin, int64_t FramesSent,
                       uint32_t Rate);
  // Stops the stream downstream, keeps the message for TakePlayError and
  // reports it.
  void EndBrokenSong(const std::string& Label, const std::string& FileName, uint32_t Rate,
                     int64_t TotalFrames, const TSongEnd& End);
  void JoinThread();
  // The name errors go by: the player's, else its nearest named owner's.
  std::string ReportLabel() const;

  IOWLock FLock;
  std::unique_ptr<TALOWAudioSourcePin> FOwnOutputPin;
  std::atomic<TALOWAudioSourcePin*> FOutputPin{nullptr};  // read by the play thread
  std::string FFileName;
  std::shared_ptr<TALWaveFile> FPrepared;  // opened by SetFileName, played by Start
  bool FRestartOnNewFile = false;

  std::thread FThread;
  std::mutex FMutex;  // guards FStopRequested, FStreamFormat, FStreamStarted, FPlayError
  std::condition_variable FWake;
  bool FStopRequested = false;
  bool FStreamStarted = false;  // a start-wave went downstream and no stop since
  TWaveFormatExtensible FStreamFormat;
  std::string FPlayError;  // guarded by FMutex
  std::atomic<bool> FPlaying{false};
  std::atomic<bool> FEnabled{false};
  std::atomic<bool> FThreadDone{true};
  TThreadSignal FThreadEnded;  // FThreadDone became true
};

// Checks and reads one WAV file (PCM 8/16/24/32-bit, float or double, 1 to 32
// channels). Raises EInOutError naming the file and the reason.
class TALWaveFile {
 public:
  explicit TALWaveFile(const std::string& FileName);
  ~TALWaveFile();
  TALWaveFile(const TALWaveFile&) = delete;
  TALWaveFile& operator=(const TALWaveFile&) = delete;

  const std::string& FileName() const { return FName; }
  const TWaveFormatExtensible& Format() const { return FFormat; }
  int64_t Frames() const { return FFrames; }
  // Reads up to Count frames as interleaved samples in the format's container
  // width into Dest (Count * BlockAlign bytes); returns the frames read.
  uint32_t Read(uint8_t* Dest, uint32_t Count);
  // Why the last read failed, in words; "" when the decoder saw no error.
  std::string ReadError() const;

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
