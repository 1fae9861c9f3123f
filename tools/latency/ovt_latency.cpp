// ovt_latency: the input-to-output delay of a built program on a running
// private sound server (scripts/latency starts the servers and runs this).
//
//   ovt_latency pulse PROGRAM DESCRIPTION [--rate HZ] [--period FRAMES] [--seconds S]
//   ovt_latency jack  PROGRAM DESCRIPTION [--seconds S]
//   ovt_latency network DESCRIPTION RATE PERIOD [STAGE...]
//   ovt_latency pulse|jack PROGRAM DESCRIPTION --dropouts S [...]
//   ovt_latency pulse PROGRAM DESCRIPTION --quiet-tone S [...]
//
// pulse and jack print the measured delay (cross-correlation peak of a chirp
// train recorded sample-aligned beside the program's output), the network's
// own part computed from DESCRIPTION and the difference, the device part.
// --max-ms MS makes the exit status 2 when the delay exceeds MS. network
// prints the network's part alone, with the named delay lines and output
// low-passes on (the stored states when none is named). --dropouts S plays a
// steady tone for S seconds instead and prints its silent stretches, the
// program's dropout counters and the delay it settled at (DropoutKit.h); the
// exit status is 3 when a gap came after the first ten seconds or a gap went
// uncounted. --quiet-tone S measures the delay (--seconds of chirps) before
// and after a steady tone of S seconds that nothing records but three brief
// spot checks (QuietKit.h), and prints both delays, the spot checks and the
// program's counters; the exit status is 4 when a spot check found the output
// silent or the delay after exceeds the delay before by more than a period.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "DropoutKit.h"
#include "LatencyKit.h"
#include "QuietKit.h"

namespace {

int Usage() {
  std::cerr << "usage: ovt_latency pulse PROGRAM DESCRIPTION [--rate HZ] [--period FRAMES]"
               " [--seconds S] [--max-ms MS] [--dropouts S] [--quiet-tone S]\n"
               "       ovt_latency jack PROGRAM DESCRIPTION [--seconds S] [--max-ms MS]"
               " [--dropouts S]\n"
               "       ovt_latency network DESCRIPTION RATE PERIOD [STAGE...]\n";
  return 64;
}

// The program is started in a directory of its own: paths must not be relative.
std::string Absolute(const std::string& Path) {
  char* resolved = realpath(Path.c_str(), nullptr);
  if (resolved == nullptr) return Path;
  std::string out = resolved;
  std::free(resolved);
  return out;
}

std::string TempDir() {
  std::string pattern = "/tmp/ovt-latency-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  const char* dir = mkdtemp(buffer.data());
  return dir ? dir : "";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string mode = args[0];

  if (mode == "network") {
    if (args.size() < 4) return Usage();
    std::optional<std::set<std::string>> enabled;
    if (args.size() > 4) enabled = std::set<std::string>(args.begin() + 4, args.end());
    const latency::TNetworkPart part =
        latency::NetworkPart(latency::ReadDescription(latency::ReadFile(args[1])),
                             static_cast<uint32_t>(std::stoul(args[2])),
                             static_cast<uint32_t>(std::stoul(args[3])), enabled);
    std::printf("network part: %.1f ms (%s)\n", part.Milliseconds(), part.Detail.c_str());
    return 0;
  }
  if ((mode != "pulse" && mode != "jack") || args.size() < 3) return Usage();

  uint32_t rate = 11025, period = 200;
  double seconds = 10, maxMs = -1, dropouts = 0, quietTone = 0;
  for (size_t i = 3; i + 1 < args.size(); i += 2) {
    if (args[i] == "--rate")
      rate = static_cast<uint32_t>(std::stoul(args[i + 1]));
    else if (args[i] == "--period")
      period = static_cast<uint32_t>(std::stoul(args[i + 1]));
    else if (args[i] == "--seconds")
      seconds = std::stod(args[i + 1]);
    else if (args[i] == "--max-ms")
      maxMs = std::stod(args[i + 1]);
    else if (args[i] == "--dropouts")
      dropouts = std::stod(args[i + 1]);
    else if (args[i] == "--quiet-tone" && mode == "pulse")
      quietTone = std::stod(args[i + 1]);
    else
      return Usage();
  }
  const std::string work = TempDir();
  const std::string program = Absolute(args[1]), description = Absolute(args[2]);
  if (quietTone > 0) {
    const latency::TQuietRun run =
        latency::QuietTonePulse(program, description, work, rate, period, quietTone, seconds);
    std::cout << latency::Describe(run);
    std::system(("rm -rf '" + work + "'").c_str());
    if (!run.Failure.empty() || !run.Before.Failure.empty()) return 1;
    return run.Silent() || run.Grew() ? 4 : 0;
  }
  if (dropouts > 0) {
    const latency::TDropoutRun run =
        mode == "pulse" ? latency::DropoutsPulse(program, description, work, rate, period, dropouts)
                        : latency::DropoutsJack(program, description, work, dropouts);
    std::cout << latency::Describe(run);
    std::system(("rm -rf '" + work + "'").c_str());
    if (!run.Failure.empty()) return 1;
    const bool uncounted = run.Uncounted();
    return run.GapsAfter(10) > 0 || uncounted ? 3 : 0;
  }
  const latency::TMeasurement m =
      mode == "pulse" ? latency::MeasurePulse(program, description, work, rate, period, seconds)
                      : latency::MeasureJack(program, description, work, seconds);
  std::cout << latency::Describe(m);
  std::system(("rm -rf '" + work + "'").c_str());
  if (!m.Failure.empty()) return 1;
  if (maxMs >= 0 && m.Milliseconds() > maxMs) {
    std::cout << "above the limit of " << maxMs << " ms\n";
    return 2;
  }
  return 0;
}
