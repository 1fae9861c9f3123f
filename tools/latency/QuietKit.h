// Playing a long tone through a built program with nothing recording its
// output, as on a quiet desktop. A recording of a sink's monitor changes how
// the server schedules that sink, so a fault that shows only on a sink that
// nobody records hides from every measurement that records the output all
// along (LatencyKit.h, DropoutKit.h). Here the output is heard only in brief
// spot recordings, and the server's own figures for the program's stream
// (its queue and the sink's latency, the underflows the program was told of)
// say how it went in between. Shared by the ovt_latency tool (the delay
// before and after the tone, below) and the end-to-end tests (which play
// the tone on the test servers' own null sinks).
//
// The tool's rig for the tone, on the devices of LatencyKit.h, which record
// the chirps before and after it as always:
//   - PulseAudio: the program captures a remap source of the recorded
//     sink's monitor and plays into a remap sink of the same sink, so a
//     recorder is always on the sink it plays into. For the tone its
//     playback stream moves (pactl move-sink-input) to a null sink of its
//     own, ovtlat_quiet, where it is alone and nothing records the monitor,
//     and back afterwards. Its capture stays where it is (moving a capture
//     stream shifts its delay). The tone plays where the chirps do.
//   - PipeWire's PulseAudio service: the program plays into a null sink of
//     its own already, alone there; for the tone the link of its monitor
//     into the recorded sink is removed (pw-link -d), and made again after.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DropoutAnalysis.h"
#include "LatencyKit.h"

