/*
 * Tests the canvas pixel by pixel on a 20 x 20 white bitmap. It covers which pixels rectangles,
 * lines, wide-pen dots and ellipses reach, clear and solid brushes, and how system colours
 * resolve. It also covers ampersand prefixes in DrawText, the error from a canvas with no target,
 * and font point-to-pixel conversion. SetUp paints every pixel white, so any other colour came
 * from the test. PixelsOf lists positions in row order, and the expected vectors follow that
 * order.
 */
#include "TCanvas.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>

#include "ClassLibError.h"
#include "TBitmap.h"

namespace {

// A small white bitmap and a way to list the pixels of one colour.
class CanvasTest : public ::testing::Test {
 protected:
  TBitmap Bmp;
  void SetUp() override {
    Bmp.SetSize(20, 20);
    Bmp.Canvas().Brush().SetColor(clWhite);
    Bmp.Canvas().FillRect(TRect{0, 0, 20, 20});
  }
  TColor At(int X, int Y) { return Bmp.Canvas().Pixel(X, Y); }
  // Pixels of colour C, as "x,y" strings, in row order.
  std::vector<std::pair<int, int>> PixelsOf(TColor C) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < Bmp.Height(); ++y)
      for (int x = 0; x < Bmp.Width(); ++x)
        if (At(x, y) == C) out.emplace_back(x, y);
    return out;
  }
};

TEST_F(CanvasTest, RectangleOutlineCoversLeftAndRightMinusOneAndFillsTheInside) {
  TCanvas& c = Bmp.Canvas();
  c.Pen().SetColor(clRed);
  c.Brush().SetColor(clBlue);
  // Rectangle(2, 3, 7, 9) with a one-pixel pen outlines x 2..6 and y 3..8: the right and bottom
  // edges sit one inside the given coordinates, and the brush fills the rest.
  c.Rectangle(2, 3, 7, 9);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      bool inBox = x >= 2 && x <= 6 && y >= 3 && y <= 8;
      bool onEdge = inBox && (x == 2 || x == 6 || y == 3 || y == 8);
      EXPECT_EQ(At(x, y), onEdge ? clRed : inBox ? clBlue : clWhite);
    }
}

TEST_F(CanvasTest, ClearBrushLeavesTheInsideAndFillRectHasNoOutline) {
  TCanvas& c = Bmp.Canvas();
  c.Pen().SetColor(clRed);
  c.Brush().SetStyle(bsClear);
  // With a clear brush only the border is drawn, so (2, 2) stays white and (4, 4), the outline's
  // bottom-right corner, is red.
  c.Rectangle(0, 0, 5, 5);
  EXPECT_EQ(At(2, 2), clWhite);
  EXPECT_EQ(At(4, 4), clRed);
  c.Brush().SetColor(clLime);  // a colour makes the brush solid again
  // {10, 10, 12, 13} covers x 10..11 and y 10..12, which is six pixels, listed here in row order.
  c.FillRect(TRect{10, 10, 12, 13});
  EXPECT_EQ(PixelsOf(clLime), (std::vector<std::pair<int, int>>{
                                  {10, 10}, {11, 10}, {10, 11}, {11, 11}, {10, 12}, {11, 12}}));
}

