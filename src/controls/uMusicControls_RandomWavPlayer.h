// TALRandomWavPlayer: plays the WAV files of one folder one after another in
// random order, with a pause of NextSongInterval ms between two songs. The
// playing is done by an inner TALWavePlayer whose output pin it publishes as its
// own; a 100 ms timer on the main thread watches the player and starts the next
// song.
//
// A file that cannot be played is reported once (the tick raises the player's
// error, naming the file and the reason) and then skipped while it stays as
// it was (same size and modification time); once it changes it is tried
// again. When the folder holds WAV files but none of them can be played, the
// tick says so once, and keeps looking every NextSongInterval ms.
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

  // The system's millisecond tick count (32 bits, wrapping) and the random
  // source ([0, 1)); replaceable so tests can drive time and chance.
  std::function<uint32_t()> GetTickCount;
  std::function<double()> Random;
  std::function<void()> Randomize;

  void GetPublishedProperties(TPropList& List) const override;

 private:
  void EnableChanged(TOWPin* Sender, bool Value);
  void MarkUnplayable(const std::string& FileName);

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
  bool FOnlyUnplayable = false;                   // the last pick found WAV files, none playable
  bool FToldNothingPlayable = false;
};

// The names of the files in Folder whose names match "*.wav" (letter case
// ignored), hidden files included, folders excluded, in the order the file
// system lists them. Folder must end with a path separator.
std::vector<std::string> ListWaveFiles(const std::string& Folder);
