// The main window built from a description, headless: the text or binary form
// (binary when the input starts with the stream signature "TPF0") through the
// loader, the pin framework's links and every component's setters.
//
// The audio devices see the test backend with no device, so a description
// that loads fails in its devices' after-loading step and frees everything
// again: nothing streams and each input runs alone.
#include <cstdlib>
#include <memory>

#include "ClassLibError.h"
#include "FuzzKit.h"
#include "RegisterNetworkClasses.h"
#include "SysUtils.h"
#include "TALAudioDeviceError.h"
#include "TALTestAudioBackend.h"
#include "TApplication.h"
#include "TComponentLoader.h"
#include "TFiler.h"
#include "TTextForm.h"
#include "TThread.h"
#include "uMainForm6_serial_PP2.h"

namespace {

// Controls paint themselves at once whenever a property changes, in time
// proportional to their area, and the sanitizers make that slow: a slider
// 20 by 20,000 pixels takes more than 30 s to load. Inputs with controls
// larger than this are left out (they are slow, not faulty).
constexpr int64_t MaxSide = 4000;
constexpr int64_t MaxArea = 200000;

bool ObjectSizesFit(TReader& R, int Depth) {
  if (Depth > 300) return true;  // the loader refuses it anyway
  R.ReadShortString();
  R.ReadShortString();
  int64_t width = 100, height = 100;
  while (!R.EndOfList()) {
    const std::string name = R.ReadShortString();
    const TValueType t = R.NextValue();
    const bool integer = t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64;
    if (integer && (SameText(name, "Width") || SameText(name, "ClientWidth"))) {
      width = R.ReadInt64();
    } else if (integer && (SameText(name, "Height") || SameText(name, "ClientHeight"))) {
      height = R.ReadInt64();
    } else {
      R.SkipValue();
    }
  }
  R.ReadListEnd();
  if (width > MaxSide || height > MaxSide || (width > 0 && height > 0 && width * height > MaxArea))
    return false;
  while (!R.EndOfList())
    if (!ObjectSizesFit(R, Depth + 1)) return false;
  R.ReadListEnd();
  return true;
}

// False for a stream whose controls are too large to paint in time; true
// otherwise (damaged streams included: the loader reports those).
bool SizesFit(const std::vector<uint8_t>& Binary) {
  try {
    TReader reader(Binary);
    if (Binary.size() >= 4 && std::string(Binary.begin(), Binary.begin() + 4) == "TPF0")
      reader.SetPosition(4);
    return ObjectSizesFit(reader, 0);
  } catch (const EClassLibError&) {
    return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzkit::StartQt();
  static TApplication* application = new TApplication();
  application->SetErrorDialog([](const std::string&) {});
  application->SetErrorLog([](const std::string&) {});
  static auto audio = TALTestAudioSystem::Install();
  SetAudioDeviceErrorHandler([](const EAudioDeviceError&) {});
  RegisterNetworkClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const bool binary = Size >= 4 && std::string(reinterpret_cast<const char*>(Data), 4) == "TPF0";
  try {
    if (!SizesFit(binary ? fuzzkit::AsBytes(Data, Size)
                         : ObjectTextToBinary(fuzzkit::AsText(Data, Size)).Data))
      return -1;  // not kept in the corpus
    if (binary) {
      TComponentPtr<TMainForm> form(new TMainForm(nullptr));
      TComponentLoader(form.get()).LoadFromBinary(fuzzkit::AsBytes(Data, Size));
    } else {
      TComponentPtr<TMainForm> form(CreateMainForm(nullptr, fuzzkit::AsText(Data, Size)));
    }
  } catch (const EClassLibError& e) {
    // FUZZ_VERBOSE=1 shows why an input was refused (when replaying seeds).
    static const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "refused: %s\n", e.what());
  }
  // Calls that a component queued for the main thread run before the next input.
  CheckSynchronize();
  return 0;
}
