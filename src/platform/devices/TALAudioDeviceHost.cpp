#include "TALAudioDeviceHost.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>

#include "ClassLibError.h"
#include "TALRealtime.h"
#include "TThread.h"

TALAudioDeviceHost::TALAudioDeviceHost(TALAudioSystem System) : FSystem(System) {
  sem_init(&FWake, 0, 0);
}

TALAudioDeviceHost::~TALAudioDeviceHost() {
  // The owning component stops the device in its destruction, while the
  // hooks' object is still whole; this is the last resort.
  StopDevice();
  sem_destroy(&FWake);
}

void TALAudioDeviceHost::StartDevice(const std::string& Component,
                                     const std::vector<std::string>& Names,
                                     TALStreamRequest Request, bool Announce) {
  StopDevice();
  FComponent = Component;
  const std::string wanted = Names.empty() ? std::string() : Names.front();
  std::string causes;
  auto addCause = [&](const std::string& Cause) {
    if (!causes.empty()) causes += "; ";
    causes += Cause;
  };

  std::vector<std::unique_ptr<TALAudioBackend>> backends = CreateAudioBackends(FSystem);
  if (backends.empty()) addCause("no audio system is available");
  for (std::unique_ptr<TALAudioBackend>& backend : backends) {
    // The first stored name that this backend lists, else its default device.
    std::string device;
    try {
      std::vector<TALAudioDeviceInfo> devices = backend->Devices();
      for (const std::string& name : Names) {
        for (const TALAudioDeviceInfo& d : devices)
          if (!name.empty() && d.Name == name) device = name;
        if (!device.empty()) break;
      }
    } catch (const std::exception& e) {
      addCause(e.what());
      continue;
    }
    Request.DeviceName = device;
    try {
      FCallbacks.store(0, std::memory_order_relaxed);
      FServerDropouts.store(0, std::memory_order_relaxed);
      FDropoutsSeen = 0;
      FPeriodsSinceScheduling = 0;
      FDevicePriority.store(-1, std::memory_order_relaxed);
      FFailed.store(false, std::memory_order_release);
      std::unique_ptr<TALAudioStream> stream = backend->Open(Request, *this);
      FOpenedDevice = stream->DeviceName();
      FOpenedBackend = backend->Name();
      FDeviceRate = stream->SampleRate();
      FStallLimit = stream->StallLimit();
      DeviceOpened(*stream);
      FStream = std::move(stream);
      FBackend = std::move(backend);
      break;
    } catch (const std::exception& e) {
      addCause(e.what());
    }
  }
  if (!FStream) throw EAudioDeviceError(Component, wanted, causes);

  if (Announce) {
    std::string text = Component + ": opened audio device \"" + FOpenedDevice + "\" (" +
                       FOpenedBackend + ", " + std::to_string(FDeviceRate) + " Hz";
    if (FDeviceRate != Request.SampleRate)
      text += ", converting from " + std::to_string(Request.SampleRate) + " Hz";
    text += ")";
    // What the stream joined says what was opened; a stored name that no
    // device here bears (a Windows driver's) is not worth a word.
    const std::string routing = FStream->Routing();
    if (!routing.empty()) text += ": " + routing;
    std::fprintf(stderr, "%s\n", text.c_str());
  }

  FStopRequested.store(false, std::memory_order_release);
  while (sem_trywait(&FWake) == 0) {
  }
  FWorkerDone.store(false, std::memory_order_release);
  FWorkerBegun.store(false, std::memory_order_release);
  FWorker = TThread::Start(TThread::DeliveryStackSize, [this] { WorkerMain(); });
  // The stream starts once the worker has announced the streams downstream
  // (which sets up the whole network and can take several periods): what the
  // device captures meanwhile would otherwise reach the network all at once
  // and stand in the playback queue as latency.
  FWorkerChanged.Wait([this] { return FWorkerBegun.load(std::memory_order_acquire); });
  try {
    FStream->Start();
  } catch (const std::exception& e) {
    const std::string device = FOpenedDevice;
    StopDevice();
    throw EAudioDeviceError(Component, device, e.what());
  }
}

void TALAudioDeviceHost::StopDevice() {
  if (FWorker.joinable()) {
    FStopRequested.store(true, std::memory_order_release);
    sem_post(&FWake);
    // The worker may be waiting for the main thread (Synchronize) somewhere
    // downstream; the wait keeps running queued calls on the main thread.
    FWorkerChanged.Wait([this] { return FWorkerDone.load(std::memory_order_acquire); });
    FWorker.join();
  }
  if (FStream) {
    try {
      FStream->Stop();
    } catch (...) {
      // A stream whose server has gone cannot be stopped; closing follows.
    }
    FStream.reset();
  }
  FBackend.reset();
  FOpenedDevice.clear();
  FOpenedBackend.clear();
  FDeviceRate = 0;
  FFailed.store(false, std::memory_order_release);
}

std::chrono::microseconds TALAudioDeviceHost::ServerLatency() const {
  return FStream ? FStream->ServerLatency() : std::chrono::microseconds(-1);
}

TALAudioStream::TBuffering TALAudioDeviceHost::ServerBuffering() const {
  return FStream ? FStream->Buffering() : TALAudioStream::TBuffering{};
}

void TALAudioDeviceHost::WakeWorker() noexcept {
  sem_post(&FWake);
}

