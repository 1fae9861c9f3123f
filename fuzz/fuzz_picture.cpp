// The window's pictures: JPEG decoding (the chart) as bare bytes and as a
// stored picture, and the window icon's stored data.
#include "ClassLibError.h"
#include "FuzzKit.h"
#include "TBitmap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzkit::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::vector<uint8_t> bytes = fuzzkit::AsBytes(Data, Size);
  try {
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(bytes);
    fuzzkit::Check(jpeg.Width() > 0 && jpeg.Height() > 0, "a decoded JPEG has no pixels");
    fuzzkit::Check(jpeg.ToImage().width() == jpeg.Width(), "JPEG size and image disagree");
  } catch (const EClassLibError&) {
  }
  try {
    // A stored picture names its graphic class first.
    std::vector<uint8_t> stored = {10, 'T', 'J', 'P', 'E', 'G', 'I', 'm', 'a', 'g', 'e'};
    const uint32_t n = static_cast<uint32_t>(Size);
    for (int i = 0; i < 4; ++i) stored.push_back(static_cast<uint8_t>(n >> (8 * i)));
    stored.insert(stored.end(), bytes.begin(), bytes.end());
    TPicture picture;
    picture.LoadFromData(stored);
  } catch (const EClassLibError&) {
  }
  try {
    TPicture picture;
    picture.LoadFromData(bytes);
  } catch (const EClassLibError&) {
  }
  try {
    TIcon icon;
    icon.LoadFromData(bytes);
    fuzzkit::Check(!icon.Empty(), "a loaded icon is empty");
    (void)icon.Sizes();
  } catch (const EClassLibError&) {
  }
  return 0;
}
