// End-to-end tests of the device components on real sound servers started
// around each test (see CMakeLists.txt beside this file): a tone played into
// PulseAudio's virtual capture device comes out of a capture -> render pair
// on the virtual output device; a tone fed into the duplex device's JACK
// input port comes out of both of its output ports, at the network's rate and
// at another server rate (the resampler at work). Timing on a loaded machine
// varies, so the checks are on frequency and level with tolerance.
//
// The delay the devices add is measured too: on JACK sample-aligned, with
// clicks played and recorded on one frame count (less the delay JACK's own
// graph adds, measured through a plain wire client); on PulseAudio as the
// server's reported latency of the playback stream plus the queue. The
// figures are printed; the checks allow for the cushion a busy machine grows.
// On PulseAudio the playback side is measured so (queue and server); the
// capture side hands over one 200-frame fragment at a time.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

#include "ClassLibError.h"
#include "E2EKit.h"
#include "TALASIOAudioDevice.h"
#include "TALAudioDeviceError.h"
#include "TALDSAudioIn.h"
#include "TALDSAudioOut.h"
#include "TALPulseBackend.h"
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

// The latency the server configured for its sink named Sink, in ms, as
// `pactl list sinks` reports it (negative when not found).
// The server the fixture started (pulse, jack or pipewire).
bool OnPipeWire() {
  return Env("OVT_E2E_SERVER") == "pipewire";
}

// The frames a PulseAudio server grants for a request or fragment of Asked
// frames at Rate: PulseAudio grants what is asked; PipeWire's PulseAudio
// service runs its graph (at 48000 Hz here) in quanta of a power of two
// frames and rounds a stream's request up to one.
uint32_t GrantedFrames(uint32_t Asked, uint32_t Rate) {
  if (!OnPipeWire()) return Asked;
  uint32_t quantum = 1;
  while (uint64_t{quantum} * Rate < uint64_t{Asked} * 48000) quantum *= 2;
  return static_cast<uint32_t>((uint64_t{quantum} * Rate + 24000) / 48000);
}

