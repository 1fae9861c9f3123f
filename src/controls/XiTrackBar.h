// TXiTrackBar: a self-drawn slider (a groove and a thumb) holding an integer
// Position between Min and Max, horizontal or vertical.
//
// The user changes the position only by dragging the thumb, with any mouse
// button; the program by assigning Position. Every position change goes
// through the virtual SetPositionValue (the gain slider follows it there).
// A paint lays the control out, composes the whole picture in an off-screen
// bitmap (background, gradient groove, gradient thumb in the colours of its
// pointer state, optional rounded corners and ticks) and copies it onto the
// control in one operation. Six colour schemes set all 21 colours at once;
// writing any single colour switches to the custom scheme.
//
// Everything runs on the main thread; OnChange is called synchronously from
// the setter or pointer handler that changed the position.
#pragma once

#include <array>
#include <cstdint>

#include "ControlStoredProperties.h"
#include "TBitmap.h"
#include "TControl.h"
#include "TrackBarTypes.h"

enum TColorScheme : uint8_t { csCustom, csDesert, csGrass, csSilver, csSky, csRose, csSun };

class TXiTrackBar : public TCustomControl {
 public:
  // The thumb's pointer state.
  enum TThumbState : uint8_t { tsOver = 1, tsDown = 2, tsNormal = 3 };

  explicit TXiTrackBar(TComponent* AOwner);

  // The 21 colours, by the index of the indexed colour setter (0 BackColor,
  // 1 TickColor, 2 DisabledTickColor, 10..18 groove and disabled thumb,
  // 20..22 thumb, 30..32 thumb under the pointer, 40..42 pressed thumb).
  // Any other index raises EListError.
  TColor GetColors(int Index) const;
  // Stores the colour, switches ColorScheme to csCustom and repaints at once.
  void SetColors(int Index, TColor Value);
  TColor BackColor() const { return GetColors(0); }
  void SetBackColor(TColor Value) { SetColors(0, Value); }
  TColor TickColor() const { return GetColors(1); }
  void SetTickColor(TColor Value) { SetColors(1, Value); }
  TColor DisabledTickColor() const { return GetColors(2); }
  void SetDisabledTickColor(TColor Value) { SetColors(2, Value); }
  TColor SlideBorderColor() const { return GetColors(10); }
  void SetSlideBorderColor(TColor Value) { SetColors(10, Value); }
  TColor SlideFaceColor() const { return GetColors(11); }
  void SetSlideFaceColor(TColor Value) { SetColors(11, Value); }
  TColor SlideGradColor() const { return GetColors(12); }
  void SetSlideGradColor(TColor Value) { SetColors(12, Value); }
  TColor DisabledSlideBorderColor() const { return GetColors(13); }
  void SetDisabledSlideBorderColor(TColor Value) { SetColors(13, Value); }
  TColor DisabledSlideFaceColor() const { return GetColors(14); }
  void SetDisabledSlideFaceColor(TColor Value) { SetColors(14, Value); }
  TColor DisabledSlideGradColor() const { return GetColors(15); }
  void SetDisabledSlideGradColor(TColor Value) { SetColors(15, Value); }
  TColor DisabledThumbBorderColor() const { return GetColors(16); }
  void SetDisabledThumbBorderColor(TColor Value) { SetColors(16, Value); }
  TColor DisabledThumbFaceColor() const { return GetColors(17); }
  void SetDisabledThumbFaceColor(TColor Value) { SetColors(17, Value); }
  TColor DisabledThumbGradColor() const { return GetColors(18); }
  void SetDisabledThumbGradColor(TColor Value) { SetColors(18, Value); }
  TColor ThumbBorderColor() const { return GetColors(20); }
  void SetThumbBorderColor(TColor Value) { SetColors(20, Value); }
  TColor ThumbFaceColor() const { return GetColors(21); }
  void SetThumbFaceColor(TColor Value) { SetColors(21, Value); }
  TColor ThumbGradColor() const { return GetColors(22); }
  void SetThumbGradColor(TColor Value) { SetColors(22, Value); }
  TColor OverThumbBorderColor() const { return GetColors(30); }
  void SetOverThumbBorderColor(TColor Value) { SetColors(30, Value); }
  TColor OverThumbFaceColor() const { return GetColors(31); }
  void SetOverThumbFaceColor(TColor Value) { SetColors(31, Value); }
  TColor OverThumbGradColor() const { return GetColors(32); }
  void SetOverThumbGradColor(TColor Value) { SetColors(32, Value); }
  TColor DownThumbBorderColor() const { return GetColors(40); }
  void SetDownThumbBorderColor(TColor Value) { SetColors(40, Value); }
  TColor DownThumbFaceColor() const { return GetColors(41); }
  void SetDownThumbFaceColor(TColor Value) { SetColors(41, Value); }
  TColor DownThumbGradColor() const { return GetColors(42); }
  void SetDownThumbGradColor(TColor Value) { SetColors(42, Value); }

