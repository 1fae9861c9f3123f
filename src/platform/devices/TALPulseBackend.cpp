#include "TALPulseBackend.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ClassLibError.h"
#include "TALRealtime.h"
#include "TALServerQueue.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

constexpr const char* kBackendName = "PulseAudio";
// How long connecting, listing and opening may take before the server counts
// as not answering.
constexpr pa_usec_t kAnswerTimeout = 5 * PA_USEC_PER_SEC;
// The server's requests (playback) and fragments (capture) come this many
// times per period the stream asks for, and are never shorter than a few
// frames.
constexpr uint32_t kStepsPerPeriod = 4;
constexpr uint32_t kLeastStepFrames = 16;
// The playback queue the stream asks the server to keep at first, in
// quarter periods ("steps"), and the most that the server's underflows may
// raise it to (TALServerQueue.h), in time. The server asks for data (and its
// device renders ahead, or PipeWire's graph runs its cycle) a step at a time
// (see ChooseBufferRequest).
constexpr uint32_t kQueueSteps = 5;
constexpr pa_usec_t kMostQueue = PA_USEC_PER_SEC / 4;
// While the client has nothing ready for the server, it tries again this
// often (the server asks again only once it has played a request more).
constexpr uint32_t kRetriesPerStep = 2;

// The main loops' locks are taken and given back inside libpulse, where the
// thread checker cannot see them. The code that runs under a lock says so
// instead: whoever holds it has acquired what the last holder released. Each
// loop has its own token, its context's address, which every callback has
// without reading memory that the lock guards: unrelated streams stay
// unordered for the checker, so a race between them still shows.
void LoopAcquired([[maybe_unused]] const pa_context* Token) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<pa_context*>(Token));
#endif
}
void LoopReleasing([[maybe_unused]] const pa_context* Token) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<pa_context*>(Token));
#endif
}

// A callback's stay on a loop's thread, which holds the lock meanwhile.
class TLoopScope {
 public:
  explicit TLoopScope(const pa_context* Token) : FToken(Token) { LoopAcquired(FToken); }
  explicit TLoopScope(pa_stream* Stream) : TLoopScope(pa_stream_get_context(Stream)) {}
  ~TLoopScope() { LoopReleasing(FToken); }
  TLoopScope(const TLoopScope&) = delete;
  TLoopScope& operator=(const TLoopScope&) = delete;

 private:
  const pa_context* FToken;
};

std::string PulseError(pa_context* Context) {
  return pa_strerror(Context ? pa_context_errno(Context) : PA_ERR_UNKNOWN);
}

// A connection to the server: its own threaded main loop and context.
class TPulseConnection {
 public:
  TPulseConnection() = default;
  TPulseConnection(const TPulseConnection&) = delete;
  TPulseConnection& operator=(const TPulseConnection&) = delete;
  ~TPulseConnection() { Close(); }

