// The dropouts in a recording of a program's output, and the program's own
// dropout counters (the "counters" lines it prints with OVT_TRACE_WINDOW=1):
// used by DropoutKit.h and the end-to-end tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace latency {

struct TGap {
  size_t Start = 0;  // frame of the recording
  size_t Frames = 0;
};

// The shortest silent stretch the dropout measurement counts: 3 ms.
inline size_t ShortestStretch(uint32_t Rate) {
  return std::max<size_t>(Rate * 3 / 1000, 1);
}

// Runs of exact zeros in Out[From, To) of at least MinFrames frames.
inline std::vector<TGap> SilentStretches(const std::vector<float>& Out, size_t From, size_t To,
                                         size_t MinFrames) {
  std::vector<TGap> gaps;
  To = std::min(To, Out.size());
  size_t run = 0;
  for (size_t i = From; i <= To; ++i) {
    if (i < To && Out[i] == 0.0f) {
      ++run;
      continue;
    }
    if (run >= MinFrames) gaps.push_back({i - run, run});
    run = 0;
  }
  return gaps;
}

// Whether two stretches of the recording overlap.
inline bool Overlap(const TGap& A, const TGap& B) {
  return A.Start < B.Start + B.Frames && B.Start < A.Start + A.Frames;
}

// The gaps of a recording, split by where they were lost. In (what went in,
// recorded beside what came out) plays without a pause in [From, To); the
// program's input does not pass through the recording, so a stretch silent
// in both channels at once was lost by the recorder (PipeWire's recording of
// a null sink's monitor now and then loses a few milliseconds), not by the
// program.
struct TSplitGaps {
  std::vector<TGap> Program;    // silent in what came out only
  std::vector<TGap> Recording;  // silent in both channels
};
inline TSplitGaps SplitGaps(const std::vector<TGap>& Gaps, const std::vector<float>& In,
                            size_t From, size_t To, uint32_t Rate) {
  const std::vector<TGap> silentIn = SilentStretches(In, From, To, ShortestStretch(Rate));
  TSplitGaps split;
  for (const TGap& g : Gaps) {
    const bool both = std::any_of(silentIn.begin(), silentIn.end(),
                                  [&](const TGap& Silent) { return Overlap(g, Silent); });
    (both ? split.Recording : split.Program).push_back(g);
  }
  return split;
}

// The program's dropout counters, from its last "counters" line (all -1 when
// it printed none).
struct TCounters {
  long Underruns = -1, Silent = -1, Server = -1, CaptureLost = -1, Cushion = -1;
  // Gaps the program knows of: its own underruns, the server's reports, and
  // a capture that lost frames.
  long Events() const {
    return Underruns < 0 ? -1 : Underruns + Server + (CaptureLost > 0 ? 1 : 0);
  }
};

inline TCounters ParseCounters(const std::string& ProgramOut) {
  TCounters c;
  const size_t at = ProgramOut.rfind("counters ");
  if (at == std::string::npos) return c;
  std::istringstream line(ProgramOut.substr(at, ProgramOut.find('\n', at) - at));
  std::string word, name;
  line >> word;
  long value = 0;
  while (line >> name >> value) {
    if (name == "underruns") c.Underruns = value;
    if (name == "silent") c.Silent = value;
    if (name == "server") c.Server = value;
    if (name == "capture-lost") c.CaptureLost = value;
    if (name == "cushion") c.Cushion = value;
  }
  return c;
}

// The audible part of a recording: from its first to its last sample above
// a hundredth of its peak (First > Last when there is none).
struct TAudible {
  float Peak = 0;
  size_t First = 0, Last = 0;
};
inline TAudible AudiblePart(const std::vector<float>& Recording) {
  TAudible a;
  for (float v : Recording) a.Peak = std::max(a.Peak, std::abs(v));
  a.First = Recording.size();
  for (size_t i = 0; i < Recording.size(); ++i)
    if (std::abs(Recording[i]) > a.Peak * 0.01f) {
      a.First = std::min(a.First, i);
      a.Last = i;
    }
  return a;
}

// The silent stretches of at least 5 ms inside the audible part.
inline std::vector<TGap> GapsInsideSound(const std::vector<float>& Recording, uint32_t Rate) {
  const TAudible a = AudiblePart(Recording);
  if (a.First > a.Last) return {};
  return SilentStretches(Recording, a.First, a.Last + 1, std::max<uint32_t>(Rate / 200, 1));
}

// The gaps a listener hears: silent stretches less than a fiftieth of a
// second apart are one (a server that starts again on a little data runs dry
// again at once, and one late delivery leaves both stretches).
inline size_t Incidents(const std::vector<TGap>& Gaps, uint32_t Rate) {
  size_t n = 0;
  size_t lastEnd = 0;
  for (const TGap& g : Gaps) {
    if (n == 0 || g.Start > lastEnd + Rate / 50) ++n;
    lastEnd = g.Start + g.Frames;
  }
  return n;
}

// What is wrong when a recording holds gaps the program did not count (it
// printed no counters, or fewer gaps than recorded); empty when every gap
// is counted.
inline std::string UncountedGaps(const std::vector<TGap>& Gaps, const TCounters& Counters,
                                 uint32_t Rate) {
  if (Counters.Underruns < 0) return "the program printed no counters";
  const size_t incidents = Incidents(Gaps, Rate);
  if (static_cast<long>(incidents) <= Counters.Events()) return "";
  std::ostringstream out;
  out << incidents << " gaps in the recording, the program counted " << Counters.Events() << " ("
      << Counters.Underruns << " underruns, " << Counters.Server << " reported by the server, "
      << Counters.CaptureLost << " captured frames lost); gaps at";
  for (const TGap& g : Gaps)
    out << " " << double(g.Start) / Rate << " s (" << 1000.0 * double(g.Frames) / Rate << " ms)";
  return out.str();
}

// The gaps that no xrun of the server explains. An xrun at frame X explains
// a gap that starts from Before frames before X up to After frames after it
// (a missed cycle upsets what the program plays for as long as its delay).
// Xruns: the frames of the recording at which the server reported them.
inline std::vector<TGap> GapsWithoutXrun(const std::vector<TGap>& Gaps,
                                         const std::vector<size_t>& Xruns, size_t Before,
                                         size_t After) {
  std::vector<TGap> left;
  for (const TGap& g : Gaps) {
    const bool explained = std::any_of(Xruns.begin(), Xruns.end(), [&](size_t X) {
      return g.Start + Before >= X && g.Start <= X + After;
    });
    if (!explained) left.push_back(g);
  }
  return left;
}

}  // namespace latency