  TColorScheme ColorScheme() const { return FColorScheme; }
  // A preset writes its 21 colours (csCustom none) and asks for a later repaint.
  void SetColorScheme(TColorScheme Value);

  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t Value);
  int32_t Min() const { return FMin; }
  void SetMin(int32_t Value);
  int32_t Max() const { return FMax; }
  void SetMax(int32_t Value);
  int32_t Frequency() const { return FFrequency; }
  void SetFrequency(int32_t Value);
  TTrackBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TTrackBarOrientation Value);
  TTickMark TickMarks() const { return FTickMarks; }
  void SetTickMarks(TTickMark Value);
  TTickStyle TickStyle() const { return FTickStyle; }
  void SetTickStyle(TTickStyle Value);
  bool SmoothCorners() const { return FSmoothCorners; }
  void SetSmoothCorners(bool Value);

  TNotifyEvent OnChange;

  // The only place where Position is stored; descendants call this first.
  virtual void SetPositionValue(int32_t Value);
  // Computes the thumb offset from Position (0 until the first paint has
  // laid the control out) and returns it.
  int32_t UpdateThumbPos();
  // True when Left < X < Right and Top < Y < Bottom (strict on all sides).
  static bool PtInsideRect(int32_t X, int32_t Y, const TRect& R);
  // Fills R line by line from StartColor toward EndColor (low three bytes
  // taken as they stand): Direction 0 left to right, 1 top to bottom.
  static void DrawGradient(TCanvas& Canvas, const TRect& R, TColor StartColor, TColor EndColor,
                           int Direction);

  // Layout as the last paint computed it.
  TThumbState ThumbState() const { return FThumbState; }
  TRect SlideRect() const { return FSlideRect; }
  TRect ThumbRect() const { return FThumbRect; }
  int32_t TrackLength() const { return FTrackLength; }
  int32_t ThumbPos() const { return FThumbPos; }
  int32_t ThumbLength() const { return FThumbLength; }
  int32_t ThumbWidth() const { return FThumbWidth; }

  // The class library's properties that change nothing here (Align, Anchors,
  // Cursor, ...), kept as read from a description.
  TControlStoredProperties& StoredProperties() { return FStoredProperties; }
  const TControlStoredProperties& StoredProperties() const { return FStoredProperties; }

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  // Stores a colour without switching the scheme or repainting.
  void StoreColorValue(int Index, TColor Value);
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void CMMouseEnter() override;
  void CMMouseLeave() override;
  void CMEnabledChanged() override;

 private:
  static bool ValidColorIndex(int Index);
  void Layout();
  void DrawTicks(TCanvas& C, TColor TickColor);

  std::array<TColor, 43> FColors{};
  TColorScheme FColorScheme = csCustom;
  int32_t FPosition = 0;
  int32_t FMin = 0;
  int32_t FMax = 10;
  int32_t FFrequency = 1;
  TTrackBarOrientation FOrientation = trHorizontal;
  TTickMark FTickMarks = tmBottomRight;
  TTickStyle FTickStyle = tsNone;
  bool FSmoothCorners = true;
  TThumbState FThumbState = tsNormal;
  TRect FSlideRect;
  TRect FThumbRect;
  int32_t FTrackLength = 0;
  int32_t FThumbPos = 0;
  int32_t FThumbLength = 0;
  int32_t FThumbWidth = 0;
  bool FConstructed = false;
  TControlStoredProperties FStoredProperties;
};
