/*
 * Checks the custom-drawn track bar: the exact pixels of its default look, gradient rounding,
 * thumb and tick layout in both orientations, how drags map to positions, the thumb states,
 * clamping and OnChange, colour schemes and the stored property order. The fixture creates a bar
 * on a form and counts OnChange calls. Make sets bounds, orientation, Max and then Min, then
 * repaints so the layout values exist before they are read. GradientLine repeats the painter's
 * per-channel accumulation to predict gradient pixels. Most checks read the painted surface
 * through SurfacePixel.
 */
#include "XiTrackBar.h"

#include <gtest/gtest.h>

#include <cmath>

#include "TFiler.h"
#include "TForm.h"
#include "ui/UiTestKit.h"

namespace {

using uitest::SurfacePixel;

// One channel of line k of an n-line gradient, accumulated as the paint does.
uint32_t GradientLine(uint32_t S, uint32_t E, int N, int K) {
  uint32_t out = 0;
  for (int ch = 0; ch < 3; ++ch) {
    int s = (S >> (8 * ch)) & 0xFF, e = (E >> (8 * ch)) & 0xFF;
    double step = double(e - s) / N, v = s;
    for (int i = 0; i < K; ++i) v += step;
    out |= uint32_t(std::nearbyint(v)) << (8 * ch);
  }
  return out;
}

class TrackBar : public ::testing::Test {
 protected:
  TComponentPtr<TForm> Form{new TForm(nullptr)};
  TXiTrackBar* Bar = nullptr;
  int Changes = 0;
  void SetUp() override {
    Bar = new TXiTrackBar(Form.get());
    Bar->SetParent(Form.get());
    Bar->OnChange = [this](TObject*) { ++Changes; };
  }
  // A bar of that size and range, laid out by a first paint.
  void Make(int W, int H, int Min, int Max, TTrackBarOrientation O) {
    Bar->SetBounds(0, 0, W, H);
    Bar->SetOrientation(O);
    Bar->SetMax(Max);
    Bar->SetMin(Min);
    Bar->Repaint();
  }
};

// The default bar is 100 x 28. The thumb covers x 0..9, y 4..23 with a horizontal gradient over 10
// lines, and the groove covers y 10..17 with a vertical gradient over 8 lines. Both have border
// edges and corner pixels left in the background, and the thumb paints over the groove's left end.
// Travel is 100 - 10 = 90, so position 5 of 0..10 puts the thumb at 5 * 90 / 10 = 45.
TEST_F(TrackBar, NewControlIsPaintedPixelByPixelAsTheDesertScheme) {
  ASSERT_EQ(Bar->Width(), 100);
  ASSERT_EQ(Bar->Height(), 28);
  Bar->Repaint();
  const uint32_t back = 0xF0F0F0;  // the button face of the desktop scheme
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 100; ++x) {
      uint32_t want = back;
      bool inThumb = x <= 9 && y >= 4 && y <= 23;
      bool inGroove = y >= 10 && y <= 17;
      if (inThumb) {
        bool corner = (x == 0 || x == 9) && (y == 4 || y == 23);
        bool edge = x == 0 || x == 9 || y == 4 || y == 23;
        want = corner ? back : edge ? 0x005B88 : GradientLine(0x8CDAFF, 0x0093D9, 10, x);
      } else if (inGroove) {
        bool corner = x == 99 && (y == 10 || y == 17);
        bool edge = x == 99 || y == 10 || y == 17;
        want = corner ? back : edge ? 0x0082BF : GradientLine(0x28B9FF, 0xBBE9FF, 8, y - 10);
      }
      ASSERT_EQ(SurfacePixel(*Bar, x, y), want) << "pixel " << x << "," << y;
    }
  EXPECT_EQ(Bar->ThumbWidth(), 20);
  EXPECT_EQ(Bar->ThumbLength(), 10);
  EXPECT_EQ(Bar->TrackLength(), 90);
  EXPECT_EQ(Bar->SlideRect(), Rect(0, 10, 100, 18));
  EXPECT_EQ(Bar->ThumbRect(), Rect(0, 4, 10, 24));
  Bar->SetPosition(5);
  EXPECT_EQ(Bar->ThumbRect().Left, 45);
}

