/*
 * Simulates a sound server for tests. TALTestAudioSystem holds the declared devices and an event
 * log, and opens streams by creating a TALTestStreamPort that is shared between the test and a
 * TTestStream owned by the component. Install points the backend factory at a TTestBackend, which
 * only forwards listing and opening to the system. The test then drives each period through the
 * port on its own thread, while the stream object's Start, Stop and destructor set the port's
 * flags and append to the system's log. Port and system each guard their state with their own
 * mutex.
 */
#include "TALTestAudioBackend.h"

#include <algorithm>

#include "ClassLibError.h"

// ---------------------------------------------------------------------------
// TALTestStreamPort

TALTestStreamPort::TALTestStreamPort(TALStreamRequest Request, IALAudioClient& Client,
                                     std::string Device, uint32_t Rate, uint32_t In, uint32_t Out)
    : FRequest(std::move(Request)),
      FClient(Client),
      FDevice(std::move(Device)),
      FRate(Rate),
      FIn(In),
      FOut(Out) {}

bool TALTestStreamPort::Running() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FRunning;
}

bool TALTestStreamPort::Closed() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FClosed;
}

int TALTestStreamPort::StartCount() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FStarts;
}

// Pads or truncates Input to Frames times FIn samples before taking the lock: 256 stereo frames
// take 512 samples, extra ones are dropped and missing ones are zeros.
std::vector<float> TALTestStreamPort::Process(const std::vector<float>& Input, uint32_t Frames) {
  std::vector<float> in(static_cast<size_t>(Frames) * FIn, 0.0f);
  std::copy_n(Input.begin(), std::min(Input.size(), in.size()), in.begin());
  std::vector<float> out(static_cast<size_t>(Frames) * FOut, 0.0f);
  // The lock spans the client call, so DoStop or DoClose on another thread blocks until the period
  // ends; a direction without channels is passed as null.
  std::lock_guard<std::mutex> lock(FMutex);
  if (!FRunning || FClosed || FFailed) return out;
  FClient.Process(FIn > 0 ? in.data() : nullptr, FOut > 0 ? out.data() : nullptr, Frames);
  return out;
}

std::vector<float> TALTestStreamPort::ProcessReady(uint32_t Frames, bool Asked) {
  std::vector<float> out(static_cast<size_t>(Frames) * FOut, 0.0f);
  std::lock_guard<std::mutex> lock(FMutex);
  if (!FRunning || FClosed || FFailed || FOut == 0) return out;
  const uint32_t written = FClient.ProcessReady(out.data(), Frames, Asked);
  // Trims the output to what the client says it wrote, capped at Frames: with Frames 256, two
  // outputs and 100 written, 200 samples come back.
  out.resize(static_cast<size_t>(std::min(written, Frames)) * FOut);
  return out;
}

// Calls the client without the port's lock and without checking the flags, so the client hears of
// the dropout even while stopped.
void TALTestStreamPort::ReportDropout() {
  FClient.ServerDropout();
}

void TALTestStreamPort::Fail(const std::string& Cause) {
  {
    // Marks the failure under the lock but calls StreamFailed after releasing it, so the client
    // may stop the stream from its handler without locking FMutex twice; a second Fail, or one
    // after close, does nothing.
    std::lock_guard<std::mutex> lock(FMutex);
    if (FClosed || FFailed) return;
    FFailed = true;
  }
  FClient.StreamFailed(Cause);
}

std::chrono::milliseconds TALTestStreamPort::StallLimit() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FStallLimit;
}

void TALTestStreamPort::SetStallLimit(std::chrono::milliseconds Limit) {
  std::lock_guard<std::mutex> lock(FMutex);
  FStallLimit = Limit;
}

void TALTestStreamPort::DoStart() {
  std::lock_guard<std::mutex> lock(FMutex);
  FRunning = true;
  ++FStarts;
}

void TALTestStreamPort::DoStop() {
  std::lock_guard<std::mutex> lock(FMutex);
  FRunning = false;
}

