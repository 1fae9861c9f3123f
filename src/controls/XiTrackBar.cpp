/*
 * Implements the track bar. Colours live in a 43-slot array addressed by 21 valid indices; the
 * presets fill it row by row, and each colour accessor checks the index against ColorIndices.
 * Every position change, from the setters or from dragging, ends in SetPositionValue, and
 * UpdateThumbPos then maps Position onto FTrackLength pixels. Layout recomputes FTrackLength, the
 * thumb size and both rectangles from the client size, and only Paint calls it, so UpdateThumbPos
 * and the pointer handlers work with the geometry of the last paint. Paint composes into a bitmap,
 * while the pointer handlers move FThumbState among normal, over and down and repaint.
 */
#include "XiTrackBar.h"

#include <algorithm>

#include "ClassLibError.h"
#include "Numeric.h"
#include "TClassRegistry.h"

namespace {

// The property indices of the 21 colours, in stored order.
constexpr int ColorIndices[21] = {0,  1,  2,  10, 11, 12, 13, 14, 15, 16, 17,
                                  18, 20, 21, 22, 30, 31, 32, 40, 41, 42};

// The presets, one row per scheme (csDesert .. csSun), colours in the order
// of ColorIndices.
constexpr uint32_t Schemes[6][21] = {
    // csDesert
    {0xFF00000F, 0x006A9D, 0xC0C0C0, 0x0082BF, 0x28B9FF, 0xBBE9FF, 0xBEBEBE,
     0xD8D8D8,   0xE8E8E8, 0xB5B5B5, 0xEAEAEA, 0xCFCFCF, 0x005B88, 0x8CDAFF,
     0x0093D9,   0x005680, 0x5ECBFF, 0x007BB7, 0x005680, 0x0083C1, 0x1AB5FF},
    // csGrass
    {0xFF00000F, 0x1D9A4B, 0xC0C0C0, 0x20A452, 0x3ED978, 0xC1F4D6, 0xBEBEBE,
     0xD8D8D8,   0xE8E8E8, 0xB5B5B5, 0xEAEAEA, 0xCFCFCF, 0x126732, 0x82E8AA,
     0x21AB55,   0x156F37, 0x7CE7A7, 0x1E954A, 0x156F37, 0x20A251, 0x5EE193},
    // csSilver
    {0xFF00000F, 0x888888, 0xC0C0C0, 0x727272, 0xC0C0C0, 0xEAEAEA, 0xBEBEBE,
     0xD8D8D8,   0xE8E8E8, 0xB5B5B5, 0xEAEAEA, 0xCFCFCF, 0x616161, 0xE1E1E1,
     0xA3A3A3,   0x747474, 0xD1D1D1, 0x959595, 0x747474, 0x999999, 0xC1C1C1},
    // csSky
    {0xFF00000F, 0xC88D2D, 0xC0C0C0, 0xF47A00, 0xFFBA75, 0xFFE9D2, 0xBEBEBE,
     0xD8D8D8,   0xE8E8E8, 0xB5B5B5, 0xEAEAEA, 0xCFCFCF, 0xC66300, 0xFFD9B3,
     0xFF9224,   0xB35900, 0xFFCF9F, 0xF97C00, 0xB35900, 0xFF8C1A, 0xFFBF80},
    // csRose
    {0xFF00000F, 0x5B5BFF, 0xC0C0C0, 0x4242FF, 0x8282FF, 0xC6DBFF, 0xBEBEBE,
     0xD8D8D8,   0xE8E8E8, 0xB5B5B5, 0xEAEAEA, 0xCFCFCF, 0x0000D7, 0x9DC2FF,
     0x6666FF,   0x0000D7, 0x8CB8FF, 0x5151FF, 0x0000D7, 0x6666FF, 0x8CB8FF},
    // csSun
    {0xFF00000F, 0x00A4A4, 0xC0C0C0, 0x0077AA, 0x1AD9FB, 0xDAFAFE, 0xBEBEBE,
     0xD8D8D8,   0xE8E8E8, 0xB5B5B5, 0xEAEAEA, 0xCFCFCF, 0x004F84, 0xC6FFFF,
     0x00B8E6,   0x004F84, 0x6AFFFF, 0x009CC4, 0x004F84, 0x00B8E6, 0x91E9FF},
};

// Saturates a 64-bit intermediate instead of letting it wrap: 3000000000 becomes 2147483647 and
// -3000000000 becomes -2147483648.
int32_t ClampToInt32(int64_t V) {
  return static_cast<int32_t>(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX));
}

}  // namespace

