// Draws the window icon, a tuning fork on a red ground, and writes it as an
// icon file with four 32-bit images (16, 32, 48 and 64 pixels square).
//
//   MakeIcon OUTPUT.ico
//
// Each image is stored the classic way: a BITMAPINFOHEADER with the doubled
// height, the colour pixels as bottom-up BGRA rows, then the 1-bit AND mask
// (set where the pixel is fully transparent), rows padded to 32 bits.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void Put16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(static_cast<uint8_t>(V));
  Out.push_back(static_cast<uint8_t>(V >> 8));
}

void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  Put16(Out, V & 0xFFFF);
  Put16(Out, V >> 16);
}

// The fork is drawn on a 64-unit grid and scaled to Size.
QImage DrawIcon(int Size) {
  QImage image(Size, Size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(Size / 64.0, Size / 64.0);

  // The red ground: a square with slightly rounded corners.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 16, 24));
  p.drawRoundedRect(QRectF(0, 0, 64, 64), 7, 7);

  // The fork: two tines joined by a U-shaped bow, a stem below, a ball foot.
  const QColor steel(236, 236, 240);
  const QColor shade(120, 120, 130);
  QPainterPath fork;
  fork.moveTo(20, 6);  // left tine, outer edge
  fork.lineTo(20, 32);
  fork.cubicTo(20, 42, 27, 46, 29, 46);
  fork.lineTo(29, 54);  // stem
  fork.lineTo(35, 54);
  fork.lineTo(35, 46);
  fork.cubicTo(37, 46, 44, 42, 44, 32);
  fork.lineTo(44, 6);  // right tine, outer edge
  fork.lineTo(38, 6);
  fork.lineTo(38, 32);  // right tine, inner edge
  fork.cubicTo(38, 37, 35, 40, 32, 40);
  fork.cubicTo(29, 40, 26, 37, 26, 32);
  fork.lineTo(26, 6);
  fork.closeSubpath();
  p.setPen(QPen(shade, Size <= 16 ? 0.0 : 1.5));
  p.setBrush(steel);
  p.drawPath(fork);
  p.drawEllipse(QPointF(32, 56.5), 4.5, 4.5);
  p.end();
  return image;
}

// One icon image: header, BGRA pixels bottom-up, AND mask bottom-up.
std::vector<uint8_t> IconImage(const QImage& Image) {
  const int size = Image.width();
  const int maskStride = ((size + 31) / 32) * 4;
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(size));
  Put32(out, static_cast<uint32_t>(size * 2));
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits per pixel
  Put32(out, 0);   // BI_RGB
  Put32(out, static_cast<uint32_t>(size * size * 4 + maskStride * size));
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; ++x) {
      // Non-premultiplied BGRA, as icon files hold it.
      const QRgb c = Image.pixel(x, y);
      out.push_back(static_cast<uint8_t>(qBlue(c)));
      out.push_back(static_cast<uint8_t>(qGreen(c)));
      out.push_back(static_cast<uint8_t>(qRed(c)));
      out.push_back(static_cast<uint8_t>(qAlpha(c)));
    }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<size_t>(maskStride), 0);
    for (int x = 0; x < size; ++x)
      if (qAlpha(Image.pixel(x, y)) == 0) row[static_cast<size_t>(x / 8)] |= 0x80 >> (x % 8);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeIcon OUTPUT.ico\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);

  const int sizes[] = {16, 32, 48, 64};
  std::vector<std::vector<uint8_t>> images;
  for (int s : sizes) images.push_back(IconImage(DrawIcon(s)));

  std::vector<uint8_t> file;
  Put16(file, 0);  // reserved
  Put16(file, 1);  // icon
  Put16(file, 4);  // image count
  uint32_t offset = 6 + 16 * 4;
  for (size_t i = 0; i < images.size(); ++i) {
    file.push_back(static_cast<uint8_t>(sizes[i]));  // width
    file.push_back(static_cast<uint8_t>(sizes[i]));  // height
    file.push_back(0);                               // no palette
    file.push_back(0);
    Put16(file, 1);   // planes
    Put16(file, 32);  // bits per pixel
    Put32(file, static_cast<uint32_t>(images[i].size()));
    Put32(file, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());

  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "MakeIcon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
