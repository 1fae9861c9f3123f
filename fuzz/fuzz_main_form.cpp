// The main window built from a description, headless: the text or binary form
// (binary when the input starts with the stream signature "TPF0") through the
// loader, the pin framework's links and every component's setters.
//
// The audio devices see the test backend with no device, so a description
// that loads fails in its devices' after-loading step and frees everything
// again: nothing streams and each input runs alone.
#include <memory>

#include "ClassLibError.h"
#include "FuzzKit.h"
#include "RegisterNetworkClasses.h"
#include "TALAudioDeviceError.h"
#include "TALTestAudioBackend.h"
#include "TApplication.h"
#include "TComponentLoader.h"
#include "TThread.h"
#include "uMainForm6_serial_PP2.h"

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