// Registers the class with the registry under that name during static initialisation; the comma
// expression gives the call a bool to initialise.
static const bool registeredXiTrackBar = (RegisterComponentClass<TXiTrackBar>("TXiTrackBar"), true);

TXiTrackBar::TXiTrackBar(TComponent* AOwner) : TCustomControl(AOwner) {
  // FConstructed is still false here, so any Resize this triggers skips its repaint.
  SetBounds(Left(), Top(), 100, 28);
  FThumbWidth = 20;
  FThumbLength = 10;
  FMin = 0;
  FMax = 10;
  FFrequency = 1;
  FSmoothCorners = true;
  FColors[0] = clBtnFace;
  FConstructed = true;
  // Writes all 21 preset colours, slot 0 included, and leaves ColorScheme at csDesert; it only
  // invalidates instead of repainting.
  SetColorScheme(csDesert);
  FThumbState = tsNormal;
}

// A linear search over the 21 entries: 19 fits inside the 43-slot array but is rejected, because
// no colour uses it.
bool TXiTrackBar::ValidColorIndex(int Index) {
  return std::find(std::begin(ColorIndices), std::end(ColorIndices), Index) !=
         std::end(ColorIndices);
}

// The check also keeps the size_t index inside FColors; a negative or out-of-list index throws
// before any access.
TColor TXiTrackBar::GetColors(int Index) const {
  if (!ValidColorIndex(Index))
    throw EListError("Track bar colour index " + std::to_string(Index) + " does not exist");
  return FColors[static_cast<size_t>(Index)];
}

// After SetColorScheme(csSky), a single SetThumbFaceColor makes ColorScheme report csCustom, while
// the other 20 colours keep their sky values. The switch happens even when Value equals the stored
// colour.
void TXiTrackBar::SetColors(int Index, TColor Value) {
  if (!ValidColorIndex(Index))
    throw EListError("Track bar colour index " + std::to_string(Index) + " does not exist");
  FColors[static_cast<size_t>(Index)] = Value;
  FColorScheme = csCustom;
  Repaint();
}

// Same index check as SetColors; the caller decides when to repaint.
void TXiTrackBar::StoreColorValue(int Index, TColor Value) {
  if (!ValidColorIndex(Index))
    throw EListError("Track bar colour index " + std::to_string(Index) + " does not exist");
  FColors[static_cast<size_t>(Index)] = Value;
}

// Value - csDesert maps csDesert..csSun onto rows 0..5. csCustom only records the scheme and keeps
// the current colours. Values above csSun raise EInvalidOperation before anything changes.
void TXiTrackBar::SetColorScheme(TColorScheme Value) {
  if (Value > csSun)
    throw EInvalidOperation("Track bar colour scheme " + std::to_string(int(Value)) +
                            " does not exist");
  FColorScheme = Value;
  if (Value != csCustom) {
    const uint32_t* row = Schemes[Value - csDesert];
    for (int i = 0; i < 21; ++i)
      FColors[static_cast<size_t>(ColorIndices[i])] = ColorFromBits(row[i]);
  }
  Invalidate();
}

// The base version only stores. It does not clamp, move the thumb, repaint or fire OnChange; its
// callers do those steps themselves.
void TXiTrackBar::SetPositionValue(int32_t Value) {
  FPosition = Value;
}

// Clamps against Min first and Max second, so when Min exceeds Max the result is Max: with Min 10,
// Max 5 and Value 7, v goes to 10 and then to 5. OnChange fires even if Position did not change.
void TXiTrackBar::SetPosition(int32_t Value) {
  int32_t v = Value;
  if (v < FMin) v = FMin;
  if (v > FMax) v = FMax;
  SetPositionValue(v);
  UpdateThumbPos();
  Repaint();
  if (OnChange) OnChange(this);
}

