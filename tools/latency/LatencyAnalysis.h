// The analysis side of the latency measurement: the chirp train, the
// cross-correlation that finds the delay, and the network's own part of the
// delay computed from a stored description. Used by the ovt_latency tool, the
// end-to-end latency tests and the network tests that measure through the
// device test backend.
#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace latency {

// ---------------------------------------------------------------------------
// Stimulus and analysis

struct TTrainShape {
  double Interval = 1.0;       // seconds from one chirp to the next
  double ChirpSeconds = 0.25;  // each chirp's length
  double LowHz = 900.0;        // above the tuner's band, so no key lights
  double HighHz = 1800.0;      // below the 2000 Hz output low-pass
  double Amplitude = 0.05;     // the network's gain of 3.9 keeps it far from full scale
};

// Seconds of chirps, each rising from LowHz to HighHz under a Hann window,
// one every Interval, starting a tenth of a second in.
inline std::vector<float> ChirpTrain(uint32_t Rate, double Seconds, const TTrainShape& Shape = {}) {
  std::vector<float> out(static_cast<size_t>(Rate * Seconds), 0.0f);
  const auto chirp = static_cast<size_t>(Shape.ChirpSeconds * Rate);
  const double sweep = (Shape.HighHz - Shape.LowHz) / Shape.ChirpSeconds;
  for (double start = 0.1; start + Shape.ChirpSeconds < Seconds; start += Shape.Interval) {
    const auto first = static_cast<size_t>(start * Rate);
    for (size_t i = 0; i < chirp && first + i < out.size(); ++i) {
      const double t = double(i) / Rate;
      const double phase = 2 * M_PI * (Shape.LowHz * t + 0.5 * sweep * t * t);
      const double window = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(chirp - 1));
      out[first + i] = static_cast<float>(Shape.Amplitude * window * std::sin(phase));
    }
  }
  return out;
}

struct TPeak {
  long Lag = 0;        // frames by which Out follows In
  double Value = 0.0;  // normalised correlation at that lag
};

struct TCorrelation {
  TPeak Main;
  // The strongest peak away from the main one (a path that arrives at
  // another time), when it reaches a third of the main one.
  std::optional<TPeak> Second;
};

// The cross-correlation of In and Out over the lags 0..MaxLag (Out following
// In), computed by FFT. A second peak counts only beyond Guard frames of the
// main one (the main peak's own lobes lie within a few milliseconds).
inline TCorrelation Correlate(const std::vector<float>& In, const std::vector<float>& Out,
                              long MaxLag, long Guard = 40) {
  const size_t n = std::min(In.size(), Out.size());
  size_t size = 1;
  while (size < 2 * n) size <<= 1;
  std::vector<double> x(size, 0.0), y(size, 0.0), r(size, 0.0);
  double ex = 0, ey = 0;
  for (size_t i = 0; i < n; ++i) {
    x[i] = In[i];
    y[i] = Out[i];
    ex += x[i] * x[i];
    ey += y[i] * y[i];
  }
  const size_t bins = size / 2 + 1;
  auto* fx = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins));
  auto* fy = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * bins));
  fftw_plan px = fftw_plan_dft_r2c_1d(static_cast<int>(size), x.data(), fx, FFTW_ESTIMATE);
  fftw_plan py = fftw_plan_dft_r2c_1d(static_cast<int>(size), y.data(), fy, FFTW_ESTIMATE);
  fftw_execute(px);
  fftw_execute(py);
  for (size_t k = 0; k < bins; ++k) {
    // conj(X) * Y: r[lag] = sum x[i] y[i + lag].
    const std::complex<double> a(fx[k][0], -fx[k][1]), b(fy[k][0], fy[k][1]);
    const std::complex<double> p = a * b;
    fx[k][0] = p.real();
    fx[k][1] = p.imag();
  }
  fftw_plan pr = fftw_plan_dft_c2r_1d(static_cast<int>(size), fx, r.data(), FFTW_ESTIMATE);
  fftw_execute(pr);
  fftw_destroy_plan(px);
  fftw_destroy_plan(py);
  fftw_destroy_plan(pr);
  fftw_free(fx);
  fftw_free(fy);

  const double norm = (ex > 0 && ey > 0) ? std::sqrt(ex * ey) * double(size) : 1.0;
  const long last = std::min<long>(MaxLag, static_cast<long>(n) - 1);
  TCorrelation result;
  for (long lag = 0; lag <= last; ++lag) {
    const double v = r[static_cast<size_t>(lag)] / norm;
    if (v > result.Main.Value) result.Main = {lag, v};
  }
  TPeak second;
  for (long lag = 0; lag <= last; ++lag) {
    if (std::abs(lag - result.Main.Lag) <= Guard) continue;
    const double v = r[static_cast<size_t>(lag)] / norm;
    if (v > second.Value) second = {lag, v};
  }
  if (second.Value >= result.Main.Value / 3) result.Second = second;
  return result;
}

