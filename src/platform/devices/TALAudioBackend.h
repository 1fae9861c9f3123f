// The small interface between the device components and the device library.
//
// A backend lists devices and opens streams; a stream calls its client on the
// device's own thread with interleaved float frames (-1..1). The PulseAudio
// and JACK backends (TALPulseBackend.h, TALJackBackend.h) and RtAudio's ALSA
// backend (TALRtAudioBackend.h) serve the program; the test backend
// (TALTestAudioBackend.h) lets tests drive a stream frame by frame. Which
// backends the components use comes from the backend factory, which tests
// replace.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The product's name on sound servers: the client name of the backends'
// connections, and of a stream whose request names none. The build gives it
// (the project's name).
inline constexpr const char* ProductName = OVT_PRODUCT_NAME;

struct TALAudioDeviceInfo {
  std::string Name;
  uint32_t InputChannels = 0;
  uint32_t OutputChannels = 0;
  std::vector<uint32_t> SampleRates;  // rates the device lists
  uint32_t PreferredSampleRate = 0;
  bool IsDefaultInput = false;
  bool IsDefaultOutput = false;
};

// What a device component implements to take part in a stream.
class IALAudioClient {
 public:
  virtual ~IALAudioClient() = default;
  // Device thread, once per period: Input holds the stream's input channels
  // interleaved (null without capture); Output (null without playback) must be
  // filled completely. Must not lock, allocate or wait.
  virtual void Process(const float* Input, float* Output, uint32_t Frames) noexcept = 0;
  // Device thread, instead of Process, for a playback stream whose server
  // keeps a queue of its own that plays on while the client is late
  // (PulseAudio's): fills Output like Process, except that once playing has
  // begun only what is ready is written, at the front of Output, and nothing
  // is padded behind it. Returns the frames written; the stream hands the
  // server those and asks again soon for the rest. Asked: the server asked
  // for them (false: the stream tries again on its own, which is no sign of
  // the server's life). The default fills the whole period.
  virtual uint32_t ProcessReady(float* Output, uint32_t Frames, bool Asked) noexcept {
    (void)Asked;
    Process(nullptr, Output, Frames);
    return Frames;
  }
  // Any thread: the running stream failed (the sound server went away, the
  // device vanished). The stream delivers nothing afterwards.
  virtual void StreamFailed(const std::string& Cause) noexcept = 0;
  // Any thread: the sound server reports a gap outside the client: its
  // playback buffer ran dry, its capture overflowed or lost frames, or the
  // graph missed a cycle (a JACK xrun). Must not lock, allocate or wait.
  virtual void ServerDropout() noexcept {}
  // The thread that starts the stream: something went wrong that the stream
  // runs on without (a server port it could not join); the user hears of it.
  virtual void StreamNotice(const std::string& Cause) noexcept { (void)Cause; }
};

struct TALStreamRequest {
  std::string DeviceName;  // "" for the default device(s)
  uint32_t InputChannels = 0;
  uint32_t OutputChannels = 0;
  uint32_t SampleRate = 0;    // wanted; the stream may run at another rate
  uint32_t PeriodFrames = 0;  // wanted frames per callback
  std::string StreamName;     // the client's name on the sound server
};

class TALAudioStream {
 public:
  virtual ~TALAudioStream() = default;  // stops (when running) and closes
  virtual void Start() = 0;
  // Returns once no callback runs and none will until the next Start.
  virtual void Stop() = 0;
  // The facts of the open stream.
  virtual uint32_t SampleRate() const = 0;
  virtual uint32_t PeriodFrames() const = 0;
  virtual uint32_t InputChannels() const = 0;
  virtual uint32_t OutputChannels() const = 0;
  virtual std::string DeviceName() const = 0;
  // Where the stream's channels go on the server, in the user's words, for
  // backends that join ports of their own choice; empty otherwise.
  virtual std::string Routing() const { return {}; }
  // Whether a device clock paces the stream, so that the threads that serve
  // it ask for real-time scheduling (a stream that a test drives is paced by
  // a thread of normal priority).
  virtual bool DeviceClocked() const { return true; }
  // How long the stream may go without a callback while running before its
  // device counts as gone; zero: never.
  virtual std::chrono::milliseconds StallLimit() const = 0;
  // The delay the sound server reports for the running stream: for playback
  // from a frame handed over now until it is heard, for capture from a frame
  // captured until it is handed to the client. Negative where the backend
  // cannot tell. Any thread but the device's.
  virtual std::chrono::microseconds ServerLatency() const { return std::chrono::microseconds(-1); }
  // The buffering the server granted, in frames (zero where unknown).
  struct TBuffering {
    uint32_t TargetFrames = 0;    // playback: the queue the server keeps filled
    uint32_t RequestFrames = 0;   // playback: the least it asks for at a time
    uint32_t FragmentFrames = 0;  // capture: the size it hands over at a time
  };
  virtual TBuffering Buffering() const { return {}; }
};

class TALAudioBackend {
 public:
  virtual ~TALAudioBackend() = default;
  virtual std::string Name() const = 0;
  // Raises EInOutError when the library cannot list devices at all.
  virtual std::vector<TALAudioDeviceInfo> Devices() = 0;
  // Opens a stream on the device named in the request (the default device for
  // an empty name). Raises EInOutError with the cause when the device does not
  // exist, refuses the channels or the rate, or the server cannot be reached.
  virtual std::unique_ptr<TALAudioStream> Open(const TALStreamRequest& Request,
                                               IALAudioClient& Client) = 0;
};

// Which sound system a component uses: the desktop capture and render
// components go through the desktop sound server (PulseAudio, which PipeWire
// also serves) and fall back to ALSA's default device; the duplex low-latency
// device goes through JACK.
enum class TALAudioSystem { asDesktop, asLowLatency };

// Makes the backends of a sound system, in the order to try them.
using TALAudioBackendFactory =
    std::function<std::vector<std::unique_ptr<TALAudioBackend>>(TALAudioSystem)>;

// Replaces the factory (tests); an empty function restores the system's
// backends (CreateSystemAudioBackends).
void SetAudioBackendFactory(TALAudioBackendFactory Factory);
std::vector<std::unique_ptr<TALAudioBackend>> CreateAudioBackends(TALAudioSystem System);
// The real backends: for the desktop, PulseAudio through its own client
// library (TALPulseBackend.h), then RtAudio's ALSA; for low latency, JACK
// through its own client library (TALJackBackend.h).
std::vector<std::unique_ptr<TALAudioBackend>> CreateSystemAudioBackends(TALAudioSystem System);