// Only raises Position, never checks against Max and never fires OnChange: with Position 3,
// SetMin(5) makes Position 5.
void TXiTrackBar::SetMin(int32_t Value) {
  FMin = Value;
  if (Value > FPosition) SetPositionValue(Value);
  UpdateThumbPos();
  Repaint();
}

// The mirror of SetMin: with Position 8, SetMax(6) lowers Position to 6 without firing OnChange.
void TXiTrackBar::SetMax(int32_t Value) {
  FMax = Value;
  if (Value < FPosition) SetPositionValue(Value);
  UpdateThumbPos();
  Repaint();
}

void TXiTrackBar::SetFrequency(int32_t Value) {
  FFrequency = Value;
  Repaint();
}

void TXiTrackBar::SetTickStyle(TTickStyle Value) {
  FTickStyle = Value;
  Repaint();
}

void TXiTrackBar::SetTickMarks(TTickMark Value) {
  FTickMarks = Value;
  Repaint();
}

void TXiTrackBar::SetSmoothCorners(bool Value) {
  FSmoothCorners = Value;
  Repaint();
}

void TXiTrackBar::SetOrientation(TTrackBarOrientation Value) {
  FOrientation = Value;
  UpdateThumbPos();
  Repaint();
}

// With FTrackLength 90, Min 0, Max 10 and Position 3, perStep is 9 and a horizontal thumb sits at
// 27. Vertical measures from Max, so the same position gives 9 * 7 = 63 and Max sits at the top.
// The result is clamped to the client width or height, not to FTrackLength.
int32_t TXiTrackBar::UpdateThumbPos() {
  const int64_t range = int64_t(FMax) - FMin;
  int64_t pos = 0;
  // Max = Min would divide by zero: the thumb then stays at the start.
  if (range != 0) {
    const double perStep = double(FTrackLength) / double(range);
    if (FOrientation == trHorizontal)
      pos = Round(perStep * double(int64_t(FPosition) - FMin));
    else
      pos = Round(perStep * double(int64_t(FMax) - FPosition));
  }
  const int64_t limit = FOrientation == trHorizontal ? ClientWidth() : ClientHeight();
  if (pos < 0) pos = 0;
  if (pos > limit) pos = limit;
  FThumbPos = ClampToInt32(pos);
  return FThumbPos;
}

// Pixels on the rectangle's edges count as outside, so a press on the thumb's border does not
// start a drag.
bool TXiTrackBar::PtInsideRect(int32_t X, int32_t Y, const TRect& R) {
  return R.Left < X && X < R.Right && R.Top < Y && Y < R.Bottom;
}

// For a 100 by 28 horizontal client: thumb width 20, thumb length 10, track length 90, thumb
// rectangle from y 4 to 24, t = 9 + 1 = 10, and groove rectangle (0, 10, 100, 18). UpdateThumbPos
// must run after FTrackLength is set and before FThumbRect is built from FThumbPos.
void TXiTrackBar::Layout() {
  const int32_t cw = ClientWidth(), ch = ClientHeight();
  if (FOrientation == trHorizontal) {
    FThumbWidth = ch - 8;
    FThumbLength = Div(FThumbWidth, 2);
    FTrackLength = cw - FThumbLength;
    UpdateThumbPos();
    FThumbRect = TRect{FThumbPos, 4, FThumbPos + FThumbLength, 4 + FThumbWidth};
    const int32_t t = Div(ch, 3) + 1;
    FSlideRect = TRect{0, t, cw, ch - t};
  } else {
    FThumbWidth = cw - 8;
    FThumbLength = Div(FThumbWidth, 2);
    FTrackLength = ch - FThumbLength;
    UpdateThumbPos();
    FThumbRect = TRect{4, FThumbPos, 4 + FThumbWidth, FThumbPos + FThumbLength};
    const int32_t l = Div(cw, 3) + 1;
    FSlideRect = TRect{l, 0, cw - l, ch};
  }
}

