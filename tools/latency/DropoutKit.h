// Measuring dropouts: a steady tone through a built program on a private
// sound server, recorded beside its input as LatencyKit.h records the chirps,
// then a few seconds of chirps for the delay the program settled at. The
// silent stretches of the recorded output (exact zeros of at least 3 ms while
// the tone plays) are the gaps a listener hears; the program's own counters
// (the "counters" lines it prints with OVT_TRACE_WINDOW=1) say which of them
// it counted. Shared by the ovt_latency tool and the end-to-end tests.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DropoutAnalysis.h"
#include "LatencyKit.h"

namespace latency {

struct TDropoutRun {
  TMeasurement Delay;     // of the chirps after the tone: the settled delay
  double ToneEndMs = -1;  // the same from where the tone ended in and out
  double ToneSeconds = 0;
  std::vector<TGap> Gaps;  // while the tone played, from its first frame out
  // Silent in what went in at the same moment: the recorder's, not the
  // program's (not in Gaps).
  std::vector<TGap> RecordingGaps;
  size_t ToneStart = 0;  // the tone's first frame in the output
  TCounters Counters;
  // On JACK: where the server reported xruns, in frames of the recording.
  bool XrunsKnown = false;
  std::vector<size_t> XrunAt;
  // Where the server's own cycle was held up by more than two periods.
  std::vector<size_t> HeldAt;
  std::string Failure;
  // The gaps that no xrun explains: an xrun from two periods after a gap's
  // start back to the settled delay and two periods before it.
  std::vector<TGap> GapsWithoutXrun() const { return GapsWithout(XrunAt); }
  // The gaps that neither an xrun nor a held-up cycle of the server explains.
  std::vector<TGap> GapsOfTheProgram() const {
    std::vector<size_t> events = XrunAt;
    events.insert(events.end(), HeldAt.begin(), HeldAt.end());
    return GapsWithout(events);
  }
  std::vector<TGap> GapsWithout(const std::vector<size_t>& Events) const {
    const size_t delay = ToneEndMs >= 0 ? static_cast<size_t>(ToneEndMs * Delay.Rate / 1000)
                                        : static_cast<size_t>(Delay.Rate / 2);
    return latency::GapsWithoutXrun(Gaps, Events, 2 * size_t{Delay.Period},
                                    delay + 2 * size_t{Delay.Period});
  }
  // More gaps (stretches close together counted once) than the program knew.
  bool Uncounted() const {
    return static_cast<long>(Incidents(Gaps, Delay.Rate)) > Counters.Events();
  }
  size_t GapsAfter(double Seconds) const {
    size_t n = 0;
    for (const TGap& g : Gaps)
      if (g.Start >= ToneStart + static_cast<size_t>(Seconds * Delay.Rate)) ++n;
    return n;
  }
};

// The tone (220 Hz, half scale) for Seconds, a second of silence, then
// chirps for ChirpSeconds.
inline std::vector<float> ToneThenChirps(uint32_t Rate, double Seconds, double ChirpSeconds) {
  std::vector<float> signal = SteadyTone(Rate, Seconds, 220, 0.5);
  signal.resize(signal.size() + Rate, 0.0f);
  const std::vector<float> chirps = ChirpTrain(Rate, ChirpSeconds);
  signal.insert(signal.end(), chirps.begin(), chirps.end());
  return signal;
}

// Analyses a recording of ToneThenChirps: In and Out on one clock.
inline TDropoutRun AnalyseDropouts(TMeasurement M, const std::vector<float>& In,
                                   const std::vector<float>& Out, double Seconds,
                                   const std::string& ProgramOut) {
  TDropoutRun run;
  run.ToneSeconds = Seconds;
  run.Counters = ParseCounters(ProgramOut);
  // The tone's first frame in, and its last: where the chirps begin.
  size_t inStart = 0;
  while (inStart < In.size() && In[inStart] == 0.0f) ++inStart;
  const size_t inEnd = std::min(In.size(), inStart + static_cast<size_t>(Seconds * M.Rate));
  // Where the tone ends in the output (before the chirps, a second later):
  // a second measure of the delay, which gaps in the chirps cannot spoil.
  const size_t silenceEnd = std::min(Out.size(), inEnd + M.Rate);
  for (size_t i = silenceEnd; i > inEnd; --i)
    if (std::abs(Out[i - 1]) > 0.02f) {
      run.ToneEndMs = 1000.0 * double(i - inEnd) / M.Rate;
      break;
    }
  // Out starts the tone a delay later; the chirps' delay bounds the end.
  size_t outStart = inStart;
  while (outStart < Out.size() && Out[outStart] == 0.0f) ++outStart;
  run.ToneStart = outStart;
  const std::vector<float> chirpIn(In.begin() + static_cast<long>(std::min(silenceEnd, In.size())),
                                   In.end());
  const std::vector<float> chirpOut(Out.begin() + static_cast<long>(silenceEnd), Out.end());
  run.Delay = Measured(M, chirpIn, chirpOut);
  const size_t delay = static_cast<size_t>(std::max<long>(run.Delay.Correlation.Main.Lag, 0));
  // The tone's last 50 ms fade and the network's tail may end in silence.
  const size_t toneDelay =
      run.ToneEndMs >= 0 ? static_cast<size_t>(run.ToneEndMs * M.Rate / 1000) : delay;
  const size_t outEnd = inEnd + toneDelay > M.Rate / 20 ? inEnd + toneDelay - M.Rate / 20 : 0;
  TSplitGaps split = SplitGaps(SilentStretches(Out, outStart, outEnd, ShortestStretch(M.Rate)), In,
                               inStart, inEnd, M.Rate);
  run.Gaps = std::move(split.Program);
  run.RecordingGaps = std::move(split.Recording);
  if (outStart >= Out.size()) run.Failure = "the tone did not come out";
  return run;
}

inline std::string Describe(const TDropoutRun& R) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(1);
  const uint32_t rate = R.Delay.Rate;
  out << "rig " << R.Delay.Rig << ", " << rate << " Hz, " << R.Delay.Period
      << "-frame periods, tone " << R.ToneSeconds << " s\n";
  if (!R.Failure.empty()) return out.str() + "not measured: " + R.Failure + "\n";
  size_t longest = 0;
  for (const TGap& g : R.Gaps) longest = std::max(longest, g.Frames);
  out << "silent stretches (>= 3 ms): " << R.Gaps.size() << ", after the first 10 s "
      << R.GapsAfter(10);
  if (!R.Gaps.empty()) out << ", longest " << 1000.0 * double(longest) / rate << " ms";
  out << "\n";
  for (size_t i = 0; i < R.Gaps.size() && i < 20; ++i)
    out << "  at " << double(R.Gaps[i].Start - R.ToneStart) / rate
        << " s: " << 1000.0 * double(R.Gaps[i].Frames) / rate << " ms\n";
  if (!R.RecordingGaps.empty()) {
    out << "silent in both channels (lost by the recording, not counted above): "
        << R.RecordingGaps.size();
    for (const TGap& g : R.RecordingGaps)
      out << " (at " << double(g.Start - R.ToneStart) / rate << " s, "
          << 1000.0 * double(g.Frames) / rate << " ms)";
    out << "\n";
  }
  const TCounters& c = R.Counters;
  if (c.Underruns < 0) {
    out << "the program printed no counters\n";
  } else {
    out << "program counters: " << c.Underruns << " underruns (" << c.Silent << " silent frames), "
        << c.Server << " server-reported gaps, " << c.CaptureLost
        << " captured frames lost; cushion " << c.Cushion << " frames\n";
    if (R.Uncounted())
      out << "UNCOUNTED: " << Incidents(R.Gaps, rate) << " gaps recorded, " << c.Events()
          << " known to the program\n";
  }
  if (R.Delay.Xruns > 0) out << "the measuring client saw " << R.Delay.Xruns << " xruns\n";
  if (R.XrunsKnown) {
    const auto list = [&](const std::vector<TGap>& Gaps) {
      out << Gaps.size();
      for (const TGap& g : Gaps) out << " (at " << double(g.Start - R.ToneStart) / rate << " s)";
      out << "\n";
    };
    out << "gaps at no xrun of the server: ";
    list(R.GapsWithoutXrun());
    out << "cycles of the server held up by more than two periods (no xrun on the dummy "
        << "driver): " << R.HeldAt.size() << "; gaps at neither: ";
    list(R.GapsOfTheProgram());
  }
  if (R.ToneEndMs >= 0)
    out << "settled delay: " << R.ToneEndMs << " ms (from the tone's end in and out)\n";
  if (R.Delay.Failure.empty())
    out << "settled delay: " << R.Delay.Milliseconds() << " ms (input to output, chirps after "
        << "the tone)\n";
  else
    out << "chirp delay not measured: " << R.Delay.Failure << "\n";
  return out.str();
}

