// WAV files as the WAV player opens and reads them (through libsndfile). The
// input is written to an in-memory file that is opened by its name.
#include <sys/mman.h>
#include <unistd.h>

#include <memory>

#include "ClassLibError.h"
#include "FuzzKit.h"
#include "TALWavePlayer.h"

namespace {

int MemoryFile() {
  static int fd = memfd_create("fuzz.wav", 0);
  if (fd < 0) fuzzkit::Fail("memfd_create failed");
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const int fd = MemoryFile();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, Data, Size, 0) != static_cast<ssize_t>(Size))
    fuzzkit::Fail("cannot write the in-memory file");
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  try {
    TALWaveFile file(name);
    const TWaveFormatExtensible& format = file.Format();
    fuzzkit::Check(format.nChannels > 0, "an opened file has no channels");
    fuzzkit::Check(format.nBlockAlign > 0, "an opened file has no block size");
    // Read the whole file in player-sized buffers (at most a few seconds).
    const uint32_t frames = TALWavePlayer::FramesPerBuffer(format.nSamplesPerSec);
    std::vector<uint8_t> buffer(size_t(frames) * format.nBlockAlign);
    int64_t total = 0;
    for (int i = 0; i < 1000; ++i) {
      const uint32_t got = file.Read(buffer.data(), frames);
      fuzzkit::Check(got <= frames, "Read returned more frames than asked for");
      if (got == 0) break;
      total += got;
    }
    fuzzkit::Check(total <= file.Frames() || file.Frames() < 0,
                   "more frames read than the file holds");
  } catch (const EClassLibError&) {
  }
  return 0;
}
