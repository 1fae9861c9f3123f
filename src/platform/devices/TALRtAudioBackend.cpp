#include "TALRtAudioBackend.h"

#include <RtAudio.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <string>

#include "ClassLibError.h"
#include "SysUtils.h"

namespace {

class TRtStream;

// RtAudio's error callback carries no user data. Errors of a running stream
// arrive on that stream's callback thread, which records its stream here on
// every callback; errors of Start and Stop arrive on the calling thread,
// which records the stream around the call.
thread_local TRtStream* tActiveStream = nullptr;
// True on a thread inside Open, Start or Stop of a stream: its errors belong
// to that call and are raised there.
thread_local bool tInCall = false;

class TRtStream : public TALAudioStream {
 public:
  TRtStream(std::unique_ptr<RtAudio> Audio, IALAudioClient& Client, std::string Device)
      : FAudio(std::move(Audio)), FClient(Client), FDevice(std::move(Device)) {}

  ~TRtStream() override {
    Guard g(this);
    try {
      if (FAudio->isStreamRunning()) FAudio->abortStream();
      if (FAudio->isStreamOpen()) FAudio->closeStream();
    } catch (...) {
      // Closing a stream whose server has gone may fail; nothing is left to free.
    }
  }

  // Called by open() once the stream's parameters are known.
  void SetFacts(uint32_t Rate, uint32_t Period, uint32_t In, uint32_t Out) {
    FRate = Rate;
    FPeriod = Period;
    FIn = In;
    FOut = Out;
  }

  // Opens the stream; RtAudio raises its own error type when the device
  // refuses.
  void OpenOn(RtAudio::StreamParameters* Out, RtAudio::StreamParameters* In, unsigned Rate,
              unsigned* Period, RtAudio::StreamOptions* Options) {
    Guard g(this);
    FSyncError.clear();
    FAudio->openStream(Out, In, RTAUDIO_FLOAT32, Rate, Period, &TRtStream::Callback, this, Options,
                       &TRtStream::ErrorCallback);
    ThrowSyncError("cannot open the stream");
  }

  void Start() override {
    Guard g(this);
    FSyncError.clear();
    FAudio->startStream();
    ThrowSyncError("cannot start the stream");
  }

  void Stop() override {
    Guard g(this);
    FSyncError.clear();
    if (FAudio->isStreamRunning()) FAudio->stopStream();
    ThrowSyncError("cannot stop the stream");
  }

  uint32_t SampleRate() const override { return FRate; }
  uint32_t PeriodFrames() const override { return FPeriod; }
  uint32_t InputChannels() const override { return FIn; }
  uint32_t OutputChannels() const override { return FOut; }
  std::string DeviceName() const override { return FDevice; }
  // Generous: a sound server may take seconds to deliver the first period,
  // and a loaded machine may hold the callback thread back for a while.
  std::chrono::milliseconds StallLimit() const override { return std::chrono::seconds(8); }

  static int Callback(void* Out, void* In, unsigned int Frames, double, RtAudioStreamStatus,
                      void* User) {
    auto* self = static_cast<TRtStream*>(User);
    tActiveStream = self;
    self->FClient.Process(static_cast<const float*>(In), static_cast<float*>(Out), Frames);
    return 0;
  }

  static void ErrorCallback(RtAudioError::Type Type, const std::string& Text) {
    TRtStream* stream = tActiveStream;
    if (Type == RtAudioError::WARNING || Type == RtAudioError::DEBUG_WARNING) return;
    if (stream == nullptr) {
      std::fprintf(stderr, "audio device: %s\n", Text.c_str());
      return;
    }
    if (tInCall) {
      stream->FSyncError = Text;
    } else {
      stream->FClient.StreamFailed(Text);
    }
  }

 private:
  struct Guard {
    explicit Guard(TRtStream* S) : Old(tActiveStream), OldInCall(tInCall) {
      tActiveStream = S;
      tInCall = true;
    }
    ~Guard() {
      tInCall = OldInCall;
      tActiveStream = Old;
    }
    TRtStream* Old;
    bool OldInCall;
  };

  void ThrowSyncError(const std::string& What) {
    if (!FSyncError.empty()) throw EInOutError(What + ": " + FSyncError);
  }

  std::unique_ptr<RtAudio> FAudio;
  IALAudioClient& FClient;
  std::string FDevice;
  uint32_t FRate = 0;
  uint32_t FPeriod = 0;
  uint32_t FIn = 0;
  uint32_t FOut = 0;
  // Written and read only by the thread inside Open, Start or Stop.
  std::string FSyncError;
};

class TRtBackend : public TALAudioBackend {
 public:
  TRtBackend(RtAudio::Api Api, std::string Name) : FApi(Api), FName(std::move(Name)) {}

  std::string Name() const override { return FName; }

  std::vector<TALAudioDeviceInfo> Devices() override {
    std::vector<TALAudioDeviceInfo> result;
    try {
      RtAudio audio(FApi);
      audio.showWarnings(false);
      const unsigned count = audio.getDeviceCount();
      for (unsigned i = 0; i < count; ++i) {
        RtAudio::DeviceInfo d = audio.getDeviceInfo(i);
        if (!d.probed) continue;
        TALAudioDeviceInfo info;
        info.Name = d.name;
        info.InputChannels = d.inputChannels;
        info.OutputChannels = d.outputChannels;
        info.SampleRates.assign(d.sampleRates.begin(), d.sampleRates.end());
        info.PreferredSampleRate = d.preferredSampleRate;
        info.IsDefaultInput = d.isDefaultInput;
        info.IsDefaultOutput = d.isDefaultOutput;
        result.push_back(std::move(info));
      }
    } catch (const std::exception& e) {
      throw EInOutError(FName + ": cannot list the devices: " + e.what());
    }
    return result;
  }

