// Helpers of the end-to-end tests on real sound servers (the device tests
// and the program tests): the fixture's server directory, tones and their
// WAV files, raw recordings, and a JACK client that plays into a port of
// Overtoner and records two of its ports.
#pragma once

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace e2etest {

inline std::string Env(const char* Name) {
  const char* v = std::getenv(Name);
  return v ? v : "";
}

// Skips the test unless the fixture's server is up; says why otherwise.
#define REQUIRE_SERVER()                                                                         \
  do {                                                                                           \
    const std::string dir = e2etest::Env("OVT_E2E_DIR");                                         \
    if (dir.empty()) GTEST_SKIP() << "run through ctest (no sound server fixture)";              \
    std::ifstream why(dir + "/unavailable");                                                     \
    std::string reason;                                                                          \
    if (why) std::getline(why, reason);                                                          \
    if (!std::ifstream(dir + "/ready"))                                                          \
      GTEST_SKIP() << "sound server unavailable: " << (reason.empty() ? "not started" : reason); \
  } while (0)

// Seconds of a sine of Hz at Amplitude.
inline std::vector<float> Tone(uint32_t Rate, double Seconds, double Hz, double Amplitude) {
  std::vector<float> out(static_cast<size_t>(Rate * Seconds));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<float>(Amplitude * std::sin(2 * M_PI * Hz * double(i) / Rate));
  return out;
}

// A 16-bit stereo WAV file with Mono on both channels.
inline void WriteStereoWav(const std::string& Path, uint32_t Rate, const std::vector<float>& Mono) {
  std::vector<int16_t> data;
  for (float v : Mono) {
    const auto s = static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
    data.push_back(s);
    data.push_back(s);
  }
  std::ofstream out(Path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<uint32_t>(data.size() * 2);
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

// Left channel of a raw 16-bit stereo recording (parec's s16le output).
inline std::vector<float> ReadRawLeft(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::vector<float> left;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    int16_t v;
    std::memcpy(&v, &bytes[i], 2);
    left.push_back(v / 32768.0f);
  }
  return left;
}

// A JACK client of the test: plays a signal into Overtoner's input port and
// records its two output ports, in its process callback (preallocated, no
// locks).
class TJackProbe {
 public:
  // Signal gives the samples to play at the server's rate. Loop: they play
  // over and over from the start; else once, from Play() on.
  bool Open(const std::string& ClientName,
            const std::function<std::vector<float>(uint32_t Rate)>& Signal, bool Loop,
            std::string& Why) {
    jack_status_t status;
    FClient = jack_client_open(ClientName.c_str(), JackNoStartServer, &status);
    if (FClient == nullptr) {
      Why = "cannot connect to JACK (status " + std::to_string(status) + ")";
      return false;
    }
    FRate = jack_get_sample_rate(FClient);
    FSignal = Signal(FRate);
    FLoop = Loop && !FSignal.empty();
    FPlaying.store(FLoop);
    FOut = jack_port_register(FClient, "play", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    FRec[0] = jack_port_register(FClient, "rec0", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    FRec[1] = jack_port_register(FClient, "rec1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    for (auto& r : FRecorded) r.assign(static_cast<size_t>(FRate) * 20, 0.0f);
    jack_set_process_callback(FClient, &TJackProbe::Process, this);
    return jack_activate(FClient) == 0;
  }
  ~TJackProbe() {
    if (FClient) jack_client_close(FClient);
  }
  TJackProbe() = default;
  TJackProbe(const TJackProbe&) = delete;
  TJackProbe& operator=(const TJackProbe&) = delete;

  uint32_t Rate() const { return FRate; }
  // Waits (up to 30 s) for the ports of a client named Overtoner... and
  // connects them.
  bool Wire(std::string& Why) {
    for (int attempt = 0; attempt < 300; ++attempt) {
      const char** in = jack_get_ports(FClient, "^Overtoner[^:]*:inport 0$", nullptr, 0);
      const char** out = jack_get_ports(FClient, "^Overtoner[^:]*:outport [01]$", nullptr, 0);
      const bool found = in && in[0] && out && out[0] && out[1];
      const bool ok = found && jack_connect(FClient, jack_port_name(FOut), in[0]) == 0 &&
                      jack_connect(FClient, out[0], jack_port_name(FRec[0])) == 0 &&
                      jack_connect(FClient, out[1], jack_port_name(FRec[1])) == 0;
      if (in) jack_free(in);
      if (out) jack_free(out);
      if (ok) return true;
      if (found) {
        Why = "cannot connect to Overtoner's JACK ports";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Why = "Overtoner's JACK ports did not appear";
    return false;
  }
  void Play() { FPlaying.store(true); }
  // A signal played once has been played to its end.
  bool Played() const { return !FLoop && FPlayed.load() >= FSignal.size(); }
  void StartRecording() { FRecording.store(true); }
  void StopRecording() { FRecording.store(false); }
  std::vector<float> Recorded(int Port) const {
    const size_t n = FFrames.load();
    return std::vector<float>(FRecorded[Port].begin(),
                              FRecorded[Port].begin() + static_cast<long>(n));
  }

 private:
  static int Process(jack_nframes_t Frames, void* Arg) {
    auto* self = static_cast<TJackProbe*>(Arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(self->FOut, Frames));
    const std::vector<float>& signal = self->FSignal;
    const bool playing = self->FPlaying.load();
    size_t at = self->FPlayed.load();
    for (jack_nframes_t i = 0; i < Frames; ++i) {
      if (self->FLoop && at == signal.size()) at = 0;
      out[i] = playing && at < signal.size() ? signal[at++] : 0.0f;
    }
    self->FPlayed.store(at);
    if (self->FRecording.load()) {
      const size_t done = self->FFrames.load();
      const size_t n = std::min<size_t>(Frames, self->FRecorded[0].size() - done);
      for (int p = 0; p < 2; ++p) {
        auto* in = static_cast<const float*>(jack_port_get_buffer(self->FRec[p], Frames));
        std::copy_n(in, n, self->FRecorded[p].begin() + static_cast<long>(done));
      }
      self->FFrames.store(done + n);
    }
    return 0;
  }

  jack_client_t* FClient = nullptr;
  jack_port_t* FOut = nullptr;
  jack_port_t* FRec[2] = {nullptr, nullptr};
  uint32_t FRate = 0;
  std::vector<float> FSignal;
  bool FLoop = false;
  std::atomic<bool> FPlaying{false};
  std::atomic<size_t> FPlayed{0};
  std::vector<float> FRecorded[2];
  std::atomic<size_t> FFrames{0};
  std::atomic<bool> FRecording{false};
};

}  // namespace e2etest
