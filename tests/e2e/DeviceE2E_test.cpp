// End-to-end tests of the device components on real sound servers started by
// the CTest fixtures (see CMakeLists.txt beside this file): a tone played into
// PulseAudio's virtual capture device comes out of a capture -> render pair
// on the virtual output device; a tone fed into the duplex device's JACK
// input port comes out of both of its output ports, at the network's rate and
// at another server rate (the resampler at work). Timing on a loaded machine
// varies, so the checks are on frequency and level with tolerance.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "E2EKit.h"
#include "TALASIOAudioDevice.h"
#include "TALAudioDeviceError.h"
#include "TALDSAudioIn.h"
#include "TALDSAudioOut.h"
#include "devices/DeviceTestUtil.h"

extern char** environ;

namespace {

using namespace e2etest;

// The loud middle of a recording: from the first to the last 50 ms block
// whose level is above Threshold, less Margin seconds at each end.
std::vector<float> ToneSection(const std::vector<float>& S, double Rate, double Threshold,
                               double Margin) {
  const size_t block = static_cast<size_t>(Rate / 20);
  size_t first = S.size(), last = 0;
  for (size_t b = 0; b + block <= S.size(); b += block) {
    std::vector<float> part(S.begin() + b, S.begin() + b + block);
    if (Rms(part) > Threshold) {
      first = std::min(first, b);
      last = b + block;
    }
  }
  const size_t margin = static_cast<size_t>(Margin * Rate);
  if (first >= last || last - first <= 2 * margin) return {};
  return std::vector<float>(S.begin() + first + margin, S.begin() + last - margin);
}

// The tone's frequency as most quarter seconds of the section show it: a
// moment in which the device underran (silence) or dropped frames on a busy
// machine spoils only the quarters it falls in, while a wrong rate shows in
// all of them.
double SteadyToneFrequency(const std::vector<float>& S, double Rate) {
  const size_t window = static_cast<size_t>(Rate / 4);
  std::vector<double> found;
  for (size_t at = 0; at + window <= S.size(); at += window)
    found.push_back(ToneFrequency(std::vector<float>(S.begin() + static_cast<long>(at),
                                                     S.begin() + static_cast<long>(at + window)),
                                  Rate));
  if (found.empty()) return ToneFrequency(S, Rate);
  std::nth_element(found.begin(), found.begin() + static_cast<long>(found.size() / 2), found.end());
  return found[found.size() / 2];
}

// Gaps of digital silence (at least 5 ms) inside a section: underruns.
int SilentGaps(const std::vector<float>& S, double Rate) {
  const size_t minGap = static_cast<size_t>(Rate / 200);
  int gaps = 0;
  size_t run = 0;
  for (float v : S) {
    if (v == 0.0f) {
      if (++run == minGap) ++gaps;
    } else {
      run = 0;
    }
  }
  return gaps;
}

// A child process of the test; ended by its own id.
class TChild {
 public:
  explicit TChild(const std::vector<std::string>& Args) {
    std::vector<char*> argv;
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&FPid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) FPid = -1;
  }
  ~TChild() { Stop(); }
  bool Started() const { return FPid > 0; }
  // Waits up to Timeout for the process to end by itself.
  bool Wait(std::chrono::seconds Timeout) {
    const auto end = std::chrono::steady_clock::now() + Timeout;
    while (FPid > 0 && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return FPid <= 0;
  }
  void Stop() {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    if (!Wait(std::chrono::seconds(5))) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    FPid = -1;
  }

 private:
  pid_t FPid = -1;
};

// Collects device errors; a test fails on any.
class ErrorLog {
 public:
  ErrorLog() {
    SetAudioDeviceErrorHandler([this](const EAudioDeviceError& e) {
      std::lock_guard<std::mutex> lock(FMutex);
      FErrors.push_back(e.what());
    });
  }
  ~ErrorLog() { SetAudioDeviceErrorHandler({}); }
  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FErrors;
  }

 private:
  std::mutex FMutex;
  std::vector<std::string> FErrors;
};

