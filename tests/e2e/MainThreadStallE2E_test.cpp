// Main-thread stalls on real sound servers: each program's window, created
// from its stored description in this process, runs on the private server of
// its fixture (the first program on PulseAudio with null sinks, the second
// on a JACK dummy server) while a note plays into it; the main thread then
// blocks in a queued call for half a second and for two seconds. The output
// keeps playing, no captured frame is lost, the network keeps up with the
// capture, and the window lists the newest note once the main thread is
// back. A busy machine costs the sound servers' clients an underrun now and
// then, stall or not, so the silence allowed while a stall lasts is a quarter
// of its length: an output that waited for the main thread would be silent
// for all of it. (The paced test of the networks, tests/app, holds them to
// no dropout at all.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ALLowPass.h"
#include "E2EKit.h"
#include "MainFormDescriptions.h"
#include "TALASIOAudioDevice.h"
#include "TALDSAudioIn.h"
#include "TALDSAudioOut.h"
#include "TMemo.h"
#include "TThread.h"
#include "app/FrameCounter.h"
#include "programs/ProgramTestKit.h"
#include "uKeyFoundry.h"
#include "uMainForm6_serial_PP2.h"
#include "ui/UiTestKit.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace e2etest;
using namespace programtest;

// A3 with five overtones.
std::vector<float> Note(uint32_t Rate, double Seconds) {
  std::vector<float> out(static_cast<size_t>(Rate * Seconds));
  for (size_t i = 0; i < out.size(); ++i) {
    double v = 0;
    for (int h = 1; h <= 6; ++h) v += 0.2 / h * std::sin(2 * M_PI * h * 220.0 * double(i) / Rate);
    out[i] = static_cast<float>(v);
  }
  return out;
}