// A tone of Seconds (then 8 s of chirps) through Program on the running
// PulseAudio server of this environment.
inline TDropoutRun DropoutsPulse(const std::string& Program, const std::string& Description,
                                 const std::string& Work, uint32_t Rate, uint32_t Period,
                                 double Seconds) {
  TMeasurement m = PulseRig(Description, Rate, Period);
  std::vector<float> in, out;
  std::string programOut;
  TDropoutRun run;
  if (!RecordPulse(Program, Work, Rate, ToneThenChirps(Rate, Seconds, 8), in, out, m.Failure,
                   &programOut)) {
    run.Delay = m;
    run.Failure = m.Failure;
    return run;
  }
  return AnalyseDropouts(m, in, out, Seconds, programOut);
}

// The same on the running JACK server (JACK_DEFAULT_SERVER).
inline TDropoutRun DropoutsJack(const std::string& Program, const std::string& Description,
                                const std::string& Work, double Seconds) {
  TMeasurement m;
  m.Rig = "JACK (dummy driver)";
  std::vector<float> in, out;
  std::string programOut;
  int xruns = 0;
  TDropoutRun run;
  std::vector<size_t> xrunAt, heldAt;
  if (!RecordJack(
          Program, Work, [&](uint32_t Rate) { return ToneThenChirps(Rate, Seconds, 8); }, in, out,
          m.Rate, m.Period, xruns, m.Failure, &programOut, &xrunAt, &heldAt)) {
    run.Delay = m;
    run.Failure = m.Failure;
    return run;
  }
  m.Network = NetworkPart(ReadDescription(ReadFile(Description)), m.Rate, m.Period);
  m.Xruns = xruns;
  TDropoutRun analysed = AnalyseDropouts(m, in, out, Seconds, programOut);
  analysed.XrunsKnown = true;
  analysed.XrunAt = std::move(xrunAt);
  analysed.HeldAt = std::move(heldAt);
  return analysed;
}

}  // namespace latency