void TALTestStreamPort::DoClose() {
  std::lock_guard<std::mutex> lock(FMutex);
  FRunning = false;
  FClosed = true;
}

// ---------------------------------------------------------------------------
// The backend and its streams

namespace {

class TTestStream : public TALAudioStream {
 public:
  TTestStream(std::shared_ptr<TALTestAudioSystem> System, std::shared_ptr<TALTestStreamPort> Port)
      : FSystem(std::move(System)), FPort(std::move(Port)) {}
  // Destroying the stream is what closes the port, while the port stays in the system's list for
  // the test to inspect.
  ~TTestStream() override {
    FPort->DoClose();
    FSystem->Record("close");
  }
  void Start() override {
    FPort->DoStart();
    FSystem->Record("start");
  }
  void Stop() override {
    FPort->DoStop();
    FSystem->Record("stop");
  }
  uint32_t SampleRate() const override { return FPort->SampleRate(); }
  // Reports the requested period as it was asked; the frames per period are whatever the test
  // passes to Process.
  uint32_t PeriodFrames() const override { return FPort->Request().PeriodFrames; }
  uint32_t InputChannels() const override { return FPort->InputChannels(); }
  uint32_t OutputChannels() const override { return FPort->OutputChannels(); }
  std::string DeviceName() const override { return FPort->DeviceName(); }
  std::chrono::milliseconds StallLimit() const override { return FPort->StallLimit(); }
  bool DeviceClocked() const override { return false; }

 private:
  std::shared_ptr<TALTestAudioSystem> FSystem;
  std::shared_ptr<TALTestStreamPort> FPort;
};

class TTestBackend : public TALAudioBackend {
 public:
  explicit TTestBackend(std::shared_ptr<TALTestAudioSystem> System) : FSystem(std::move(System)) {}
  std::string Name() const override { return "test"; }
  std::vector<TALAudioDeviceInfo> Devices() override { return FSystem->ListDevices(); }
  std::unique_ptr<TALAudioStream> Open(const TALStreamRequest& Request,
                                       IALAudioClient& Client) override {
    return FSystem->OpenStream(Request, Client);
  }

 private:
  std::shared_ptr<TALTestAudioSystem> FSystem;
};

// Keeps the installed system alive between Install and Uninstall, since the factory holds only a
// weak pointer.
std::mutex gInstalledMutex;
std::shared_ptr<TALTestAudioSystem> gInstalled;

}  // namespace

// ---------------------------------------------------------------------------
// TALTestAudioSystem

std::shared_ptr<TALTestAudioSystem> TALTestAudioSystem::Install() {
  auto system = std::make_shared<TALTestAudioSystem>();
  {
    std::lock_guard<std::mutex> lock(gInstalledMutex);
    gInstalled = system;
  }
  std::weak_ptr<TALTestAudioSystem> weak = system;
  // The factory ignores which sound system is asked for and yields the test backend for each; once
  // the system is gone it yields no backend at all.
  SetAudioBackendFactory([weak](TALAudioSystem) {
    std::vector<std::unique_ptr<TALAudioBackend>> result;
    if (auto s = weak.lock()) result.push_back(std::make_unique<TTestBackend>(s));
    return result;
  });
  return system;
}

void TALTestAudioSystem::Uninstall() {
  SetAudioBackendFactory({});
  std::lock_guard<std::mutex> lock(gInstalledMutex);
  gInstalled.reset();
}

void TALTestAudioSystem::AddDevice(const TALAudioDeviceInfo& Info) {
  std::lock_guard<std::mutex> lock(FMutex);
  FDevices.push_back(Info);
}

void TALTestAudioSystem::SetUnavailable(bool Value) {
  std::lock_guard<std::mutex> lock(FMutex);
  FUnavailable = Value;
}

void TALTestAudioSystem::SetStallLimit(std::chrono::milliseconds Limit) {
  std::lock_guard<std::mutex> lock(FMutex);
  FStallLimit = Limit;
}