// 0 to 10 over 4 gives 0, 2, 5, 8, with both halves rounded to even; 0 to 255 over 5 steps exactly
// by 51. Direction 0 varies along x and is read along the bottom row; direction 1 varies along y
// and is read down the right column.
TEST_F(TrackBar, GradientsRoundEachAccumulatedChannelHalfToEven) {
  struct {
    TColor Start, End;
    int N;
    std::vector<uint32_t> Lines;
  } const cases[] = {
      {0x000000, 0x00000A, 4, {0, 2, 5, 8}},
      {0x000000, 0x0000FF, 5, {0, 51, 102, 153, 204}},
      // A system colour is taken as its low bytes: red 15, not the button face.
      {ColorFromBits(0xFF00000F), 0x00000F, 3, {15, 15, 15}},
  };
  for (const auto& c : cases) {
    for (int direction = 0; direction < 2; ++direction) {
      TBitmap b;
      b.SetSize(c.N, c.N);
      TXiTrackBar::DrawGradient(b.Canvas(), Rect(0, 0, c.N, c.N), c.Start, c.End, direction);
      std::vector<uint32_t> got;
      for (int k = 0; k < c.N; ++k)
        got.push_back(
            uint32_t(direction == 0 ? b.Canvas().Pixel(k, c.N - 1) : b.Canvas().Pixel(c.N - 1, k)));
      EXPECT_EQ(got, c.Lines) << "direction " << direction;
    }
  }
  TBitmap b;
  b.SetSize(2, 2);
  b.Canvas().SetPixel(0, 0, clWhite);
  // A rectangle of zero width leaves the canvas untouched, so no line is drawn and nothing divides
  // by zero.
  TXiTrackBar::DrawGradient(b.Canvas(), Rect(1, 1, 1, 5), clBlack, clBlack, 0);  // n = 0
  EXPECT_EQ(b.Canvas().Pixel(0, 0), clWhite);
}

// For 21 x 262 and 0..40, travel is 262 - 6 = 256. Position 10 sits at (40 - 10) * 256 / 40 = 192
// from the top, and Max sits at 0.
TEST_F(TrackBar, VerticalTunerBarPlacesTicksAndThumb) {
  Make(21, 262, 0, 40, trVertical);
  EXPECT_EQ(Bar->ThumbWidth(), 13);
  EXPECT_EQ(Bar->ThumbLength(), 6);
  EXPECT_EQ(Bar->TrackLength(), 256);
  EXPECT_EQ(Bar->SlideRect(), Rect(8, 0, 13, 262));
  EXPECT_EQ(Bar->ThumbRect().Left, 4);
  EXPECT_EQ(Bar->ThumbRect().Right, 17);
  Bar->SetPosition(10);
  EXPECT_EQ(Bar->ThumbPos(), 192);
  Bar->SetPosition(40);
  EXPECT_EQ(Bar->ThumbPos(), 0);

  Bar->SetTickStyle(tsAuto);
  Bar->SetFrequency(10);
  Bar->SetTickMarks(tmBoth);
  // Frequency 10 puts ticks 10 * 256 / 40 = 64 rows apart, offset by half the thumb length, 6 div
  // 2 = 3. They are drawn in columns 0..2 and 18..20, never in column 3.
  const std::vector<int> rows = {3, 67, 131, 195, 259};
  for (int y = 0; y < 262; ++y) {
    bool tick = std::find(rows.begin(), rows.end(), y) != rows.end();
    for (int x : {0, 1, 2, 18, 19, 20}) {
      ASSERT_EQ(SurfacePixel(*Bar, x, y) == 0x006A9D, tick) << x << "," << y;
    }
    if (tick) {
      EXPECT_NE(SurfacePixel(*Bar, 3, y), 0x006A9Du);
    }
  }
}

TEST_F(TrackBar, TickStylesChooseTheSteps) {
  Make(100, 28, 0, 10, trHorizontal);
  Bar->SetTickMarks(tmBottomRight);
  auto tickColumns = [&] {
    std::vector<int> xs;
    for (int x = 0; x < 100; ++x)
      if (SurfacePixel(*Bar, x, 27) == 0x006A9D) xs.push_back(x);
    return xs;
  };
  // Step i at Round(i * 90 / 10) + 10 div 2.
  Bar->SetFrequency(3);
  Bar->SetTickStyle(tsAuto);
  EXPECT_EQ(tickColumns(), (std::vector<int>{5, 32, 59, 86, 95}));
  Bar->SetFrequency(0);
  EXPECT_EQ(tickColumns().size(), 11u);
  Bar->SetTickStyle(tsManual);
  EXPECT_EQ(tickColumns(), (std::vector<int>{5, 95}));
  Bar->SetTickStyle(tsNone);
  EXPECT_TRUE(tickColumns().empty());
  // The top ticks centre on the thumb with a real halving.
  Bar->SetTickStyle(tsManual);
  Bar->SetTickMarks(tmTopLeft);
  EXPECT_EQ(SurfacePixel(*Bar, 5, 0), 0x006A9Du);
  EXPECT_EQ(SurfacePixel(*Bar, 5, 2), 0x006A9Du);
  EXPECT_NE(SurfacePixel(*Bar, 5, 3), 0x006A9Du);
  // Max below Min: no ticks at all.
  Bar->SetTickMarks(tmBottomRight);
  Bar->SetMin(20);
  Bar->SetMax(5);
  EXPECT_TRUE(tickColumns().empty());
}