  // Raises EInOutError when the server cannot be reached.
  void Connect(const std::string& ClientName) {
    FLoop = pa_threaded_mainloop_new();
    if (FLoop == nullptr) throw EInOutError(std::string(kBackendName) + ": out of memory");
    FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), ClientName.c_str());
    if (FContext == nullptr) throw EInOutError(std::string(kBackendName) + ": out of memory");
    pa_context_set_state_callback(FContext, &TPulseConnection::StateCallback, this);
    if (pa_threaded_mainloop_start(FLoop) < 0)
      throw EInOutError(std::string(kBackendName) + ": cannot start the client's thread");
    Locked lock(*this);
    if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      throw EInOutError(std::string(kBackendName) +
                        ": cannot connect to the sound server: " + PulseError(FContext));
    const bool ready = WaitFor([this] {
      const pa_context_state_t s = pa_context_get_state(FContext);
      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    if (!ready || pa_context_get_state(FContext) != PA_CONTEXT_READY)
      throw EInOutError(std::string(kBackendName) + ": cannot connect to the sound server: " +
                        (ready ? PulseError(FContext) : "it does not answer"));
  }

  void Close() {
    if (FLoop == nullptr) return;
    if (FContext != nullptr) {
      {
        Locked lock(*this);
        pa_context_set_state_callback(FContext, nullptr, nullptr);
        pa_context_disconnect(FContext);
      }
    }
    pa_threaded_mainloop_stop(FLoop);
    if (FContext != nullptr) pa_context_unref(FContext);
    FContext = nullptr;
    pa_threaded_mainloop_free(FLoop);
    FLoop = nullptr;
  }

  pa_threaded_mainloop* Loop() const { return FLoop; }
  pa_context* Context() const { return FContext; }

  // Holds the main loop's lock: no callback runs meanwhile.
  class Locked {
   public:
    explicit Locked(const TPulseConnection& C) : FLoop(C.FLoop), FToken(C.FContext) {
      pa_threaded_mainloop_lock(FLoop);
      LoopAcquired(FToken);
    }
    ~Locked() {
      LoopReleasing(FToken);
      pa_threaded_mainloop_unlock(FLoop);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    pa_threaded_mainloop* FLoop;
    const pa_context* FToken;
  };

  // Under the lock: waits until Done holds (the callbacks signal the loop),
  // or the server took too long (false).
  bool WaitFor(const std::function<bool()>& Done) {
    bool timedOut = false;
    // The timer's fields are read before its callback has acquired the
    // loop's lock: they are atomic.
    struct TTimer {
      std::atomic<pa_context*> Context;
      std::atomic<pa_threaded_mainloop*> Loop;
      bool* TimedOut;
    } timer{{FContext}, {FLoop}, &timedOut};
    pa_time_event* event = pa_context_rttime_new(
        FContext, pa_rtclock_now() + kAnswerTimeout,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* User) {
          auto* t = static_cast<TTimer*>(User);
          TLoopScope scope(t->Context.load(std::memory_order_relaxed));
          *t->TimedOut = true;
          pa_threaded_mainloop_signal(t->Loop.load(std::memory_order_relaxed), 0);
        },
        &timer);
    while (!Done() && !timedOut) {
      LoopReleasing(FContext);
      pa_threaded_mainloop_wait(FLoop);
      LoopAcquired(FContext);
    }
    if (event != nullptr) pa_threaded_mainloop_get_api(FLoop)->time_free(event);
    return Done();
  }

  // Under the lock: waits for an operation to end; false when the server
  // did not answer in time.
  bool WaitFor(pa_operation* Operation) {
    if (Operation == nullptr) return false;
    const bool done =
        WaitFor([Operation] { return pa_operation_get_state(Operation) != PA_OPERATION_RUNNING; });
    if (!done) pa_operation_cancel(Operation);
    pa_operation_unref(Operation);
    return done;
  }

  void Signal() { pa_threaded_mainloop_signal(FLoop, 0); }

 private:
  static void StateCallback(pa_context* C, void* User) {
    auto* self = static_cast<TPulseConnection*>(User);
    TLoopScope scope(C);
    self->Signal();
  }

  pa_threaded_mainloop* FLoop = nullptr;
  pa_context* FContext = nullptr;
};

// The server's devices and its defaults.
struct TPulseListing {
  TPulseConnection* Connection = nullptr;
  std::vector<TALAudioDeviceInfo> Devices;
  std::string DefaultSink;
  std::string DefaultSource;
};

std::vector<TALAudioDeviceInfo> ListDevices(TPulseConnection& C) {
  TPulseListing listing;
  listing.Connection = &C;
  TPulseConnection::Locked lock(C);
  const bool ok = C.WaitFor(pa_context_get_server_info(
                      C.Context(),
                      [](pa_context* Cx, const pa_server_info* I, void* User) {
                        auto* l = static_cast<TPulseListing*>(User);
                        TLoopScope scope(Cx);
                        if (I != nullptr) {
                          l->DefaultSink = I->default_sink_name ? I->default_sink_name : "";
                          l->DefaultSource = I->default_source_name ? I->default_source_name : "";
                        }
                        l->Connection->Signal();
                      },
                      &listing)) &&
                  C.WaitFor(pa_context_get_sink_info_list(
                      C.Context(),
                      [](pa_context* Cx, const pa_sink_info* I, int Eol, void* User) {
                        auto* l = static_cast<TPulseListing*>(User);
                        TLoopScope scope(Cx);
                        if (Eol == 0 && I != nullptr) {
                          TALAudioDeviceInfo d;
                          d.Name = I->name;
                          d.OutputChannels = I->sample_spec.channels;
                          d.PreferredSampleRate = I->sample_spec.rate;
                          d.SampleRates = {I->sample_spec.rate};
                          d.IsDefaultOutput = l->DefaultSink == I->name;
                          l->Devices.push_back(std::move(d));
                        }
                        l->Connection->Signal();
                      },
                      &listing)) &&
                  C.WaitFor(pa_context_get_source_info_list(
                      C.Context(),
                      [](pa_context* Cx, const pa_source_info* I, int Eol, void* User) {
                        auto* l = static_cast<TPulseListing*>(User);
                        TLoopScope scope(Cx);
                        if (Eol == 0 && I != nullptr) {
                          TALAudioDeviceInfo d;
                          d.Name = I->name;
                          d.InputChannels = I->sample_spec.channels;
                          d.PreferredSampleRate = I->sample_spec.rate;
                          d.SampleRates = {I->sample_spec.rate};
                          d.IsDefaultInput = l->DefaultSource == I->name;
                          l->Devices.push_back(std::move(d));
                        }
                        l->Connection->Signal();
                      },
                      &listing));
  if (!ok)
    throw EInOutError(std::string(kBackendName) +
                      ": cannot list the devices: " + PulseError(C.Context()));
  return listing.Devices;
}

