#include "TALJackBackend.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ClassLibError.h"

namespace {

constexpr const char* kBackendName = "JACK";
// The longest period the stream serves (JACK's own limit is 8192 frames);
// longer periods play silence.
constexpr uint32_t kMaxPeriod = 8192;

std::string ClientOf(const std::string& Port) {
  return Port.substr(0, Port.find(':'));
}

// Every audio port of the server but the client's own, in the server's order.
std::vector<TALJackPort> ServerPorts(jack_client_t* Client) {
  std::vector<TALJackPort> result;
  const char** ports = jack_get_ports(Client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0);
  if (ports == nullptr) return result;
  // The ports that answer to "system:" names: on jackd its system client's;
  // PipeWire's JACK service gives the ports of the default source's and the
  // default sink's nodes such names too (matched by pattern, listed under
  // their own names).
  std::vector<std::string> defaults;
  if (const char** named = jack_get_ports(Client, "^system:", JACK_DEFAULT_AUDIO_TYPE, 0)) {
    for (const char** p = named; *p != nullptr; ++p) defaults.emplace_back(*p);
    jack_free(named);
  }
  const std::string self = jack_get_client_name(Client);
  for (const char** p = ports; *p != nullptr; ++p) {
    if (ClientOf(*p) == self) continue;
    jack_port_t* port = jack_port_by_name(Client, *p);
    if (port == nullptr) continue;
    const int flags = jack_port_flags(port);
    const bool isDefault = std::find(defaults.begin(), defaults.end(), *p) != defaults.end();
    result.push_back(TALJackPort{*p, (flags & JackPortIsOutput) != 0,
                                 (flags & JackPortIsPhysical) != 0, isDefault});
  }
  jack_free(ports);
  return result;
}

// The clients with audio ports, in the order their first port is listed;
// the first one with physical ports is the default.
std::vector<TALAudioDeviceInfo> ListDevices(jack_client_t* Client) {
  std::vector<TALAudioDeviceInfo> result;
  const char** ports = jack_get_ports(Client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0);
  const uint32_t rate = jack_get_sample_rate(Client);
  const std::string self = jack_get_client_name(Client);
  bool haveDefault = false;
  for (const char** p = ports; p != nullptr && *p != nullptr; ++p) {
    const std::string name = *p;
    const std::string device = name.substr(0, name.find(':'));
    if (device == self) continue;
    jack_port_t* port = jack_port_by_name(Client, *p);
    if (port == nullptr) continue;
    const int flags = jack_port_flags(port);
    auto it = std::find_if(result.begin(), result.end(),
                           [&](const TALAudioDeviceInfo& d) { return d.Name == device; });
    if (it == result.end()) {
      TALAudioDeviceInfo info;
      info.Name = device;
      info.SampleRates = {rate};
      info.PreferredSampleRate = rate;
      result.push_back(info);
      it = result.end() - 1;
    }
    // The device's outputs are what a stream captures, its inputs what it plays.
    if (flags & JackPortIsOutput) ++it->InputChannels;
    if (flags & JackPortIsInput) ++it->OutputChannels;
    if ((flags & JackPortIsPhysical) && !haveDefault) {
      haveDefault = true;
      it->IsDefaultInput = it->IsDefaultOutput = true;
    }
  }
  if (ports != nullptr) jack_free(ports);
  if (!haveDefault && !result.empty()) result[0].IsDefaultInput = result[0].IsDefaultOutput = true;
  return result;
}

// libjack prints its own complaints (no server, shared memory) to stderr; the
// program reports a failed connection once, in its own words, instead.
void QuietLibJack() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
  });
}

// Why jack_client_open failed, in the user's words.
std::string OpenFailure(jack_status_t Status) {
  if (Status & JackServerFailed) return "no server is running";
  if (Status & JackVersionError) return "the server's version does not match this program's";
  if (Status & JackShmFailure) return "the server's shared memory cannot be reached";
  if (Status & (JackNameNotUnique | JackInitFailure | JackServerError | JackLoadFailure))
    return "the server refused the connection";
  return "the server cannot be reached";
}