TEST_F(CanvasTest, LineCoversItsStartAndStopsBeforeItsEnd) {
  struct {
    int X0, Y0, X1, Y1;
    std::vector<std::pair<int, int>> Pixels;
  } const cases[] = {
      {1, 1, 4, 1, {{1, 1}, {2, 1}, {3, 1}}},
      {5, 3, 5, 0, {{5, 1}, {5, 2}, {5, 3}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
      {7, 7, 7, 7, {}},  // zero length with a one-pixel pen draws nothing
  };
  for (const auto& t : cases) {
    // Repaints the bitmap white, so each case sees only its own line.
    SetUp();
    TCanvas& c = Bmp.Canvas();
    c.Pen().SetColor(clBlack);
    c.MoveTo(t.X0, t.Y0);
    c.LineTo(t.X1, t.Y1);
    SCOPED_TRACE(testing::Message() << t.X0 << "," << t.Y0 << " -> " << t.X1 << "," << t.Y1);
    EXPECT_EQ(PixelsOf(clBlack), t.Pixels);
    // The pen moves to the end point even though that pixel is not drawn. For 5,3 to 5,0 the line
    // covers y 3, 2 and 1 but not 0.
    EXPECT_EQ(c.PenPos().X, t.X1);
  }
}

TEST_F(CanvasTest, WidePenZeroLengthLineLeavesARoundDotOfThePenWidth) {
  TCanvas& c = Bmp.Canvas();
  c.Pen().SetColor(clBlack);
  // A 5-pixel pen centred on (8, 8) reaches 8 - 2 = 6 through 8 + 2 = 10 on both axes.
  c.Pen().SetWidth(5);
  c.MoveTo(8, 8);
  c.LineTo(8, 8);
  auto dot = PixelsOf(clBlack);
  int minX = 99, maxX = -1, minY = 99, maxY = -1;
  for (auto [x, y] : dot) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  EXPECT_EQ(minX, 6);
  EXPECT_EQ(maxX, 10);
  EXPECT_EQ(minY, 6);
  EXPECT_EQ(maxY, 10);
  // Round, not square: the corners of the 5 x 5 box stay clear.
  EXPECT_EQ(At(6, 6), clWhite);
  EXPECT_EQ(At(10, 10), clWhite);
  EXPECT_EQ(At(8, 8), clBlack);
}

TEST_F(CanvasTest, EllipseIsInscribedInItsBox) {
  TCanvas& c = Bmp.Canvas();
  c.Pen().SetColor(clRed);
  c.Brush().SetColor(clBlue);
  // Like Rectangle, the box's right and bottom are exclusive, so the ellipse reaches 3..13.
  c.Ellipse(3, 3, 14, 14);
  int minX = 99, maxX = -1, minY = 99, maxY = -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (At(x, y) != clWhite) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  EXPECT_EQ(minX, 3);
  EXPECT_EQ(maxX, 13);
  EXPECT_EQ(minY, 3);
  EXPECT_EQ(maxY, 13);
  EXPECT_EQ(At(8, 8), clBlue);                       // filled
  EXPECT_EQ(At(3, 8), clRed);                        // outlined
  EXPECT_EQ(At(3, 3), clWhite);                      // not a square
  // A count divisible by four is a cheap check of mirror symmetry about the centre (8, 8).
  EXPECT_EQ(PixelsOf(clRed).size() % 4, size_t{0});  // symmetric outline
}

TEST_F(CanvasTest, SystemColoursResolveToTheDesktopScheme) {
  TCanvas& c = Bmp.Canvas();
  c.SetPixel(0, 0, clBtnFace);
  c.SetPixel(1, 0, clWindow);
  c.SetPixel(2, 0, cl3DLight);
  // System colours are resolved to RGB values when the pixel is written, not stored as indices.
  EXPECT_EQ(At(0, 0), RGB(240, 240, 240));
  EXPECT_EQ(At(1, 0), clWhite);
  EXPECT_EQ(At(2, 0), RGB(227, 227, 227));
  // Reading outside the bitmap gives the colour made of all-ones bits, not a pixel.
  EXPECT_EQ(At(-1, 0), ColorFromBits(0xFFFFFFFF));
}

TEST_F(CanvasTest, AmpersandUnderlinesTheNextCharacterAndADoubleOneDrawsOne) {
  // Draws text in black with a clear brush on a white 60 x 20 bitmap and returns the image, so two
  // renderings can be compared exactly.
  auto render = [](const std::string& Text, uint32_t Extra) {
    TBitmap b;
    b.SetSize(60, 20);
    TCanvas& c = b.Canvas();
    c.Brush().SetColor(clWhite);
    c.FillRect(TRect{0, 0, 60, 20});
    c.Brush().SetStyle(bsClear);
    c.Font().SetColor(clBlack);
    TRect r{0, 0, 60, 20};
    c.DrawText(Text, r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | Extra);
    return b.Image();
  };
  // A doubled ampersand draws as one, just as a single ampersand does with prefix processing off.
  EXPECT_EQ(render("A&&B", 0), render("A&B", DT_NOPREFIX));
  QImage underlined = render("&AB", 0), plain = render("AB", 0);
  EXPECT_NE(underlined, plain);
  // Only rows below the letters differ: the underline.
  int firstDiff = -1;
  for (int y = 0; y < 20 && firstDiff < 0; ++y)
    for (int x = 0; x < 60; ++x)
      if (underlined.pixel(x, y) != plain.pixel(x, y)) {
        firstDiff = y;
        break;
      }
  // The text is centred in 20 rows, so a first difference below row 10 means only the underline
  // differs.
  EXPECT_GT(firstDiff, 10);
}

TEST(Canvas, DrawingWithoutATargetRaisesAClearError) {
  TCanvas c;
  try {
    c.FillRect(TRect{0, 0, 1, 1});
    FAIL() << "no error";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Canvas does not allow drawing");
  }
}

TEST(Font, SizeAndHeightConvertAtNinetySixPixelsPerInch) {
  TFont f;
  EXPECT_EQ(f.Name(), "MS Sans Serif");
  EXPECT_EQ(f.Height(), -11);
  EXPECT_EQ(f.Size(), 8);
  f.SetSize(12);
  // At 96 pixels per inch, 8 pt is 8 * 96 / 72 = 10.67, which rounds to 11 pixels, and 12 pt is
  // exactly 16 pixels. Height is negative for a character height.
  EXPECT_EQ(f.Height(), -16);
  // MS Sans Serif maps to an installed sans face of the same pixel height.
  QFont q = f.ToQFont();
  EXPECT_EQ(q.pixelSize(), 16);
  EXPECT_TRUE(q.family() == "Liberation Sans" || q.family() == "DejaVu Sans")
      << q.family().toStdString();
  EXPECT_TRUE(QFontDatabase::hasFamily(q.family()));
}

}  // namespace
