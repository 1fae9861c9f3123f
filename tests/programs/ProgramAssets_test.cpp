// The committed chart and icon are in the form the window needs: the chart a
// baseline JFIF file of three components, 212 x 370 pixels at 96 dots per
// inch (read marker by marker, and decoded with libjpeg itself); the icon an
// icon file of four 32-bit images, 16 to 64 pixels, drawn on a red ground.
// Both descriptions store exactly these bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// After <cstdio>: the library's header needs size_t and FILE.
#include <jpeglib.h>

namespace {

std::vector<uint8_t> ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t Be16(const std::vector<uint8_t>& B, size_t At) {
  return (B[At] << 8) | B[At + 1];
}
uint32_t Le16(const std::vector<uint8_t>& B, size_t At) {
  return B[At] | (B[At + 1] << 8);
}
uint32_t Le32(const std::vector<uint8_t>& B, size_t At) {
  return Le16(B, At) | (Le16(B, At + 2) << 16);
}

const std::string Chart = OVT_SOURCE_DIR "/assets/chart.jpg";
const std::string Icon = OVT_SOURCE_DIR "/assets/Overtoner.ico";

TEST(ChartFile, IsABaselineJfifOfThreeComponentsAt96Dpi) {
  const std::vector<uint8_t> b = ReadFile(Chart);
  ASSERT_GT(b.size(), 1000u);
  ASSERT_EQ(Be16(b, 0), 0xFFD8u) << "no start of image";
  bool jfif = false, frame = false;
  size_t at = 2;
  while (at + 4 <= b.size() && !frame) {
    ASSERT_EQ(b[at], 0xFF) << "marker expected at " << at;
    const uint8_t marker = b[at + 1];
    const size_t length = Be16(b, at + 2);
    if (marker == 0xE0) {
      ASSERT_EQ(std::string(b.begin() + at + 4, b.begin() + at + 9), std::string("JFIF\0", 5));
      EXPECT_EQ(b[at + 11], 1) << "density unit: dots per inch";
      EXPECT_EQ(Be16(b, at + 12), 96u);
      EXPECT_EQ(Be16(b, at + 14), 96u);
      jfif = true;
    }
    // Any other start-of-frame marker than the baseline one is wrong.
    if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      FAIL() << "not a baseline JPEG (frame marker " << int(marker) << ")";
    if (marker == 0xC0) {
      EXPECT_EQ(b[at + 4], 8) << "precision";
      EXPECT_EQ(Be16(b, at + 5), 370u) << "height";
      EXPECT_EQ(Be16(b, at + 7), 212u) << "width";
      EXPECT_EQ(b[at + 9], 3) << "components";
      frame = true;
    }
    at += 2 + length;
  }
  EXPECT_TRUE(jfif) << "no JFIF header";
  EXPECT_TRUE(frame) << "no baseline frame header";
  EXPECT_EQ(Be16(b, b.size() - 2), 0xFFD9u) << "no end of image";
}

TEST(ChartFile, DecodesWithLibjpegToAKeyboardOnWhite) {
  std::vector<uint8_t> b = ReadFile(Chart);
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, b.data(), b.size());
  ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
  EXPECT_FALSE(info.progressive_mode);
  jpeg_start_decompress(&info);
  ASSERT_EQ(info.output_width, 212u);
  ASSERT_EQ(info.output_height, 370u);
  ASSERT_EQ(info.output_components, 3);
  std::vector<uint8_t> rows(212 * 370 * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rows.data() + info.output_scanline * 212 * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);

  auto grey = [&](int X, int Y) {
    const uint8_t* p = &rows[(Y * 212 + X) * 3];
    return (p[0] + p[1] + p[2]) / 3;
  };
  // A column through the black keys (x = 120) alternates between black keys
  // and white ones: 16 black keys from F#2 to F#5, top to bottom.
  int blackRuns = 0;
  bool inBlack = false;
  for (int y = 0; y < 370; ++y) {
    const bool black = grey(120, y) < 60;
    if (black && !inBlack) ++blackRuns;
    inBlack = black;
  }
  EXPECT_EQ(blackRuns, 16);
  // The white keys' column beside them (x = 80) is white but for the edges.
  int whiteRows = 0;
  for (int y = 0; y < 370; ++y) whiteRows += grey(80, y) > 200;
  EXPECT_GT(whiteRows, 370 * 3 / 4);
  // There is text at both sides of the keyboard on the row of E2 (top) and
  // of F#5 (bottom).
  auto inkInRow = [&](int X0, int X1, int Y0, int Y1) {
    int ink = 0;
    for (int y = Y0; y < Y1; ++y)
      for (int x = X0; x < X1; ++x) ink += grey(x, y) < 128;
    return ink;
  };
  EXPECT_GT(inkInRow(0, 60, 2, 14), 20) << "no E2 label";
  EXPECT_GT(inkInRow(150, 212, 356, 368), 20) << "no F#5 label";
}

