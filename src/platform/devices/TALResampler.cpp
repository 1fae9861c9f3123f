#include "TALResampler.h"

#include <soxr.h>

#include <string>

#include "ClassLibError.h"

TALResampler::TALResampler(uint32_t InRate, uint32_t OutRate, uint16_t Channels)
    : FInRate(InRate), FOutRate(OutRate), FChannels(Channels) {
  if (InRate == 0 || OutRate == 0 || Channels == 0)
    throw EInOutError("Cannot resample " + std::to_string(Channels) + " channels from " +
                      std::to_string(InRate) + " Hz to " + std::to_string(OutRate) + " Hz");
  soxr_error_t error = nullptr;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  // Minimum phase: a live instrument cares for latency more than for phase;
  // it cuts the converter's delay to a few milliseconds.
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_MINIMUM_PHASE);
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  FSoxr = soxr_create(InRate, OutRate, Channels, &error, &io, &quality, &runtime);
  if (error != nullptr || FSoxr == nullptr)
    throw EInOutError("Cannot resample from " + std::to_string(InRate) + " Hz to " +
                      std::to_string(OutRate) + " Hz: " + (error ? error : "unknown error"));
}

TALResampler::~TALResampler() {
  if (FSoxr != nullptr) soxr_delete(FSoxr);
}

void TALResampler::Process(const float* In, size_t Frames, std::vector<float>& Out) {
  // Room for this input's share of output plus the filter's pending frames.
  const size_t room = static_cast<size_t>(static_cast<double>(Frames) * FOutRate / FInRate) + 64;
  size_t consumed = 0;
  while (true) {
    const size_t old = Out.size();
    Out.resize(old + room * FChannels);
    size_t inDone = 0;
    size_t outDone = 0;
    soxr_error_t error = soxr_process(FSoxr, In ? In + consumed * FChannels : nullptr,
                                      Frames - consumed, &inDone, Out.data() + old, room, &outDone);
    Out.resize(old + outDone * FChannels);
    if (error != nullptr) throw EInOutError(std::string("Resampling failed: ") + error);
    consumed += inDone;
    // Done when every input frame went in and the output did not fill up
    // (a full output may mean more is waiting inside the filter).
    if (consumed >= Frames && outDone < room) break;
  }
}
