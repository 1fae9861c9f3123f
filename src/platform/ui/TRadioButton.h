// TRadioButton: one choice of a group; the group is every radio button with
// the same parent, of any radio-button class.
//
// Checking a button (SetChecked True) unchecks every other radio button of the
// parent through its own SetChecked(False), in the parent's child order, and
// then fires OnClick. Setting the same state again does nothing; unchecking
// fires no OnClick. TabStop follows Checked.
//
// As a system button (CreateParams), the button is drawn by the platform's
// look (a circle with a dot, the caption to its right) and a left press
// released inside it checks it. A descendant that asks for a plain window
// instead gets neither: it draws itself and handles the pointer itself.
#pragma once

#include "TControl.h"

class TRadioButton : public TWinControl {
 public:
  explicit TRadioButton(TComponent* AOwner);

  bool Checked() const { return FChecked; }
  virtual void SetChecked(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value) { FWordWrap = Value; }

  // While set, checking fires no OnClick (used while a description loads).
  bool ClicksDisabled() const { return FClicksDisabled; }
  void SetClicksDisabled(bool Value) { FClicksDisabled = Value; }

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void PaintWindow(QImage& DC) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

 private:
  void TurnSiblingsOff();
  bool FChecked = false;
  TAlignment FAlignment = taRightJustify;
  bool FWordWrap = false;
  bool FClicksDisabled = false;
  bool FSystemPressed = false;
};