// The setter repaints by itself: without smooth corners, the corner pixels that were background
// take the border colours.
TEST_F(TrackBar, CornersFollowSmoothCorners) {
  Bar->Repaint();
  EXPECT_EQ(SurfacePixel(*Bar, 99, 10), 0xF0F0F0u);
  EXPECT_EQ(SurfacePixel(*Bar, 0, 4), 0xF0F0F0u);
  Bar->SetSmoothCorners(false);
  EXPECT_EQ(SurfacePixel(*Bar, 99, 10), 0x0082BFu);
  EXPECT_EQ(SurfacePixel(*Bar, 99, 17), 0x0082BFu);
  EXPECT_EQ(SurfacePixel(*Bar, 0, 4), 0x005B88u);
  EXPECT_EQ(SurfacePixel(*Bar, 9, 23), 0x005B88u);
}

// A disabled bar draws the disabled border and gradient colours even while the thumb is down, and
// disabling leaves tsDown in place.
TEST_F(TrackBar, DisabledBarUsesTheDisabledColoursWhateverTheThumbState) {
  Bar->Repaint();
  uitest::Press(*Bar, 5, 14);
  ASSERT_EQ(Bar->ThumbState(), TXiTrackBar::tsDown);
  Bar->SetEnabled(false);
  EXPECT_EQ(SurfacePixel(*Bar, 5, 4), 0xB5B5B5u);    // thumb border
  EXPECT_EQ(SurfacePixel(*Bar, 50, 10), 0xBEBEBEu);  // groove border
  EXPECT_EQ(SurfacePixel(*Bar, 50, 11), GradientLine(0xD8D8D8, 0xE8E8E8, 8, 1));
  EXPECT_EQ(SurfacePixel(*Bar, 1, 5), GradientLine(0xEAEAEA, 0xCFCFCF, 10, 1));
  EXPECT_EQ(Bar->ThumbState(), TXiTrackBar::tsDown);  // disabling keeps the state
}

// After a press inside the thumb, x 50 maps to position 5, and the pointer's x past either end
// clamps the position to 0 or 10. The five moves give five change events; releasing outside the
// bar returns the thumb to tsNormal.
TEST_F(TrackBar, HorizontalDragMapsThePointerToPositions) {
  Bar->Repaint();
  uitest::Press(*Bar, 5, 14);
  struct {
    int X;
    int32_t Position, ThumbLeft;
  } const steps[] = {{50, 5, 45}, {0, 0, 0}, {99, 10, 90}, {160, 10, 90}, {-40, 0, 0}};
  for (const auto& s : steps) {
    uitest::Move(*Bar, s.X, 14, Qt::LeftButton);
    EXPECT_EQ(Bar->Position(), s.Position) << "x " << s.X;
    EXPECT_EQ(Bar->ThumbRect().Left, s.ThumbLeft) << "x " << s.X;
  }
  EXPECT_EQ(Changes, 5);
  uitest::Release(*Bar, 200, 14);
  EXPECT_EQ(Bar->ThumbState(), TXiTrackBar::tsNormal);
}

// Dragging above the top always gives Max with the thumb at 0, but the bottom end gives 1 for the
// first two bars and 0 for the 21 x 139 one.
TEST_F(TrackBar, VerticalDragMapsTopAndBottomEnds) {
  struct {
    int W, H, Max;
    int32_t Top, Bottom;
  } const bars[] = {{21, 262, 40, 40, 1}, {19, 273, 30, 30, 1}, {21, 139, 10, 10, 0}};
  for (const auto& b : bars) {
    SCOPED_TRACE(testing::Message() << b.W << " x " << b.H);
    Make(b.W, b.H, 0, b.Max, trVertical);
    Bar->SetPosition(0);
    const TRect t = Bar->ThumbRect();
    uitest::Press(*Bar, (t.Left + t.Right) / 2, (t.Top + t.Bottom) / 2);
    uitest::Move(*Bar, 5, -100, Qt::LeftButton);
    EXPECT_EQ(Bar->Position(), b.Top);
    EXPECT_EQ(Bar->ThumbPos(), 0);
    uitest::Move(*Bar, 5, b.H + 100, Qt::LeftButton);
    EXPECT_EQ(Bar->Position(), b.Bottom);
    uitest::Release(*Bar, 5, b.H + 100);
  }
}