// Each of the low three bytes is interpolated linearly over n lines. With a channel going from 0
// to 255 over 5 lines, the step is 51 and the lines get 0, 51, 102, 153 and 204, so the last line
// stops one step short of EndColor.
void TXiTrackBar::DrawGradient(TCanvas& Canvas, const TRect& R, TColor StartColor, TColor EndColor,
                               int Direction) {
  const int32_t n = Direction == 0 ? R.Right - R.Left : R.Bottom - R.Top;
  // An empty or inverted rectangle draws nothing, which also keeps n out of the division.
  if (n <= 0) return;
  const uint32_t s = ColorBits(StartColor), e = ColorBits(EndColor);
  double v[3], step[3];
  for (int ch = 0; ch < 3; ++ch) {
    const int sb = (s >> (8 * ch)) & 0xFF, eb = (e >> (8 * ch)) & 0xFF;
    v[ch] = sb;
    step[ch] = double(eb - sb) / n;
  }
  for (int32_t k = 0; k < n; ++k) {
    uint32_t packed = 0;
    for (int ch = 0; ch < 3; ++ch)
      packed |= uint32_t(std::clamp<int64_t>(Round(v[ch]), 0, 255)) << (8 * ch);
    Canvas.Pen().SetColor(ColorFromBits(packed));
    if (Direction == 0) {
      Canvas.MoveTo(R.Left + k, R.Top);
      Canvas.LineTo(R.Left + k, R.Bottom);
    } else {
      Canvas.MoveTo(R.Left, R.Top + k);
      Canvas.LineTo(R.Right, R.Top + k);
    }
    for (int ch = 0; ch < 3; ++ch) v[ch] += step[ch];
  }
}

// Considers one tick per integer value from Min to Max. tsManual marks only the two ends; tsAuto
// marks every Frequency-th value plus the last one, or every value when Frequency is 0. For
// example, Min 0, Max 10 and Frequency 3 give ticks at 0, 3, 6, 9 and 10. Min above Max draws
// none.
void TXiTrackBar::DrawTicks(TCanvas& C, TColor TickColor) {
  if (FTickStyle == tsNone) return;
  const int64_t range = int64_t(FMax) - FMin;
  if (range < 0) return;
  const int32_t cw = ClientWidth(), ch = ClientHeight();
  for (int64_t i = 0; i <= range; ++i) {
    bool tick;
    if (FTickStyle == tsManual)
      tick = i == 0 || i == range;
    else
      tick = i == range || FFrequency == 0 || i % FFrequency == 0;
    if (!tick) continue;
    C.Pen().SetColor(TickColor);
    // Range 0 (Max = Min) would divide by zero: its one tick sits at the start.
    const double offset = range == 0 ? 0.0 : double(i * FTrackLength) / double(range);
    if (FOrientation == trHorizontal) {
      if (FTickMarks == tmTopLeft || FTickMarks == tmBoth) {
        const int32_t x = ClampToInt32(Round(offset + FThumbLength / 2.0));
        C.MoveTo(x, 0);
        C.LineTo(x, 3);
      }
      if (FTickMarks == tmBottomRight || FTickMarks == tmBoth) {
        // With FTrackLength 90, range 10 and i 3, the offset is 27; adding half the thumb length
        // (5) puts the tick at x 32, the centre of a thumb at Position 3.
        const int32_t x = ClampToInt32(Round(offset) + Div(FThumbLength, 2));
        C.MoveTo(x, ch - 3);
        C.LineTo(x, ch);
      }
    } else {
      const int32_t y = ClampToInt32(Round(offset) + Div(FThumbLength, 2));
      if (FTickMarks == tmTopLeft || FTickMarks == tmBoth) {
        C.MoveTo(0, y);
        C.LineTo(3, y);
      }
      if (FTickMarks == tmBottomRight || FTickMarks == tmBoth) {
        C.MoveTo(cw - 3, y);
        C.LineTo(cw, y);
      }
    }
  }
}

