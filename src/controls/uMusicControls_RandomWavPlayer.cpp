/*
 * Plays randomly chosen WAV files from a folder one after another through an owned wave player
 * whose output pin is presented as this component's. A timer drives everything: each tick notes
 * whether a song is playing, and once NextSongInterval ms have passed since one was last seen
 * playing, it picks a file not marked unplayable and starts it. Failed files are remembered with
 * their size and write time and skipped until either changes. A missing folder, an empty folder or
 * a folder of failing files is each reported once as an EInOutError thrown from the tick, a wrong
 * sample rate once as a notice, and switching Enable to true rearms both. Time and randomness come
 * only through callables set in the constructor.
 */
#include "uMusicControls_RandomWavPlayer.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "ClassLibError.h"
#include "Numeric.h"
#include "PropertyTable.h"
#include "TApplication.h"
#include "TClassRegistry.h"
#include "TThread.h"

namespace {

// One generator per thread, reseeded by Randomize from the high-resolution clock.
std::mt19937_64& Generator() {
  static thread_local std::mt19937_64 generator;
  return generator;
}

// Steady-clock milliseconds cut to 32 bits; the value wraps about every 49.7 days, and TimerTick
// subtracts ticks as unsigned numbers.
uint32_t SystemTickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Case-insensitive test of the last four characters: "song.WAV" passes, while "wav" (too short)
// and "song.wave" fail.
bool HasWavExtension(const std::string& Name) {
  if (Name.size() < 4) return false;
  const std::string ext = Name.substr(Name.size() - 4);
  return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 'w' &&
         std::tolower(static_cast<unsigned char>(ext[2])) == 'a' &&
         std::tolower(static_cast<unsigned char>(ext[3])) == 'v';
}

}  // namespace

// Returns bare names, not paths; subfolders and other non-regular entries are skipped, and through
// the error_code overloads a missing or unreadable folder gives an empty list instead of an
// exception.
std::vector<std::string> ListWaveFiles(const std::string& Folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(Folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    if (!it->is_regular_file(typeError)) continue;
    const std::string name = it->path().filename().string();
    if (HasWavExtension(name)) names.push_back(name);
  }
  return names;
}

