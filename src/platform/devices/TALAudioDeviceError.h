// Errors of the audio devices and where they go.
//
// A device that cannot be opened, refuses the format, or loses its sound
// server while running raises EAudioDeviceError, naming the component, the
// device and the cause. Errors found on a device's own threads (and on
// opening in the after-loading step, which must not abort loading the
// window) are handed to the process-wide device error handler; the
// application installs one that shows them through its default error
// handler. Without one, the message goes to standard error.
#pragma once

#include <functional>
#include <string>

#include "ClassLibError.h"

class EAudioDeviceError : public EInOutError {
 public:
  // Component: the component's name (or class); Device: the device's name
  // ("" for the default device); Cause: what went wrong.
  EAudioDeviceError(const std::string& Component, const std::string& Device,
                    const std::string& Cause);

  const std::string& Component() const { return FComponent; }
  const std::string& Device() const { return FDevice; }
  const std::string& Cause() const { return FCause; }

 private:
  std::string FComponent;
  std::string FDevice;
  std::string FCause;
};

using TAudioDeviceErrorHandler = std::function<void(const EAudioDeviceError&)>;

// Installs the handler (any thread may call it; the handler itself runs on
// the thread that found the error and must not wait for that device).
// An empty function restores the default (standard error).
void SetAudioDeviceErrorHandler(TAudioDeviceErrorHandler Handler);
// Hands an error to the installed handler. Never throws: an exception raised
// by the handler is written to standard error instead.
void ReportAudioDeviceError(const EAudioDeviceError& Error);

class TComponent;
// The name a device component goes by in messages: its Name, else its class.
std::string DeviceComponentLabel(const TComponent& Component);
// The after-loading step of a device component: Start opens the device; a
// device error goes to the handler above, so loading the window carries on.
void StartReportingDeviceErrors(const std::function<void()>& Start);
