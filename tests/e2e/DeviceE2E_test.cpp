// End-to-end tests of the device components on real sound servers started by
// the CTest fixtures (see CMakeLists.txt beside this file): a tone played into
// PulseAudio's virtual capture device comes out of a capture -> render pair
// on the virtual output device; a tone fed into the duplex device's JACK
// input port comes out of both of its output ports, at the network's rate and
// at another server rate (the resampler at work). Timing on a loaded machine
// varies, so the checks are on frequency and level with tolerance.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TALASIOAudioDevice.h"
#include "TALAudioDeviceError.h"
#include "TALDSAudioIn.h"
#include "TALDSAudioOut.h"

extern char** environ;

namespace {

std::string Env(const char* Name) {
  const char* v = std::getenv(Name);
  return v ? v : "";
}

// Skips the test unless the fixture's server is up; says why otherwise.
#define REQUIRE_SERVER()                                                                         \
  do {                                                                                           \
    const std::string dir = Env("OVT_E2E_DIR");                                                  \
    if (dir.empty()) GTEST_SKIP() << "run through ctest (no sound server fixture)";              \
    std::ifstream why(dir + "/unavailable");                                                     \
    std::string reason;                                                                          \
    if (why) std::getline(why, reason);                                                          \
    if (!std::ifstream(dir + "/ready"))                                                          \
      GTEST_SKIP() << "sound server unavailable: " << (reason.empty() ? "not started" : reason); \
  } while (0)

// The frequency of a tone by counting rising zero crossings.
double ToneFrequency(const std::vector<float>& S, double Rate) {
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = 1; i < S.size(); ++i)
    if (S[i - 1] < 0 && S[i] >= 0) {
      if (crossings++ == 0) first = i;
      last = i;
    }
  return crossings < 2 ? 0 : (crossings - 1) * Rate / double(last - first);
}

double Rms(const std::vector<float>& S) {
  double sum = 0;
  for (float v : S) sum += double(v) * v;
  return S.empty() ? 0 : std::sqrt(sum / S.size());
}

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

void WriteToneWav(const std::string& Path, uint32_t Rate, double Seconds, double Amplitude) {
  const uint32_t frames = static_cast<uint32_t>(Rate * Seconds);
  std::vector<int16_t> data;
  for (uint32_t f = 0; f < frames; ++f) {
    const auto v =
        static_cast<int16_t>(std::lround(Amplitude * 32767 * std::sin(2 * M_PI * 440 * f / Rate)));
    data.push_back(v);
    data.push_back(v);
  }
  std::ofstream out(Path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(data.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(Rate);
  u32(Rate * 4);
  u16(4);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(data.data()), bytes);
}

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
  WriteToneWav(tone, 11025, 4.0, 0.5);
  TChild player({"paplay", "-d", "virtin", tone});
  ASSERT_TRUE(player.Started());
  EXPECT_TRUE(player.Wait(std::chrono::seconds(60))) << "paplay did not finish";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  recorder.Stop();
  owner.reset();

  std::ifstream raw(recording, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), {});
  std::vector<float> left;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    int16_t v;
    std::memcpy(&v, &bytes[i], 2);
    left.push_back(v / 32768.0f);
  }
  ASSERT_GT(left.size(), 11025u) << "nothing recorded";
  std::vector<float> section = ToneSection(left, 11025, 0.05, 0.3);
  ASSERT_GT(section.size(), 11025u) << "no tone came out (recorded " << left.size() << " frames)";
  EXPECT_NEAR(ToneFrequency(section, 11025), 440.0, 3.0);
  EXPECT_NEAR(Rms(section), 0.5 / std::sqrt(2.0), 0.08);
  EXPECT_TRUE(errors.Errors().empty()) << errors.Errors()[0];
}

// A JACK client of the test: plays a 440 Hz tone into one port and records
// two ports, in its process callback (preallocated, no locks).
class TJackProbe {
 public:
  bool Open(std::string& Why) {
    jack_status_t status;
    FClient = jack_client_open("ovt-probe", JackNoStartServer, &status);
    if (FClient == nullptr) {
      Why = "cannot connect to JACK (status " + std::to_string(status) + ")";
      return false;
    }
    FRate = jack_get_sample_rate(FClient);
    FTone = jack_port_register(FClient, "tone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    FRec[0] = jack_port_register(FClient, "rec0", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    FRec[1] = jack_port_register(FClient, "rec1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    for (auto& r : FRecorded) r.assign(static_cast<size_t>(FRate) * 20, 0.0f);
    jack_set_process_callback(FClient, &TJackProbe::Process, this);
    return jack_activate(FClient) == 0;
  }
  ~TJackProbe() {
    if (FClient) jack_client_close(FClient);
  }
  uint32_t Rate() const { return FRate; }
  // Connects the device's ports (client name prefix "Overtoner").
  bool Wire(std::string& Why) {
    const char** in = jack_get_ports(FClient, "^Overtoner[^:]*:inport 0$", nullptr, 0);
    const char** out = jack_get_ports(FClient, "^Overtoner[^:]*:outport [01]$", nullptr, 0);
    bool ok = in && in[0] && out && out[0] && out[1];
    if (!ok) Why = "the device's JACK ports were not found";
    if (ok) {
      ok = jack_connect(FClient, jack_port_name(FTone), in[0]) == 0 &&
           jack_connect(FClient, out[0], jack_port_name(FRec[0])) == 0 &&
           jack_connect(FClient, out[1], jack_port_name(FRec[1])) == 0;
      if (!ok) Why = "cannot connect to the device's ports";
    }
    if (in) jack_free(in);
    if (out) jack_free(out);
    return ok;
  }
  void StartRecording() { FRecording.store(true); }
  void StopRecording() { FRecording.store(false); }
  std::vector<float> Recorded(int Port) const {
    const size_t n = FFrames.load();
    return std::vector<float>(FRecorded[Port].begin(), FRecorded[Port].begin() + n);
  }

 private:
  static int Process(jack_nframes_t Frames, void* Arg) {
    auto* self = static_cast<TJackProbe*>(Arg);
    auto* tone = static_cast<float*>(jack_port_get_buffer(self->FTone, Frames));
    for (jack_nframes_t i = 0; i < Frames; ++i)
      tone[i] =
          static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * double(self->FPhase++) / self->FRate));
    if (self->FRecording.load()) {
      size_t at = self->FFrames.load();
      const size_t n = std::min<size_t>(Frames, self->FRecorded[0].size() - at);
      for (int p = 0; p < 2; ++p) {
        auto* in = static_cast<const float*>(jack_port_get_buffer(self->FRec[p], Frames));
        std::copy_n(in, n, self->FRecorded[p].begin() + at);
      }
      self->FFrames.store(at + n);
    }
    return 0;
  }

  jack_client_t* FClient = nullptr;
  jack_port_t* FTone = nullptr;
  jack_port_t* FRec[2] = {nullptr, nullptr};
  uint32_t FRate = 0;
  uint64_t FPhase = 0;
  std::vector<float> FRecorded[2];
  std::atomic<size_t> FFrames{0};
  std::atomic<bool> FRecording{false};
};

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
  ASSERT_TRUE(probe.Open(why)) << why;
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
    EXPECT_NEAR(ToneFrequency(section, serverRate), 440.0, 3.0);
    EXPECT_NEAR(Rms(section), 0.5 / std::sqrt(2.0), 0.08);
  }
  EXPECT_TRUE(errors.Errors().empty()) << errors.Errors()[0];
}

}  // namespace
