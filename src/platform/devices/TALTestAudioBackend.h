// A device backend for tests: devices are whatever the test declares, and a
// stream runs only when the test drives it, one period at a time, on the
// test's thread, just as a device thread would call the component.
//
//   auto system = TALTestAudioSystem::Install();   // components now use it
//   system->AddDevice({"Card", 2, 2, {11025, 44100}, 11025, true, true});
//   ... create a component, Loaded() opens and starts a stream ...
//   auto port = system->WaitForStream();
//   std::vector<float> out = port->Process(input, 256);
//   TALTestAudioSystem::Uninstall();
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TALAudioBackend.h"

class TALTestStreamPort {
 public:
  TALTestStreamPort(TALStreamRequest Request, IALAudioClient& Client, std::string Device,
                    uint32_t Rate, uint32_t In, uint32_t Out);

  const TALStreamRequest& Request() const { return FRequest; }
  const std::string& DeviceName() const { return FDevice; }
  uint32_t SampleRate() const { return FRate; }
  uint32_t InputChannels() const { return FIn; }
  uint32_t OutputChannels() const { return FOut; }

  bool Running() const;
  bool Closed() const;
  int StartCount() const;

  // Runs one period of Frames frames: Input (InputChannels() per frame,
  // interleaved; missing samples count as silence) goes to the component, and
  // the component's output (OutputChannels() per frame) comes back. Does
  // nothing, returning silence, while the stream is not running.
  std::vector<float> Process(const std::vector<float>& Input, uint32_t Frames);
  // A playback period as a server with a queue of its own asks for it
  // (IALAudioClient::ProcessReady): returns only the frames the component
  // wrote. Asked: the server asked (else the stream tries again itself).
  std::vector<float> ProcessReady(uint32_t Frames, bool Asked = true);
  // The sound server goes away: the component is told, and the stream
  // delivers nothing from now on.
  void Fail(const std::string& Cause);
  // The sound server reports a gap outside the component (an underflow of
  // its own buffer, an xrun).
  void ReportDropout();

  std::chrono::milliseconds StallLimit() const;
  void SetStallLimit(std::chrono::milliseconds Limit);

  // Used by the backend's stream object.
  void DoStart();
  void DoStop();
  void DoClose();

 private:
  TALStreamRequest FRequest;
  IALAudioClient& FClient;
  std::string FDevice;
  uint32_t FRate;
  uint32_t FIn;
  uint32_t FOut;
  mutable std::mutex FMutex;  // held while a period runs, so Stop waits for it
  bool FRunning = false;
  bool FClosed = false;
  bool FFailed = false;
  int FStarts = 0;
  std::chrono::milliseconds FStallLimit{0};
};

class TALTestAudioSystem : public std::enable_shared_from_this<TALTestAudioSystem> {
 public:
  // Makes a new system and installs it as the backend factory for every
  // sound system; Uninstall restores the real backends.
  static std::shared_ptr<TALTestAudioSystem> Install();
  static void Uninstall();

  void AddDevice(const TALAudioDeviceInfo& Info);
  // While unavailable, listing and opening fail as without a sound server.
  void SetUnavailable(bool Value);
  // Streams opened from now on count as gone when they get no period for
  // this long while running (zero, the default: never).
  void SetStallLimit(std::chrono::milliseconds Limit);
  // The next Open fails with this cause (the device refuses the format).
  void RefuseNextOpen(const std::string& Cause);

  // What the components did, in order: "open <device> <rate> <in> <out>",
  // "start", "stop", "close".
  std::vector<std::string> Events() const;
  std::vector<std::shared_ptr<TALTestStreamPort>> Streams() const;
  // The most recent stream opened after the first Skip ones, waiting for it
  // up to Timeout; null when none came.
  std::shared_ptr<TALTestStreamPort> WaitForStream(
      size_t Skip = 0, std::chrono::milliseconds Timeout = std::chrono::seconds(10));

  // Used by the backend.
  std::vector<TALAudioDeviceInfo> ListDevices();
  std::unique_ptr<TALAudioStream> OpenStream(const TALStreamRequest& Request,
                                             IALAudioClient& Client);
  void Record(const std::string& Event);

 private:
  mutable std::mutex FMutex;
  std::condition_variable FOpened;
  std::vector<TALAudioDeviceInfo> FDevices;
  bool FUnavailable = false;
  std::string FRefuse;
  std::chrono::milliseconds FStallLimit{0};
  std::vector<std::string> FEvents;
  std::vector<std::shared_ptr<TALTestStreamPort>> FStreams;
};
