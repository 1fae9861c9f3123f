/*
 * Implements fonts, pens, brushes and the drawing operations of a canvas that paints into a QImage
 * it does not own. Each call that draws first calls Image(), which raises while the canvas is
 * unbound or its image is null. It then writes pixels through Plot and HLine, which clip to the
 * image and convert $00BBGGRR colours to Qt's QRgb. Shapes and lines are rasterised here pixel by
 * pixel, while text is measured and drawn through QPainter with the QFont that TFont::ToQFont
 * builds. TFont runs OnChange after each change that alters a value; TPen and TBrush notify no
 * one.
 */
#include "TCanvas.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "ClassLibError.h"
#include "Numeric.h"
#include "TBitmap.h"

namespace {

// Lower-cases byte by byte so face names match regardless of case.
std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// The first of two faces that is installed (Liberation's faces share the
// widths of the classic desktop's, DejaVu's are wider but always present).
QString FirstInstalled(const QString& Preferred, const QString& Fallback) {
  // QFontDatabase is asked only when a QGuiApplication exists; without one the fallback face is
  // returned.
  if (QGuiApplication::instance() != nullptr && QFontDatabase::hasFamily(Preferred))
    return Preferred;
  return Fallback;
}

QString InstalledFace(const std::string& Name) {
  std::string n = Lower(Name);
  // Known desktop face names, compared in lower case, map to a sans, mono or serif face; e.g.
  // "Arial" becomes Liberation Sans if installed, else DejaVu Sans.
  if (n == "ms sans serif" || n == "microsoft sans serif" || n == "tahoma" || n == "arial" ||
      n == "verdana" || n == "ms shell dlg" || n == "ms shell dlg 2")
    return FirstInstalled(QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"));
  if (n == "courier new" || n == "courier" || n == "fixedsys")
    return FirstInstalled(QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"));
  if (n == "times new roman" || n == "ms serif")
    return FirstInstalled(QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"));
  // Any other name is passed to Qt as given, with its original case.
  return QString::fromStdString(Name);
}

// $00BBGGRR -> Qt's opaque 0xFFRRGGBB.
inline QRgb ToQRgb(uint32_t Bgr) {
  // Red is taken from the low byte and blue from the third byte, so $000000FF (red) becomes
  // 0xFFFF0000.
  return qRgb(GetRValue(Bgr), GetGValue(Bgr), GetBValue(Bgr));
}
inline uint32_t FromQRgb(QRgb Rgb) {
  // Inverse of ToQRgb; the alpha byte is dropped, so 0xFFFF0000 gives $000000FF.
  return uint32_t(qRed(Rgb)) | (uint32_t(qGreen(Rgb)) << 8) | (uint32_t(qBlue(Rgb)) << 16);
}

int QtTextFlags(uint32_t Flags) {
  // DT_CENTER wins when DT_RIGHT is also set; neither gives left alignment.
  int f = 0;
  if (Flags & DT_CENTER)
    f |= Qt::AlignHCenter;
  else if (Flags & DT_RIGHT)
    f |= Qt::AlignRight;
  else
    f |= Qt::AlignLeft;
  // Vertical alignment applies only to single-line text; multi-line text is always placed at the
  // top.
  if (Flags & DT_SINGLELINE) {
    f |= Qt::TextSingleLine;
    if (Flags & DT_VCENTER)
      f |= Qt::AlignVCenter;
    else if (Flags & DT_BOTTOM)
      f |= Qt::AlignBottom;
    else
      f |= Qt::AlignTop;
  } else {
    f |= Qt::AlignTop;
  }
  if (Flags & DT_WORDBREAK) f |= Qt::TextWordWrap;
  if (Flags & DT_EXPANDTABS) f |= Qt::TextExpandTabs;
  if (Flags & DT_NOCLIP) f |= Qt::TextDontClip;
  // Ampersands act as mnemonics unless DT_NOPREFIX is set.
  if (!(Flags & DT_NOPREFIX)) f |= Qt::TextShowMnemonic;
  return f;
}

}  // namespace

// ---------------------------------------------------------------- TFont

TFont::TFont() = default;

void TFont::Changed() {
  // Each setter calls this only after its value actually changed.
  if (OnChange) OnChange();
}

void TFont::SetName(const std::string& Value) {
  if (Value == FName) return;
  FName = Value;
  Changed();
}

void TFont::SetHeight(int32_t Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

int32_t TFont::Size() const {
  // Size = -Height * 72 / 96, rounded like the class library (MulDiv).
  int64_t num = -int64_t(FHeight) * 72;
  // Rounds the magnitude to nearest and restores the sign: Height -11 gives 792/96 = 8.25, so Size
  // 8.
  int64_t q = (std::llabs(num) * 2 + 96) / (2 * 96);
  return static_cast<int32_t>(num < 0 ? -q : q);
}

void TFont::SetSize(int32_t Value) {
  // Inverse of Size with the same rounding: Size 8 gives 768/72 = 10.67, rounded to 11 and stored
  // as Height -11.
  int64_t num = -int64_t(Value) * 96;
  int64_t q = (std::llabs(num) * 2 + 72) / (2 * 72);
  SetHeight(static_cast<int32_t>(num < 0 ? -q : q));
}

void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetCharset(uint8_t Value) {
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}

bool TFont::SameAs(const TFont& Other) const {
  return FName == Other.FName && FHeight == Other.FHeight && FColor == Other.FColor &&
         FStyle == Other.FStyle && FCharset == Other.FCharset;
}

void TFont::Assign(TPersistent* Source) {
  if (auto* f = dynamic_cast<TFont*>(Source)) {
    // Copying an identical font does nothing; otherwise all five fields are copied and OnChange
    // runs once.
    if (SameAs(*f)) return;
    FName = f->FName;
    FHeight = f->FHeight;
    FColor = f->FColor;
    FStyle = f->FStyle;
    FCharset = f->FCharset;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TFont::GetPublishedProperties(TPropList& List) const {
  TPersistent::GetPublishedProperties(List);
  TPropInfo charset;
  charset.Name = "Charset";
  charset.Kind = TPropKind::Integer;
  // Charset reads as a name or a number; an unknown name raises EReadError.
  charset.Read = [](TPersistent& o, TReader& r) {
    // Stored as a number or as a name ("DEFAULT_CHARSET", "ANSI_CHARSET").
    if (r.NextValue() == vaIdent) {
      static const std::vector<std::pair<std::string, uint8_t>> names = {
          {"ANSI_CHARSET", 0},         {"DEFAULT_CHARSET", 1},       {"SYMBOL_CHARSET", 2},
          {"MAC_CHARSET", 77},         {"SHIFTJIS_CHARSET", 128},    {"HANGEUL_CHARSET", 129},
          {"GB2312_CHARSET", 134},     {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161},
          {"TURKISH_CHARSET", 162},    {"HEBREW_CHARSET", 177},      {"ARABIC_CHARSET", 178},
          {"BALTIC_CHARSET", 186},     {"RUSSIAN_CHARSET", 204},     {"THAI_CHARSET", 222},
          {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255}};
      std::string n = r.ReadIdent();
      auto it =
          std::find_if(names.begin(), names.end(), [&](const auto& e) { return e.first == n; });
      if (it == names.end()) throw EReadError("Invalid property value " + n + " for Font.Charset");
      static_cast<TFont&>(o).SetCharset(it->second);
    } else {
      static_cast<TFont&>(o).SetCharset(static_cast<uint8_t>(r.ReadInteger()));
    }
  };
  // Always written as a number, even when it was read as a name.
  charset.Write = [](const TPersistent& o, TWriter& w) {
    w.WriteInteger(static_cast<const TFont&>(o).Charset());
  };
  List.push_back(charset);
  List.push_back(PropColor<TFont>("Color", &TFont::Color, &TFont::SetColor));
  List.push_back(PropInt<TFont>("Height", &TFont::Height, &TFont::SetHeight));
  List.push_back(PropString<TFont>("Name", &TFont::Name, &TFont::SetName));
  TPropInfo size = PropInt<TFont>("Size", &TFont::Size, &TFont::SetSize);
  size.Write = nullptr;  // Height is stored; Size is derived from it
  List.push_back(size);
  TPropInfo style;
  style.Name = "Style";
  style.Kind = TPropKind::Set;
  style.EnumNames = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
  // A name's index in EnumNames is its bit, fsBold bit 0 through fsStrikeOut bit 3, matching
  // TFontStyle's values.
  style.Read = [names = style.EnumNames](TPersistent& o, TReader& r) {
    TFontStyles s = 0;
    for (const std::string& n : r.ReadSet())
      s |= static_cast<TFontStyles>(1u << prop_detail::EnumIndex(names, n, "Font.Style"));
    static_cast<TFont&>(o).SetStyle(s);
  };
  // Writes the names of the set bits in EnumNames order.
  style.Write = [names = style.EnumNames](const TPersistent& o, TWriter& w) {
    std::vector<std::string> set;
    TFontStyles s = static_cast<const TFont&>(o).Style();
    for (size_t i = 0; i < names.size(); ++i)
      if (s & (1u << i)) set.push_back(names[i]);
    w.WriteSet(set);
  };
  List.push_back(style);
}

QFont TFont::ToQFont() const {
  QFont f(InstalledFace(FName));
  int px;
  // A negative height is the pixel size itself; a positive cell height is scaled by 13/16 (16
  // gives 13 pixels); zero falls back to 11 pixels.
  if (FHeight < 0)
    px = -FHeight;
  else if (FHeight > 0)
    px = std::max(1, FHeight * 13 / 16);  // a cell height includes ~3/16 internal leading
  else
    px = 11;
  f.setPixelSize(std::max(1, px));
  f.setBold(FStyle & fsBold);
  f.setItalic(FStyle & fsItalic);
  f.setUnderline(FStyle & fsUnderline);
  f.setStrikeOut(FStyle & fsStrikeOut);
  // No antialiasing and full hinting, matching DrawText's unantialiased painting.
  f.setStyleStrategy(QFont::NoAntialias);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

// ---------------------------------------------------------------- TPen, TBrush

void TPen::Assign(TPersistent* Source) {
  // Copies colour, width and style with no change notification.
  if (auto* p = dynamic_cast<TPen*>(Source)) {
    FColor = p->FColor;
    FWidth = p->FWidth;
    FStyle = p->FStyle;
    return;
  }
  TPersistent::Assign(Source);
}

void TBrush::SetColor(TColor Value) {
  FColor = Value;
  // Choosing a colour makes a clear brush solid again, as the class library does.
  if (FStyle == bsClear) FStyle = bsSolid;
}

void TBrush::Assign(TPersistent* Source) {
  if (auto* b = dynamic_cast<TBrush*>(Source)) {
    FColor = b->FColor;
    FStyle = b->FStyle;
    return;
  }
  TPersistent::Assign(Source);
}

// ---------------------------------------------------------------- TCanvas

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

QImage& TCanvas::Image() const {
  // Guard for every drawing method; Plot, HLine and PenDot dereference FImage without checking, so
  // they must only run after it.
  if (FImage == nullptr || FImage->isNull())
    throw EInvalidOperation("Canvas does not allow drawing");
  return *FImage;
}

void TCanvas::Plot(int32_t X, int32_t Y, uint32_t Rgb) {
  QImage& img = *FImage;
  // Points outside the image are dropped, which is how every shape is clipped.
  if (X < 0 || Y < 0 || X >= img.width() || Y >= img.height()) return;
  reinterpret_cast<QRgb*>(img.scanLine(Y))[X] = ToQRgb(Rgb);
}

void TCanvas::HLine(int32_t X0, int32_t X1, int32_t Y, uint32_t Rgb) {
  QImage& img = *FImage;
  if (Y < 0 || Y >= img.height()) return;
  // Clamps the inclusive span X0..X1 to the image; a span wholly off one side ends up empty and
  // draws nothing.
  X0 = std::max(X0, 0);
  X1 = std::min(X1, img.width() - 1);
  if (X0 > X1) return;
  QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(Y));
  QRgb c = ToQRgb(Rgb);
  for (int32_t x = X0; x <= X1; ++x) line[x] = c;
}

void TCanvas::PenDot(int32_t X, int32_t Y, uint32_t Rgb, int32_t Width) {
  if (Width <= 1) {
    Plot(X, Y, Rgb);
    return;
  }
  // A round dot Width pixels across, centred on the point.
  double r2 = (Width / 2.0) * (Width / 2.0);
  // Every offset within reach is tested against the radius squared; Width 3 gives reach 1 and r2
  // 2.25, so the whole 3x3 square is plotted.
  int32_t reach = Width / 2;
  for (int32_t dy = -reach; dy <= reach; ++dy)
    for (int32_t dx = -reach; dx <= reach; ++dx)
      if (double(dx * dx + dy * dy) <= r2) Plot(X + dx, Y + dy, Rgb);
}

void TCanvas::FillRect(const TRect& R) {
  // Called only for its check; a clear brush then draws nothing.
  Image();
  if (FBrush.Style() == bsClear) return;
  uint32_t c = ColorToRGB(FBrush.Color());
  // Right and Bottom are exclusive: FillRect of (0, 0, 4, 3) fills columns 0..3 of rows 0..2.
  for (int32_t y = R.Top; y < R.Bottom; ++y) HLine(R.Left, R.Right - 1, y, c);
}

void TCanvas::Rectangle(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  Image();
  if (Right <= Left || Bottom <= Top) return;
  if (FBrush.Style() != bsClear) {
    uint32_t c = ColorToRGB(FBrush.Color());
    // The brush covers only the inside, leaving outline pixels untouched even when the pen is
    // clear; (0, 0, 4, 3) fills row 1, columns 1..2.
    for (int32_t y = Top + 1; y < Bottom - 1; ++y) HLine(Left + 1, Right - 2, y, c);
  }
  if (FPen.Style() == psClear) return;
  // The outline is always one pixel wide; no caller uses a wide rectangle pen.
  uint32_t p = ColorToRGB(FPen.Color());
  // Top and bottom rows, then the left and right columns; corners are plotted twice in the same
  // colour.
  HLine(Left, Right - 1, Top, p);
  HLine(Left, Right - 1, Bottom - 1, p);
  for (int32_t y = Top; y < Bottom; ++y) {
    Plot(Left, y, p);
    Plot(Right - 1, y, p);
  }
}

void TCanvas::Ellipse(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  Image();
  if (Right <= Left || Bottom <= Top) return;
  // Pixel centres inside the ellipse inscribed in the box; the outline is the
  // inside pixels with a 4-neighbour outside.
  const double cx = (Left + Right - 1) / 2.0, cy = (Top + Bottom - 1) / 2.0;
  // For an even span the centre falls between pixel centres: L = 0, R = 4 gives cx 1.5 and a 2, so
  // column 0 lies at normalised distance 0.75.
  const double a = (Right - Left) / 2.0, b = (Bottom - Top) / 2.0;
  auto inside = [&](int32_t x, int32_t y) {
    if (x < Left || x >= Right || y < Top || y >= Bottom) return false;
    double dx = (x - cx) / a, dy = (y - cy) / b;
    // The small tolerance keeps pixels lying exactly on the ellipse inside despite rounding.
    return dx * dx + dy * dy <= 1.0 + 1e-9;
  };
  const bool fill = FBrush.Style() != bsClear, outline = FPen.Style() != psClear;
  const uint32_t fc = ColorToRGB(FBrush.Color()), pc = ColorToRGB(FPen.Color());
  for (int32_t y = Top; y < Bottom; ++y)
    for (int32_t x = Left; x < Right; ++x) {
      if (!inside(x, y)) continue;
      // Edge pixels take the pen colour; when the pen is clear they fall through to the brush like
      // the interior.
      bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
      if (edge && outline)
        Plot(x, y, pc);
      else if (fill)
        Plot(x, y, fc);
    }
}

void TCanvas::MoveTo(int32_t X, int32_t Y) {
  // Only moves the pen position; nothing is drawn and no image is needed.
  FPenPos = TPoint{X, Y};
}

void TCanvas::LineTo(int32_t X, int32_t Y) {
  Image();
  const int32_t x1 = X, y1 = Y;
  int32_t x = FPenPos.X, y = FPenPos.Y;
  // The pen position moves to the end point even when the pen is clear.
  FPenPos = TPoint{X, Y};
  if (FPen.Style() == psClear) return;
  const uint32_t c = ColorToRGB(FPen.Color());
  const int32_t w = FPen.Width();
  if (x == x1 && y == y1) {
    // A one-pixel pen draws nothing for a zero-length line; a wide one a dot.
    if (w > 1) PenDot(x, y, c, w);
    return;
  }
  // Bresenham, covering the start and stopping before the end.
  const int32_t dx = std::abs(x1 - x), sx = x < x1 ? 1 : -1;
  const int32_t dy = -std::abs(y1 - y), sy = y < y1 ? 1 : -1;
  // Error term with dy negative; (0, 0) to (3, 1) plots (0, 0), (1, 0), (2, 1) and stops at (3, 1)
  // without drawing it.
  int32_t err = dx + dy;
  while (!(x == x1 && y == y1)) {
    PenDot(x, y, c, w);
    int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

TColor TCanvas::Pixel(int32_t X, int32_t Y) const {
  const QImage& img = Image();
  // Pixels outside the image read as the invalid colour instead of raising.
  if (X < 0 || Y < 0 || X >= img.width() || Y >= img.height()) return ColorFromBits(0xFFFFFFFF);
  return static_cast<TColor>(FromQRgb(reinterpret_cast<const QRgb*>(img.constScanLine(Y))[X]));
}

void TCanvas::SetPixel(int32_t X, int32_t Y, TColor Color) {
  // The check makes an unbound canvas raise; Plot then clips.
  Image();
  Plot(X, Y, ColorToRGB(Color));
}

void TCanvas::Draw(int32_t X, int32_t Y, const TBitmap& Source) {
  Draw(X, Y, Source.Image());
}

void TCanvas::Draw(int32_t X, int32_t Y, const QImage& Source) {
  QImage& img = Image();
  // Checked after Image(), so an empty source on an unbound canvas still raises.
  if (Source.isNull()) return;
  QPainter p(&img);
  // Source composition replaces the destination pixels with the source's instead of blending.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(X, Y, Source);
}

void TCanvas::TextOut(int32_t X, int32_t Y, const std::string& Text) {
  TRect r{X, Y, X, Y};
  // Measures first so the second call has a rectangle to draw in; DT_NOCLIP lets the glyphs extend
  // past it.
  DrawText(Text, r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
  DrawText(Text, r, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
  // The pen position ends at the right edge of the measured text, on the same row.
  FPenPos = TPoint{r.Right, Y};
}

int32_t TCanvas::TextWidth(const std::string& Text) const {
  // Measuring needs no bound image.
  QFontMetrics m(FFont.ToQFont());
  return m.horizontalAdvance(QString::fromStdString(Text));
}

int32_t TCanvas::TextHeight(const std::string&) const {
  QFontMetrics m(FFont.ToQFont());
  // The text is not used: the result is the font's line height.
  return m.height();
}

int32_t TCanvas::DrawText(const std::string& Text, TRect& R, uint32_t Flags) {
  QFont font = FFont.ToQFont();
  QString text = QString::fromStdString(Text);
  int qflags = QtTextFlags(Flags);
  QRect box(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
  if (Flags & DT_CALCRECT) {
    QFontMetrics m(font);
    // Without word wrap the width is effectively unlimited so lines keep their natural length;
    // vertical alignment is dropped so the extent is measured from the top.
    QRect b =
        m.boundingRect(QRect(R.Left, R.Top, (Flags & DT_WORDBREAK) ? box.width() : 100000, 100000),
                       (qflags & ~(Qt::AlignVCenter | Qt::AlignBottom)) | Qt::AlignTop, text);
    R.Right = R.Left + b.width();
    // At least one line tall, so an empty string still reports the font height.
    R.Bottom = R.Top + std::max(b.height(), m.height());
    return R.Bottom - R.Top;
  }
  QImage& img = Image();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setFont(font);
  // Without DT_NOCLIP the drawing stays inside R.
  if (!(Flags & DT_NOCLIP)) p.setClipRect(box);
  QRect bound = p.boundingRect(box, qflags, text);
  // Only the text's bounding rectangle is filled with the brush, not all of R, and empty text
  // fills nothing.
  if (FBrush.Style() != bsClear && !text.isEmpty())
    p.fillRect(bound, QColor(ToQRgb(ColorToRGB(FBrush.Color()))));
  p.setPen(QColor(ToQRgb(ColorToRGB(FFont.Color()))));
  p.drawText(box, qflags, text);
  // Returns the drawn text's height, as the DT_CALCRECT branch does.
  return bound.height();
}
