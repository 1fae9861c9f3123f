/*
 * Draws and drives a radio button whose platform look and click-to-check both hinge on the
 * SystemRadioButton flag from CreateParams, with the left press remembered from MouseDown to
 * MouseUp.
 */
#include "TRadioButton.h"

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {
  // Clicks come from checking, not from the generic press-and-release.
  FClickEvents = false;
  SetBounds(0, 0, 113, 17);
}

void TRadioButton::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // PaintWindow and MouseDown read this back through Params(), so a descendant that clears it
  // loses both the drawn circle and click-to-check.
  Params.SystemRadioButton = true;
}

void TRadioButton::SetChecked(bool Value) {
  // The early return also ends the recursion: a sibling being unchecked does not turn its own
  // siblings off.
  if (Value == FChecked) return;
  FChecked = Value;
  // Only the checked button of a group stays a tab stop.
  SetTabStop(Value);
  Invalidate();
  if (Value) {
    // Siblings go off before Click, so OnClick already sees one button checked in the group.
    TurnSiblingsOff();
    if (!FClicksDisabled) Click();
  }
}

void TRadioButton::TurnSiblingsOff() {
  TWinControl* parent = Parent();
  // A control with no parent has no group and nothing to uncheck.
  if (parent == nullptr) return;
  // A copy: a sibling's handlers may place or remove controls.
  std::vector<TControl*> siblings;
  for (int i = 0; i < parent->ControlCount(); ++i) siblings.push_back(parent->Controls(i));
  for (TControl* c : siblings) {
    if (c == this) continue;
    // Descendants of TRadioButton match too, and their SetChecked override is the one called.
    if (auto* r = dynamic_cast<TRadioButton*>(c)) r->SetChecked(false);
  }
}

void TRadioButton::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

void TRadioButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button == mbLeft) {
    // A non-system button records no press, so its release never checks it.
    FSystemPressed = Params().SystemRadioButton;
    SetFocus();
  }
  TWinControl::MouseDown(Button, Shift, X, Y);
}

void TRadioButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  bool click = Button == mbLeft && FSystemPressed;
  // Every left release clears the press, whether or not it checks.
  if (Button == mbLeft) FSystemPressed = false;
  // The release must land inside the client area: with width 113, X from 0 to 112 checks and X =
  // 113 does not. SetChecked runs before the base handler, so OnClick fires first.
  if (click && X >= 0 && Y >= 0 && X < ClientWidth() && Y < ClientHeight()) SetChecked(true);
  TWinControl::MouseUp(Button, Shift, X, Y);
}

void TRadioButton::PaintWindow(QImage& DC) {
  if (!Params().SystemRadioButton) {
    TWinControl::PaintWindow(DC);
    return;
  }
  // The classic look: a 12-pixel circle, sunken, white inside, the caption
  // beside it; grey text while disabled.
  TCanvas c;
  c.SetHandle(&DC);
  const int32_t w = ClientWidth(), h = ClientHeight();
  if (Color() != clNone) {
    c.Brush().SetColor(Color());
    c.FillRect(ClientRect());
  }
  const int32_t size = 12;
  // Centres the circle vertically: with the default height 17, top is (17 - 12) / 2 = 2.
  const int32_t top = (h - size) / 2;
  // taLeftJustify puts the circle at the right edge and the caption left of it; any other
  // alignment puts the circle at x = 0.
  const int32_t left = FAlignment == taLeftJustify ? w - size : 0;
  c.Pen().SetColor(clBtnShadow);
  c.Brush().SetColor(EffectivelyEnabled() ? clWindow : clBtnFace);
  c.Ellipse(left, top, left + size, top + size);
  if (FChecked) {
    c.Pen().SetColor(clWindowText);
    c.Brush().SetColor(clWindowText);
    // The dot is the middle 4 by 4 pixels of the circle, from 4 to 8 on both axes.
    c.Ellipse(left + 4, top + 4, left + 8, top + 8);
  }
  c.Font().Assign(&Font());
  if (!EffectivelyEnabled()) c.Font().SetColor(clGrayText);
  c.Brush().SetStyle(bsClear);
  TRect text =
      FAlignment == taLeftJustify ? TRect{0, 0, w - size - 4, h} : TRect{size + 5, 0, w, h};
  c.DrawText(Caption(), text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  c.SetHandle(nullptr);
}

void TRadioButton::GetPublishedProperties(TPropList& List) const {
  TWinControl::GetPublishedProperties(List);
  using T = TRadioButton;
  List.push_back(PropEnum<T, TAlignment>("Alignment", &T::Alignment, &T::SetAlignment,
                                         {"taLeftJustify", "taRightJustify", "taCenter"}));
  List.push_back(PropString<T>("Caption", &T::Caption, &T::SetCaption));
  List.push_back(PropBool<T>("Checked", &T::Checked, &T::SetChecked));
  List.push_back(PropColor<T>("Color", &T::Color, &T::SetColor));
  List.push_back(PropBool<T>("Enabled", &T::Enabled, &T::SetEnabled));
  List.push_back(PropObject<T>("Font", &T::FontObject));
  List.push_back(PropString<T>("Hint", &T::Hint, &T::SetHint));
  List.push_back(PropBool<T>("ParentColor", &T::ParentColor, &T::SetParentColor));
  List.push_back(PropBool<T>("ParentFont", &T::ParentFont, &T::SetParentFont));
  List.push_back(PropBool<T>("ParentShowHint", &T::ParentShowHint, &T::SetParentShowHint));
  List.push_back(PropBool<T>("ShowHint", &T::ShowHint, &T::SetShowHint));
  List.push_back(PropInt<T>("TabOrder", &T::TabOrder, &T::SetTabOrder));
  List.push_back(PropBool<T>("TabStop", &T::TabStop, &T::SetTabStop));
  List.push_back(PropInt<T>("Tag", &T::Tag, &T::SetTag));
  List.push_back(PropBool<T>("Visible", &T::Visible, &T::SetVisible));
  List.push_back(PropBool<T>("WordWrap", &T::WordWrap, &T::SetWordWrap));
  List.push_back(PropEvent("OnClick", [](TPersistent& o, const std::any& handler) {
    const auto* h = std::any_cast<TNotifyEvent>(&handler);
    // std::any_cast on a pointer yields null for any other type, so a wrong handler type becomes a
    // read error instead of being stored.
    if (h == nullptr) throw EReadError("OnClick needs a handler taking the sender");
    static_cast<T&>(o).OnClick = *h;
  }));
}
