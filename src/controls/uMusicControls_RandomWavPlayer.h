// TALRandomWavPlayer: plays the WAV files of one folder one after another in
// random order, with a pause of NextSongInterval ms between two songs. The
// playing is done by an inner TALWavePlayer whose output pin it publishes as its
// own; a 100 ms timer on the main thread watches the player and starts the next
// song.
//
// A file that cannot be played is reported once (the tick raises the player's
// error, naming the file and the reason) and then skipped while it stays as
// it was (same size and modification time); once it changes it is tried
// again. When nothing can be played (the folder does not exist, holds no WAV
// file, or none of its WAV files can be played), the tick says so once, in
// words that tell the user where the folder is expected and what to put
// there, and keeps looking every NextSongInterval ms; enabling the component
// again (the user chooses "From File" anew) says it again. A folder found
// missing or without a WAV file is looked at again LookAgainMs later before
// that is said: the user may be filling it just after choosing "From File".
//
// With an ExpectedRate, a file at another rate is played, and the first such
// file after each choice of "From File" is named in a notice (the
// application's notice dialog, which shows one notice at a time), not as an
// error: the songs that follow each other without a stop form one stream,
// whose rate its first song sets for the note detector.
//
// Part of the unit uMusicControls (included from uMusicControls.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TALWavePlayer.h"
#include "TComponent.h"
#include "TOWPins.h"
#include "TTimer.h"

class TALRandomWavPlayer : public TComponent {
 public:
  explicit TALRandomWavPlayer(TComponent* AOwner);
  ~TALRandomWavPlayer() override;

  bool Enable() const { return FEnable; }
  void SetEnable(bool Value);
  TOWBoolStatePin* EnablePin() const { return FEnablePin; }
  uint32_t NextSongInterval() const { return FNextSongInterval; }
  void SetNextSongInterval(uint32_t Value) { FNextSongInterval = Value; }
  const std::string& WaveFolder() const { return FWaveFolder; }
  void SetWaveFolder(const std::string& Value) { FWaveFolder = Value; }
  TALOWAudioSourcePin* OutputPin() const { return FPlayer->OutputPin(); }
  void SetOutputPin(TALOWAudioSourcePin* Pin) { FPlayer->SetOutputPin(Pin); }

  // The rate the program works at; a file at another rate is noticed (see
  // above). 0 (at creation): any rate, nothing said.
  uint32_t ExpectedRate() const { return FExpectedRate; }
  void SetExpectedRate(uint32_t Value) { FExpectedRate = Value; }

  TALWavePlayer* Player() const { return FPlayer; }
  TTimer* Timer() const { return FTimer; }
  int32_t LastIndex() const { return FLastIndex; }

  // The timer's handler (main thread). Raises the player's error when the
  // picked file cannot be played; the timer runs on all the same.
  void TimerTick(TObject* Sender);
  // The full name of a randomly chosen WAV file of WaveFolder, or "". Files
  // known to be unplayable and unchanged since are left out.
  std::string PickRandomFile();
  // The full names of the files skipped as unplayable.
  std::vector<std::string> UnplayableFiles() const;

  // How long after a pick found the folder missing or without a WAV file it
  // is looked at again before that is said.
  static constexpr uint32_t LookAgainMs = 1000;

  // The system's millisecond tick count (32 bits, wrapping) and the random
  // source ([0, 1)); replaceable so tests can drive time and chance.
  std::function<uint32_t()> GetTickCount;
  std::function<double()> Random;
  std::function<void()> Randomize;

  void GetPublishedProperties(TPropList& List) const override;

 private:
  // Why the last pick found nothing.
  enum class TNothing { None, NoFolder, NoWavFile, NoneSound };

  void EnableChanged(TOWPin* Sender, bool Value);
  void MarkUnplayable(const std::string& FileName);
  // Raises the message for Why, unless it was the last one said.
  void TellNothingToPlay(TNothing Why);
  // Queues the notice of a file at another rate than ExpectedRate for the
  // main thread's loop, for the first such file since "From File" was chosen.
  void CheckRate(const std::string& FileName);
  // "16-bit stereo, 11025 Hz" or the like, for the messages.
  std::string ExpectedForm() const;

  // What an unplayable file looked like when it failed.
  struct TFileState {
    uintmax_t Size = 0;
    std::filesystem::file_time_type Time;
    bool operator==(const TFileState&) const = default;
  };
  static bool GetFileState(const std::string& FileName, TFileState& State);

  uint32_t FLastStartTick = 0;
  int32_t FLastIndex = -1;
  TALWavePlayer* FPlayer = nullptr;
  std::string FWaveFolder;
  IOWLock FLock;
  TOWBoolStatePin* FEnablePin = nullptr;
  bool FEnable = true;
  TTimer* FTimer = nullptr;
  uint32_t FNextSongInterval = 5000;

  std::map<std::string, TFileState> FUnplayable;  // full name -> state when it failed
  TNothing FNothing = TNothing::None;             // what the last pick found
  TNothing FToldNothing = TNothing::None;         // what was said since the last song
  bool FLookingAgain = false;   // a pick found the folder missing or empty, not yet said
  uint32_t FLookAgainFrom = 0;  // the tick count of that pick
  uint32_t FExpectedRate = 0;
  bool FToldRate = false;  // a file at another rate was noticed since "From File" was chosen
};

// The names of the files in Folder whose names match "*.wav" (letter case
// ignored), hidden files included, folders excluded, in the order the file
// system lists them. Folder must end with a path separator.
std::vector<std::string> ListWaveFiles(const std::string& Folder);