jack_client_t* OpenClient(const std::string& Name) {
  QuietLibJack();
  jack_status_t status = jack_status_t(0);
  jack_client_t* client = jack_client_open(Name.c_str(), JackNoStartServer, &status);
  if (client == nullptr) throw EInOutError(std::string(kBackendName) + ": " + OpenFailure(status));
  return client;
}

class TJackStream : public TALAudioStream {
 public:
  TJackStream(IALAudioClient& Client, jack_client_t* Jack, TALJackPortChoice Ports,
              std::string Device)
      : FClient(Client), FJack(Jack), FPorts(std::move(Ports)), FDevice(std::move(Device)) {
    FRate = jack_get_sample_rate(FJack);
    FPeriod = jack_get_buffer_size(FJack);
  }
  ~TJackStream() override {
    if (FActive) jack_deactivate(FJack);
    jack_client_close(FJack);
  }

  void Open(uint32_t In, uint32_t Out) {
    for (uint32_t i = 0; i < In; ++i) Register("inport " + std::to_string(i), JackPortIsInput);
    for (uint32_t i = 0; i < Out; ++i) Register("outport " + std::to_string(i), JackPortIsOutput);
    FInBlock.assign(static_cast<size_t>(kMaxPeriod) * std::max<uint32_t>(In, 1), 0.0f);
    FOutBlock.assign(static_cast<size_t>(kMaxPeriod) * std::max<uint32_t>(Out, 1), 0.0f);
    jack_set_process_callback(FJack, &TJackStream::ProcessCallback, this);
    jack_on_info_shutdown(FJack, &TJackStream::ShutdownCallback, this);
    jack_set_xrun_callback(FJack, &TJackStream::XrunCallback, this);
  }

  void Start() override {
    if (FFailed.load()) throw EInOutError(std::string(kBackendName) + ": the server has gone");
    FRunning.store(true, std::memory_order_release);
    if (FActive) return;
    if (jack_activate(FJack) != 0)
      throw EInOutError(std::string(kBackendName) + ": cannot activate the client");
    FActive = true;
    // Join the stream to the chosen ports in order, as far as both go.
    for (size_t i = 0; i < FInPorts.size() && i < FPorts.Capture.size(); ++i)
      Join(FPorts.Capture[i], jack_port_name(FInPorts[i]));
    for (size_t i = 0; i < FOutPorts.size() && i < FPorts.Playback.size(); ++i)
      Join(jack_port_name(FOutPorts[i]), FPorts.Playback[i]);
  }

  void Stop() override {
    FRunning.store(false, std::memory_order_release);
    // Deactivating returns once the process callback has left and will not
    // run again until the client is activated.
    if (FActive) jack_deactivate(FJack);
    FActive = false;
  }

  uint32_t SampleRate() const override { return FRate; }
  uint32_t PeriodFrames() const override { return FPeriod; }
  uint32_t InputChannels() const override { return static_cast<uint32_t>(FInPorts.size()); }
  uint32_t OutputChannels() const override { return static_cast<uint32_t>(FOutPorts.size()); }
  std::string DeviceName() const override { return FDevice; }
  std::string Routing() const override {
    std::string text = "input from " + PortList(FPorts.Capture, FInPorts, true);
    text += ", output to " + PortList(FPorts.Playback, FOutPorts, false);
    return text;
  }
  std::chrono::milliseconds StallLimit() const override { return std::chrono::seconds(8); }
  // JACK hands over one period at a time, both ways.
  TBuffering Buffering() const override { return {FPeriod, FPeriod, FPeriod}; }

 private:
  void Register(const std::string& Name, unsigned long Flags) {
    jack_port_t* port = jack_port_register(FJack, Name.c_str(), JACK_DEFAULT_AUDIO_TYPE, Flags, 0);
    if (port == nullptr)
      throw EInOutError(std::string(kBackendName) + ": cannot register the port \"" + Name + "\"");
    (Flags & JackPortIsInput ? FInPorts : FOutPorts).push_back(port);
  }