// A press on the outline at x 0 starts no drag, while x 1 does with any button. Leaving keeps
// tsDown, releasing over the thumb gives tsOver, and a buttonless move away gives tsNormal.
TEST_F(TrackBar, OnlyAPressStrictlyInsideTheThumbStartsADragWithAnyButton) {
  Bar->Repaint();
  uitest::Press(*Bar, 0, 14);  // on the outline
  uitest::Move(*Bar, 50, 14, Qt::LeftButton);
  EXPECT_EQ(Bar->Position(), 0);
  uitest::Release(*Bar, 50, 14);
  uitest::Press(*Bar, 1, 14, mbRight);  // one pixel inside, right button
  EXPECT_EQ(Bar->Position(), 0);        // the press itself moves nothing
  uitest::Move(*Bar, 50, 14, Qt::RightButton);
  EXPECT_EQ(Bar->Position(), 5);
  // Leaving during a drag keeps the thumb down.
  uitest::Leave(*Bar);
  EXPECT_EQ(Bar->ThumbState(), TXiTrackBar::tsDown);
  uitest::Release(*Bar, 50, 14, mbRight);
  EXPECT_EQ(Bar->ThumbState(), TXiTrackBar::tsOver);
  uitest::Move(*Bar, 90, 2);
  EXPECT_EQ(Bar->ThumbState(), TXiTrackBar::tsNormal);
}

// While disabled, moving, releasing and leaving change neither the position nor the paint count,
// yet entering repaints once.
TEST_F(TrackBar, MovesWhileDisabledChangeNothingButEnteringRepaints) {
  Bar->Repaint();
  uitest::Press(*Bar, 5, 14);
  Bar->SetEnabled(false);
  uint64_t paints = Bar->PaintCount();
  uitest::Move(*Bar, 50, 14, Qt::LeftButton);
  uitest::Release(*Bar, 50, 14);
  uitest::Leave(*Bar);
  EXPECT_EQ(Bar->Position(), 0);
  EXPECT_EQ(Bar->PaintCount(), paints);
  EXPECT_EQ(Changes, 0);
  uitest::Enter(*Bar);
  EXPECT_EQ(Bar->PaintCount(), paints + 1);
}

// SetPosition repaints before OnChange runs, so the count already matches; a drag calls OnChange
// first and then paints once more.
TEST_F(TrackBar, AssignmentRepaintsBeforeOnChangeAndADragAfter) {
  Bar->Repaint();
  uint64_t paintsAtChange = 0;
  Bar->OnChange = [&](TObject*) { paintsAtChange = Bar->PaintCount(); };
  Bar->SetPosition(3);
  EXPECT_EQ(paintsAtChange, Bar->PaintCount());
  uitest::Press(*Bar, Bar->ThumbRect().Left + 2, 14);
  uitest::Move(*Bar, 80, 14, Qt::LeftButton);
  EXPECT_EQ(paintsAtChange + 1, Bar->PaintCount());
}

// Assigning the position clamps it (15 becomes 10) and fires OnChange even when the value is
// unchanged. Moving Min or Max drags the position along without firing, and Max may fall below
// Min.
TEST_F(TrackBar, SettersClampAndOnlyAssignmentsFireOnChange) {
  Bar->SetPosition(15);
  EXPECT_EQ(Bar->Position(), 10);
  Bar->SetPosition(10);
  EXPECT_EQ(Changes, 2);
  Bar->SetPosition(3);
  Changes = 0;
  Bar->SetMin(5);
  EXPECT_EQ(Bar->Position(), 5);
  Bar->SetMax(2);  // no check against Min
  EXPECT_EQ(Bar->Position(), 2);
  EXPECT_EQ(Bar->Min(), 5);
  EXPECT_EQ(Changes, 0);
}