  std::unique_ptr<TALAudioStream> Open(const TALStreamRequest& Request,
                                       IALAudioClient& Client) override {
    std::vector<TALAudioDeviceInfo> devices = Devices();
    if (devices.empty())
      throw EInOutError(FName + ": no audio device (is the sound server running?)");

    // Device indices for each direction.
    auto find = [&](bool Input) -> int {
      for (size_t i = 0; i < devices.size(); ++i) {
        const TALAudioDeviceInfo& d = devices[i];
        if (Request.DeviceName.empty()) {
          if (Input ? d.IsDefaultInput : d.IsDefaultOutput) return static_cast<int>(i);
        } else if (SameText(d.Name, Request.DeviceName)) {
          return static_cast<int>(i);
        }
      }
      if (!Request.DeviceName.empty()) return -1;
      // No device is marked default: take the first one with such channels.
      for (size_t i = 0; i < devices.size(); ++i)
        if ((Input ? devices[i].InputChannels : devices[i].OutputChannels) > 0)
          return static_cast<int>(i);
      return -1;
    };
    const int inIndex = Request.InputChannels > 0 ? find(true) : -1;
    const int outIndex = Request.OutputChannels > 0 ? find(false) : -1;
    if ((Request.InputChannels > 0 && inIndex < 0) || (Request.OutputChannels > 0 && outIndex < 0))
      throw EInOutError(FName + ": no such device");
    const TALAudioDeviceInfo& main =
        devices[static_cast<size_t>(outIndex >= 0 ? outIndex : inIndex)];

    // The rate: PulseAudio converts any rate itself; JACK runs at its server's
    // rate only; ALSA takes a listed rate, else its preferred one.
    uint32_t rate = Request.SampleRate;
    if (FApi != RtAudio::LINUX_PULSE) {
      const bool listed = std::find(main.SampleRates.begin(), main.SampleRates.end(), rate) !=
                          main.SampleRates.end();
      if (!listed || FApi == RtAudio::UNIX_JACK)
        rate = main.PreferredSampleRate != 0 ? main.PreferredSampleRate
               : main.SampleRates.empty()    ? Request.SampleRate
                                             : main.SampleRates.back();
      if (FApi == RtAudio::UNIX_JACK && main.SampleRates.size() == 1) rate = main.SampleRates[0];
    }

    auto audio = std::make_unique<RtAudio>(FApi);
    audio->showWarnings(false);
    RtAudio::StreamParameters inParams;
    RtAudio::StreamParameters outParams;
    uint32_t inChannels = 0;
    uint32_t outChannels = 0;
    if (inIndex >= 0) {
      const TALAudioDeviceInfo& d = devices[static_cast<size_t>(inIndex)];
      inChannels = std::min(Request.InputChannels, d.InputChannels);
      if (inChannels == 0)
        throw EInOutError(FName + ": the device \"" + d.Name + "\" has no inputs");
      inParams.deviceId = static_cast<unsigned>(inIndex);
      inParams.nChannels = inChannels;
    }
    if (outIndex >= 0) {
      const TALAudioDeviceInfo& d = devices[static_cast<size_t>(outIndex)];
      outChannels = std::min(Request.OutputChannels, d.OutputChannels);
      if (outChannels == 0)
        throw EInOutError(FName + ": the device \"" + d.Name + "\" has no outputs");
      outParams.deviceId = static_cast<unsigned>(outIndex);
      outParams.nChannels = outChannels;
    }
    RtAudio::StreamOptions options;
    options.streamName = Request.StreamName.empty() ? ProductName : Request.StreamName;
    if (FApi == RtAudio::LINUX_ALSA) options.flags |= RTAUDIO_ALSA_USE_DEFAULT;
    unsigned int period = Request.PeriodFrames != 0 ? Request.PeriodFrames : 256;

    auto stream = std::make_unique<TRtStream>(std::move(audio), Client, main.Name);
    try {
      stream->OpenOn(outIndex >= 0 ? &outParams : nullptr, inIndex >= 0 ? &inParams : nullptr, rate,
                     &period, &options);
    } catch (const std::exception& e) {
      throw EInOutError(FName + ": " + e.what());
    }
    stream->SetFacts(rate, period, inChannels, outChannels);
    return stream;
  }

 private:
  RtAudio::Api FApi;
  std::string FName;
};

}  // namespace

std::vector<std::unique_ptr<TALAudioBackend>> CreateRtAudioBackends(TALAudioSystem System) {
  std::vector<std::unique_ptr<TALAudioBackend>> result;
  std::vector<RtAudio::Api> compiled;
  RtAudio::getCompiledApi(compiled);
  auto has = [&](RtAudio::Api Api) {
    return std::find(compiled.begin(), compiled.end(), Api) != compiled.end();
  };
  if (System == TALAudioSystem::asDesktop && has(RtAudio::LINUX_ALSA))
    result.push_back(std::make_unique<TRtBackend>(RtAudio::LINUX_ALSA, "ALSA"));
  return result;
}
