/*
 * Builds audio device error messages and routes reported errors to one process-wide handler kept
 * behind a mutex, falling back to standard error when none is installed or it throws.
 * StartReportingDeviceErrors runs a start step and sends any device error down that route instead
 * of letting it escape.
 */
#include "TALAudioDeviceError.h"

#include <cstdio>
#include <mutex>

#include "TComponent.h"

namespace {
std::mutex& HandlerMutex() {
  static std::mutex m;
  return m;
}
TAudioDeviceErrorHandler& Handler() {
  static TAudioDeviceErrorHandler h;
  return h;
}

// For example, component "Out", an empty device and cause "busy" give "Out: the default audio
// device: busy".
std::string Describe(const std::string& Component, const std::string& Device,
                     const std::string& Cause) {
  std::string device =
      Device.empty() ? "the default audio device" : "audio device \"" + Device + "\"";
  return Component + ": " + device + ": " + Cause;
}
}  // namespace

EAudioDeviceError::EAudioDeviceError(const std::string& Component, const std::string& Device,
                                     const std::string& Cause)
    : EInOutError(Describe(Component, Device, Cause)),
      FComponent(Component),
      FDevice(Device),
      FCause(Cause) {}

void SetAudioDeviceErrorHandler(TAudioDeviceErrorHandler AHandler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  Handler() = std::move(AHandler);
}

void ReportAudioDeviceError(const EAudioDeviceError& Error) {
  // The handler is copied under the lock and called outside it, so a handler that installs another
  // handler does not deadlock on the non-recursive mutex.
  TAudioDeviceErrorHandler handler;
  {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    handler = Handler();
  }
  try {
    if (handler) {
      handler(Error);
      return;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "audio device error handler failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "audio device error handler failed\n");
  }
  // Reached only when no handler is installed or the handler threw.
  std::fprintf(stderr, "%s\n", Error.what());
}

std::string DeviceComponentLabel(const TComponent& Component) {
  return Component.Name().empty() ? Component.ClassName() : Component.Name();
}

void StartReportingDeviceErrors(const std::function<void()>& Start) {
  try {
    Start();
  } catch (const EAudioDeviceError& e) {
    ReportAudioDeviceError(e);
  }
}