// Colours are chosen by thumb state first; a disabled control then overrides all seven, pointer
// state included.
void TXiTrackBar::Paint() {
  TColor slideBorder = SlideBorderColor(), slideFace = SlideFaceColor(),
         slideGrad = SlideGradColor(), tick = TickColor();
  // Copies BackColor into the control's Color, which the background fill below reads through
  // Color().
  SetColor(BackColor());
  TColor thumbBorder, thumbFace, thumbGrad;
  switch (FThumbState) {
    case tsOver:
      thumbBorder = OverThumbBorderColor();
      thumbFace = OverThumbFaceColor();
      thumbGrad = OverThumbGradColor();
      break;
    case tsDown:
      thumbBorder = DownThumbBorderColor();
      thumbFace = DownThumbFaceColor();
      thumbGrad = DownThumbGradColor();
      break;
    default:
      thumbBorder = ThumbBorderColor();
      thumbFace = ThumbFaceColor();
      thumbGrad = ThumbGradColor();
      break;
  }
  if (!Enabled()) {
    slideBorder = DisabledSlideBorderColor();
    slideFace = DisabledSlideFaceColor();
    slideGrad = DisabledSlideGradColor();
    thumbBorder = DisabledThumbBorderColor();
    thumbFace = DisabledThumbFaceColor();
    thumbGrad = DisabledThumbGradColor();
    tick = DisabledTickColor();
  }

  const int32_t cw = ClientWidth(), ch = ClientHeight();
  TBitmap bitmap;
  bitmap.SetSize(cw, ch);
  TCanvas& c = bitmap.Canvas();
  c.Brush().SetColor(Color());
  c.Brush().SetStyle(bsSolid);
  // Extends one pixel past every edge, so the pen's outline falls outside the bitmap and only the
  // fill shows.
  c.Rectangle(-1, -1, cw + 1, ch + 1);

  // Runs on every paint before any part is drawn, so a new size or orientation takes effect here.
  Layout();
  c.Brush().SetStyle(bsClear);

  // The gradient comes first and the border goes over it. The brush is clear, so Rectangle draws
  // only the outline; smooth corners then overwrite the four corner pixels with BackColor.
  auto drawPart = [&](const TRect& r, TColor border, TColor face, TColor grad, int direction) {
    DrawGradient(c, r, face, grad, direction);
    c.Pen().SetColor(border);
    c.Rectangle(r);
    if (FSmoothCorners) {
      c.SetPixel(r.Left, r.Top, BackColor());
      c.SetPixel(r.Left, r.Bottom - 1, BackColor());
      c.SetPixel(r.Right - 1, r.Top, BackColor());
      c.SetPixel(r.Right - 1, r.Bottom - 1, BackColor());
    }
  };
  const bool horizontal = FOrientation == trHorizontal;
  // The groove's gradient runs across its thickness (top to bottom when horizontal), and the
  // thumb's runs the other way.
  drawPart(FSlideRect, slideBorder, slideFace, slideGrad, horizontal ? 1 : 0);
  drawPart(FThumbRect, thumbBorder, thumbFace, thumbGrad, horizontal ? 0 : 1);
  DrawTicks(c, tick);

  Canvas().Draw(0, 0, bitmap);
}

// FConstructed keeps the resize inside the constructor from repainting a half-built control.
void TXiTrackBar::Resize() {
  TCustomControl::Resize();
  if (FConstructed) Repaint();
}