struct TBufferRequest {
  pa_buffer_attr Attr;
  pa_stream_flags_t Flags;
  uint32_t StepFrames;  // a quarter period: the unit of the queue, a capture fragment
  uint32_t QueueSteps;  // the playback queue at first, in steps
};

// Under the lock: the playback attributes for a queue of QueueSteps.
pa_buffer_attr PlaybackAttr(uint32_t StepFrames, uint32_t QueueSteps, uint32_t FrameBytes) {
  const uint32_t unset = static_cast<uint32_t>(-1);
  pa_buffer_attr attr{unset, unset, unset, unset, unset};
  attr.tlength = QueueSteps * StepFrames * FrameBytes;
  attr.minreq = StepFrames * FrameBytes;
  attr.prebuf = StepFrames * FrameBytes;
  return attr;
}

// What a playback (or capture) stream of Period frames asks the server (or
// PipeWire's PulseAudio service) for.
//
// Both are asked for early requests: the server then sizes its device's
// block (how far it renders ahead of what is heard) by the request alone,
// and the target (tlength) is the stream's own queue, nothing else. With
// whole-stream latencies (ADJUST_LATENCY) PulseAudio would split a target
// between the device's block and the queue, so a longer queue asked for
// after an underflow also made the device render further ahead; the longer
// block then drained the queue at every wake-up, each drain was reported as
// another underflow, which lengthened the target again, until the stream sat
// at the longest target, dry at every delivery and silent.
//
// Requests and capture fragments are a quarter period on both, and the
// queue a period and a quarter.
//
// PulseAudio: the device's block is one request, a quarter period, so the
// queue never falls below a period between the server's requests (it fell
// to half a period when the device took three quarters of a period at a
// time), for the same delay as before. (Requests of half a period, with the
// queue of a period and a half the server then keeps at least, answered a
// step later.)
//
// PipeWire has no device block to size: every node runs in the graph's
// quantum, the least latency any node asks for, which the service rounds up
// to a power of two frames at the graph's rate (a quarter period: 256 frames
// at 48000 Hz). Half a period would let the graph run half as often, but
// the service then keeps three requests queued and the captured tone came
// through with glitches in the end-to-end tests on a busy machine.
TBufferRequest ChooseBufferRequest(bool Playback, uint32_t Period, uint32_t FrameBytes) {
  const uint32_t unset = static_cast<uint32_t>(-1);
  TBufferRequest r{
      {unset, unset, unset, unset, unset},
      static_cast<pa_stream_flags_t>(PA_STREAM_EARLY_REQUESTS | PA_STREAM_AUTO_TIMING_UPDATE |
                                     PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_START_CORKED),
      std::max<uint32_t>(Period / kStepsPerPeriod, kLeastStepFrames),
      kQueueSteps};
  if (Playback)
    r.Attr = PlaybackAttr(r.StepFrames, r.QueueSteps, FrameBytes);
  else
    r.Attr.fragsize = r.StepFrames * FrameBytes;
  return r;
}