TALRandomWavPlayer::TALRandomWavPlayer(TComponent* AOwner) : TComponent(AOwner) {
  GetTickCount = SystemTickCount;
  Random = [] { return std::uniform_real_distribution<double>(0.0, 1.0)(Generator()); };
  Randomize = [] {
    Generator().seed(static_cast<uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  };
  FLastStartTick = 0;
  FLastIndex = -1;
  // The owned player does the playback; this component picks the files and starts it.
  FPlayer = new TALWavePlayer(this);
  // The pin's link path names this component ("MainForm.ALRandomWavPlayer1.OutputPin").
  FPlayer->OutputPin()->SetOwnerComponent(this);
  FPlayer->SetRestartOnNewFile(false);
  FWaveFolder.clear();
  FEnable = true;
  FLock = TOWLock::Create();
  FEnablePin = new TOWBoolStatePin(
      this, FLock, [this](TOWPin* Sender, bool Value) { EnableChanged(Sender, Value); });
  // Ticks every 100 ms while enabled; SetEnable switches it.
  FTimer = new TTimer(this);
  FTimer->SetOnTimer([this](TObject* Sender) { TimerTick(Sender); });
  FTimer->SetInterval(100);
  // Milliseconds from the last moment a song was seen playing to the next pick.
  FNextSongInterval = 5000;
  Randomize();
}

TALRandomWavPlayer::~TALRandomWavPlayer() {
  TOWLockSection stop = FLock->StopLock();
  delete FEnablePin;
  FEnablePin = nullptr;
  // The pin is the player's: hand it back so its path no longer names us.
  FPlayer->OutputPin()->SetOwnerComponent(FPlayer);
  FPlayer->Stop();
  // The timer is freed before the player, so no later tick reaches a freed player.
  FTimer->Free();
  FTimer = nullptr;
  FPlayer->Free();
  FPlayer = nullptr;
}

void TALRandomWavPlayer::EnableChanged(TOWPin*, bool Value) {
  TOWLockSection section = FLock->WriteLock();
  if (!section) return;
  SetEnable(Value);
}

void TALRandomWavPlayer::SetEnable(bool Value) {
  // Repeating the current value does nothing, so the reports below are rearmed only by a real
  // switch to true.
  if (Value == FEnable) return;
  FEnable = Value;
  if (Value) {
    // The user chose the files anew: what cannot play is said again, and so
    // is a file at another rate.
    FToldNothing = TNothing::None;
    FToldRate = false;
    FTimer->SetEnabled(true);
  } else {
    FTimer->SetEnabled(false);
    FPlayer->Stop();
    // Forgetting the last index lets the next pick choose any file, including the last one played.
    FLastIndex = -1;
    FLookingAgain = false;
  }
}

void TALRandomWavPlayer::TimerTick(TObject*) {
  // Off for the length of the tick so no tick starts while this one runs.
  FTimer->SetEnabled(false);
  struct TRestart {
    TALRandomWavPlayer* Self;
    ~TRestart() {
      // Restarted also when a step raised; a disabled component keeps it stopped.
      if (Self->FEnable) Self->FTimer->SetEnabled(true);
    }
  } restart{this};

  // While a song plays its start tick keeps moving, so the interval counts from when the song
  // ended.
  if (FPlayer->Playing()) {
    FLastStartTick = GetTickCount();
  } else if (!FPlayer->TakePlayError().empty()) {
    // The song broke off; the player has reported why.
    MarkUnplayable(FPlayer->FileName());
  }
  if (!FEnable) return;
  const uint32_t now = GetTickCount();
  // With FLastStartTick = 4294967000 and now = 200, the unsigned difference is 496.
  const uint32_t elapsed = now - FLastStartTick;  // modulo 2^32
  // A pending second look at a missing or empty folder is due LookAgainMs after it began, even
  // before the interval is over.
  const bool lookAgain = FLookingAgain && now - FLookAgainFrom >= LookAgainMs;
  if (elapsed < FNextSongInterval && !lookAgain) return;
  const std::string name = PickRandomFile();
  if (!name.empty()) {
    // Finding a file clears the last report, so a folder that empties later is reported again.
    FToldNothing = TNothing::None;
    FLookingAgain = false;
    try {
      FPlayer->SetFileName(name);
      FPlayer->Start();
    } catch (const EInOutError&) {
      // Reported once, here; skipped until the file changes.
      MarkUnplayable(name);
      throw;
    }
    // The rate is checked only for a file that started without throwing.
    CheckRate(name);
  } else {
    // Restarts the interval, so the folder is not looked at again on every 100 ms tick.
    FLastStartTick = GetTickCount();
    // A folder found missing or empty is looked at once more before that is
    // said: the user may be filling it right after choosing "From File".
    const bool empty = FNothing == TNothing::NoFolder || FNothing == TNothing::NoWavFile;
    // Example: a missing folder, not yet told, sets FLookingAgain; LookAgainMs later the retry
    // finds it still missing, so FLookingAgain is cleared and the error is thrown; later ticks
    // skip it because FToldNothing matches. NoneSound is reported without a second look.
    if (empty && !FLookingAgain && FNothing != FToldNothing) {
      FLookingAgain = true;
      FLookAgainFrom = FLastStartTick;
      return;
    }
    FLookingAgain = false;
    TellNothingToPlay(FNothing);
  }
}

std::string TALRandomWavPlayer::ExpectedForm() const {
  // With FExpectedRate at 48000 the text reads "WAV files (16-bit stereo, 48000 Hz)"; at 0 no rate
  // is given.
  if (FExpectedRate == 0) return "WAV files";
  return "WAV files (16-bit stereo, " + std::to_string(FExpectedRate) + " Hz)";
}

void TALRandomWavPlayer::TellNothingToPlay(TNothing Why) {
  // Each reason is raised once until FToldNothing is reset; None never raises.
  if (Why == TNothing::None || Why == FToldNothing) return;
  FToldNothing = Why;
  std::error_code ec;
  // An empty setting stands for the root, as in PickRandomFile, which turns "" into "/".
  const std::string folder = FWaveFolder.empty() ? std::string("/") : FWaveFolder;
  std::filesystem::path where = std::filesystem::absolute(folder, ec);
  // If no absolute path can be formed, the folder is shown as given.
  if (ec) where = folder;
  const std::string shown = "\"" + FWaveFolder + "\"";
  // Reports by throwing: the error leaves TimerTick, whose guard still restarts the timer.
  switch (Why) {
    case TNothing::NoFolder:
      throw EInOutError("There is no folder " + shown + " to play WAV files from (expected at " +
                        where.lexically_normal().string() + "): create it and put " +
                        ExpectedForm() + " into it");
    case TNothing::NoWavFile:
      throw EInOutError("No WAV file in " + shown + " (" + where.lexically_normal().string() +
                        "): put " + ExpectedForm() + " into it");
    case TNothing::NoneSound:
      throw EInOutError("No WAV file in " + shown +
                        " can be played; a file is tried again once it changes");
    case TNothing::None:
      break;
  }
}

void TALRandomWavPlayer::CheckRate(const std::string& FileName) {
  // Skipped when no rate is expected or a mismatch was already told since the last enable.
  if (FExpectedRate == 0 || FToldRate) return;
  uint32_t rate = 0;
  try {
    rate = TALWaveFile(FileName).Format().nSamplesPerSec;
  } catch (const EInOutError&) {
    return;  // changed since the player opened it: the player reports what it finds
  }
  // A rate read as 0 is not reported.
  if (rate == 0 || rate == FExpectedRate) return;
  FToldRate = true;
  const std::string expected = std::to_string(FExpectedRate);
  const std::string name = std::filesystem::path(FileName).filename().string();
  const std::string text =
      "\"" + name + "\" is at " + std::to_string(rate) + " Hz, but this program works at " +
      expected +
      " Hz. It plays; the note detector reads every song at the rate of the first "
      "one played after \"From File\" was chosen, so until \"From File\" is chosen again, "
      "the notes of a song at another rate than that first one read wrong by the ratio of "
      "the rates. Convert the file to " +
      expected + " Hz (for example: sox \"" + name + "\" -r " + expected +
      " new.wav). Other files at another rate play the same way; this is said once each "
      "time \"From File\" is chosen.";
  // A notice, not an error: the song plays on. It is shown from the main
  // thread's loop once this tick is over, so the timer runs while it is open.
  if (Application == nullptr) {
    // Without an application the text goes straight to stderr.
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  // The text is captured by value because the lambda runs after this call returns; Application is
  // tested again when it runs.
  TThread::ForceQueue(nullptr, [text] {
    if (Application != nullptr) Application->ShowNotice("From File", text);
  });
}

bool TALRandomWavPlayer::GetFileState(const std::string& FileName, TFileState& State) {
  std::error_code ec;
  State.Size = std::filesystem::file_size(FileName, ec);
  if (ec) State.Size = 0;  // a folder or a special file: its time alone tells a change
  State.Time = std::filesystem::last_write_time(FileName, ec);
  // Fails only when the write time cannot be read, for example when the file is gone; a failed
  // size read alone leaves the size at 0.
  return !ec;
}

void TALRandomWavPlayer::MarkUnplayable(const std::string& FileName) {
  TFileState state;
  // A file whose state cannot be read is not marked; marking again replaces the stored state.
  if (GetFileState(FileName, state)) FUnplayable[FileName] = state;
}

std::vector<std::string> TALRandomWavPlayer::UnplayableFiles() const {
  std::vector<std::string> names;
  // Keys are full paths, folder plus name, as marked by TimerTick.
  for (const auto& entry : FUnplayable) names.push_back(entry.first);
  return names;
}

std::string TALRandomWavPlayer::PickRandomFile() {
  // Ends as None when a file is returned, otherwise as the reason none was; TimerTick reads it.
  FNothing = TNothing::None;
  Randomize();
  std::string folder = FWaveFolder;
  // A trailing slash makes folder + name a path that matches the keys stored in FUnplayable.
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    FNothing = TNothing::NoFolder;
    return {};
  }
  // Files that changed (or went) since they failed count again.
  for (auto it = FUnplayable.begin(); it != FUnplayable.end();) {
    TFileState now;
    // Kept only while both size and write time still match the recorded state.
    if (GetFileState(it->first, now) && now == it->second)
      ++it;
    else
      it = FUnplayable.erase(it);
  }
  std::vector<std::string> names;
  bool found = false;
  for (const std::string& name : ListWaveFiles(folder)) {
    // Notes that the folder holds WAV files at all, to tell NoWavFile from NoneSound.
    found = true;
    if (FUnplayable.count(folder + name) == 0) names.push_back(name);
  }
  if (names.empty()) {
    FNothing = found ? TNothing::NoneSound : TNothing::NoWavFile;
    return {};
  }
  // A single playable file is returned every time, and FLastIndex is left as it was.
  if (names.size() == 1) return folder + names[0];
  const double last = static_cast<double>(names.size() - 1);
  int32_t i;
  do {
    // Random in [0,1) is scaled to 0..n-1 and rounded: with 3 names, 0.3 gives Round(0.6) = 1; the
    // draw repeats while it hits the last index.
    i = static_cast<int32_t>(Round(Random() * last));
  } while (i == FLastIndex);
  FLastIndex = i;
  return folder + names[static_cast<size_t>(i)];
}

void TALRandomWavPlayer::GetPublishedProperties(TPropList& List) const {
  TComponent::GetPublishedProperties(List);
  // Enable and NextSongInterval are written through their setters; WaveFolder through
  // SetWaveFolder.
  List.push_back(PropBool<TALRandomWavPlayer>("Enable", &TALRandomWavPlayer::Enable,
                                              &TALRandomWavPlayer::SetEnable));
  List.push_back(PropObject<TALRandomWavPlayer>("EnablePin", &TALRandomWavPlayer::EnablePin));
  List.push_back(PropInt64<TALRandomWavPlayer>("NextSongInterval",
                                               &TALRandomWavPlayer::NextSongInterval,
                                               &TALRandomWavPlayer::SetNextSongInterval));
  List.push_back(PropString<TALRandomWavPlayer>("WaveFolder", &TALRandomWavPlayer::WaveFolder,
                                                &TALRandomWavPlayer::SetWaveFolder));
  List.push_back(PropObject<TALRandomWavPlayer>("OutputPin", &TALRandomWavPlayer::OutputPin));
}

namespace {
// Makes "TALRandomWavPlayer" creatable by its stored class name as soon as this unit is linked in.
[[maybe_unused]] const bool ALRandomWavPlayerRegistered =
    (RegisterComponentClass<TALRandomWavPlayer>("TALRandomWavPlayer"), true);
}  // namespace