void TXiTrackBar::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // A disabled control ignores the press entirely, the base handler included.
  if (!Enabled()) return;
  // Any button starts a drag; the press itself never moves the position.
  if (PtInsideRect(X, Y, FThumbRect)) FThumbState = tsDown;
  Repaint();
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TXiTrackBar::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (!Enabled()) return;
  // Outside a drag, the state only follows whether the pointer is strictly inside the last painted
  // thumb rectangle.
  if (FThumbState != tsDown) FThumbState = PtInsideRect(X, Y, FThumbRect) ? tsOver : tsNormal;
  if (FThumbState == tsDown && FTrackLength > 0) {
    // A bar no longer than its thumb has no travel (FTrackLength <= 0): there
    // is nothing to map the pointer onto, so the position stays.
    const int64_t range = int64_t(FMax) - FMin;
    int64_t value;
    if (FOrientation == trHorizontal) {
      int32_t pos = X - Div(FThumbLength, 2);
      if (pos < 0) pos = 0;
      if (pos > FTrackLength) pos = FTrackLength;
      FThumbPos = pos;
      // With thumb length 10, FTrackLength 90 and range 10, X 50 gives pos 45 and value 0 +
      // Round(450 / 90) = 5.
      value = FMin + Round(double(range * pos) / double(FTrackLength));
    } else {
      int64_t pos = int64_t(Y) + 5;
      if (pos < 0) pos = 0;
      if (pos > FTrackLength) pos = FTrackLength;
      FThumbPos = static_cast<int32_t>(pos);
      value = FMin + Round(double((int64_t(ClientHeight()) - pos) * range) / double(FTrackLength));
    }
    if (value < FMin) value = FMin;
    if (value > FMax) value = FMax;
    SetPositionValue(ClampToInt32(value));
    // Replaces the raw pointer offset with the offset of the clamped, rounded value, so the thumb
    // snaps to whole steps. OnChange then fires on every move of a drag, even when the value stays
    // the same.
    UpdateThumbPos();
    if (OnChange) OnChange(this);
  }
  Repaint();
  TCustomControl::MouseMove(Shift, X, Y);
}

void TXiTrackBar::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (!Enabled()) return;
  // Ends any drag; the state becomes over or normal depending on where the button was released.
  FThumbState = PtInsideRect(X, Y, FThumbRect) ? tsOver : tsNormal;
  Repaint();
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

// Leaves FThumbState alone; the next MouseMove sets over or normal.
void TXiTrackBar::CMMouseEnter() {
  Repaint();
}

void TXiTrackBar::CMMouseLeave() {
  if (!Enabled()) return;
  // A pressed thumb stays tsDown after the pointer leaves, until MouseUp.
  if (FThumbState != tsDown) FThumbState = tsNormal;
  Repaint();
}

void TXiTrackBar::CMEnabledChanged() {
  // The base runs first, so Enabled() already reports the new value when Paint picks its colours.
  TCustomControl::CMEnabledChanged();
  Repaint();
}