// The delay of each chirp of a train of the given Shape on its own: In and
// Out are cut into windows of one Interval, each starting a tenth of a second
// before its chirp, and each window's peak lag (0..MaxLag) is taken where its
// correlation reaches MinValue (else the chirp is left out). A delay that
// grows during a run (a playback cushion that grew after an underrun) shows as
// a step in the list.
inline std::vector<long> ChirpLags(const std::vector<float>& In, const std::vector<float>& Out,
                                   uint32_t Rate, long MaxLag, const TTrainShape& Shape = {},
                                   double MinValue = 0.3) {
  std::vector<long> lags;
  const auto window = static_cast<size_t>(Shape.Interval * Rate);
  const size_t n = std::min(In.size(), Out.size());
  for (size_t at = 0; at + window + static_cast<size_t>(MaxLag) <= n; at += window) {
    std::vector<float> in(In.begin() + long(at), In.begin() + long(at + window));
    in.resize(window + static_cast<size_t>(MaxLag), 0.0f);
    std::vector<float> out(Out.begin() + long(at),
                           Out.begin() + long(at + window + static_cast<size_t>(MaxLag)));
    const TCorrelation c = Correlate(in, out, MaxLag);
    if (c.Main.Value >= MinValue) lags.push_back(c.Main.Lag);
  }
  return lags;
}

// ---------------------------------------------------------------------------
// The network's own part, from the stored description

// The top-level objects of a description: class and single-line properties.
struct TStoredObject {
  std::string Class;
  std::map<std::string, std::string> Properties;
};

