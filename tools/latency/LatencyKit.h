// Measuring the input-to-output delay of the built programs on private sound
// servers, shared by the ovt_latency tool and the end-to-end latency tests.
//
// The stimulus is a train of chirps. It is recorded beside the program's
// output, sample-aligned, and the delay is the peak of their
// cross-correlation:
//   - PulseAudio: one 2-channel null sink. The stimulus plays into a remap
//     sink onto its left channel; the program captures a remap source of the
//     left channel of its monitor and plays into a remap sink onto its right
//     channel. Both streams are mixed into the one sink in the same cycles, so
//     a recording of its monitor holds, left, what goes in and, right, what
//     comes out, on one clock.
//   - PipeWire's PulseAudio service: remap devices are loopback nodes there,
//     each with a buffer of its own between its two streams (PulseAudio
//     renders them in its sink's thread), which would put the loopbacks'
//     delay into the program's. So the stimulus plays into a null sink of
//     its own, whose monitor the program captures, and the program plays
//     into another; the monitors of the two are linked port to port into the
//     left and right channels of the recorded null sink, all in the graph's
//     one cycle, as a desktop's program plays between its devices directly.
//   - JACK: a client plays the stimulus into the program's input port and, in
//     the same process callback, records what it played and the program's
//     output port.
// The network's own part is computed from the stored description beside the
// measurement: the capture device's buffer (its stored buffer size, which at
// short periods spans several periods), the group delays (NumTaps - 1) / 2 of
// the enabled output low-passes, the enabled delay line, any mixer quota wait
// and the output mixer's alignment (one mixer buffer: the mixer's first input
// is the processed path, so the original path and two of the three harmonic
// chains are mixed one buffer later than they arrive). Each chirp's delay is
// also found on its own, so that a delay that changes during the run shows.
#pragma once

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DropoutAnalysis.h"
#include "LatencyAnalysis.h"
#include "programs/ProgramTestKit.h"

namespace latency {

// ---------------------------------------------------------------------------
// Runs

struct TMeasurement {
  std::string Rig;
  uint32_t Rate = 0;
  uint32_t Period = 0;
  TCorrelation Correlation;
  TNetworkPart Network;
  std::vector<long> ChirpLags;  // each chirp's delay in frames, in order
  int Xruns = -1;               // the JACK server's xruns during the run (-1: not known)
  std::string Failure;          // empty when measured
  double Milliseconds() const { return 1000.0 * double(Correlation.Main.Lag) / Rate; }
  double DeviceMilliseconds() const { return Milliseconds() - Network.Milliseconds(); }
  // The device part of the least chirp delay: before anything grew.
  double LeastDeviceMilliseconds() const {
    if (ChirpLags.empty()) return DeviceMilliseconds();
    return 1000.0 * double(*std::min_element(ChirpLags.begin(), ChirpLags.end())) / Rate -
           Network.Milliseconds();
  }
};

// The chirp delays in milliseconds as runs of equal values: "55.4 x9, 61.2 x3".
inline std::string DescribeLags(const std::vector<long>& Lags, uint32_t Rate) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(1);
  for (size_t i = 0; i < Lags.size();) {
    size_t j = i;
    while (j < Lags.size() && Lags[j] == Lags[i]) ++j;
    out << (i ? ", " : "") << 1000.0 * double(Lags[i]) / Rate << " x" << j - i;
    i = j;
  }
  return out.str();
}

inline std::string Describe(const TMeasurement& M) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(1);
  out << "rig " << M.Rig << ", " << M.Rate << " Hz, " << M.Period << "-frame periods\n";
  if (!M.Failure.empty()) return out.str() + "not measured: " + M.Failure + "\n";
  out << "input to output: " << M.Milliseconds() << " ms (" << M.Correlation.Main.Lag
      << " frames, correlation " << std::setprecision(2) << M.Correlation.Main.Value << ")\n";
  out.precision(1);
  if (M.Correlation.Second)
    out << "another path at " << 1000.0 * double(M.Correlation.Second->Lag) / M.Rate << " ms ("
        << M.Correlation.Second->Lag << " frames, correlation " << std::setprecision(2)
        << M.Correlation.Second->Value << ")\n";
  out.precision(1);
  out << "network part: " << M.Network.Milliseconds() << " ms (" << M.Network.Detail << ")\n";
  out << "device part: " << M.DeviceMilliseconds() << " ms ("
      << M.DeviceMilliseconds() * M.Rate / 1000.0 / M.Period << " periods)\n";
  if (!M.ChirpLags.empty()) out << "each chirp: " << DescribeLags(M.ChirpLags, M.Rate) << " ms\n";
  if (M.Xruns > 0) out << "the server reported " << M.Xruns << " xruns (a busy machine)\n";
  return out.str();
}