void TALAudioDeviceHost::BeginPeriod(bool Asked) noexcept {
  if (Asked) FCallbacks.fetch_add(1, std::memory_order_relaxed);
  // The device thread's own scheduling, for the worker to stay below: read
  // at the first period and every 64th after it (the backend may ask for
  // real-time only at its first callback; reading it costs a system call).
  if ((FPeriodsSinceScheduling++ & 63) == 0)
    FDevicePriority.store(CurrentRealtimePriority(), std::memory_order_relaxed);
  // A gap the server reported (on whichever thread it reports them) reaches
  // the component on this thread, where its playback state lives.
  const uint64_t dropouts = FServerDropouts.load(std::memory_order_relaxed);
  if (dropouts != FDropoutsSeen) {
    FDropoutsSeen = dropouts;
    DeviceDropout();
  }
}

void TALAudioDeviceHost::Process(const float* Input, float* Output, uint32_t Frames) noexcept {
  BeginPeriod(true);
  DeviceProcess(Input, Output, Frames);
  // What was captured goes on its way at once, not at the worker's next
  // poll: the network's output can then play in the next period.
  if (WorkerWanted()) WakeWorker();
}

uint32_t TALAudioDeviceHost::ProcessReady(float* Output, uint32_t Frames, bool Asked) noexcept {
  BeginPeriod(Asked);
  const uint32_t written = DeviceProcessReady(Output, Frames);
  if (WorkerWanted()) WakeWorker();
  return written;
}

void TALAudioDeviceHost::StreamNotice(const std::string& Cause) noexcept {
  ReportAudioDeviceError(EAudioDeviceError(FComponent, FOpenedDevice, Cause));
}

void TALAudioDeviceHost::StreamFailed(const std::string& Cause) noexcept {
  try {
    std::lock_guard<std::mutex> lock(FFailMutex);
    if (FFailCause.empty()) FFailCause = Cause.empty() ? "the device failed" : Cause;
  } catch (...) {
  }
  FFailed.store(true, std::memory_order_release);
  WakeWorker();
}

void TALAudioDeviceHost::ServerDropout() noexcept {
  FServerDropouts.fetch_add(1, std::memory_order_relaxed);
}

void TALAudioDeviceHost::WaitForWake(std::chrono::milliseconds Interval) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const int64_t ns = deadline.tv_nsec + static_cast<int64_t>(Interval.count()) * 1000000;
  deadline.tv_sec += static_cast<time_t>(ns / 1000000000);
  deadline.tv_nsec = static_cast<long>(ns % 1000000000);
  while (sem_clockwait(&FWake, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR) {
  }
  // Several periods' wake-ups are one step's work.
  while (sem_trywait(&FWake) == 0) {
  }
}

template <class F>
bool TALAudioDeviceHost::Guarded(F&& Fn) {
  try {
    Fn();
    return true;
  } catch (const EAudioDeviceError& e) {
    ReportAudioDeviceError(e);
  } catch (const std::exception& e) {
    ReportAudioDeviceError(EAudioDeviceError(FComponent, FOpenedDevice, e.what()));
  } catch (...) {
    ReportAudioDeviceError(EAudioDeviceError(FComponent, FOpenedDevice, "unknown error"));
  }
  return false;
}

void TALAudioDeviceHost::WorkerMain() {
  TThread::NameThreadForDebugging("ovt-device");
  TThread::FlushDenormals();
  {
    std::lock_guard<std::mutex> lock(FFailMutex);
    FFailCause.clear();
  }
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastChange = Clock::now();
  uint64_t lastCount = CallbackCount();
  const std::string device = FOpenedDevice;

  bool ok = Guarded([this] { WorkerBegin(); });
  FWorkerBegun.store(true, std::memory_order_release);
  FWorkerChanged.Notify();
  // Once running, the worker carries every period's buffers to and from the
  // network: a late wake-up under load is a gap. So it runs real-time, but
  // below the device thread as that thread is found to run (and at normal
  // priority when the device thread does: a JACK server without real-time),
  // since outranking the thread it waits for gains nothing and can starve it.
  const bool clocked = FStream->DeviceClocked();
  int below = -1;  // the device thread's priority the worker last followed
  std::string failure;
  while (ok) {
    WaitForWake(WorkerInterval());
    if (FStopRequested.load(std::memory_order_acquire)) break;
    const int device = FDevicePriority.load(std::memory_order_relaxed);
    if (clocked && device >= 0 && device != below) {
      below = device;
      RequestRealtimeScheduling(TALRealtimeRole::rrWorker, below);
    }
    if (FFailed.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> lock(FFailMutex);
      failure = FFailCause;
      break;
    }
    // Watchdog: a running stream whose callbacks stop has lost its device.
    const uint64_t count = CallbackCount();
    const Clock::time_point now = Clock::now();
    if (count != lastCount) {
      lastCount = count;
      lastChange = now;
    } else if (FStallLimit.count() > 0) {
      // The first period may take longer (servers start their sinks lazily).
      const auto limit = count == 0 ? 2 * FStallLimit : FStallLimit;
      if (now - lastChange > limit) {
        failure = "the device delivered no audio for " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                  " s (has the sound server gone away?)";
        FFailed.store(true, std::memory_order_release);
        break;
      }
    }
    ok = Guarded([this] { WorkerStep(); });
  }
  Guarded([this] { WorkerEnd(); });
  if (!failure.empty()) ReportAudioDeviceError(EAudioDeviceError(FComponent, device, failure));
  FWorkerDone.store(true, std::memory_order_release);
  FWorkerChanged.Notify();
}