class TPulseStream : public TALAudioStream {
 public:
  TPulseStream(IALAudioClient& Client, const TALStreamRequest& Request)
      : FClient(Client),
        FRate(Request.SampleRate != 0 ? Request.SampleRate : 44100),
        FPeriod(Request.PeriodFrames != 0 ? Request.PeriodFrames : 256),
        FIn(Request.InputChannels),
        FOut(Request.OutputChannels) {}

  ~TPulseStream() override {
    if (FStream != nullptr) {
      TPulseConnection::Locked lock(FConnection);
      FRunning.store(false, std::memory_order_relaxed);
      FClosing = true;
      pa_stream_set_state_callback(FStream, nullptr, nullptr);
      pa_stream_set_write_callback(FStream, nullptr, nullptr);
      pa_stream_set_read_callback(FStream, nullptr, nullptr);
      pa_stream_set_underflow_callback(FStream, nullptr, nullptr);
      pa_stream_set_started_callback(FStream, nullptr, nullptr);
      pa_stream_set_overflow_callback(FStream, nullptr, nullptr);
      if (FRetry != nullptr) pa_threaded_mainloop_get_api(FConnection.Loop())->time_free(FRetry);
      FRetry = nullptr;
      pa_stream_disconnect(FStream);
      pa_stream_unref(FStream);
      FStream = nullptr;
    }
    FConnection.Close();
  }