inline std::map<std::string, TStoredObject> ReadDescription(const std::string& Text) {
  std::map<std::string, TStoredObject> objects;
  std::vector<std::string> stack;  // object names; "" for collection items
  std::istringstream in(Text);
  std::string line;
  auto trim = [](std::string s) {
    const size_t a = s.find_first_not_of(' ');
    const size_t b = s.find_last_not_of(" \r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };
  while (std::getline(in, line)) {
    const std::string t = trim(line);
    if (t.rfind("object ", 0) == 0 || t.rfind("inherited ", 0) == 0) {
      const size_t space = t.find(' ');
      const size_t colon = t.find(':');
      const std::string name = trim(t.substr(space + 1, colon - space - 1));
      stack.push_back(name);
      objects[name].Class = colon == std::string::npos ? "" : trim(t.substr(colon + 1));
    } else if (t == "item") {
      stack.push_back("");
    } else if (t == "end" || t == "end>") {
      if (!stack.empty()) stack.pop_back();
    } else if (!stack.empty() && !stack.back().empty()) {
      const size_t eq = t.find(" = ");
      if (eq != std::string::npos)
        objects[stack.back()].Properties[t.substr(0, eq)] = t.substr(eq + 3);
    }
  }
  return objects;
}

struct TNetworkPart {
  uint32_t Rate = 0;
  double CaptureFrames = 0;  // the capture device's network buffer
  double FilterFrames = 0;
  double DelayFrames = 0;
  double MixerFrames = 0;  // the output mixer's alignment and any quota wait
  std::string Detail;
  double Frames() const { return CaptureFrames + FilterFrames + DelayFrames + MixerFrames; }
  double Milliseconds() const { return Rate ? 1000.0 * Frames() / Rate : 0.0; }
};

// Stage names in the order of the output path.
inline const std::vector<std::string>& DelayLines() {
  static const std::vector<std::string> names{"ALDelayLine1", "ALDelayLine2", "ALDelayLine3"};
  return names;
}
inline const std::vector<std::string>& OutputLowPasses() {
  static const std::vector<std::string> names{"ALLowPass1", "ALLowPass3", "ALLowPass2",
                                              "ALLowPass13"};
  return names;
}

// The mixers on the output path, in the order the sound passes them (the one
// that joins the harmonic chains, then the output mixer).
inline const std::vector<std::string>& PathMixers() {
  static const std::vector<std::string> names{"ALAudioMixer6", "ALAudioMixer1"};
  return names;
}

// The network's part at Rate with device periods of Period frames. Enabled
// names the stages of the two groups that are on (the description's stored
// states when not given: "Zero" and "2000 Hz").
//
// - Capture: the capture device cuts its stored buffer size (the duplex
//   device's BufferSize.Size, the input device's AudioFormat.BufferSize) out
//   of the periods, so a buffer's first frame waits that long; a device
//   period longer than that buffer hands over whole periods instead.
// - Mixers: a mixer produces once each input holds its quota of the mixer's
//   BufferSize: inputs in shorter buffers wait for the rest (the quota wait);
//   the output mixer adds its alignment of one mixer buffer on top.
inline TNetworkPart NetworkPart(const std::map<std::string, TStoredObject>& Objects, uint32_t Rate,
                                uint32_t Period,
                                const std::optional<std::set<std::string>>& Enabled = {}) {
  auto property = [&](const std::string& Object, const std::string& Name,
                      const std::string& Default) {
    auto o = Objects.find(Object);
    if (o == Objects.end()) return Default;
    auto p = o->second.Properties.find(Name);
    return p == o->second.Properties.end() ? Default : p->second;
  };
  auto on = [&](const std::string& Stage) {
    if (Enabled) return Enabled->count(Stage) > 0;
    return property(Stage, "Enabled", "True") != "False";
  };
  TNetworkPart part;
  part.Rate = Rate;
  std::ostringstream detail;
  double deviceBuffer = Period;
  if (Objects.count("ALASIOAudioDevice1"))
    deviceBuffer = std::stol(property("ALASIOAudioDevice1", "BufferSize.Size", "1024"));
  else if (Objects.count("ALDSAudioIn1"))
    deviceBuffer = std::stol(property("ALDSAudioIn1", "AudioFormat.BufferSize", "1024"));
  part.CaptureFrames = std::max<double>(deviceBuffer, Period);
  detail << "capture buffer " << part.CaptureFrames;
  if (part.CaptureFrames > Period)
    detail << " (" << part.CaptureFrames / Period << " periods of " << Period << ")";
  for (const std::string& stage : DelayLines()) {
    if (!on(stage)) continue;
    const long value = std::stol(property(stage, "DelayValue.Value", "100"));
    const bool frames = property(stage, "DelayValue.Mode", "dmMilliseconds") == "dmSamples";
    const double d = frames ? double(value) : std::floor(double(value) * Rate / 1000.0);
    part.DelayFrames += d;
    detail << " + " << stage << " " << d;
  }
  // The DC remover's difference equation gives its output one frame late.
  if (Objects.count("ALRemoveDC1") && property("ALRemoveDC1", "Enabled", "True") != "False") {
    part.FilterFrames += 1;
    detail << " + ALRemoveDC1 1";
  }
  for (const std::string& stage : OutputLowPasses()) {
    if (!on(stage)) continue;
    const long taps = std::stol(property(stage, "NumTaps", "279"));
    const double d = double(taps - 1) / 2;
    part.FilterFrames += d;
    detail << " + " << stage << " " << d;
  }
  // Every stage before the mixers passes the capture buffers on as they come;
  // the largest mixer buffer beyond them is waited for once (the mixers after
  // it get whole buffers).
  double largestMixer = 0;
  for (const std::string& mixer : PathMixers())
    if (Objects.count(mixer))
      largestMixer = std::max<double>(largestMixer,
                                      std::stol(property(mixer, "AudioFormat.BufferSize", "1024")));
  const double quotaWait = std::max(0.0, largestMixer - part.CaptureFrames);
  const double mixerBuffer = std::stol(property("ALAudioMixer1", "AudioFormat.BufferSize", "1024"));
  part.MixerFrames = mixerBuffer + quotaWait;
  detail << " + output mixer alignment " << mixerBuffer << " + mixer quota wait " << quotaWait;
  part.Detail = detail.str() + " frames";
  return part;
}

}  // namespace latency
