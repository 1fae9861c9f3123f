/*
 * Tests decoding of stored picture and icon data: a JPEG framed by PictureData must decode, draw
 * at its own size at the image control's top-left, and write back the same bytes; broken data must
 * throw EInvalidGraphic with a reason and leave no graphic; and hand-made two-image icon data must
 * give both sizes and set the window icon. All inputs are built in memory by encoding Qt images
 * with Encode.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "TBitmap.h"
#include "TForm.h"
#include "TImage.h"
#include "UiTestKit.h"

namespace {

// Writes the image in the given format at quality 95 into memory; a failed save only fails the
// test.
std::vector<uint8_t> Encode(const QImage& Image, const char* Format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(Image.save(&buffer, Format, 95));
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A 16 x 8 picture: red left half, blue right half.
QImage TwoColours() {
  QImage img(16, 8, QImage::Format_RGB32);
  img.fill(Qt::red);
  QPainter(&img).fillRect(8, 0, 8, 8, Qt::blue);
  return img;
}

// Lays out stored picture data: one byte with the class name's length, the name, the payload's
// size as 4 bytes little-endian, then the payload; "TJPEGImage" gives a 15-byte header starting
// with 10.
std::vector<uint8_t> PictureData(const std::string& ClassName, const std::vector<uint8_t>& Jpeg) {
  std::vector<uint8_t> d;
  d.reserve(1 + ClassName.size() + 4 + Jpeg.size());
  d.push_back(static_cast<uint8_t>(ClassName.size()));
  for (char ch : ClassName) d.push_back(static_cast<uint8_t>(ch));
  uint32_t n = static_cast<uint32_t>(Jpeg.size());
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(n >> (8 * i)));
  d.insert(d.end(), Jpeg.begin(), Jpeg.end());
  return d;
}

// The 30 x 20 image control is bigger than the 16 x 8 picture, so part of it shows the form.
TEST(Picture, StoredJpegDecodesAndIsDrawnUnscaledAtTheTopLeft) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  form->SetColor(clLime);
  auto* image = new TImage(form.get());
  image->SetParent(form.get());
  image->SetBounds(10, 10, 30, 20);
  image->Picture().LoadFromData(PictureData("TJPEGImage", Encode(TwoColours(), "JPG")));
  ASSERT_NE(image->Picture().Graphic(), nullptr);
  EXPECT_EQ(image->Picture().Width(), 16);
  EXPECT_EQ(image->Picture().Height(), 8);
  image->Repaint();
  // JPEG is lossy, so each channel may differ by up to 24.
  auto near = [](uint32_t Got, uint32_t Want) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int((Got >> s) & 0xFF) - int((Want >> s) & 0xFF)) > 24) return false;
    return true;
  };
  // In $00BBGGRR order red reads 0x0000FF and blue 0xFF0000.
  EXPECT_TRUE(near(uitest::SurfacePixel(*image, 2, 4), 0x0000FF));
  EXPECT_TRUE(near(uitest::SurfacePixel(*image, 13, 4), 0xFF0000));
  // Outside the picture the parent shows through.
  QImage shown = form->GrabImage();
  // Form point (30, 25) is (20, 15) inside the image control, past the picture's 16 x 8, so the
  // lime form shows.
  EXPECT_EQ(uitest::PixelAt(shown, 10 + 20, 10 + 15), 0x00FF00u);
  // And it writes back the same bytes.
  EXPECT_EQ(image->Picture().SaveToData(), PictureData("TJPEGImage", Encode(TwoColours(), "JPG")));
}

// Cases: an unknown class, JPEG cut to 40 bytes, 4 junk bytes, a name of length 10 with only 2
// letters, and a full name declaring 200 payload bytes with 1 present.
TEST(Picture, BrokenDataIsRefusedWithTheReason) {
  std::vector<uint8_t> jpeg = Encode(TwoColours(), "JPG");
  std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + 40);
  struct {
    std::vector<uint8_t> Data;
    std::string Reason;
  } const cases[] = {
      {PictureData("TGIFImage", jpeg), "Unknown picture graphic class 'TGIFImage'"},
      {PictureData("TJPEGImage", cut), "JPEG error"},
      {PictureData("TJPEGImage", {1, 2, 3, 4}), "JPEG error"},
      {{10, 'T', 'J'}, "truncated in its class name"},
      {{10, 'T', 'J', 'P', 'E', 'G', 'I', 'm', 'a', 'g', 'e', 200, 0, 0, 0, 1}, "truncated"},
  };
  for (const auto& c : cases) {
    TPicture p;
    try {
      p.LoadFromData(c.Data);
      ADD_FAILURE() << "accepted: " << c.Reason;
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
    }
    // After any failure a fresh picture must still hold no graphic.
    EXPECT_EQ(p.Graphic(), nullptr);
  }
}

// An icon file has a 6-byte header (reserved, type 1, count) and one 16-byte entry per image,
// whose size and data offset are at bytes 8 and 12 of the entry.
TEST(Picture, IconDataHoldsEverySize) {
  // An icon file written by Qt's icon writer holds one image; build a
  // two-image file by hand from two single-image ones.
  auto single = [](int Size) {
    QImage img(Size, Size, QImage::Format_ARGB32);
    img.fill(Qt::red);
    return Encode(img, "ICO");
  };
  std::vector<uint8_t> a = single(16), b = single(32);
  auto le32 = [](const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 |
           uint32_t(v[at + 3]) << 24;
  };
  std::vector<uint8_t> ico{0, 0, 1, 0, 2, 0};
  // The first body starts after the header and both entries: 6 + 32 = 38.
  uint32_t offset = 6 + 2 * 16;
  std::vector<uint8_t> bodies;
  for (const auto* one : {&a, &b}) {
    std::vector<uint8_t> entry(one->begin() + 6, one->begin() + 22);
    uint32_t size = le32(*one, 14), at = le32(*one, 18);
    // Each entry's data offset is rewritten for the combined file: 38 for the first, 38 plus the
    // first body's size for the second.
    for (int i = 0; i < 4; ++i) entry[12 + i] = uint8_t((offset + bodies.size()) >> (8 * i));
    ico.insert(ico.end(), entry.begin(), entry.end());
    bodies.insert(bodies.end(), one->begin() + at, one->begin() + at + size);
  }
  ico.insert(ico.end(), bodies.begin(), bodies.end());
  std::vector<uint8_t> stored;
  // Stored icon data is the file prefixed by its length as 4 bytes little-endian.
  for (int i = 0; i < 4; ++i) stored.push_back(uint8_t(ico.size() >> (8 * i)));
  stored.insert(stored.end(), ico.begin(), ico.end());

  TComponentPtr<TForm> form(new TForm(nullptr));
  form->Icon().LoadFromData(stored);
  std::vector<int32_t> sizes = form->Icon().Sizes();
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int32_t>{16, 32}));
  EXPECT_FALSE(form->Widget()->windowIcon().isNull());
  EXPECT_THROW(form->Icon().LoadFromData({1, 2, 3}), EInvalidGraphic);
}

}  // namespace
