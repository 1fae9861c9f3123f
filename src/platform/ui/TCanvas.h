// The drawing surface of the class library: fonts, pens, brushes and the canvas.
//
// A canvas draws into a QImage that it does not own: a bitmap's image, or the
// surface of a control while that control paints. Every pixel rule is the
// classic one and is implemented here pixel by pixel (not by Qt's rasteriser),
// so that results do not depend on Qt's version:
// - Rectangle(L, T, R, B): the outline covers columns L and R - 1 and rows T and
//   B - 1; the brush fills the inside.
// - MoveTo/LineTo: a line covers its start point and stops before its end point.
//   A wide pen draws a round dot of the pen's width at every point; a
//   zero-length line with a wide pen therefore leaves one round dot.
// - FillRect: columns L..R-1 and rows T..B-1 in the brush, no outline.
// - Ellipse(L, T, R, B): the ellipse inscribed in columns L..R-1, rows T..B-1.
// Text goes through Qt's font engine, unantialiased, with the fonts mapped as
// TFont says.
// Canvases are used on the main thread only; Lock/Unlock serialise the rare
// case of a canvas shared between drawing routines.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "TColor.h"
#include "TObject.h"

class QFont;

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const TRect&) const = default;
};

inline TRect Rect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  return TRect{Left, Top, Right, Bottom};
}

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

constexpr uint8_t DEFAULT_CHARSET = 1;

// A font as the class library describes it. Height < 0 is the character
// height in pixels without internal leading; Height > 0 the cell height.
// Face names of the classic desktop map to installed faces: "MS Sans Serif",
// "Microsoft Sans Serif", "Tahoma", "Arial" and "Verdana" to Liberation Sans
// (DejaVu Sans where it is missing), "Courier New" and "Courier" to Liberation
// Mono (DejaVu Sans Mono), "Times New Roman" to Liberation Serif (DejaVu
// Serif); any other name is asked for as it stands.
class TFont : public TPersistent {
 public:
  TFont();

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t Value);
  // Point size at the class library's 96 pixels per inch.
  int32_t Size() const;
  void SetSize(int32_t Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  uint8_t Charset() const { return FCharset; }
  void SetCharset(uint8_t Value);

  // Runs after every change (a control re-lays and repaints).
  std::function<void()> OnChange;

  void Assign(TPersistent* Source) override;
  bool SameAs(const TFont& Other) const;
  void GetPublishedProperties(TPropList& List) const override;

  // The Qt font this font maps to, unantialiased.
  QFont ToQFont() const;

 private:
  void Changed();
  std::string FName = "MS Sans Serif";
  int32_t FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle = 0;
  uint8_t FCharset = DEFAULT_CHARSET;
};

enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TBrushStyle : uint8_t { bsSolid, bsClear };

class TPen : public TPersistent {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t Value) { FWidth = Value < 1 ? 1 : Value; }
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value) { FStyle = Value; }
  void Assign(TPersistent* Source) override;

 private:
  TColor FColor = clBlack;
  int32_t FWidth = 1;
  TPenStyle FStyle = psSolid;
};

class TBrush : public TPersistent {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value) { FStyle = Value; }
  void Assign(TPersistent* Source) override;

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

// Text-drawing flags of DrawText.
enum : uint32_t {
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
  DT_EXPANDTABS = 0x40,
  DT_NOCLIP = 0x100,
  DT_CALCRECT = 0x400,
  DT_NOPREFIX = 0x800,
};

class TBitmap;

class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;

  // The image drawn on (not owned); nullptr while unbound. Drawing on an
  // unbound canvas raises EInvalidOperation "Canvas does not allow drawing".
  QImage* Handle() const { return FImage; }
  void SetHandle(QImage* Image) { FImage = Image; }
  bool HandleAllocated() const { return FImage != nullptr; }

  TFont& Font() { return FFont; }
  TPen& Pen() { return FPen; }
  TBrush& Brush() { return FBrush; }
  TPoint PenPos() const { return FPenPos; }

  void Lock() { FMutex.lock(); }
  void Unlock() { FMutex.unlock(); }

  void FillRect(const TRect& R);
  void Rectangle(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
  void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  void Ellipse(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
  void Ellipse(const TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
  void MoveTo(int32_t X, int32_t Y);
  void LineTo(int32_t X, int32_t Y);
  // The pixel as $00BBGGRR; a pixel outside the image reads as
  // ColorFromBits(0xFFFFFFFF) (the classic invalid colour).
  TColor Pixel(int32_t X, int32_t Y) const;
  void SetPixel(int32_t X, int32_t Y, TColor Color);
  // Copies the whole bitmap with its top-left corner at (X, Y).
  void Draw(int32_t X, int32_t Y, const TBitmap& Source);
  void Draw(int32_t X, int32_t Y, const QImage& Source);

  // Text at (X, Y) (top-left of the text cell), background per the brush.
  void TextOut(int32_t X, int32_t Y, const std::string& Text);
  int32_t TextWidth(const std::string& Text) const;
  int32_t TextHeight(const std::string& Text) const;
  // Draws Text in R with DT_ flags: single ampersands underline the next
  // character and are not drawn, "&&" draws one (unless DT_NOPREFIX). With
  // DT_CALCRECT nothing is drawn and R receives the text's extent. The text's
  // background is filled in the brush colour unless the brush is clear.
  int32_t DrawText(const std::string& Text, TRect& R, uint32_t Flags);

 private:
  QImage& Image() const;
  void Plot(int32_t X, int32_t Y, uint32_t Rgb);
  void PenDot(int32_t X, int32_t Y, uint32_t Rgb, int32_t Width);
  void HLine(int32_t X0, int32_t X1, int32_t Y, uint32_t Rgb);

  QImage* FImage = nullptr;
  TFont FFont;
  TPen FPen;
  TBrush FBrush;
  TPoint FPenPos;
  std::recursive_mutex FMutex;
};

// The canvas of a control; bound to the control's surface while it paints.
class TControlCanvas : public TCanvas {};
