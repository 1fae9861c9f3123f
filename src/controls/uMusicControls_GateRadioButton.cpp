/*
 * Draws a radio button as a white circle and caption on a coloured background, black by default,
 * and mirrors its checked state onto a boolean output pin. SetChecked is the one path that
 * repaints and updates the pin, and every mouse press goes through it. PaintWindow lends the
 * window's image to a private canvas for the span of Paint, which draws only through that canvas.
 */
#include "Numeric.h"
#include "TClassRegistry.h"
#include "uMusicControls.h"

static const bool registeredGateRadioButton =
    (RegisterComponentClass<TGateRadioButton>("TGateRadioButton"), true);

TGateRadioButton::TGateRadioButton(TComponent* AOwner) : TRadioButton(AOwner) {
  FLock = TOWLock::Create();
  FOutputPin = std::make_unique<TOWBoolSourcePin>(this, FLock);
  FCanvas = std::make_unique<TControlCanvas>();
  SetColor(clBlack);
  Font().SetColor(clWhite);
  SetBounds(Left(), Top(), 113, 17);
}

TGateRadioButton::~TGateRadioButton() {
  TOWLockSection stop = FLock->StopLock();
  FOutputPin.reset();
  FCanvas.reset();
}

void TGateRadioButton::CreateParams(TCreateParams& Params) {
  // Skips the radio button's own parameters: a plain child window.
  TWinControl::CreateParams(Params);
}

void TGateRadioButton::SetChecked(bool Value) {
  TRadioButton::SetChecked(Value);
  Invalidate();
  // The pin gets the value after the base class has stored it; the test covers the pin being null
  // once the destructor has reset it.
  if (FOutputPin) FOutputPin->SetValue(Value);
}

void TGateRadioButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Every press of any button checks the button, double-clicks included.
  SetChecked(true);
  TRadioButton::MouseDown(Button, Shift, X, Y);
}

void TGateRadioButton::PaintWindow(QImage& DC) {
  if (!FCanvas) return;
  // The canvas holds the window image only while locked; the catch block unbinds and unlocks
  // before rethrowing, so a failing Paint leaves no handle behind.
  FCanvas->Lock();
  FCanvas->SetHandle(&DC);
  FTextFlags = DT_LEFT;
  try {
    Paint();
  } catch (...) {
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
    throw;
  }
  FCanvas->SetHandle(nullptr);
  FCanvas->Unlock();
}

void TGateRadioButton::Paint() {
  TCanvas& c = *FCanvas;
  const int32_t h = ClientHeight(), w = ClientWidth();
  c.Brush().SetColor(Color());
  c.Pen().SetColor(Color());
  c.FillRect(TRect{0, 0, w, h});

  c.Brush().SetColor(clWhite);
  c.Pen().SetColor(clWhite);
  // The circle sits 3 pixels inside a square as tall as the client area; for a height of 17 it
  // spans 3 to 14.
  c.Ellipse(3, 3, h - 3, h - 3);

  if (Checked()) {
    c.Brush().SetColor(Color());
    c.Pen().SetColor(Color());
    c.Pen().SetWidth(5);
    // Centre of that circle, (3 + (h - 3)) / 2, rounded by Round; a zero-length line with a
    // 5-pixel pen draws the dot in the background colour.
    const int32_t centre = static_cast<int32_t>(Round((3 + (h - 3)) / 2.0));
    c.MoveTo(centre, centre);
    c.LineTo(centre, centre);
    c.Pen().SetWidth(1);
  }

  c.Font().Assign(&Font());
  // The text starts at x = h, just right of the circle's square.
  TRect text{h, 0, w, h};
  c.Brush().SetStyle(bsClear);
  c.DrawText(Caption(), text, FTextFlags | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
  c.Brush().SetStyle(bsSolid);
}

void TGateRadioButton::GetPublishedProperties(TPropList& List) const {
  TRadioButton::GetPublishedProperties(List);
  List.push_back(PropObject<TGateRadioButton>("OutputPin", &TGateRadioButton::OutputPin));
}
