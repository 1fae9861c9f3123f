// Draws the window's chart of note frequencies and writes it as a JPEG.
//
//   MakeChart OUTPUT.jpg
//
// The chart is an upright piano keyboard, low notes at the top: white keys
// from E2 to F5 labelled at the left, black keys from F#2 to F#5 labelled at
// the right, each with its equal-tempered frequency to five significant
// digits. The picture is 212 x 370 pixels, encoded with libjpeg as a baseline
// JFIF file with three components and a density of 96 dots per inch, the form
// the window's image control decodes.
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

// After <cstdio>: the library's header needs size_t and FILE.
#include <jpeglib.h>

namespace {

constexpr int ChartWidth = 212;
constexpr int ChartHeight = 370;

// Key numbers count from A0 (key 0); C is at 3 + 12n.
constexpr int FirstKey = 19;  // E2
constexpr int LastKey = 57;   // F#5

const char* const NoteNames[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};

bool IsBlack(int Key) {
  const int n = Key % 12;
  return n == 1 || n == 4 || n == 6 || n == 9 || n == 11;
}

std::string KeyName(int Key) {
  // The octave number changes at C (key 3).
  return std::string(NoteNames[Key % 12]) + std::to_string((Key + 9) / 12);
}

double KeyFrequency(int Key) {
  return 440.0 * std::pow(2.0, (Key - 48) / 12.0);
}

// Five significant digits, trailing zeros kept ("110.00", "82.407").
std::string FiveDigits(double Hz) {
  const int integerDigits = static_cast<int>(std::floor(std::log10(Hz))) + 1;
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", std::max(0, 5 - integerDigits), Hz);
  return text;
}

void WriteJpeg(const QImage& Image, const char* Path) {
  FILE* out = std::fopen(Path, "wb");
  if (out == nullptr) throw std::runtime_error(std::string("cannot write ") + Path);
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = static_cast<JDIMENSION>(Image.width());
  info.image_height = static_cast<JDIMENSION>(Image.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 92, TRUE);
  // Full-resolution colour keeps the thin black-on-white text sharp.
  for (int c = 0; c < 3; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  info.write_JFIF_header = TRUE;
  info.density_unit = 1;  // dots per inch
  info.X_density = 96;
  info.Y_density = 96;
  jpeg_start_compress(&info, TRUE);
  const QImage rgb = Image.convertToFormat(QImage::Format_RGB888);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  if (std::fclose(out) != 0) throw std::runtime_error(std::string("cannot write ") + Path);
}

QImage DrawChart(const QFont& Font) {
  QImage image(ChartWidth, ChartHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setFont(Font);

  // 23 white keys E2..F5 and half of G5, so that F#5 is drawn whole.
  const int whiteCount = 23;
  const double keyHeight = ChartHeight / (whiteCount + 0.5);
  const int keyLeft = 66, keyRight = 146, blackLeft = 100;
  const double blackHeight = keyHeight * 0.62;

  // The keyboard's body and the white keys' edges.
  p.setPen(QColor(90, 90, 90));
  p.setBrush(Qt::white);
  p.drawRect(keyLeft, 0, keyRight - keyLeft, ChartHeight - 1);
  std::vector<double> blackCentres;
  std::vector<int> blackKeys;
  int white = 0;
  for (int key = FirstKey; key <= LastKey; ++key) {
    if (IsBlack(key)) {
      // A black key sits on the edge between its two white neighbours.
      blackCentres.push_back(white * keyHeight);
      blackKeys.push_back(key);
      continue;
    }
    const double top = white * keyHeight, bottom = (white + 1) * keyHeight;
    p.setPen(QColor(90, 90, 90));
    p.drawLine(keyLeft, static_cast<int>(std::lround(bottom)), keyRight,
               static_cast<int>(std::lround(bottom)));
    // The label of a white key, at its left: name, then frequency.
    p.setPen(Qt::black);
    const QRectF row(1, top, keyLeft - 4, keyHeight);
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(KeyName(key)));
    p.drawText(row, Qt::AlignRight | Qt::AlignVCenter,
               QString::fromStdString(FiveDigits(KeyFrequency(key))));
    ++white;
  }

  for (size_t i = 0; i < blackKeys.size(); ++i) {
    const double centre = blackCentres[i];
    const QRectF key(blackLeft, centre - blackHeight / 2, keyRight - blackLeft, blackHeight);
    p.setPen(Qt::black);
    p.setBrush(QColor(20, 20, 20));
    p.drawRect(key.toAlignedRect().intersected(QRect(0, 0, ChartWidth, ChartHeight)));
    // The label of a black key, at its right.
    p.setPen(QColor(40, 40, 40));
    const QRectF row(keyRight + 4, centre - keyHeight / 2, ChartWidth - keyRight - 5, keyHeight);
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(KeyName(blackKeys[i])));
    p.drawText(row, Qt::AlignRight | Qt::AlignVCenter,
               QString::fromStdString(FiveDigits(KeyFrequency(blackKeys[i]))));
  }
  p.end();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeChart OUTPUT.jpg\n");
    return 2;
  }
  // Text needs a GUI application; no window is ever shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  const char* fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const int id = QFontDatabase::addApplicationFont(fontFile);
  if (id < 0) {
    std::fprintf(stderr, "MakeChart: cannot load the font %s (package fonts-dejavu-core)\n",
                 fontFile);
    return 1;
  }
  QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
  font.setPixelSize(10);
  font.setHintingPreference(QFont::PreferFullHinting);
  try {
    WriteJpeg(DrawChart(font), argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "MakeChart: %s\n", e.what());
    return 1;
  }
  return 0;
}