// On a vertical bar Min sits at the full travel (the bottom) and Max at 0 (the top).
TEST_F(TrackBar, MinAndMaxOfAVerticalBarSitAtTheBottomAndTop) {
  Make(21, 139, 10, 20, trVertical);
  Bar->SetPosition(10);
  EXPECT_EQ(Bar->ThumbPos(), Bar->TrackLength());
  Bar->SetPosition(20);
  EXPECT_EQ(Bar->ThumbPos(), 0);
}

// Widening to 200 repaints and lengthens the travel to 190, so position 5 moves the thumb to 95.
TEST_F(TrackBar, ResizedBarRepaintsWithTheThumbAtTheNewTravel) {
  Bar->SetPosition(5);
  uint64_t paints = Bar->PaintCount();
  Bar->SetWidth(200);
  EXPECT_GT(Bar->PaintCount(), paints);
  EXPECT_EQ(Bar->ThumbRect().Left, 95);
}

// Max equal to Min leaves the thumb at 0, and a 6-pixel bar whose thumb leaves no travel ignores
// drags.
TEST_F(TrackBar, DegenerateRangesAndTravelDoNotDivideByZero) {
  Make(100, 28, 0, 10, trHorizontal);
  Bar->SetMax(0);  // Max = Min
  Bar->SetTickStyle(tsAuto);
  EXPECT_EQ(Bar->ThumbPos(), 0);
  Make(6, 28, 0, 10, trHorizontal);  // thumb longer than the bar: no travel
  ASSERT_LE(Bar->TrackLength(), 0);
  Bar->SetPosition(4);
  uitest::Press(*Bar, 2, 14);
  uitest::Move(*Bar, 3, 14, Qt::LeftButton);
  EXPECT_EQ(Bar->Position(), 4);
}

// Writing one colour switches to csCustom, paints at once and keeps the other csGrass colours;
// index 11 is the slide face. Choosing a scheme rewrites every colour, BackColor included, without
// painting at once. csCustom keeps the current colours, and SetColors rejects index 3 with
// EListError.
TEST_F(TrackBar, ColourWritesSwitchToCustomAndSchemesRewriteAll) {
  Bar->SetColorScheme(csGrass);
  uint64_t paints = Bar->PaintCount();
  Bar->SetSlideFaceColor(clRed);
  EXPECT_EQ(Bar->PaintCount(), paints + 1);  // the indexed setter paints at once
  EXPECT_EQ(Bar->ColorScheme(), csCustom);
  EXPECT_EQ(Bar->SlideBorderColor(), 0x20A452);
  EXPECT_EQ(Bar->DownThumbGradColor(), 0x5EE193);
  EXPECT_EQ(Bar->GetColors(11), clRed);

  Bar->SetBackColor(clBlack);
  paints = Bar->PaintCount();
  Bar->SetColorScheme(csSky);
  EXPECT_EQ(Bar->PaintCount(), paints);  // the scheme only asks for a later paint
  EXPECT_EQ(Bar->BackColor(), clBtnFace);
  EXPECT_EQ(Bar->ThumbGradColor(), 0xFF9224);
  Bar->SetColorScheme(csCustom);
  EXPECT_EQ(Bar->ThumbGradColor(), 0xFF9224);
  EXPECT_THROW(Bar->SetColors(3, clRed), EListError);
}

TEST_F(TrackBar, StoredPropertiesApplyInStoredOrder) {
  // Position is stored before Min and Max, so it is clamped to 0..10 first.
  TWriter w;
  w.WriteInteger(20);
  w.WriteInteger(0);
  w.WriteInteger(40);
  w.WriteIdent("trVertical");
  TReader r(w.Data());
  TPropList props = Bar->PublishedProperties();
  for (const char* name : {"Position", "Min", "Max", "Orientation"})
    FindProp(props, name)->Read(*Bar, r);
  EXPECT_EQ(Bar->Position(), 10);
  EXPECT_EQ(Bar->Max(), 40);
  EXPECT_EQ(Bar->Orientation(), trVertical);
  // The colours come first, in stored order, and ColorScheme after them.
  std::vector<std::string> names;
  for (const auto& p : props) names.push_back(p.Name);
  auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("Height"), at("BackColor"));
  EXPECT_LT(at("DisabledThumbGradColor"), at("ThumbBorderColor"));
  EXPECT_LT(at("DownThumbGradColor"), at("SmoothCorners"));
  EXPECT_LT(at("SmoothCorners"), at("ColorScheme"));
  EXPECT_LT(at("ColorScheme"), at("Position"));
  EXPECT_LT(at("TickMarks"), at("Orientation"));
  EXPECT_EQ(names.back(), "OnChange");
}

}  // namespace
