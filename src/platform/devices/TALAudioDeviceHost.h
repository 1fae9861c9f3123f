// TALAudioDeviceHost: what every device component shares: choosing and
// opening the device through the backends, the stream's lifetime, and the
// component's worker thread.
//
// Threads:
// - the device thread (the backend's callback) runs DeviceProcess only;
// - the worker thread runs WorkerBegin, then WorkerStep at every wake-up
//   (after every device period that brings it work, and at least every
//   WorkerInterval), then WorkerEnd, once, when the device is stopped or
//   fails. It also watches the stream: a failure reported by the
//   backend, or a running stream that goes quiet for longer than its stall
//   limit, ends the worker and is reported as an EAudioDeviceError. On a
//   stream that a device clock paces it runs real-time below the device
//   thread, as that thread is found to run (TALRealtime.h);
// - StartDevice and StopDevice run on the thread that owns the component
//   (the main thread). StartDevice starts the stream once WorkerBegin has
//   returned (running queued Synchronize calls while it waits). StopDevice
//   waits for the worker while running queued Synchronize calls, so a
//   worker waiting for the main thread cannot deadlock with it.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TALAudioBackend.h"
#include "TALAudioDeviceError.h"
#include "TThread.h"

class TALAudioDeviceHost : public IALAudioClient {
 public:
  explicit TALAudioDeviceHost(TALAudioSystem System);
  ~TALAudioDeviceHost() override;
  TALAudioDeviceHost(const TALAudioDeviceHost&) = delete;
  TALAudioDeviceHost& operator=(const TALAudioDeviceHost&) = delete;

  // True between a successful StartDevice and StopDevice (also after the
  // device failed, until StopDevice).
  bool DeviceActive() const { return FStream != nullptr; }
  // True once the running device failed; cleared by StopDevice.
  bool DeviceFailed() const { return FFailed.load(std::memory_order_acquire); }
  // The facts of the open stream (main thread; zero or empty when closed).
  std::string OpenedDevice() const { return FOpenedDevice; }
  std::string OpenedBackend() const { return FOpenedBackend; }
  uint32_t DeviceRate() const { return FDeviceRate; }
  // Periods the device thread has run since the start.
  uint64_t CallbackCount() const { return FCallbacks.load(std::memory_order_relaxed); }
  // Gaps the sound server reported for the stream since the start
  // (IALAudioClient::ServerDropout). Any thread.
  uint64_t ServerDropouts() const { return FServerDropouts.load(std::memory_order_relaxed); }
  // What the sound server reports for the open stream (main thread): its
  // latency (negative when unknown or closed) and the buffering it granted.
  std::chrono::microseconds ServerLatency() const;
  TALAudioStream::TBuffering ServerBuffering() const;

 protected:
  // Opens the first of Names that a backend lists (for each backend in turn),
  // else that backend's default device, and starts it and the worker.
  // Request's DeviceName is ignored. Raises EAudioDeviceError naming
  // Component, the device and every backend's cause when nothing opens.
  // Announce: say on standard error which device was opened.
  void StartDevice(const std::string& Component, const std::vector<std::string>& Names,
                   TALStreamRequest Request, bool Announce);
  // Stops the worker (it runs WorkerEnd) and the stream, and closes it.
  // Never throws; does nothing when not started.
  void StopDevice();

  // Main thread, after the stream is open and before it starts: size the
  // rings and converters for the stream's facts.
  virtual void DeviceOpened(const TALAudioStream& Stream) = 0;
  // Device thread.
  virtual void DeviceProcess(const float* Input, float* Output, uint32_t Frames) noexcept = 0;
  // Device thread, for a stream whose server queues playback of its own
  // (IALAudioClient::ProcessReady): writes what is ready, returns how much.
  // By default the whole period, as DeviceProcess.
  virtual uint32_t DeviceProcessReady(float* Output, uint32_t Frames) noexcept {
    DeviceProcess(nullptr, Output, Frames);
    return Frames;
  }
  // Device thread, after DeviceProcess: whether the worker has work from this
  // period (it is woken only then); every period by default.
  virtual bool WorkerWanted() noexcept { return true; }
  // Device thread, before the next DeviceProcess: the server reported a gap
  // (once for any number reported since the last period).
  virtual void DeviceDropout() noexcept {}
  // Worker thread.
  virtual void WorkerBegin() {}
  virtual void WorkerStep() {}
  virtual void WorkerEnd() {}
  virtual std::chrono::milliseconds WorkerInterval() const { return std::chrono::milliseconds(20); }
  // Wakes the worker before its interval is over (any thread; from the device
  // thread too: it neither locks nor waits).
  void WakeWorker() noexcept;
  // The component's name for messages (set by StartDevice).
  const std::string& ComponentLabel() const { return FComponent; }

 private:
  void Process(const float* Input, float* Output, uint32_t Frames) noexcept override;
  uint32_t ProcessReady(float* Output, uint32_t Frames, bool Asked) noexcept override;
  // Device thread, before a period's processing: counts the server's
  // callback (Asked) and passes on the gaps it reported.
  void BeginPeriod(bool Asked) noexcept;
  void StreamFailed(const std::string& Cause) noexcept override;
  void ServerDropout() noexcept override;
  void StreamNotice(const std::string& Cause) noexcept override;
  void WorkerMain();
  // Worker: waits for a wake-up, at most Interval.
  void WaitForWake(std::chrono::milliseconds Interval);
  // Runs Fn, reporting what it raises; returns false when it raised.
  template <class F>
  bool Guarded(F&& Fn);

  TALAudioSystem FSystem;
  std::string FComponent;
  std::unique_ptr<TALAudioBackend> FBackend;  // outlives its stream
  std::unique_ptr<TALAudioStream> FStream;
  std::string FOpenedDevice;
  std::string FOpenedBackend;
  uint32_t FDeviceRate = 0;
  std::chrono::milliseconds FStallLimit{0};

  std::thread FWorker;
  std::atomic<bool> FWorkerDone{true};
  std::atomic<bool> FWorkerBegun{false};  // WorkerBegin has returned
  TThreadSignal FWorkerChanged;           // FWorkerBegun or FWorkerDone was set
  // The worker's wake-up: posted after every device period (posting neither
  // locks nor waits), on a stop, a failure or a wake request.
  sem_t FWake;
  std::atomic<bool> FStopRequested{false};

  std::atomic<uint64_t> FCallbacks{0};
  std::atomic<uint64_t> FServerDropouts{0};
  uint64_t FDropoutsSeen = 0;  // device thread
  // The device thread's real-time priority as it last read it (0: normal,
  // -1: no period yet), which the worker stays below.
  std::atomic<int> FDevicePriority{-1};
  uint32_t FPeriodsSinceScheduling = 0;  // device thread
  std::atomic<bool> FFailed{false};
  std::mutex FFailMutex;
  std::string FFailCause;  // under FFailMutex
};