double ConfiguredSinkLatencyMs(const std::string& Sink) {
  FILE* pipe = popen("pactl list sinks 2>/dev/null", "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char chunk[4096];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) text.append(chunk, n);
  pclose(pipe);
  const size_t name = text.find("Name: " + Sink + "\n");
  if (name == std::string::npos) return -1;
  const size_t at = text.find("configured ", name);
  if (at == std::string::npos) return -1;
  return std::atof(text.c_str() + at + std::strlen("configured ")) / 1000.0;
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

// The real-time priorities of the threads of process Pid ("self" for this
// one), 0 for a thread at normal priority, as ps shows them.
std::vector<int> ThreadPriorities(const std::string& Pid) {
  std::vector<int> priorities;
  FILE* ps = popen(
      ("ps -L -o rtprio= -p " + (Pid == "self" ? std::to_string(getpid()) : Pid)).c_str(), "r");
  if (ps == nullptr) return priorities;
  char line[64];
  while (std::fgets(line, sizeof line, ps) != nullptr) priorities.push_back(std::atoi(line));
  pclose(ps);
  return priorities;
}

// While the devices run: no thread of this process runs above the sound
// server's own real-time threads (the lowest of them), and none runs in
// real time where the server runs none (jackd --no-realtime). The library's
// own thread may run at the server's priority (PipeWire's JACK library
// does); ours run below it.
void ExpectNoThreadAboveTheServer() {
  std::ifstream pids(Env("OVT_E2E_DIR") + "/server.pid");
  int server = 0;  // the lowest real-time priority among the server's threads
  for (std::string pid; pids >> pid;)
    for (int p : ThreadPriorities(pid))
      if (p > 0 && (server == 0 || p < server)) server = p;
  const std::vector<int> ours = ThreadPriorities("self");
  ASSERT_FALSE(ours.empty());
  for (int p : ours) EXPECT_LE(p, server) << "a thread of the program outranks the server's";
  std::printf("server's threads at %d, the program's at most %d\n", server,
              *std::max_element(ours.begin(), ours.end()));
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

// Records what a client of the PulseAudio backend is given, and plays
// silence; counts the gaps the server reports.
class TCountingClient : public IALAudioClient {
 public:
  void Process(const float*, float* Output, uint32_t Frames) noexcept override {
    FFrames.fetch_add(Frames);
    if (Output != nullptr) std::memset(Output, 0, sizeof(float) * Frames * 2);
  }
  void StreamFailed(const std::string&) noexcept override { FFailed.store(true); }
  void ServerDropout() noexcept override { FDropouts.fetch_add(1); }
  uint64_t Frames() const { return FFrames.load(); }
  uint64_t Dropouts() const { return FDropouts.load(); }
  bool Failed() const { return FFailed.load(); }

 private:
  std::atomic<uint64_t> FFrames{0};
  std::atomic<uint64_t> FDropouts{0};
  std::atomic<bool> FFailed{false};
};

// A recording (parec's raw 16-bit stereo) holds more than a second of a
// steady 440 Hz tone on its left channel; Section is that tone.
void ExpectRecordedTone(const std::string& Recording, uint32_t Rate, std::vector<float>& Section) {
  const std::vector<float> left = ReadRawLeft(Recording);
  ASSERT_GT(left.size(), Rate) << "nothing recorded";
  Section = ToneSection(left, Rate, 0.05, 0.3);
  ASSERT_GT(Section.size(), Rate) << "no tone came out (recorded " << left.size() << " frames)";
  EXPECT_NEAR(SteadyToneFrequency(Section, Rate), 440.0, 3.0)
      << SilentGaps(Section, Rate) << " gaps of silence in the tone";
}

TEST(PulseE2E, BackendOpensTheServersDefaultsByNameWithSmallBuffers) {
  REQUIRE_SERVER();
  std::unique_ptr<TALAudioBackend> backend = CreatePulseBackend();
  // Both null sinks and their monitors, listed by the server's names; the
  // defaults are the ones the fixture set.
  std::vector<std::string> outputs, inputs, defaults;
  for (const TALAudioDeviceInfo& d : backend->Devices()) {
    if (d.OutputChannels > 0) outputs.push_back(d.Name);
    if (d.InputChannels > 0) inputs.push_back(d.Name);
    if (d.IsDefaultOutput || d.IsDefaultInput) defaults.push_back(d.Name);
  }
  std::sort(outputs.begin(), outputs.end());
  std::sort(inputs.begin(), inputs.end());
  std::sort(defaults.begin(), defaults.end());
  EXPECT_EQ(outputs, (std::vector<std::string>{"virtin", "virtout"}));
  EXPECT_EQ(inputs, (std::vector<std::string>{"virtin.monitor", "virtout.monitor"}));
  EXPECT_EQ(defaults, (std::vector<std::string>{"virtin.monitor", "virtout"}));

  const uint32_t period = 200;
  TCountingClient player, recorder, named;
  TALStreamRequest play;
  play.OutputChannels = 2;
  play.SampleRate = 11025;
  play.PeriodFrames = period;
  play.StreamName = "ovt-e2e-play";
  TALStreamRequest record = play;
  record.OutputChannels = 0;
  record.InputChannels = 2;
  record.StreamName = "ovt-e2e-record";
  std::unique_ptr<TALAudioStream> out = backend->Open(play, player);
  std::unique_ptr<TALAudioStream> in = backend->Open(record, recorder);
  // No name: the server's own default sink and source.
  EXPECT_EQ(out->DeviceName(), "virtout");
  EXPECT_EQ(in->DeviceName(), "virtin.monitor");
  EXPECT_EQ(out->SampleRate(), 11025u);
  // A named device opens that one, even where descriptions would be alike.
  play.DeviceName = "virtin";
  std::unique_ptr<TALAudioStream> other = backend->Open(play, named);
  EXPECT_EQ(other->DeviceName(), "virtin");
  // (PipeWire's PulseAudio service opens its default sink for a name it does
  // not know; the components only ever ask for names the server listed.)
  play.DeviceName = "no-such-sink";
  if (!OnPipeWire()) {
    EXPECT_THROW(backend->Open(play, named), EInOutError);
  }

  // The buffering asked for: early requests, requests and capture fragments
  // of a quarter period (on PulseAudio the device's own block is one
  // request), and a period and a quarter queued for the stream. The stream's
  // period is then the quarter period.
  const TALAudioStream::TBuffering outBuffers = out->Buffering();
  const TALAudioStream::TBuffering inBuffers = in->Buffering();
  std::printf("granted: playback target %u, request %u; capture fragment %u frames\n",
              outBuffers.TargetFrames, outBuffers.RequestFrames, inBuffers.FragmentFrames);
  const uint32_t step = GrantedFrames(period / 4, 11025);
  EXPECT_EQ(outBuffers.RequestFrames, step);
  EXPECT_EQ(inBuffers.FragmentFrames, step);
  // (The server rounds the target to its own granularity.)
  EXPECT_NEAR(outBuffers.TargetFrames, 1.25 * period, 0.1 * period);
  EXPECT_EQ(out->PeriodFrames(), step);
  EXPECT_EQ(in->PeriodFrames(), step);

  out->Start();
  in->Start();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // Both run (a busy machine may hold the server back; the monitor of a null
  // sink that nothing plays into renders ahead in large, rare chunks).
  EXPECT_TRUE(WaitFor([&] { return player.Frames() > 11025u / 4; }, std::chrono::seconds(8)))
      << "played " << player.Frames() << " frames";
  EXPECT_TRUE(WaitFor([&] { return recorder.Frames() > 11025u / 4; }, std::chrono::seconds(8)))
      << "captured " << recorder.Frames() << " frames";
  // The playback latency the server reports stays near what was asked for:
  // the target length plus the sink's own buffer. (What it reports for the
  // capture is printed only: a null sink's monitor reports the render-ahead
  // of the sink it monitors, which is no delay of the frames captured.)
  double outMs = 0, inMs = 0;
  for (int i = 0; i < 10; ++i) {
    outMs = std::max(outMs, out->ServerLatency().count() / 1000.0);
    inMs = std::max(inMs, in->ServerLatency().count() / 1000.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::printf("server latency: playback %.1f ms, capture %.1f ms (at most, over 0.5 s)\n", outMs,
              inMs);
  EXPECT_GE(outMs, 0.0);
  EXPECT_GE(inMs, 0.0);
  // An underflow on a busy machine raises the target by what it took (the
  // sink's block stays one request).
  const double growthMs =
      (double(out->Buffering().TargetFrames) - outBuffers.TargetFrames) * 1000.0 / 11025;
  std::printf("%llu underflows raised the playback target by %.1f ms\n",
              static_cast<unsigned long long>(player.Dropouts()), growthMs);
  EXPECT_LT(outMs, 2.5 * period * 1000.0 / 11025 + growthMs);
  // The sink's own block follows the playback stream's request: a quarter
  // period, not the server's least block (half a millisecond, which keeps
  // the server and the client waking thousands of times a second).
  const double blockMs = ConfiguredSinkLatencyMs("virtout");
  std::printf("the output sink's configured latency: %.1f ms\n", blockMs);
  // (PipeWire runs every node in the graph's quantum and reports none.)
  if (!OnPipeWire()) {
    EXPECT_GT(blockMs, 0.2 * period * 1000.0 / 11025);
    EXPECT_LT(blockMs, 0.5 * period * 1000.0 / 11025);
  }
  out->Stop();
  in->Stop();
  const uint64_t stopped = player.Frames();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(player.Frames(), stopped) << "a stopped stream kept calling";
  EXPECT_FALSE(player.Failed() || recorder.Failed());
}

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
  const uint32_t grantedTarget = out->ServerBuffering().TargetFrames;

  const std::string recording = dir + "/recorded.raw";
  TChild recorder({"sh", "-c",
                   "exec parec -d virtout.monitor --rate=11025 --channels=2 --format=s16le "
                   "--latency-msec=20 > '" +
                       recording + "'"});
  ASSERT_TRUE(recorder.Started());
  EXPECT_EQ(in->OpenedBackend(), "PulseAudio");
  EXPECT_EQ(in->OpenedDevice(), "virtin.monitor");
  EXPECT_EQ(out->OpenedDevice(), "virtout");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string tone = dir + "/tone.wav";
  WriteStereoWav(tone, 11025, Tone(11025, 4.0, 440, 0.5));
  TChild player({"paplay", "-d", "virtin", tone});
  ASSERT_TRUE(player.Started());
  // While the tone passes: the delay the playback side adds (the queue and
  // the server's reported playback latency), and what the server reports for
  // the capture. (A null sink's monitor reports the render-ahead of the sink
  // it monitors, up to seconds while paplay joins, though its frames reach
  // the capture as soon as they are rendered: it is printed, not checked.)
  std::vector<double> delays;
  double inMs = 0, queueMs = 0, outMs = 0;
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double a = in->ServerLatency().count() / 1000.0;
    const double q = out->Playback().QueuedFrames() * 1000.0 / 11025;
    const double b = out->ServerLatency().count() / 1000.0;
    if (a < 0 || b < 0) continue;
    inMs += a;
    queueMs += q;
    outMs += b;
    delays.push_back(q + b);
  }
  EXPECT_TRUE(player.Wait(std::chrono::seconds(60))) << "paplay did not finish";
  ExpectNoThreadAboveTheServer();
  ASSERT_FALSE(delays.empty()) << "the server reported no latency";
  const double n = static_cast<double>(delays.size());
  std::sort(delays.begin(), delays.end());
  const TALAudioStream::TBuffering capture = in->ServerBuffering();
  std::printf(
      "playback side: median %.1f ms, max %.1f ms (queue %.1f + server %.1f ms on average); "
      "capture fragments of %u frames (%.1f ms), server reports %.1f ms on average; cushion %u "
      "frames, %llu underruns, %llu silent frames\n",
      delays[delays.size() / 2], delays.back(), queueMs / n, outMs / n, capture.FragmentFrames,
      capture.FragmentFrames * 1000.0 / 11025, inMs / n, out->Playback().CushionFrames(),
      static_cast<unsigned long long>(out->Playback().Underruns()),
      static_cast<unsigned long long>(out->Playback().UnderrunFrames()));
  // A queue of about the cushion and the playback target with the sink's own
  // buffer; each underrun on a busy machine adds a period of cushion, and
  // each underflow of the server's buffer raises its target.
  const double periodMs = 200 * 1000.0 / 11025;
  const double cushionGrowth =
      (out->Playback().CushionFrames() - TALDSAudioOut::DevicePeriodFrames) * 1000.0 / 11025;
  const double targetGrowth =
      (double(out->ServerBuffering().TargetFrames) - grantedTarget) * 1000.0 / 11025;
  EXPECT_LT(delays[delays.size() / 2], 5 * periodMs + cushionGrowth + targetGrowth)
      << out->ServerDropouts() << " underflows of the server's buffer";
  EXPECT_EQ(capture.FragmentFrames, GrantedFrames(50, 11025));
  // The server asks for a quarter of the network's buffer at a time: the
  // cushion holds one and a half buffers at least.
  EXPECT_GE(out->Playback().CushionFrames(), 300u);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  recorder.Stop();
  owner.reset();

  std::vector<float> section;
  ASSERT_NO_FATAL_FAILURE(ExpectRecordedTone(recording, 11025, section));
  EXPECT_NEAR(Rms(section), 0.5 / std::sqrt(2.0), 0.08);
  EXPECT_TRUE(errors.Errors().empty()) << errors.Errors()[0];
}

// A duplex device of Owner whose input channel feeds both its outputs.
TALASIOAudioDevice* LoopedDuplexDevice(TComponent* Owner) {
  auto* device = new TALASIOAudioDevice(Owner);
  device->SetName("ALASIOAudioDevice1");
  auto* source = static_cast<TALOWAudioSourcePin*>(device->OutputPins()->Pins(0));
  source->Connect(static_cast<TOWSinkPin*>(device->InputPins()->Pins(0)));
  source->Connect(static_cast<TOWSinkPin*>(device->InputPins()->Pins(1)));
  return device;
}

TEST(JackE2E, DuplexDevicePassesAToneFromItsInputToBothOutputs) {
  REQUIRE_SERVER();
  const uint32_t serverRate = static_cast<uint32_t>(std::atoi(Env("OVT_E2E_RATE").c_str()));
  ErrorLog errors;
  TComponentPtr<TComponent> owner(new TComponent(nullptr));
  TALASIOAudioDevice* device = LoopedDuplexDevice(owner.get());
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
  ExpectNoThreadAboveTheServer();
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

// On the PipeWire rig, with the duplex device of Owner running: plays four
// seconds of a 440 Hz tone into the virtin sink and expects it to come out
// of virtout steadily, then frees the device.
void ExpectToneFromVirtinToVirtout(TComponentPtr<TComponent>& Owner, TALASIOAudioDevice* Device) {
  const std::string dir = Env("OVT_E2E_DIR");
  const std::string recording = dir + "/duplex.raw";
  TChild recorder({"sh", "-c",
                   "exec parec -d virtout.monitor --rate=44100 --channels=2 --format=s16le "
                   "--latency-msec=20 > '" +
                       recording + "'"});
  ASSERT_TRUE(recorder.Started());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string tone = dir + "/tone.wav";
  WriteStereoWav(tone, 44100, Tone(44100, 4.0, 440, 0.5));
  TChild player({"paplay", "-d", "virtin", tone});
  ASSERT_TRUE(player.Started());
  EXPECT_TRUE(player.Wait(std::chrono::seconds(60))) << "paplay did not finish";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  recorder.Stop();
  EXPECT_GT(Device->CallbackCount(), 0u);
  EXPECT_FALSE(Device->DeviceFailed());
  Owner.reset();

  std::vector<float> section;
  ASSERT_NO_FATAL_FAILURE(ExpectRecordedTone(recording, 44100, section));
}

// PipeWire as a desktop runs it: a source that a user records from (a
// remapped source of the virtin sink's monitor, as a microphone would be) and
// a default sink (virtout). With no port joined by hand, the duplex device
// takes its input from the physical capture port and plays to the default
// sink: a tone played into virtin comes out of virtout, steadily. (It once
// joined the remapped source's own inputs as its outputs, and the device
// then delivered nothing.)
TEST(PipeWireE2E, DuplexDeviceJoinsTheDesktopsSourceAndDefaultSink) {
  REQUIRE_SERVER();
  if (!OnPipeWire()) GTEST_SKIP() << "runs on PipeWire only";
  ASSERT_EQ(std::system("pactl load-module module-remap-source master=virtin.monitor >/dev/null"),
            0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ErrorLog errors;
  TComponentPtr<TComponent> owner(new TComponent(nullptr));
  TALASIOAudioDevice* device = LoopedDuplexDevice(owner.get());
  device->Loaded();
  ASSERT_TRUE(device->DeviceActive()) << (errors.Errors().empty() ? "" : errors.Errors()[0]);
  EXPECT_EQ(device->OpenedDevice(), "Remapped virtin.monitor source and virtout");
  ExpectToneFromVirtinToVirtout(owner, device);
  EXPECT_TRUE(errors.Errors().empty()) << errors.Errors()[0];
}

// A desktop whose microphone is no device (a virtual or a network source, or
// a monitor chosen as the default source): here the default source is the
// virtin sink's monitor, and no capture port is physical. With no port joined
// by hand, the duplex device takes its input from the default source and
// plays to the default sink: a tone played into virtin comes out of virtout.
// (It once joined no capture port and played silence until the user linked
// it by hand.)
TEST(PipeWireMonitorSourceE2E, DuplexDeviceJoinsADefaultSourceThatIsASinksMonitor) {
  REQUIRE_SERVER();
  if (!OnPipeWire()) GTEST_SKIP() << "runs on PipeWire only";
  ErrorLog errors;
  TComponentPtr<TComponent> owner(new TComponent(nullptr));
  TALASIOAudioDevice* device = LoopedDuplexDevice(owner.get());
  device->Loaded();
  ASSERT_TRUE(device->DeviceActive()) << (errors.Errors().empty() ? "" : errors.Errors()[0]);
  EXPECT_EQ(device->OpenedDevice(), "virtin and virtout");
  ExpectToneFromVirtinToVirtout(owner, device);
  EXPECT_TRUE(errors.Errors().empty()) << errors.Errors()[0];
}

// A JACK client that plays a click every Interval frames and records its
// input port on the same frame count, so that a click's delay through
// whatever is wired between them is exact to the sample.
class TJackClicker {
 public:
  ~TJackClicker() {
    if (FClient) jack_client_close(FClient);
  }
  bool Open(const std::string& Name, uint32_t Interval, std::string& Why) {
    FInterval = Interval;
    jack_status_t status;
    FClient = jack_client_open(Name.c_str(), JackNoStartServer, &status);
    if (FClient == nullptr) {
      Why = "cannot connect to JACK (status " + std::to_string(status) + ")";
      return false;
    }
    FRate = jack_get_sample_rate(FClient);
    FPeriod = jack_get_buffer_size(FClient);
    FPlay = jack_port_register(FClient, "play", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    FRec = jack_port_register(FClient, "rec", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    FRecorded.assign(static_cast<size_t>(FRate) * 30, 0.0f);
    jack_set_process_callback(FClient, &TJackClicker::Process, this);
    return jack_activate(FClient) == 0;
  }
  bool Connect(const std::string& From, const std::string& To) {
    return jack_connect(FClient, From.c_str(), To.c_str()) == 0;
  }
  bool Disconnect(const std::string& From, const std::string& To) {
    return jack_disconnect(FClient, From.c_str(), To.c_str()) == 0;
  }
  std::string PlayPort() const { return jack_port_name(FPlay); }
  std::string RecPort() const { return jack_port_name(FRec); }
  uint32_t Rate() const { return FRate; }
  uint32_t Period() const { return FPeriod; }
  // Frames run so far.
  uint64_t Frames() const { return FFrame.load(); }

  // The delays of the clicks played from frame From on whose echo (the first
  // recorded sample above half the click) came before the next click.
  std::vector<int64_t> Delays(uint64_t From) const {
    const uint64_t end = std::min<uint64_t>(FFrame.load(), FRecorded.size());
    std::vector<int64_t> result;
    for (uint64_t click = (From / FInterval + 1) * FInterval; click + FInterval <= end;
         click += FInterval)
      for (uint64_t f = click; f < click + FInterval; ++f)
        if (std::fabs(FRecorded[f]) > 0.4f) {
          result.push_back(static_cast<int64_t>(f - click));
          break;
        }
    return result;
  }

 private:
  static int Process(jack_nframes_t Frames, void* Arg) {
    auto* self = static_cast<TJackClicker*>(Arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(self->FPlay, Frames));
    auto* in = static_cast<const float*>(jack_port_get_buffer(self->FRec, Frames));
    const uint64_t start = self->FFrame.load();
    for (jack_nframes_t i = 0; i < Frames; ++i) {
      const uint64_t g = start + i;
      // A short burst: the resampler of another server rate keeps its level.
      out[i] = g % self->FInterval < 16 ? 0.8f : 0.0f;
      if (g < self->FRecorded.size()) self->FRecorded[g] = in[i];
    }
    self->FFrame.store(start + Frames);
    return 0;
  }

  jack_client_t* FClient = nullptr;
  jack_port_t* FPlay = nullptr;
  jack_port_t* FRec = nullptr;
  uint32_t FRate = 0;
  uint32_t FPeriod = 0;
  uint32_t FInterval = 1;
  std::vector<float> FRecorded;
  std::atomic<uint64_t> FFrame{0};
};

// A JACK client that copies its input to its output in the same cycle: what
// JACK's graph itself adds between the clicker's ports.
class TJackWire {
 public:
  ~TJackWire() {
    if (FClient) jack_client_close(FClient);
  }
  bool Open(const std::string& Name) {
    jack_status_t status;
    FClient = jack_client_open(Name.c_str(), JackNoStartServer, &status);
    if (FClient == nullptr) return false;
    FIn = jack_port_register(FClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    FOut = jack_port_register(FClient, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(
        FClient,
        [](jack_nframes_t Frames, void* Arg) {
          auto* self = static_cast<TJackWire*>(Arg);
          std::memcpy(jack_port_get_buffer(self->FOut, Frames),
                      jack_port_get_buffer(self->FIn, Frames), sizeof(float) * Frames);
          return 0;
        },
        this);
    return jack_activate(FClient) == 0;
  }
  std::string InPort() const { return jack_port_name(FIn); }
  std::string OutPort() const { return jack_port_name(FOut); }

 private:
  jack_client_t* FClient = nullptr;
  jack_port_t* FIn = nullptr;
  jack_port_t* FOut = nullptr;
};

// The most common value (ties: the smaller).
int64_t Mode(std::vector<int64_t> Values) {
  std::sort(Values.begin(), Values.end());
  int64_t best = Values.empty() ? -1 : Values[0];
  size_t bestCount = 0;
  for (size_t i = 0; i < Values.size();) {
    size_t j = i;
    while (j < Values.size() && Values[j] == Values[i]) ++j;
    if (j - i > bestCount) {
      bestCount = j - i;
      best = Values[i];
    }
    i = j;
  }
  return best;
}

TEST(JackE2E, DuplexDeviceAddsOnePeriodFromInputToOutput) {
  REQUIRE_SERVER();
  ErrorLog errors;
  TJackClicker clicker;
  std::string why;
  // A click every quarter second or so, a whole number of periods apart.
  ASSERT_TRUE(clicker.Open("ovt-clicker", 11 * 1024, why)) << why;
  const uint32_t rate = clicker.Rate();
  const uint32_t period = clicker.Period();

  // JACK's own share: the graph has a loop (clicker -> X -> clicker), which
  // JACK breaks somewhere, at a cost of a period or nothing.
  TJackWire wire;
  ASSERT_TRUE(wire.Open("ovt-wire"));
  ASSERT_TRUE(clicker.Connect(clicker.PlayPort(), wire.InPort()));
  ASSERT_TRUE(clicker.Connect(wire.OutPort(), clicker.RecPort()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  uint64_t from = clicker.Frames();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::vector<int64_t> graphDelays = clicker.Delays(from);
  ASSERT_GE(graphDelays.size(), 3u);
  const int64_t graph = Mode(graphDelays);
  ASSERT_TRUE(clicker.Disconnect(clicker.PlayPort(), wire.InPort()));
  ASSERT_TRUE(clicker.Disconnect(wire.OutPort(), clicker.RecPort()));

  TComponentPtr<TComponent> owner(new TComponent(nullptr));
  TALASIOAudioDevice* device = LoopedDuplexDevice(owner.get());
  device->Loaded();
  ASSERT_TRUE(device->DeviceActive()) << (errors.Errors().empty() ? "" : errors.Errors()[0]);
  bool wired = false;
  for (int attempt = 0; attempt < 100 && !wired; ++attempt) {
    wired = clicker.Connect(clicker.PlayPort(), "Overtoner:inport 0") &&
            clicker.Connect("Overtoner:outport 0", clicker.RecPort());
    if (!wired) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(wired) << "cannot wire Overtoner's ports";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  from = clicker.Frames();
  const TALPlaybackFeed& playback = *device->Playback(0);
  // What stays queued beyond the period being played: a busy machine's
  // stalls and underruns leave frames waiting, which the cushion gives back
  // only slowly. Its least level over the last second, sampled often.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  int64_t waiting = INT64_MAX;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
       std::chrono::steady_clock::now() < end;) {
    waiting = std::min<int64_t>(waiting, playback.QueuedFrames());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::vector<int64_t> delays = clicker.Delays(from);
  const uint32_t cushion = playback.CushionFrames();
  const uint64_t underruns = playback.Underruns();
  const uint32_t networkRate = device->NetworkRate();
  owner.reset();

  ASSERT_GE(delays.size(), 8u) << "no clicks came back";
  const int64_t mode = Mode(delays);
  const int64_t last = delays.back() - graph;
  const int64_t worst = *std::max_element(delays.begin(), delays.end());
  std::printf(
      "JACK at %u Hz, %u-frame periods: device delay %lld frames (%.1f ms) most often, %lld at "
      "most, %lld at the end with %lld frames left waiting, over %zu clicks; graph's own %lld; "
      "cushion %u frames, %llu underruns\n",
      rate, period, static_cast<long long>(mode - graph), (mode - graph) * 1000.0 / rate,
      static_cast<long long>(worst - graph), static_cast<long long>(last),
      static_cast<long long>(waiting), delays.size(), static_cast<long long>(graph), cushion,
      static_cast<unsigned long long>(underruns));
  // At the network's rate the device adds one period beyond what is left
  // waiting: what was captured in one period plays in the next. At another
  // server rate the network's blocks straddle the device's periods and both
  // converters hold frames back in their own blocks.
  const int64_t allowed = (rate == networkRate ? period : 4 * static_cast<int64_t>(period));
  // A grown cushion (the worker was late once) or a backlog a stall left
  // both show as frames waiting; a slow worker that grew the cushion may hand
  // each block over just in time, leaving none.
  const int64_t growth = static_cast<int64_t>(cushion) - static_cast<int64_t>(period);
  EXPECT_LE(last, allowed + std::max(waiting, growth));
  EXPECT_GE(last, static_cast<int64_t>(period) / 2);
  EXPECT_TRUE(errors.Errors().empty()) << errors.Errors()[0];
}

}  // namespace