  // Connects to the server and opens the stream on Device (null: the
  // server's default). Raises EInOutError.
  void Open(const std::string& Name, const char* Device) {
    const std::string name = Name.empty() ? ProductName : Name;
    FConnection.Connect(name);
    // Looked up here, while nothing plays: it reads /proc (AskForRealtime).
    const char* server = pa_context_get_server(FConnection.Context());
    FServerPriority = ServerSocketPriority(server ? server : "", UsualPulseServerPriority);
    const uint32_t channels = FIn > 0 ? FIn : FOut;
    FFrameBytes = channels * sizeof(float);
    FSilence.assign(static_cast<size_t>(FPeriod) * channels, 0.0f);

    TPulseConnection::Locked lock(FConnection);
    pa_context_set_state_callback(FConnection.Context(), &TPulseStream::ContextState, this);
    pa_sample_spec sampleSpec;
    sampleSpec.format = PA_SAMPLE_FLOAT32NE;
    sampleSpec.rate = FRate;
    sampleSpec.channels = static_cast<uint8_t>(channels);
    if (!pa_sample_spec_valid(&sampleSpec))
      throw EInOutError(std::string(kBackendName) + ": cannot play " + std::to_string(channels) +
                        " channels at " + std::to_string(FRate) + " Hz");
    pa_channel_map map;
    pa_channel_map_init_extend(&map, sampleSpec.channels, PA_CHANNEL_MAP_DEFAULT);
    FStream = pa_stream_new(FConnection.Context(), name.c_str(), &sampleSpec, &map);
    if (FStream == nullptr)
      throw EInOutError(std::string(kBackendName) +
                        ": cannot make a stream: " + PulseError(FConnection.Context()));
    pa_stream_set_state_callback(FStream, &TPulseStream::StreamState, this);

    const TBufferRequest request = ChooseBufferRequest(FOut > 0, FPeriod, FFrameBytes);
    const pa_buffer_attr attr = request.Attr;
    const pa_stream_flags_t flags = request.Flags;
    FStepFrames = request.StepFrames;
    int result = 0;
    if (FOut > 0) {
      pa_stream_set_write_callback(FStream, &TPulseStream::WriteCallback, this);
      pa_stream_set_underflow_callback(FStream, &TPulseStream::UnderflowCallback, this);
      pa_stream_set_started_callback(FStream, &TPulseStream::StartedCallback, this);
      result = pa_stream_connect_playback(FStream, Device, &attr, flags, nullptr, nullptr);
    } else {
      pa_stream_set_read_callback(FStream, &TPulseStream::ReadCallback, this);
      pa_stream_set_overflow_callback(FStream, &TPulseStream::OverflowCallback, this);
      result = pa_stream_connect_record(FStream, Device, &attr, flags);
    }
    const std::string what = Device ? std::string("\"") + Device + "\"" : "the default device";
    if (result < 0)
      throw EInOutError(std::string(kBackendName) + ": cannot open " + what + ": " +
                        PulseError(FConnection.Context()));
    const bool ready = FConnection.WaitFor([this] {
      const pa_stream_state_t s = pa_stream_get_state(FStream);
      return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    });
    if (!ready || pa_stream_get_state(FStream) != PA_STREAM_READY)
      throw EInOutError(std::string(kBackendName) + ": cannot open " + what + ": " +
                        (ready ? PulseError(FConnection.Context()) : "the server does not answer"));

    const char* device = pa_stream_get_device_name(FStream);
    FDevice = device ? device : (Device ? Device : "");
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(FStream)) {
      FBuffering.TargetFrames = FOut > 0 ? granted->tlength / FFrameBytes : 0;
      FBuffering.RequestFrames = FOut > 0 ? granted->minreq / FFrameBytes : 0;
      FBuffering.FragmentFrames = FIn > 0 ? granted->fragsize / FFrameBytes : 0;
      const uint32_t grantedStep = FOut > 0 ? FBuffering.RequestFrames : FBuffering.FragmentFrames;
      if (grantedStep > 0) FPeriod = grantedStep;
      if (FBuffering.RequestFrames > 0) FStepFrames = FBuffering.RequestFrames;
      FSilence.assign(static_cast<size_t>(FPeriod) * channels, 0.0f);
    }
    const auto most =
        static_cast<uint32_t>((kMostQueue * FRate / PA_USEC_PER_SEC + FStepFrames - 1) /
                              std::max<uint32_t>(FStepFrames, 1));
    FQueue.Configure(FRate, FStepFrames, kStepsPerPeriod, request.QueueSteps, most);
  }

  void Start() override {
    TPulseConnection::Locked lock(FConnection);
    if (FFailed) throw EInOutError(std::string(kBackendName) + ": the stream has failed");
    FRunning.store(true, std::memory_order_relaxed);
    FQueue.Restarted();
    if (FIn > 0) pa_stream_flush(FStream, nullptr, nullptr);  // nothing stale
    pa_operation* op = pa_stream_cork(FStream, 0, nullptr, nullptr);
    if (op != nullptr) pa_operation_unref(op);
    // The server's requests while corked went unanswered: answer them now.
    if (FOut > 0) Fill(pa_stream_writable_size(FStream), false);
  }

  void Stop() override {
    TPulseConnection::Locked lock(FConnection);
    // The callbacks run under this lock and look at FRunning first.
    FRunning.store(false, std::memory_order_relaxed);
    if (FStream != nullptr && pa_stream_get_state(FStream) == PA_STREAM_READY) {
      pa_operation* op = pa_stream_cork(FStream, 1, nullptr, nullptr);
      if (op != nullptr) pa_operation_unref(op);
    }
  }

  uint32_t SampleRate() const override { return FRate; }
  uint32_t PeriodFrames() const override { return FPeriod; }
  uint32_t InputChannels() const override { return FIn; }
  uint32_t OutputChannels() const override { return FOut; }
  std::string DeviceName() const override { return FDevice; }
  std::chrono::milliseconds StallLimit() const override { return std::chrono::seconds(8); }

  std::chrono::microseconds ServerLatency() const override {
    TPulseConnection::Locked lock(FConnection);
    pa_usec_t usec = 0;
    int negative = 0;
    if (FStream == nullptr || pa_stream_get_latency(FStream, &usec, &negative) < 0)
      return std::chrono::microseconds(-1);
    return std::chrono::microseconds(negative ? 0 : static_cast<int64_t>(usec));
  }

  TBuffering Buffering() const override {
    TPulseConnection::Locked lock(FConnection);
    return FBuffering;
  }

 private:
  // Under the lock (a callback, the retry timer or Start): hands the server
  // up to Bytes of playback, what the client has ready. The server's queue
  // plays on while the client is late, so nothing is padded: what is missing
  // is asked for again by the retry timer (the server asks only once it has
  // played a request more, and not at all while it waits, dry, for data).
  // Asked: the server asked for it.
  void Fill(size_t Bytes, bool Asked) {
    while (Bytes >= FFrameBytes) {
      void* data = nullptr;
      size_t n = Bytes;
      if (pa_stream_begin_write(FStream, &data, &n) < 0 || data == nullptr) return;
      n = std::min(n, Bytes);
      const uint32_t frames = static_cast<uint32_t>(n / FFrameBytes);
      if (frames == 0) {
        pa_stream_cancel_write(FStream);
        return;
      }
      const uint32_t written = FClient.ProcessReady(static_cast<float*>(data), frames, Asked);
      Asked = false;
      if (written == 0) {
        pa_stream_cancel_write(FStream);
        ArmRetry();
        return;
      }
      if (pa_stream_write(FStream, data, static_cast<size_t>(written) * FFrameBytes, nullptr, 0,
                          PA_SEEK_RELATIVE) < 0)
        return;
      if (written < frames) {
        ArmRetry();
        return;
      }
      Bytes -= static_cast<size_t>(frames) * FFrameBytes;
    }
  }

  // Under the lock: asks for the retry timer soon (a fraction of a request).
  void ArmRetry() {
    const pa_usec_t due =
        pa_rtclock_now() + PA_USEC_PER_SEC * FStepFrames / FRate / kRetriesPerStep + 1;
    if (FRetry != nullptr) {
      pa_context_rttime_restart(FConnection.Context(), FRetry, due);
      return;
    }
    FRetry = pa_context_rttime_new(
        FConnection.Context(), due,
        [](pa_mainloop_api* Api, pa_time_event* Event, const struct timeval*, void* User) {
          auto* self = static_cast<TPulseStream*>(User);
          TLoopScope scope(self->FConnection.Context());
          Api->time_restart(Event, nullptr);  // idle until armed again
          if (!self->FRunning.load(std::memory_order_relaxed) || self->FStream == nullptr) return;
          const size_t writable = pa_stream_writable_size(self->FStream);
          if (writable != static_cast<size_t>(-1) && writable > 0) self->Fill(writable, false);
        },
        this);
  }

  // Under the lock (a callback): hands the client what the server captured.
  void Drain() {
    while (pa_stream_readable_size(FStream) > 0) {
      const void* data = nullptr;
      size_t n = 0;
      if (pa_stream_peek(FStream, &data, &n) < 0 || n == 0) return;
      uint32_t frames = static_cast<uint32_t>(n / FFrameBytes);
      if (FRunning.load(std::memory_order_relaxed)) {
        if (data != nullptr) {
          FClient.Process(static_cast<const float*>(data), nullptr, frames);
        } else {
          // A hole in the capture (the server lost frames): silence keeps the
          // timing.
          FClient.ServerDropout();
          while (frames > 0) {
            const uint32_t part = std::min(frames, FPeriod);
            FClient.Process(FSilence.data(), nullptr, part);
            frames -= part;
          }
        }
      }
      pa_stream_drop(FStream);
    }
  }

  void Failed(const std::string& Cause) {
    if (FClosing || FFailed) return;
    FFailed = true;
    FRunning.store(false, std::memory_order_relaxed);
    FClient.StreamFailed(std::string(kBackendName) + ": " + Cause);
  }

  // Under the lock: asks the server for the queue FQueue wants.
  void ApplyQueue() {
    const pa_buffer_attr attr = PlaybackAttr(FStepFrames, FQueue.Steps(), FFrameBytes);
    // What the server grants is reported once it answers.
    pa_operation* op = pa_stream_set_buffer_attr(
        FStream, &attr,
        [](pa_stream* S, int Success, void* User) {
          auto* self = static_cast<TPulseStream*>(User);
          TLoopScope scope(S);
          const pa_buffer_attr* granted = pa_stream_get_buffer_attr(S);
          if (Success && granted != nullptr && self->FFrameBytes > 0)
            self->FBuffering.TargetFrames = granted->tlength / self->FFrameBytes;
        },
        this);
    if (op != nullptr) pa_operation_unref(op);
  }

  // Under the lock, on the loop's thread: the thread that answers the
  // server asks for real-time scheduling once, below the server's threads.
  void AskForRealtime() {
    if (FRealtimeAsked) return;
    FRealtimeAsked = true;
    RequestRealtimeScheduling(TALRealtimeRole::rrDevice, FServerPriority);
  }

  static void WriteCallback(pa_stream* S, size_t Bytes, void* User) {
    auto* self = static_cast<TPulseStream*>(User);
    TLoopScope scope(S);
    if (!self->FRunning.load(std::memory_order_relaxed)) return;
    self->AskForRealtime();
    // After a quiet while without underflow, the queue may come down again
    // (as far as the waits of the last minute allow).
    if (self->FQueue.Asked(pa_rtclock_now())) self->ApplyQueue();
    self->Fill(Bytes, true);
  }
  // The server's playback buffer ran dry and it played silence: the client
  // hears of it (its cushion grows), and the server is asked to keep a
  // longer queue from now on.
  static void UnderflowCallback(pa_stream* S, void* User) {
    auto* self = static_cast<TPulseStream*>(User);
    TLoopScope scope(S);
    if (!self->FRunning.load(std::memory_order_relaxed)) return;
    self->FClient.ServerDropout();
    if (self->FQueue.Underflow(pa_rtclock_now())) self->ApplyQueue();
  }
  // Playing again after an underflow: a longer silence than the queue
  // already added grows it by the rest.
  static void StartedCallback(pa_stream* S, void* User) {
    auto* self = static_cast<TPulseStream*>(User);
    TLoopScope scope(S);
    if (!self->FRunning.load(std::memory_order_relaxed)) return;
    if (self->FQueue.Resumed(pa_rtclock_now())) self->ApplyQueue();
  }
  // The server's capture buffer overflowed: captured frames were lost.
  static void OverflowCallback(pa_stream* S, void* User) {
    auto* self = static_cast<TPulseStream*>(User);
    TLoopScope scope(S);
    if (self->FRunning.load(std::memory_order_relaxed)) self->FClient.ServerDropout();
  }
  static void ReadCallback(pa_stream* S, size_t, void* User) {
    auto* self = static_cast<TPulseStream*>(User);
    TLoopScope scope(S);
    self->AskForRealtime();
    self->Drain();
  }
  static void StreamState(pa_stream* S, void* User) {
    auto* self = static_cast<TPulseStream*>(User);
    TLoopScope scope(S);
    const pa_stream_state_t state = pa_stream_get_state(S);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
      self->Failed("the stream ended: " + PulseError(self->FConnection.Context()));
    self->FConnection.Signal();
  }
  static void ContextState(pa_context* C, void* User) {
    auto* self = static_cast<TPulseStream*>(User);
    TLoopScope scope(C);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(C)) && self->FStream != nullptr)
      self->Failed("the connection to the sound server was lost: " + PulseError(C));
    self->FConnection.Signal();
  }

  mutable TPulseConnection FConnection;
  IALAudioClient& FClient;
  pa_stream* FStream = nullptr;
  uint32_t FRate;
  uint32_t FPeriod;
  uint32_t FIn;
  uint32_t FOut;
  uint32_t FFrameBytes = 0;
  std::string FDevice;
  TBuffering FBuffering;
  std::vector<float> FSilence;
  // Written under the main loop's lock; read by the callbacks (under it too).
  std::atomic<bool> FRunning{false};
  bool FFailed = false;   // under the lock
  bool FClosing = false;  // under the lock
  // The server's request, in frames, and the queue it is asked to keep
  // (under the lock).
  uint32_t FStepFrames = 0;
  TALServerQueue FQueue;
  pa_time_event* FRetry = nullptr;  // Fill's retry timer, under the lock
  bool FRealtimeAsked = false;      // under the lock
  // The real-time priority of the server's threads (PulseAudio's usual one
  // where they cannot be read), found by Open.
  int FServerPriority = UsualPulseServerPriority;
};

class TPulseBackend : public TALAudioBackend {
 public:
  std::string Name() const override { return kBackendName; }

  std::vector<TALAudioDeviceInfo> Devices() override {
    TPulseConnection connection;
    connection.Connect(ProductName);
    return ListDevices(connection);
  }

  std::unique_ptr<TALAudioStream> Open(const TALStreamRequest& Request,
                                       IALAudioClient& Client) override {
    if (Request.InputChannels > 0 && Request.OutputChannels > 0)
      throw EInOutError(std::string(kBackendName) +
                        ": a stream carries one direction; duplex streams go through JACK");
    if (Request.InputChannels == 0 && Request.OutputChannels == 0)
      throw EInOutError(std::string(kBackendName) + ": a stream needs channels");
    auto stream = std::make_unique<TPulseStream>(Client, Request);
    stream->Open(Request.StreamName,
                 Request.DeviceName.empty() ? nullptr : Request.DeviceName.c_str());
    return stream;
  }
};

}  // namespace

std::unique_ptr<TALAudioBackend> CreatePulseBackend() {
  return std::make_unique<TPulseBackend>();
}