namespace latency {

// A tone through the network has hardly any samples of exactly zero; a
// stream the server found dry plays them. More than this share of exact
// zeros in a recording of the output is audio dropped.
constexpr double kMostZeros = 0.05;

inline double ZeroFraction(const std::vector<float>& Samples) {
  if (Samples.empty()) return 1.0;
  const auto zeros = std::count(Samples.begin(), Samples.end(), 0.0f);
  return double(zeros) / double(Samples.size());
}

// The variables that address another sound server than this process's own
// (XDG_RUNTIME_DIR and the like); empty: this process's own.
using TServerEnv = std::map<std::string, std::string>;

// The same as a prefix of a shell command.
inline std::string EnvPrefix(const TServerEnv& Env) {
  std::string out = "env LC_ALL=C";
  for (const auto& [name, value] : Env) out += " '" + name + "=" + value + "'";
  return out + " ";
}

// The program's playback stream as the server reports it (pactl list
// sink-inputs): its queue at the server (buffer latency) and the sink's
// latency. PipeWire's service reports both as zero.
struct TStreamLatency {
  double BufferMs = -1, SinkMs = -1;  // -1: no stream of the program found
  bool Known() const { return BufferMs >= 0 && SinkMs >= 0; }
  double Ms() const { return BufferMs + SinkMs; }
};

inline TStreamLatency ProgramStreamLatency(const TServerEnv& Env = {}) {
  TStreamLatency found;
  FILE* pipe = popen((EnvPrefix(Env) + "pactl list sink-inputs 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return found;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  // One block per sink input, from "Sink Input #" on.
  for (size_t at = text.find("Sink Input #"); at != std::string::npos;) {
    const size_t next = text.find("Sink Input #", at + 1);
    const std::string block = text.substr(at, next == std::string::npos ? next : next - at);
    at = next;
    if (block.find("media.name = \"Overtoner") == std::string::npos) continue;
    const auto usec = [&](const std::string& Label) {
      const size_t pos = block.find(Label);
      return pos == std::string::npos ? -1.0 : std::stod(block.substr(pos + Label.size())) / 1000.0;
    };
    found.BufferMs = usec("Buffer Latency: ");
    found.SinkMs = usec("Sink Latency: ");
  }
  return found;
}

// Records Seconds of Source (Channels channels of 16 bits at Rate) with
// parec: the samples of channel Channel. Work/Name.raw keeps the recording.
// A recorder that asks for a short latency makes PulseAudio schedule the
// sink for it: one of 20 ms made a stream that had gone silent play again
// for as long as it recorded. One of 200 ms leaves the sink to its streams.
inline std::vector<float> RecordSource(const std::string& Work, const std::string& Name,
                                       const std::string& Source, uint32_t Rate, unsigned Channels,
                                       unsigned Channel, double Seconds,
                                       const TServerEnv& Env = {}) {
  const std::string path = Work + "/" + Name + ".raw";
  {
    programtest::TProgramRun record(
        "parec", Work, Env,
        {"-d", Source, "--rate=" + std::to_string(Rate), "--channels=" + std::to_string(Channels),
         "--format=s16le", "--latency-msec=200"},
        path);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(Seconds * 1000)));
  }
  const std::string bytes = ReadFile(path);
  std::vector<float> out;
  const size_t frame = 2 * size_t{Channels};
  for (size_t i = 0; i + frame <= bytes.size(); i += frame) {
    int16_t v;
    std::memcpy(&v, &bytes[i + 2 * size_t{Channel}], 2);
    out.push_back(v / 32768.0f);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The delay before and after a quiet tone (ovt_latency --quiet-tone)

struct TSpotCheck {
  double At = 0;  // seconds into the tone
  size_t Frames = 0;
  double Zeros = 1;  // the share of exact zeros
  bool Silent() const { return Frames == 0 || Zeros > kMostZeros; }
};

struct TQuietRun {
  TMeasurement Before, After;  // the chirps' delays, recorded as always
  double ToneSeconds = 0;
  std::vector<TSpotCheck> Spots;
  // The program's counters as the tone began, as it ended and at the end.
  TCounters AtToneStart, AtToneEnd, AtEnd;
  // The program's stream at the server during the tone: the longest
  // latency reported (-1: none, as on PipeWire's service).
  double MostStreamMs = -1;
  std::string Failure;  // empty when the run went through
  bool Silent() const {
    return std::any_of(Spots.begin(), Spots.end(), [](const TSpotCheck& S) { return S.Silent(); });
  }
  double PeriodMs() const { return 1000.0 * Before.Period / Before.Rate; }
  double GrowthMs() const { return After.Milliseconds() - Before.Milliseconds(); }
  // The delay after the tone exceeds the delay before by more than a period
  // (or the chirps after it did not come out at all).
  bool Grew() const { return !After.Failure.empty() || GrowthMs() > PeriodMs(); }
};

// Moves the playback streams on the sink From to the sink To; false when
// there was none.
inline bool MoveSinkInputs(const std::string& From, const std::string& To, const std::string& Log) {
  return Run("(sink=$(pactl list short sinks | awk '$2==\"" + From +
                 "\" {print $1}'); ids=$(pactl list short sink-inputs | awk -v s=\"$sink\" "
                 "'$2==s {print $1}'); [ -n \"$ids\" ] || exit 1; for id in $ids; do "
                 "pactl move-sink-input $id " +
                 To + " || exit 1; done)",
             Log);
}

// Leaves the program's playback alone on a sink that nothing records, or
// back as it was (see the top of this file).
inline bool QuietOutput(bool PipeWire, const std::string& Log) {
  return PipeWire ? Run("pw-link -d ovtlat_out:monitor_MONO ovtlat:playback_FR", Log)
                  : MoveSinkInputs("ovtlat_out", "ovtlat_quiet", Log);
}
inline bool RestoreOutput(bool PipeWire, const std::string& Log) {
  return PipeWire ? LinkPorts("ovtlat_out:monitor_MONO", "ovtlat:playback_FR", Log)
                  : MoveSinkInputs("ovtlat_quiet", "ovtlat_out", Log);
}

// Where the spot checks fall: one at a random moment in each third of a
// tone of Seconds (each about a second long, ending before the tone does).
inline std::vector<double> SpotMoments(double Seconds) {
  std::mt19937 random(std::random_device{}());
  std::vector<double> at;
  const double third = Seconds / 3;
  for (int i = 0; i < 3; ++i) {
    const double from = i * third, to = std::max(from, (i + 1) * third - 1.5);
    at.push_back(std::uniform_real_distribution<double>(from, to)(random));
  }
  return at;
}

// Program on the PulseAudio rig (LatencyKit.h): ChirpSeconds of chirps
// recorded as always, a tone of ToneSeconds with nothing recording the
// program's output but the spot checks, then the chirps again.
inline TQuietRun QuietTonePulse(const std::string& Program, const std::string& Description,
                                const std::string& Work, uint32_t Rate, uint32_t Period,
                                double ToneSeconds, double ChirpSeconds) {
  using programtest::TProgramRun;
  TQuietRun run;
  run.ToneSeconds = ToneSeconds;
  run.Before = run.After = PulseRig(Description, Rate, Period);
  const std::string log = Work + "/pactl.log", r = std::to_string(Rate);
  const bool pipeWire = PulseIsPipeWire();
  if (!LoadDevices(Work, Rate, run.Failure)) return run;
  if (!pipeWire && !Run("pactl load-module module-null-sink sink_name=ovtlat_quiet rate=" + r +
                            " channels=1 channel_map=mono"
                            " sink_properties=device.description=ovtlat_quiet",
                        log)) {
    run.Failure = "the sound server refused the quiet null sink: " + ReadFile(log);
    return run;
  }
  TProgramRun program(Program, Work, ProgramEnvironment());
  if (!program.Started() || !WaitReady(program)) {
    run.Failure = "the program did not come up: " + program.Err();
    return run;
  }
  const std::vector<float> chirps = ChirpTrain(Rate, ChirpSeconds);
  std::vector<float> in, out;
  if (!PlayAndRecord(Work, "before", Rate, chirps, in, out, run.Failure)) return run;
  run.Before = Measured(run.Before, in, out);
  run.AtToneStart = ParseCounters(program.Out());

  if (!QuietOutput(pipeWire, log)) {
    run.Failure = "cannot take the recorders off the program's output: " + ReadFile(log);
    return run;
  }
  const std::string tone = Work + "/tone.wav";
  WriteMonoWav(tone, Rate, SteadyTone(Rate, ToneSeconds, 220, 0.5));
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  TProgramRun play("paplay", Work, {}, {"-d", "ovtlat_stimulus", tone}, Work + "/tone-paplay.txt");
  const std::vector<double> moments = SpotMoments(ToneSeconds);
  double nextSample = 0;
  while (!play.Wait(std::chrono::milliseconds(100)).has_value() && elapsed() < ToneSeconds + 60) {
    const double now = elapsed();
    if (!pipeWire && now >= nextSample) {  // PipeWire's service reports none
      const TStreamLatency latency = ProgramStreamLatency();
      if (latency.Known()) run.MostStreamMs = std::max(run.MostStreamMs, latency.Ms());
      nextSample = now + 5;
    }
    if (run.Spots.size() < moments.size() && now >= moments[run.Spots.size()]) {
      const std::vector<float> spot = RecordSource(
          Work, "spot", pipeWire ? "ovtlat_out.monitor" : "ovtlat_quiet.monitor", Rate, 1, 0, 1.2);
      run.Spots.push_back({now, spot.size(), ZeroFraction(spot)});
    }
  }
  run.AtToneEnd = ParseCounters(program.Out());
  if (!RestoreOutput(pipeWire, log)) {
    run.Failure = "cannot restore the measuring devices: " + ReadFile(log);
    return run;
  }
  in.clear();
  out.clear();
  if (!PlayAndRecord(Work, "after", Rate, chirps, in, out, run.Failure)) return run;
  run.After = Measured(run.After, in, out);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the last counters
  run.AtEnd = ParseCounters(program.Out());
  return run;
}

inline std::string Describe(const TQuietRun& R) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(1);
  const TMeasurement& m = R.Before;
  out << "rig " << m.Rig << ", " << m.Rate << " Hz, " << m.Period << "-frame periods, quiet tone "
      << R.ToneSeconds << " s\n";
  if (!R.Failure.empty()) return out.str() + "not measured: " + R.Failure + "\n";
  const auto delay = [&](const char* Name, const TMeasurement& M) {
    if (!M.Failure.empty()) {
      out << "delay " << Name << ": not measured: " << M.Failure << "\n";
      return;
    }
    out << "delay " << Name << ": " << M.Milliseconds() << " ms (device part "
        << M.DeviceMilliseconds() << " ms; each chirp: " << DescribeLags(M.ChirpLags, M.Rate)
        << " ms)\n";
  };
  delay("before the tone", R.Before);
  out << "spot checks of the output (about 1 s each; nothing else records it during the tone):\n";
  for (const TSpotCheck& s : R.Spots)
    out << "  at " << s.At << " s: " << 100.0 * s.Zeros << "% exact zeros of " << s.Frames
        << " frames" << (s.Silent() ? " SILENT" : "") << "\n";
  if (R.MostStreamMs >= 0)
    out << "the program's stream at the server during the tone: at most " << R.MostStreamMs
        << " ms (queue and sink latency, pactl)\n";
  delay("after the tone", R.After);
  if (R.Before.Failure.empty() && R.After.Failure.empty())
    out << "difference: " << (R.GrowthMs() >= 0 ? "+" : "") << R.GrowthMs() << " ms ("
        << R.GrowthMs() / R.PeriodMs() << " periods)\n";
  const auto counters = [&](const char* Name, const TCounters& C) {
    out << "  " << Name << ": " << C.Underruns << " underruns (" << C.Silent << " silent frames), "
        << C.Server << " server-reported gaps, " << C.CaptureLost
        << " captured frames lost; cushion " << C.Cushion << " frames\n";
  };
  out << "program counters (since it started):\n";
  counters("as the tone began", R.AtToneStart);
  counters("as the tone ended", R.AtToneEnd);
  counters("at the end", R.AtEnd);
  if (R.AtToneStart.Server >= 0 && R.AtToneEnd.Server >= 0)
    out << "server-reported gaps during the tone: " << R.AtToneEnd.Server - R.AtToneStart.Server
        << "\n";
  if (R.Silent()) out << "SILENT: the output was silent in a spot check\n";
  if (R.Grew()) out << "GREW: the delay after the tone exceeds the delay before by over a period\n";
  return out.str();
}

}  // namespace latency
