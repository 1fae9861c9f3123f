// TALResampler: converts interleaved float frames from one rate to another
// with libsoxr (high quality, minimum phase), for devices whose sound server runs at
// another rate than the network. Not thread-safe: one thread feeds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

class TALResampler {
 public:
  // Raises EInOutError when libsoxr refuses the rates or channel count.
  TALResampler(uint32_t InRate, uint32_t OutRate, uint16_t Channels);
  ~TALResampler();
  TALResampler(const TALResampler&) = delete;
  TALResampler& operator=(const TALResampler&) = delete;

  uint32_t InRate() const { return FInRate; }
  uint32_t OutRate() const { return FOutRate; }
  uint16_t Channels() const { return FChannels; }

  // Converts Frames frames and appends every frame produced so far to Out.
  // The filter delays its output by a few milliseconds: the frames of the
  // input's end come out with later input (or never, at the stream's end).
  void Process(const float* In, size_t Frames, std::vector<float>& Out);

 private:
  soxr* FSoxr = nullptr;
  uint32_t FInRate;
  uint32_t FOutRate;
  uint16_t FChannels;
};