TEST(IconFile, HoldsFour32BitImagesOnARedGround) {
  const std::vector<uint8_t> b = ReadFile(Icon);
  ASSERT_GE(b.size(), 6u + 4 * 16);
  EXPECT_EQ(Le16(b, 0), 0u);
  EXPECT_EQ(Le16(b, 2), 1u) << "not an icon";
  ASSERT_EQ(Le16(b, 4), 4u) << "image count";
  const uint32_t sizes[] = {16, 32, 48, 64};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    const size_t e = 6 + 16 * i;
    const uint32_t size = sizes[i];
    EXPECT_EQ(b[e], size);
    EXPECT_EQ(b[e + 1], size);
    EXPECT_EQ(Le16(b, e + 6), 32u) << "bits per pixel";
    const uint32_t bytes = Le32(b, e + 8), offset = Le32(b, e + 12);
    ASSERT_LE(offset + bytes, b.size());
    // BITMAPINFOHEADER: doubled height (colour plus mask), 32 bits, no compression.
    EXPECT_EQ(Le32(b, offset), 40u);
    EXPECT_EQ(Le32(b, offset + 4), size);
    EXPECT_EQ(Le32(b, offset + 8), 2 * size);
    EXPECT_EQ(Le16(b, offset + 14), 32u);
    EXPECT_EQ(Le32(b, offset + 16), 0u);
    const uint32_t maskStride = (size + 31) / 32 * 4;
    EXPECT_EQ(bytes, 40 + size * size * 4 + maskStride * size);
    // Pixels are BGRA, bottom-up: the ground near a corner (inside the
    // rounding) is opaque red.
    const size_t pixels = offset + 40;
    const size_t corner = pixels + ((size / 8) * size + size / 8) * 4;
    EXPECT_LT(b[corner], 80) << "blue";
    EXPECT_LT(b[corner + 1], 80) << "green";
    EXPECT_GT(b[corner + 2], 150) << "red";
    EXPECT_EQ(b[corner + 3], 255) << "alpha";
    // The fork's stem at the centre line, 3/4 down, is steel, not red: its
    // green is far above the ground's.
    const size_t stem = pixels + (((size - 1 - size * 3 / 4) * size) + size / 2) * 4;
    EXPECT_GT(b[stem + 1], 100);
  }
}

// The hexadecimal text a description stores for Data.
std::string HexBlock(const std::vector<uint8_t>& Bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (uint8_t v : Bytes) {
    out += hex[v >> 4];
    out += hex[v & 15];
  }
  return out;
}

// The bytes of NAME = { ... } in a description, without the line breaks.
std::string StoredHex(const std::string& Text, const std::string& Name) {
  const size_t at = Text.find(Name + " = {");
  if (at == std::string::npos) return "";
  const size_t end = Text.find('}', at);
  std::string hex;
  for (size_t i = Text.find('{', at) + 1; i < end; ++i)
    if (std::isxdigit(static_cast<unsigned char>(Text[i]))) hex += Text[i];
  return hex;
}

TEST(StoredGraphics, BothDescriptionsHoldTheCommittedChartAndIcon) {
  std::vector<uint8_t> picture = {10};
  for (char c : std::string("TJPEGImage")) picture.push_back(static_cast<uint8_t>(c));
  const std::vector<uint8_t> jpeg = ReadFile(Chart);
  for (int i = 0; i < 4; ++i) picture.push_back(static_cast<uint8_t>(jpeg.size() >> (8 * i)));
  picture.insert(picture.end(), jpeg.begin(), jpeg.end());
  for (const char* name : {"MainForm_serial.dfm", "MainForm_serial_asio.dfm"}) {
    SCOPED_TRACE(name);
    const std::string text = ReadText(std::string(OVT_SOURCE_DIR "/src/app/") + name);
    // Compared as booleans: the blocks are tens of kilobytes of text.
    EXPECT_TRUE(StoredHex(text, "Picture.Data") == HexBlock(picture))
        << "Image2's Picture.Data is not the committed chart: run tools/make_assets";
    EXPECT_TRUE(StoredHex(text, "Icon.Data") == HexBlock(ReadFile(Icon)))
        << "MainForm's Icon.Data is not the committed icon: run tools/make_assets";
  }
}

}  // namespace