inline std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a command line; true when it exits with 0. Output goes to Log.
inline bool Run(const std::string& Command, const std::string& Log) {
  return std::system((Command + " >>'" + Log + "' 2>&1").c_str()) == 0;
}

inline std::map<std::string, std::string> ProgramEnvironment() {
  return {
      {"QT_QPA_PLATFORM", "offscreen"}, {"OVT_TRACE_WINDOW", "1"}, {"JACK_NO_START_SERVER", "1"}};
}

inline bool WaitReady(programtest::TProgramRun& Program) {
  return Program.WaitForOutput(
      [](const std::string& Out) { return Out.find("ready\n") != std::string::npos; },
      std::chrono::seconds(90));
}

// 16-bit stereo raw recording into left and right.
inline void SplitRaw(const std::string& Path, std::vector<float>& Left, std::vector<float>& Right) {
  const std::string bytes = ReadFile(Path);
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    int16_t l, r;
    std::memcpy(&l, &bytes[i], 2);
    std::memcpy(&r, &bytes[i + 2], 2);
    Left.push_back(l / 32768.0f);
    Right.push_back(r / 32768.0f);
  }
}

// A mono 16-bit WAV file.
inline void WriteMonoWav(const std::string& Path, uint32_t Rate, const std::vector<float>& Mono) {
  std::ofstream out(Path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<uint32_t>(Mono.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(Rate);
  u32(Rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  for (float v : Mono) {
    const auto s = static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
    u16(static_cast<uint16_t>(s));
  }
}

// Whether the PulseAudio server of this environment is PipeWire's service (it
// names itself "PulseAudio (on PipeWire ...)").
inline bool PulseIsPipeWire() {
  return std::system("pactl info 2>/dev/null | grep -q 'on PipeWire'") == 0;
}

// Unloads the measuring devices of an earlier run on the same server (its
// sinks would keep their names, and their links).
inline void UnloadDevices(const std::string& Log) {
  Run("pactl list short modules | grep ovtlat | cut -f1 | xargs -r -n1 pactl unload-module", Log);
}

// The measuring devices on PulseAudio at rate R (see the top of this file):
// the remap devices of one null sink.
inline bool LoadRemapDevices(const std::string& R, const std::string& Log) {
  return Run("pactl load-module module-null-sink sink_name=ovtlat rate=" + R +
                 " channels=2 channel_map=front-left,front-right"
                 " sink_properties=device.description=ovtlat",
             Log) &&
         Run("pactl load-module module-remap-sink sink_name=ovtlat_stimulus master=ovtlat rate=" +
                 R +
                 " channels=1 channel_map=mono master_channel_map=front-left remix=no"
                 " sink_properties=device.description=ovtlat_stimulus",
             Log) &&
         Run("pactl load-module module-remap-sink sink_name=ovtlat_out master=ovtlat rate=" + R +
                 " channels=1 channel_map=mono master_channel_map=front-right remix=no"
                 " sink_properties=device.description=ovtlat_out",
             Log) &&
         Run("pactl load-module module-remap-source source_name=ovtlat_in master=ovtlat.monitor "
             "rate=" +
                 R +
                 " channels=1 channel_map=mono master_channel_map=front-left remix=no"
                 " source_properties=device.description=ovtlat_in",
             Log) &&
         Run("pactl set-default-sink ovtlat_out", Log) &&
         Run("pactl set-default-source ovtlat_in", Log);
}

// Links two ports of PipeWire's graph (waits up to 10 s for them to show up).
inline bool LinkPorts(const std::string& From, const std::string& To, const std::string& Log) {
  return Run("(for i in $(seq 100); do pw-link " + From + " " + To +
                 " && exit 0; sleep 0.1; done; exit 1)",
             Log);
}

// The same on PipeWire's PulseAudio service: three null sinks, the monitors
// of the stimulus's and the program's linked into the recorded one's left
// and right channels (the ports show up a moment after the sinks).
inline bool LoadLinkedDevices(const std::string& R, const std::string& Log) {
  const auto sink = [&](const std::string& Name, const std::string& Channels) {
    return Run("pactl load-module module-null-sink sink_name=" + Name + " rate=" + R + Channels +
                   " sink_properties=device.description=" + Name,
               Log);
  };
  return sink("ovtlat", " channels=2 channel_map=front-left,front-right") &&
         sink("ovtlat_stimulus", " channels=1 channel_map=mono") &&
         sink("ovtlat_out", " channels=1 channel_map=mono") &&
         LinkPorts("ovtlat_stimulus:monitor_MONO", "ovtlat:playback_FL", Log) &&
         LinkPorts("ovtlat_out:monitor_MONO", "ovtlat:playback_FR", Log) &&
         Run("pactl set-default-sink ovtlat_out", Log) &&
         Run("pactl set-default-source ovtlat_stimulus.monitor", Log);
}

// Loads the sample-aligned devices on the running PulseAudio server of this
// environment (XDG_RUNTIME_DIR) at Rate, those of an earlier run unloaded.
// False with Why when the server refused them.
inline bool LoadDevices(const std::string& Work, uint32_t Rate, std::string& Why) {
  const std::string log = Work + "/pactl.log";
  const std::string r = std::to_string(Rate);
  UnloadDevices(log);
  const bool devices = PulseIsPipeWire() ? LoadLinkedDevices(r, log) : LoadRemapDevices(r, log);
  if (!devices) Why = "the sound server refused the measuring devices: " + ReadFile(log);
  return devices;
}

// Plays Stimulus (at Rate) into the stimulus's sink of the devices loaded
// and records the monitor of the sink they are mixed in, from two seconds
// before it to a second after: In what went in, Out what came out, on one
// clock. Name tells the files of this recording apart in Work. False with
// Why when the stimulus did not play to its end.
inline bool PlayAndRecord(const std::string& Work, const std::string& Name, uint32_t Rate,
                          const std::vector<float>& Stimulus, std::vector<float>& In,
                          std::vector<float>& Out, std::string& Why) {
  using programtest::TProgramRun;
  const std::string r = std::to_string(Rate);
  const std::string recording = Work + "/" + Name + ".raw";
  TProgramRun record("parec", Work, {},
                     {"-d", "ovtlat.monitor", "--rate=" + r, "--channels=2", "--format=s16le",
                      "--latency-msec=20"},
                     recording);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::string stimulus = Work + "/" + Name + ".wav";
  WriteMonoWav(stimulus, Rate, Stimulus);
  TProgramRun play("paplay", Work, {}, {"-d", "ovtlat_stimulus", stimulus},
                   Work + "/" + Name + "-paplay.txt");
  const auto seconds = static_cast<long>(Stimulus.size() / Rate);
  const bool played = play.Wait(std::chrono::seconds(seconds + 60)).has_value();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  record.Kill();
  if (!played) {
    Why = "paplay did not finish";
    return false;
  }
  SplitRaw(recording, In, Out);
  return true;
}

// Sets up the sample-aligned devices, starts Program, plays Stimulus (at
// Rate) and returns the recording (PlayAndRecord). Work is a private
// directory for the files of the run. False with Why when something could
// not run. ProgramOut, when given, receives what the program wrote to
// standard output.
inline bool RecordPulse(const std::string& Program, const std::string& Work, uint32_t Rate,
                        const std::vector<float>& Stimulus, std::vector<float>& In,
                        std::vector<float>& Out, std::string& Why,
                        std::string* ProgramOut = nullptr) {
  using programtest::TProgramRun;
  if (!LoadDevices(Work, Rate, Why)) return false;
  TProgramRun program(Program, Work, ProgramEnvironment());
  if (!program.Started() || !WaitReady(program)) {
    Why = "the program did not come up: " + program.Err();
    return false;
  }
  const bool recorded = PlayAndRecord(Work, "recorded", Rate, Stimulus, In, Out, Why);
  if (ProgramOut) *ProgramOut = program.Out();
  program.Kill();
  return recorded;
}

inline TMeasurement Measured(TMeasurement M, const std::vector<float>& In,
                             const std::vector<float>& Out) {
  M.Correlation = Correlate(In, Out, static_cast<long>(0.8 * M.Rate), M.Rate * 3 / 1000);
  M.ChirpLags = ChirpLags(In, Out, M.Rate, static_cast<long>(0.8 * M.Rate));
  if (M.Correlation.Main.Value < 0.05)
    M.Failure = "the chirps did not come out (correlation " +
                std::to_string(M.Correlation.Main.Value) + ")";
  return M;
}

// A measurement on the PulseAudio rig before anything is recorded.
inline TMeasurement PulseRig(const std::string& Description, uint32_t Rate, uint32_t Period) {
  TMeasurement m;
  m.Rig = PulseIsPipeWire() ? "PipeWire's PulseAudio service (null sinks linked into one)"
                            : "PulseAudio (remap devices of one null sink)";
  m.Rate = Rate;
  m.Period = Period;
  m.Network = NetworkPart(ReadDescription(ReadFile(Description)), Rate, Period);
  return m;
}

// The delay of Program on the PulseAudio rig, Seconds of chirps.
inline TMeasurement MeasurePulse(const std::string& Program, const std::string& Description,
                                 const std::string& Work, uint32_t Rate, uint32_t Period,
                                 double Seconds) {
  TMeasurement m = PulseRig(Description, Rate, Period);
  std::vector<float> in, out;
  if (!RecordPulse(Program, Work, Rate, ChirpTrain(Rate, Seconds), in, out, m.Failure)) return m;
  return Measured(m, in, out);
}

// The window Dropouts measures the level in: 5 ms.
inline size_t DropoutWindow(uint32_t Rate) {
  return std::max<size_t>(Rate / 200, 1);
}

// Windows of 5 ms in Out[From, To) whose level falls below a twentieth of
// the median window's: the gaps an underrun leaves in a steady tone (a chain
// filter that a detected key switches on changes the level far less). Gives
// the start frames of the first few. Windows that overlap Skip (stretches
// the recording itself lost) count for nothing.
inline std::vector<size_t> Dropouts(const std::vector<float>& Out, uint32_t Rate, size_t From,
                                    size_t To, size_t* Count = nullptr,
                                    const std::vector<TGap>& Skip = {}) {
  const size_t window = DropoutWindow(Rate);
  std::vector<double> levels;
  To = std::min(To, Out.size());
  for (size_t at = From; at + window <= To; at += window) {
    double e = 0;
    for (size_t i = at; i < at + window; ++i) e += double(Out[i]) * Out[i];
    levels.push_back(std::sqrt(e / double(window)));
  }
  std::vector<size_t> gaps;
  size_t count = 0;
  if (!levels.empty()) {
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (size_t w = 0; w < levels.size(); ++w) {
      const TGap at{From + w * window, window};
      const bool lost = std::any_of(Skip.begin(), Skip.end(),
                                    [&](const TGap& Lost) { return Overlap(at, Lost); });
      if (levels[w] < median / 20 && !lost) {
        ++count;
        if (gaps.size() < 10) gaps.push_back(From + w * window);
      }
    }
  }
  if (Count) *Count = count;
  return gaps;
}

// A steady tone of Seconds at Hz, faded in and out over 10 ms.
inline std::vector<float> SteadyTone(uint32_t Rate, double Seconds, double Hz, double Amplitude) {
  std::vector<float> out(static_cast<size_t>(Rate * Seconds));
  const double fade = 0.01 * Rate;
  for (size_t i = 0; i < out.size(); ++i) {
    const double edge = std::min({1.0, double(i) / fade, double(out.size() - i) / fade});
    out[i] = static_cast<float>(Amplitude * edge * std::sin(2 * M_PI * Hz * double(i) / Rate));
  }
  return out;
}

// A JACK client that plays a signal into a port and, in the same process
// callback, records what it played and what another port delivers.
class TJackLoop {
 public:
  ~TJackLoop() {
    if (FClient) jack_client_close(FClient);
  }
  bool Open(const std::string& Name, const std::function<std::vector<float>(uint32_t Rate)>& Signal,
            std::string& Why) {
    jack_status_t status;
    FClient = jack_client_open(Name.c_str(), JackNoStartServer, &status);
    if (FClient == nullptr) {
      Why = "cannot connect to JACK (status " + std::to_string(status) + ")";
      return false;
    }
    FRate = jack_get_sample_rate(FClient);
    FPeriod = jack_get_buffer_size(FClient);
    FSignal = Signal(FRate);
    FPlayed.assign(FSignal.size(), 0.0f);
    FHeard.assign(FSignal.size(), 0.0f);
    FOut = jack_port_register(FClient, "play", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    FIn = jack_port_register(FClient, "rec", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(FClient, &TJackLoop::Process, this);
    jack_set_xrun_callback(
        FClient,
        [](void* Arg) {
          auto* self = static_cast<TJackLoop*>(Arg);
          const int n = self->FXruns.fetch_add(1);
          if (n < static_cast<int>(self->FXrunAt.size())) self->FXrunAt[n].store(self->FAt.load());
          return 0;
        },
        this);
    return jack_activate(FClient) == 0;
  }
  // Connects to the ports of the client named Overtoner... (waits up to 30 s).
  bool Wire(std::string& Why) {
    for (int attempt = 0; attempt < 300; ++attempt) {
      const char** in = jack_get_ports(FClient, "^Overtoner[^:]*:inport 0$", nullptr, 0);
      const char** out = jack_get_ports(FClient, "^Overtoner[^:]*:outport 0$", nullptr, 0);
      const bool found = in && in[0] && out && out[0];
      const bool ok = found && jack_connect(FClient, jack_port_name(FOut), in[0]) == 0 &&
                      jack_connect(FClient, out[0], jack_port_name(FIn)) == 0;
      if (in) jack_free(in);
      if (out) jack_free(out);
      if (ok) return true;
      if (found) {
        Why = "cannot connect to the program's JACK ports";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Why = "the program's JACK ports did not appear";
    return false;
  }
  void Start() { FRunning.store(true); }
  bool Done() const { return FAt.load() >= FSignal.size(); }
  long Length() const { return static_cast<long>(FSignal.size()); }
  uint32_t Rate() const { return FRate; }
  uint32_t Period() const { return FPeriod; }
  int Xruns() const { return FXruns.load(); }
  // Where in the recording the xruns from the From-th on were reported (the
  // first thousand or so).
  std::vector<size_t> XrunPositions(int From) const { return Positions(FXruns, FXrunAt, From); }
  // Where in the recording the server's cycle came more than two periods
  // late, over three after the one before (the server itself was held up;
  // the dummy driver then catches up without an xrun), from the From-th
  // such cycle on.
  int HeldCycles() const { return FHeld.load(); }
  std::vector<size_t> HeldPositions(int From) const { return Positions(FHeld, FHeldAt, From); }
  const std::vector<float>& Played() const { return FPlayed; }
  const std::vector<float>& Heard() const { return FHeard; }

 private:
  using TPositions = std::array<std::atomic<size_t>, 1024>;
  // The positions noted from the From-th of Count on.
  static std::vector<size_t> Positions(const std::atomic<int>& Count, const TPositions& At,
                                       int From) {
    std::vector<size_t> at;
    const int n = std::min<int>(Count.load(), static_cast<int>(At.size()));
    for (int i = std::max(From, 0); i < n; ++i) at.push_back(At[i].load());
    return at;
  }

  static int Process(jack_nframes_t Frames, void* Arg) {
    auto* self = static_cast<TJackLoop*>(Arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(self->FOut, Frames));
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->FIn, Frames));
    size_t at = self->FAt.load();
    const bool running = self->FRunning.load();
    const jack_time_t now = jack_get_time();
    const jack_time_t period = jack_time_t{self->FPeriod} * 1000000 / std::max(self->FRate, 1u);
    if (self->FLastCycle != 0 && now - self->FLastCycle > 3 * period) {
      const int n = self->FHeld.fetch_add(1);
      if (n < static_cast<int>(self->FHeldAt.size())) self->FHeldAt[n].store(at);
    }
    self->FLastCycle = now;
    for (jack_nframes_t i = 0; i < Frames; ++i) {
      if (running && at < self->FSignal.size()) {
        out[i] = self->FSignal[at];
        self->FPlayed[at] = out[i];
        self->FHeard[at] = in[i];
        ++at;
      } else {
        out[i] = 0.0f;
      }
    }
    self->FAt.store(at);
    return 0;
  }

  jack_client_t* FClient = nullptr;
  jack_port_t* FOut = nullptr;
  jack_port_t* FIn = nullptr;
  uint32_t FRate = 0, FPeriod = 0;
  std::vector<float> FSignal, FPlayed, FHeard;
  std::atomic<size_t> FAt{0};
  std::atomic<bool> FRunning{false};
  std::atomic<int> FXruns{0};
  TPositions FXrunAt{};
  jack_time_t FLastCycle = 0;  // process thread only
  std::atomic<int> FHeld{0};
  TPositions FHeldAt{};
};

// Starts Program on the running JACK server of this environment
// (JACK_DEFAULT_SERVER), plays the stimulus that Signal makes at the server's
// rate into its input port and records, in the same callback, what went in
// and what its first output port gave. False with Why when something could
// not run. ProgramOut, when given, receives the program's standard output.
inline bool RecordJack(const std::string& Program, const std::string& Work,
                       const std::function<std::vector<float>(uint32_t Rate)>& Signal,
                       std::vector<float>& In, std::vector<float>& Out, uint32_t& Rate,
                       uint32_t& Period, int& Xruns, std::string& Why,
                       std::string* ProgramOut = nullptr, std::vector<size_t>* XrunAt = nullptr,
                       std::vector<size_t>* HeldAt = nullptr) {
  using programtest::TProgramRun;
  TProgramRun program(Program, Work, ProgramEnvironment());
  if (!program.Started() || !WaitReady(program)) {
    Why = "the program did not come up: " + program.Err();
    return false;
  }
  TJackLoop loop;
  if (!loop.Open("ovt-latency", Signal, Why) || !loop.Wire(Why)) return false;
  Rate = loop.Rate();
  Period = loop.Period();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const int xrunsBefore = loop.Xruns();
  const int heldBefore = loop.HeldCycles();
  loop.Start();
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::seconds(loop.Length() / Rate + 60);
  while (!loop.Done() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Xruns = loop.Xruns() - xrunsBefore;
  if (XrunAt) *XrunAt = loop.XrunPositions(xrunsBefore);
  if (HeldAt) *HeldAt = loop.HeldPositions(heldBefore);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the last counters
  if (ProgramOut) *ProgramOut = program.Out();
  program.Kill();
  if (!loop.Done()) {
    Why = "the JACK server did not run the measuring client";
    return false;
  }
  In = loop.Played();
  Out = loop.Heard();
  return true;
}

// The delay of Program on the JACK rig, Seconds of chirps.
inline TMeasurement MeasureJack(const std::string& Program, const std::string& Description,
                                const std::string& Work, double Seconds) {
  TMeasurement m;
  m.Rig = "JACK (dummy driver)";
  std::vector<float> in, out;
  int xruns = 0;
  if (!RecordJack(
          Program, Work, [&](uint32_t Rate) { return ChirpTrain(Rate, Seconds); }, in, out, m.Rate,
          m.Period, xruns, m.Failure))
    return m;
  m.Network = NetworkPart(ReadDescription(ReadFile(Description)), m.Rate, m.Period);
  m.Xruns = xruns;
  return Measured(m, in, out);
}

}  // namespace latency