// Runs queued calls on the main thread until Ready holds.
bool PumpUntil(const std::function<bool()>& Ready, std::chrono::seconds Timeout) {
  const auto end = Clock::now() + Timeout;
  while (!Ready()) {
    if (Clock::now() > end) return false;
    CheckSynchronize(std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
  }
  return true;
}

// What the devices of a window report.
struct TDevices {
  std::function<uint64_t()> Underruns, UnderrunFrames, CaptureLost;
  TALOWAudioSourcePin* Capture = nullptr;  // the captured stream into the network
};

class TStallRun {
 public:
  TStallRun(TMainForm& Window, TDevices Devices, uint32_t Rate, uint32_t Period)
      : FWindow(Window), FDevices(std::move(Devices)), FRate(Rate), FPeriod(Period) {
    FProbes.reset(new TComponent(nullptr));
    FIn = new TFrameCounter(FProbes.get());
    FDevices.Capture->Connect(FIn->InputPin());
    FOut = new TFrameCounter(FProbes.get());
    Window.ALLowPass13->OutputPin()->Connect(FOut->InputPin());
  }
  ~TStallRun() { FProbes.reset(); }

  std::string Account() const {
    std::ostringstream s;
    s << "audio "
      << (FDevices.UnderrunFrames() > 0 || FDevices.CaptureLost() > 0 ? "WAS" : "was not")
      << " dropped: " << FDevices.Underruns() << " underruns, " << FDevices.UnderrunFrames()
      << " silent frames played, " << FDevices.CaptureLost() << " captured frames lost; "
      << FOut->Frames() << " frames out of " << FIn->Frames() << " captured";
    return s.str();
  }

  void Check() {
    TPianoKeys* keys = FWindow.PianoKeys1;
    TMemo* list = FWindow.Memo1;
    ASSERT_TRUE(PumpUntil([&] { return FOut->Frames() > 0 && list->Lines().Count() > 0; },
                          std::chrono::seconds(30)))
        << "the note did not come through: " << Account();
    PumpUntil([] { return false; }, std::chrono::seconds(1));
    for (const double seconds : {0.5, 2.0}) {
      SCOPED_TRACE(std::to_string(seconds) + " s stall");
      const uint64_t silentBefore = FDevices.UnderrunFrames();
      int listed = 0, listedAfter = 0;
      uint64_t inBefore = 0, inDuring = 0, outBefore = 0, outDuring = 0;
      TThread::ForceQueue(this, [&] {
        listed = list->Lines().Count();
        inBefore = FIn->Frames();
        outBefore = FOut->Frames();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        inDuring = FIn->Frames() - inBefore;
        outDuring = FOut->Frames() - outBefore;
        listedAfter = list->Lines().Count();
      });
      CheckSynchronize();
      EXPECT_EQ(listedAfter, listed);
      // The device went on capturing (at least half its pace on a busy
      // machine) and the network carried it, up to the buffers in flight.
      EXPECT_GE(inDuring, static_cast<uint64_t>(seconds * FRate / 2)) << Account();
      EXPECT_GE(outDuring + 8 * FPeriod, inDuring) << "the network waited: " << Account();
      PumpUntil([] { return false; }, std::chrono::seconds(1));
      EXPECT_GT(list->Lines().Count(), listed);
      EXPECT_LE(FDevices.UnderrunFrames() - silentBefore,
                static_cast<uint64_t>(seconds * FRate / 4))
          << Account();
      EXPECT_EQ(FDevices.CaptureLost(), 0u) << Account();
    }
    ASSERT_TRUE(PumpUntil([&] { return keys->PendingFreqEvents() == 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(keys->DroppedFreqEvents(), 0);
    std::printf("%s\n", Account().c_str());
  }

 private:
  TMainForm& FWindow;
  TDevices FDevices;
  uint32_t FRate;
  uint32_t FPeriod;
  TComponentPtr<TComponent> FProbes;
  TFrameCounter* FIn = nullptr;
  TFrameCounter* FOut = nullptr;
};

TEST(StallPulseE2E, TheFirstProgramPlaysOnWhileTheMainThreadStalls) {
  REQUIRE_SERVER();
  const std::string work = MakeTempDir("ovt-stall");
  const std::string note = work + "/note.wav";
  WriteStereoWav(note, 11025, Note(11025, 30.0));
  TProgramRun play("paplay", work, {}, {"-d", "virtin", note}, work + "/paplay.txt");
  ASSERT_TRUE(play.Started());
  {
    TComponentPtr<TMainForm> window(CreateMainForm(nullptr, MainFormSerialDescription()));
    TALDSAudioIn* in = window->ALDSAudioIn1;
    TALDSAudioOut* out = window->ALDSAudioOut1;
    TDevices devices{[out] { return out->Playback().Underruns(); },
                     [out] { return out->Playback().UnderrunFrames(); },
                     [in] { return in->OverrunFrames(); }, in->OutputPin()};
    TStallRun run(*window, devices, 11025, TALDSAudioOut::DevicePeriodFrames);
    run.Check();
  }
  play.Kill();
  std::system(("rm -rf '" + work + "'").c_str());
}

TEST(StallJackE2E, TheSecondProgramPlaysOnWhileTheMainThreadStalls) {
  REQUIRE_SERVER();
  TJackProbe probe;
  std::string why;
  ASSERT_TRUE(probe.Open(
      "ovt-stall-probe", [](uint32_t Rate) { return Note(Rate, 4.0); }, true, why))
      << why;
  {
    TComponentPtr<TMainForm> window(CreateMainForm(nullptr, MainFormSerialAsioDescription()));
    ASSERT_TRUE(probe.Wire(why)) << why;
    TALASIOAudioDevice* device = window->ALASIOAudioDevice1;
    TDevices devices{
        [device] { return device->Playback(0)->Underruns(); },
        [device] { return device->Playback(0)->UnderrunFrames(); },
        [device] { return device->CaptureOverrunFrames(); },
        static_cast<TALASIOInputChannel*>(device->InputChannels()->Items(0))->OutputPin()};
    TStallRun run(*window, devices, probe.Rate(), device->BufferSize()->Size());
    run.Check();
  }
}

}  // namespace

int main(int argc, char** argv) {
  return uitest::RunGuiTests(argc, argv);
}