void TALTestAudioSystem::RefuseNextOpen(const std::string& Cause) {
  std::lock_guard<std::mutex> lock(FMutex);
  FRefuse = Cause;
}

std::vector<std::string> TALTestAudioSystem::Events() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FEvents;
}

std::vector<std::shared_ptr<TALTestStreamPort>> TALTestAudioSystem::Streams() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FStreams;
}

std::shared_ptr<TALTestStreamPort> TALTestAudioSystem::WaitForStream(
    size_t Skip, std::chrono::milliseconds Timeout) {
  std::unique_lock<std::mutex> lock(FMutex);
  // Waits until more than Skip streams exist and returns the newest, not the one at index Skip:
  // with Skip 1 and three streams opened, the third comes back.
  FOpened.wait_for(lock, Timeout, [&] { return FStreams.size() > Skip; });
  return FStreams.size() > Skip ? FStreams.back() : nullptr;
}

void TALTestAudioSystem::Record(const std::string& Event) {
  std::lock_guard<std::mutex> lock(FMutex);
  FEvents.push_back(Event);
}

std::vector<TALAudioDeviceInfo> TALTestAudioSystem::ListDevices() {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FUnavailable) throw EInOutError("test: cannot connect to the sound server");
  return FDevices;
}

std::unique_ptr<TALAudioStream> TALTestAudioSystem::OpenStream(const TALStreamRequest& Request,
                                                               IALAudioClient& Client) {
  std::shared_ptr<TALTestStreamPort> port;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FUnavailable) throw EInOutError("test: cannot connect to the sound server");
    // The refusal is one-shot: it is cleared before the throw, so the following Open goes ahead as
    // usual.
    if (!FRefuse.empty()) {
      std::string cause = FRefuse;
      FRefuse.clear();
      throw EInOutError("test: " + cause);
    }
    const TALAudioDeviceInfo* device = nullptr;
    for (const TALAudioDeviceInfo& d : FDevices) {
      // Without a device name, a request with outputs takes the first default output device and an
      // input-only one the first default input; a name must match exactly, case included.
      const bool wanted = Request.DeviceName.empty()
                              ? (Request.OutputChannels > 0 ? d.IsDefaultOutput : d.IsDefaultInput)
                              : d.Name == Request.DeviceName;
      if (wanted) {
        device = &d;
        break;
      }
    }
    if (device == nullptr) throw EInOutError("test: no such device");
    const uint32_t in = std::min(Request.InputChannels, device->InputChannels);
    const uint32_t out = std::min(Request.OutputChannels, device->OutputChannels);
    // Channels are clipped to what the device has; opening fails only if a requested direction
    // ends up with none.
    if ((Request.InputChannels > 0 && in == 0) || (Request.OutputChannels > 0 && out == 0))
      throw EInOutError("test: the device has no such channels");
    // An unlisted rate falls back to the preferred rate, else the first listed: with rates 11025
    // and 44100, preferred 11025 and a request for 48000, the stream runs at 11025; an empty list
    // accepts any rate.
    uint32_t rate = Request.SampleRate;
    if (!device->SampleRates.empty() &&
        std::find(device->SampleRates.begin(), device->SampleRates.end(), rate) ==
            device->SampleRates.end())
      rate = device->PreferredSampleRate != 0 ? device->PreferredSampleRate
                                              : device->SampleRates.front();
    port = std::make_shared<TALTestStreamPort>(Request, Client, device->Name, rate, in, out);
    // The stall limit is copied when the stream opens, so a later SetStallLimit on the system
    // leaves open streams as they are.
    port->SetStallLimit(FStallLimit);
    FStreams.push_back(port);
    FEvents.push_back("open " + device->Name + " " + std::to_string(rate) + " " +
                      std::to_string(in) + " " + std::to_string(out));
  }
  // Notified after the lock is released; WaitForStream rechecks the count under the lock before
  // returning.
  FOpened.notify_all();
  // shared_from_this needs the system to be owned by a shared_ptr, as Install makes it.
  return std::make_unique<TTestStream>(shared_from_this(), port);
}
