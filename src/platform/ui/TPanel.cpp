/*
 * Paints a panel from its client rectangle inward: the fill first, then the outer bevel, then the
 * inner bevel, each shrinking the rectangle so the caption lands inside both. Setters store and
 * invalidate, and the published list extends the base control's.
 */
#include "TPanel.h"

#include <algorithm>

#include "TClassRegistry.h"

namespace {

// Draws a bevel of Width pixels inside R and shrinks R by it.
void Frame3D(TCanvas& C, TRect& R, TColor TopLeft, TColor BottomRight, int32_t Width) {
  // Stops as soon as R is empty, so no lines are drawn for a ring that has no room left.
  for (int32_t i = 0; i < Width && !R.IsEmpty(); ++i) {
    // The top-left colour takes the left edge from the bottom up and then the top edge; the other
    // colour takes the right and bottom edges, closing one ring one pixel wide.
    C.Pen().SetColor(TopLeft);
    C.MoveTo(R.Left, R.Bottom - 1);
    C.LineTo(R.Left, R.Top);
    C.LineTo(R.Right - 1, R.Top);
    C.Pen().SetColor(BottomRight);
    C.LineTo(R.Right - 1, R.Bottom - 1);
    C.LineTo(R.Left - 1, R.Bottom - 1);
    // Each ring moves every edge in by one, so a 185 by 41 rectangle with width 1 becomes {1, 1,
    // 184, 40}.
    R = TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
  }
}

// Raised lights the top-left and shades the bottom-right; lowered swaps the two.
void Bevel(TCanvas& C, TRect& R, TBevelCut Cut, int32_t Width) {
  switch (Cut) {
    case bvRaised:
      Frame3D(C, R, clBtnHighlight, clBtnShadow, Width);
      break;
    case bvLowered:
      Frame3D(C, R, clBtnShadow, clBtnHighlight, Width);
      break;
    // Reserves the same margin as a drawn bevel but paints nothing, so the fill shows through.
    case bvSpace:
      R = TRect{R.Left + Width, R.Top + Width, R.Right - Width, R.Bottom - Width};
      break;
    case bvNone:
      break;
  }
}

}  // namespace

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
}

void TPanel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}
void TPanel::SetBevelInner(TBevelCut Value) {
  FBevelInner = Value;
  Invalidate();
}
void TPanel::SetBevelOuter(TBevelCut Value) {
  FBevelOuter = Value;
  Invalidate();
}
void TPanel::SetBevelWidth(int32_t Value) {
  // 0 or -3 is stored as 1.
  FBevelWidth = std::max(1, Value);
  Invalidate();
}

void TPanel::PaintWindow(QImage& DC) {
  TCanvas c;
  c.SetHandle(&DC);
  TRect r = ClientRect();
  // With clNone nothing is filled; only the bevels and caption are drawn.
  if (Color() != clNone) {
    c.Brush().SetColor(Color());
    c.FillRect(r);
  }
  // Outer before inner: the inner bevel sits inside what the outer one left, and the caption is
  // centred vertically in what both leave.
  Bevel(c, r, FBevelOuter, FBevelWidth);
  Bevel(c, r, FBevelInner, FBevelWidth);
  // A clear brush keeps the text from painting a box over the fill.
  c.Brush().SetStyle(bsClear);
  c.Font().Assign(&Font());
  // taLeftJustify adds no flag, so the text starts at the left of the remaining rectangle.
  uint32_t flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
  if (FAlignment == taCenter) flags |= DT_CENTER;
  if (FAlignment == taRightJustify) flags |= DT_RIGHT;
  c.DrawText(Caption(), r, flags);
  c.SetHandle(nullptr);
}

void TPanel::GetPublishedProperties(TPropList& List) const {
  TWinControl::GetPublishedProperties(List);
  // Names follow TBevelCut's declaration order; both bevel properties share this list.
  static const std::vector<std::string> cuts = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
  List.push_back(PropEnum<TPanel, TAlignment>("Alignment", &TPanel::Alignment,
                                              &TPanel::SetAlignment,
                                              {"taLeftJustify", "taRightJustify", "taCenter"}));
  List.push_back(
      PropEnum<TPanel, TBevelCut>("BevelInner", &TPanel::BevelInner, &TPanel::SetBevelInner, cuts));
  List.push_back(
      PropEnum<TPanel, TBevelCut>("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter, cuts));
  List.push_back(PropInt<TPanel>("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth));
  List.push_back(PropString<TPanel>("Caption", &TPanel::Caption, &TPanel::SetCaption));
  List.push_back(PropColor<TPanel>("Color", &TPanel::Color, &TPanel::SetColor));
  List.push_back(PropBool<TPanel>("Enabled", &TPanel::Enabled, &TPanel::SetEnabled));
  List.push_back(PropObject<TPanel>("Font", &TPanel::FontObject));
  List.push_back(PropString<TPanel>("Hint", &TPanel::Hint, &TPanel::SetHint));
  List.push_back(PropBool<TPanel>("ParentColor", &TPanel::ParentColor, &TPanel::SetParentColor));
  List.push_back(PropBool<TPanel>("ParentFont", &TPanel::ParentFont, &TPanel::SetParentFont));
  List.push_back(PropBool<TPanel>("ShowHint", &TPanel::ShowHint, &TPanel::SetShowHint));
  List.push_back(PropInt<TPanel>("TabOrder", &TPanel::TabOrder, &TPanel::SetTabOrder));
  List.push_back(PropBool<TPanel>("TabStop", &TPanel::TabStop, &TPanel::SetTabStop));
  List.push_back(PropInt<TPanel>("Tag", &TPanel::Tag, &TPanel::SetTag));
  List.push_back(PropBool<TPanel>("Visible", &TPanel::Visible, &TPanel::SetVisible));
}

namespace {
// Makes "TPanel" creatable by its stored class name as soon as this unit is linked in.
[[maybe_unused]] const bool PanelRegistered = (RegisterComponentClass<TPanel>("TPanel"), true);
}  // namespace