TEST(PulseE2E, CaptureRenderPairPassesAToneAt11025Hz) {
  REQUIRE_SERVER();
  const std::string dir = Env("OVT_E2E_DIR");
  ErrorLog errors;
  TComponentPtr<TComponent> owner(new TComponent(nullptr));
  auto* in = new TALDSAudioIn(owner.get());
  in->SetName("ALDSAudioIn1");
  in->AudioFormat()->SetBufferSize(200);
  auto* out = new TALDSAudioOut(owner.get());
  out->SetName("ALDSAudioOut1");
  in->OutputPin()->Connect(out->InputPin());
  in->Loaded();
  out->Loaded();
  ASSERT_TRUE(in->DeviceActive()) << (errors.Errors().empty() ? "" : errors.Errors()[0]);
  ASSERT_TRUE(out->DeviceActive()) << (errors.Errors().empty() ? "" : errors.Errors()[0]);
  EXPECT_EQ(in->DeviceRate(), 11025u);

  const std::string recording = dir + "/recorded.raw";
  TChild recorder({"sh", "-c",
                   "exec parec -d virtout.monitor --rate=11025 --channels=2 --format=s16le "
                   "--latency-msec=20 > '" +
                       recording + "'"});
  ASSERT_TRUE(recorder.Started());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string tone = dir + "/tone.wav";
  WriteStereoWav(tone, 11025, Tone(11025, 4.0, 440, 0.5));
  TChild player({"paplay", "-d", "virtin", tone});
  ASSERT_TRUE(player.Started());
  EXPECT_TRUE(player.Wait(std::chrono::seconds(60))) << "paplay did not finish";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  recorder.Stop();
  owner.reset();

  const std::vector<float> left = ReadRawLeft(recording);
  ASSERT_GT(left.size(), 11025u) << "nothing recorded";
  std::vector<float> section = ToneSection(left, 11025, 0.05, 0.3);
  ASSERT_GT(section.size(), 11025u) << "no tone came out (recorded " << left.size() << " frames)";
  EXPECT_NEAR(SteadyToneFrequency(section, 11025), 440.0, 3.0)
      << SilentGaps(section, 11025) << " gaps of silence in the tone";
  EXPECT_NEAR(Rms(section), 0.5 / std::sqrt(2.0), 0.08);
  EXPECT_TRUE(errors.Errors().empty()) << errors.Errors()[0];
}

TEST(JackE2E, DuplexDevicePassesAToneFromItsInputToBothOutputs) {
  REQUIRE_SERVER();
  const uint32_t serverRate = static_cast<uint32_t>(std::atoi(Env("OVT_E2E_RATE").c_str()));
  ErrorLog errors;
  TComponentPtr<TComponent> owner(new TComponent(nullptr));
  auto* device = new TALASIOAudioDevice(owner.get());
  device->SetName("ALASIOAudioDevice1");
  auto* source = static_cast<TALOWAudioSourcePin*>(device->OutputPins()->Pins(0));
  source->Connect(static_cast<TOWSinkPin*>(device->InputPins()->Pins(0)));
  source->Connect(static_cast<TOWSinkPin*>(device->InputPins()->Pins(1)));
  device->Loaded();
  ASSERT_TRUE(device->DeviceActive()) << (errors.Errors().empty() ? "" : errors.Errors()[0]);
  EXPECT_EQ(device->DeviceRate(), serverRate);
  EXPECT_EQ(device->NetworkRate(), 44100u);

  TJackProbe probe;
  std::string why;
  // A steady 440 Hz tone: one second of it, over and over.
  ASSERT_TRUE(probe.Open(
      "ovt-probe", [](uint32_t Rate) { return Tone(Rate, 1.0, 440, 0.5); }, true, why))
      << why;
  ASSERT_EQ(probe.Rate(), serverRate);
  ASSERT_TRUE(probe.Wire(why)) << why;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  probe.StartRecording();
  std::this_thread::sleep_for(std::chrono::seconds(4));
  probe.StopRecording();
  owner.reset();

  for (int port = 0; port < 2; ++port) {
    SCOPED_TRACE("output port " + std::to_string(port));
    std::vector<float> recorded = probe.Recorded(port);
    ASSERT_GT(recorded.size(), serverRate) << "nothing recorded";
    std::vector<float> section = ToneSection(recorded, serverRate, 0.05, 0.2);
    ASSERT_GT(section.size(), serverRate / 2) << "no tone came out";
    EXPECT_NEAR(SteadyToneFrequency(section, serverRate), 440.0, 3.0)
        << SilentGaps(section, serverRate) << " gaps of silence in the tone";
    EXPECT_NEAR(Rms(section), 0.5 / std::sqrt(2.0), 0.08);
  }
  EXPECT_TRUE(errors.Errors().empty()) << errors.Errors()[0];
}

}  // namespace