void TXiTrackBar::GetPublishedProperties(TPropList& List) const {
  // The inherited properties come first, then the track bar's own, then the class library's.
  TCustomControl::GetPublishedProperties(List);
  using T = TXiTrackBar;
  List.push_back(PropColor<T>("BackColor", &T::BackColor, &T::SetBackColor));
  List.push_back(PropColor<T>("TickColor", &T::TickColor, &T::SetTickColor));
  List.push_back(
      PropColor<T>("DisabledTickColor", &T::DisabledTickColor, &T::SetDisabledTickColor));
  List.push_back(PropColor<T>("SlideBorderColor", &T::SlideBorderColor, &T::SetSlideBorderColor));
  List.push_back(PropColor<T>("SlideFaceColor", &T::SlideFaceColor, &T::SetSlideFaceColor));
  List.push_back(PropColor<T>("SlideGradColor", &T::SlideGradColor, &T::SetSlideGradColor));
  List.push_back(PropColor<T>("DisabledSlideBorderColor", &T::DisabledSlideBorderColor,
                              &T::SetDisabledSlideBorderColor));
  List.push_back(PropColor<T>("DisabledSlideFaceColor", &T::DisabledSlideFaceColor,
                              &T::SetDisabledSlideFaceColor));
  List.push_back(PropColor<T>("DisabledSlideGradColor", &T::DisabledSlideGradColor,
                              &T::SetDisabledSlideGradColor));
  List.push_back(PropColor<T>("DisabledThumbBorderColor", &T::DisabledThumbBorderColor,
                              &T::SetDisabledThumbBorderColor));
  List.push_back(PropColor<T>("DisabledThumbFaceColor", &T::DisabledThumbFaceColor,
                              &T::SetDisabledThumbFaceColor));
  List.push_back(PropColor<T>("DisabledThumbGradColor", &T::DisabledThumbGradColor,
                              &T::SetDisabledThumbGradColor));
  List.push_back(PropColor<T>("ThumbBorderColor", &T::ThumbBorderColor, &T::SetThumbBorderColor));
  List.push_back(PropColor<T>("ThumbFaceColor", &T::ThumbFaceColor, &T::SetThumbFaceColor));
  List.push_back(PropColor<T>("ThumbGradColor", &T::ThumbGradColor, &T::SetThumbGradColor));
  List.push_back(
      PropColor<T>("OverThumbBorderColor", &T::OverThumbBorderColor, &T::SetOverThumbBorderColor));
  List.push_back(
      PropColor<T>("OverThumbFaceColor", &T::OverThumbFaceColor, &T::SetOverThumbFaceColor));
  List.push_back(
      PropColor<T>("OverThumbGradColor", &T::OverThumbGradColor, &T::SetOverThumbGradColor));
  List.push_back(
      PropColor<T>("DownThumbBorderColor", &T::DownThumbBorderColor, &T::SetDownThumbBorderColor));
  List.push_back(
      PropColor<T>("DownThumbFaceColor", &T::DownThumbFaceColor, &T::SetDownThumbFaceColor));
  List.push_back(
      PropColor<T>("DownThumbGradColor", &T::DownThumbGradColor, &T::SetDownThumbGradColor));
  List.push_back(PropBool<T>("SmoothCorners", &T::SmoothCorners, &T::SetSmoothCorners));
  List.push_back(PropEnum<T, TColorScheme>(
      "ColorScheme", &T::ColorScheme, &T::SetColorScheme,
      {"csCustom", "csDesert", "csGrass", "csSilver", "csSky", "csRose", "csSun"}));
  List.push_back(PropInt<T>("Position", &T::Position, &T::SetPosition));
  List.push_back(PropInt<T>("Min", &T::Min, &T::SetMin));
  List.push_back(PropInt<T>("Max", &T::Max, &T::SetMax));
  List.push_back(PropInt<T>("Frequency", &T::Frequency, &T::SetFrequency));
  List.push_back(PropEnum<T, TTickStyle>("TickStyle", &T::TickStyle, &T::SetTickStyle,
                                         {"tsNone", "tsAuto", "tsManual"}));
  List.push_back(PropEnum<T, TTickMark>("TickMarks", &T::TickMarks, &T::SetTickMarks,
                                        {"tmBottomRight", "tmTopLeft", "tmBoth"}));
  List.push_back(PropEnum<T, TTrackBarOrientation>(
      "Orientation", &T::Orientation, &T::SetOrientation, {"trHorizontal", "trVertical"}));
  // The class library's published properties, in its order.
  const TStoredPropertiesOf stored = [](TPersistent& o) -> TControlStoredProperties& {
    return static_cast<T&>(o).StoredProperties();
  };
  for (const char* name : {"Align", "Anchors", "BorderWidth", "Constraints", "Ctl3D", "Cursor",
                           "DragCursor", "DragKind", "DragMode"})
    List.push_back(ControlStoredProperty(name, stored));
  List.push_back(PropBool<T>("Enabled", &T::Enabled, &T::SetEnabled));
  for (const char* name : {"HelpContext", "HelpKeyword", "HelpType"})
    List.push_back(ControlStoredProperty(name, stored));
  List.push_back(PropString<T>("Hint", &T::Hint, &T::SetHint));
  List.push_back(PropBool<T>("ParentShowHint", &T::ParentShowHint, &T::SetParentShowHint));
  List.push_back(ControlStoredProperty("PopupMenu", stored));
  List.push_back(PropBool<T>("ShowHint", &T::ShowHint, &T::SetShowHint));
  List.push_back(PropInt<T>("Tag", &T::Tag, &T::SetTag));
  List.push_back(PropBool<T>("Visible", &T::Visible, &T::SetVisible));
  // The handler must arrive as a TNotifyEvent inside the std::any; any other type raises
  // EReadError and leaves OnChange unchanged.
  List.push_back(PropEvent("OnChange", [](TPersistent& o, const std::any& handler) {
    const auto* h = std::any_cast<TNotifyEvent>(&handler);
    if (h == nullptr) throw EReadError("OnChange needs a handler taking the sender");
    static_cast<T&>(o).OnChange = *h;
  }));
}