  // A port that cannot be joined is reported once (the user can join it by
  // hand); the stream runs on. Joining twice is no failure.
  void Join(const std::string& From, const std::string& To) {
    const int error = jack_connect(FJack, From.c_str(), To.c_str());
    if (error != 0 && error != EEXIST)
      FClient.StreamNotice(std::string(kBackendName) + ": cannot join the port \"" + From +
                           "\" to \"" + To + "\" (error " + std::to_string(error) + ")");
  }

  // The ports of one side the stream joins, quoted: as many of Ports as the
  // stream has Own ports on that side. None: which port to link by hand.
  static std::string PortList(const std::vector<std::string>& Ports,
                              const std::vector<jack_port_t*>& Own, bool Capture) {
    const size_t n = std::min(Ports.size(), Own.size());
    if (n == 0 && !Own.empty()) {
      const std::string own = std::string("\"") + jack_port_name(Own.front()) + "\"";
      if (Capture)
        return "no port (the server has no physical capture port and no default source "
               "apart from this program's sink): link a source's port to " +
               own + " by hand, in a patchbay (qpwgraph, QjackCtl) or with \"pw-link SOURCE:PORT " +
               own + "\"";
      return "no port (the server has no physical playback port): link " + own +
             " to a sink's port by hand, in a patchbay (qpwgraph, QjackCtl) or with \"pw-link " +
             own + " SINK:PORT\"";
    }
    if (n == 0) return "no port";
    std::string text;
    for (size_t i = 0; i < n; ++i)
      text += (i == 0 ? "" : i + 1 == n ? " and " : ", ") + ("\"" + Ports[i] + "\"");
    return text;
  }

  static int ProcessCallback(jack_nframes_t Frames, void* Arg) {
    static_cast<TJackStream*>(Arg)->Process(Frames);
    return 0;
  }

  void Process(jack_nframes_t Frames) noexcept {
    const size_t in = FInPorts.size();
    const size_t out = FOutPorts.size();
    const bool run = FRunning.load(std::memory_order_acquire) && Frames <= kMaxPeriod;
    if (run) {
      // This period's input, interleaved.
      for (size_t c = 0; c < in; ++c) {
        const auto* src = static_cast<const float*>(jack_port_get_buffer(FInPorts[c], Frames));
        for (jack_nframes_t f = 0; f < Frames; ++f) FInBlock[f * in + c] = src[f];
      }
      FClient.Process(in > 0 ? FInBlock.data() : nullptr, out > 0 ? FOutBlock.data() : nullptr,
                      Frames);
    }
    for (size_t c = 0; c < out; ++c) {
      auto* dst = static_cast<float*>(jack_port_get_buffer(FOutPorts[c], Frames));
      if (!run) {
        std::memset(dst, 0, sizeof(float) * Frames);
        continue;
      }
      for (jack_nframes_t f = 0; f < Frames; ++f) dst[f] = FOutBlock[f * out + c];
    }
  }

  // JACK's notification thread: the graph missed a cycle (every client
  // hears of it; a cycle this client was late for included).
  static int XrunCallback(void* Arg) {
    auto* self = static_cast<TJackStream*>(Arg);
    if (self->FRunning.load(std::memory_order_acquire)) self->FClient.ServerDropout();
    return 0;
  }

  static void ShutdownCallback(jack_status_t, const char* Reason, void* Arg) {
    auto* self = static_cast<TJackStream*>(Arg);
    self->FFailed.store(true);
    self->FRunning.store(false, std::memory_order_release);
    std::string cause = std::string(kBackendName) + ": the server has stopped";
    if (Reason != nullptr && *Reason != 0) cause += std::string(" (") + Reason + ")";
    self->FClient.StreamFailed(cause);
  }

  IALAudioClient& FClient;
  jack_client_t* FJack;
  TALJackPortChoice FPorts;
  std::string FDevice;
  uint32_t FRate = 0;
  uint32_t FPeriod = 0;
  std::vector<jack_port_t*> FInPorts;
  std::vector<jack_port_t*> FOutPorts;
  std::vector<float> FInBlock;   // process thread only
  std::vector<float> FOutBlock;  // process thread only
  bool FActive = false;          // the owner's thread only
  std::atomic<bool> FRunning{false};
  std::atomic<bool> FFailed{false};
};

class TJackBackend : public TALAudioBackend {
 public:
  std::string Name() const override { return kBackendName; }

  std::vector<TALAudioDeviceInfo> Devices() override {
    jack_client_t* client = OpenClient(std::string(ProductName) + "-list");
    std::vector<TALAudioDeviceInfo> result = ListDevices(client);
    jack_client_close(client);
    return result;
  }

  std::unique_ptr<TALAudioStream> Open(const TALStreamRequest& Request,
                                       IALAudioClient& Client) override {
    jack_client_t* client =
        OpenClient(Request.StreamName.empty() ? ProductName : Request.StreamName);
    std::string device = Request.DeviceName;
    std::vector<TALAudioDeviceInfo> devices = ListDevices(client);
    if (!device.empty() &&
        std::none_of(devices.begin(), devices.end(),
                     [&](const TALAudioDeviceInfo& d) { return d.Name == device; })) {
      jack_client_close(client);
      throw EInOutError(std::string(kBackendName) + ": no device named \"" + device + "\"");
    }
    TALJackPortChoice ports = ChooseJackPorts(ServerPorts(client), device);
    if (device.empty()) device = JackChoiceName(ports);
    auto stream = std::make_unique<TJackStream>(Client, client, std::move(ports), device);
    stream->Open(Request.InputChannels, Request.OutputChannels);
    return stream;
  }
};

}  // namespace

TALJackPortChoice ChooseJackPorts(const std::vector<TALJackPort>& Ports,
                                  const std::string& Device) {
  TALJackPortChoice choice;
  // The client of each side: the named device, else the first with a
  // physical port of that direction.
  std::string from = Device, to = Device;
  bool fromDefault = false;
  if (Device.empty()) {
    for (const TALJackPort& p : Ports) {
      if (!p.IsPhysical) continue;
      std::string& side = p.IsOutput ? from : to;
      if (side.empty()) side = ClientOf(p.Name);
    }
    // No physical capture port: the default source, the one client with
    // default output ports besides the playback side (never the playback
    // side's own monitor). Two candidates cannot be told apart: none.
    if (from.empty()) {
      for (const TALJackPort& p : Ports) {
        if (!p.IsOutput || !p.IsDefault || ClientOf(p.Name) == to) continue;
        if (from.empty()) {
          from = ClientOf(p.Name);
        } else if (from != ClientOf(p.Name)) {
          from.clear();
          break;
        }
      }
      fromDefault = !from.empty();
    }
  }
  for (const TALJackPort& p : Ports) {
    const std::string client = ClientOf(p.Name);
    const bool named = !Device.empty();
    if (p.IsOutput && client == from && (named || fromDefault || p.IsPhysical))
      choice.Capture.push_back(p.Name);
    if (!p.IsOutput && client == to && (named || p.IsPhysical)) choice.Playback.push_back(p.Name);
  }
  return choice;
}

std::string JackChoiceName(const TALJackPortChoice& Choice) {
  const std::string from = Choice.Capture.empty() ? "" : ClientOf(Choice.Capture.front());
  const std::string to = Choice.Playback.empty() ? "" : ClientOf(Choice.Playback.front());
  if (from.empty() && to.empty()) return "no physical ports";
  if (from.empty() || from == to) return to;
  if (to.empty()) return from;
  return from + " and " + to;
}

std::unique_ptr<TALAudioBackend> CreateJackBackend() {
  return std::make_unique<TJackBackend>();
}
