/*
 * Implements a top-level window on top of the control's bridge widget. The constructor marks the
 * widget as a Qt window and installs a close handler, so both a close request from the window
 * system and Close() ask OnClose, which can keep the window open with caNone, before the form
 * hides and reports to Application. The client size is the outer size less the frame and caption.
 * ApplyGeometry gives the Qt window only that client area, placed at the outer Left and Top. Each
 * change of the icon is pushed to the window through FIcon.OnChange.
 */
#include "TForm.h"

#include <QIcon>
#include <algorithm>

#include "TApplication.h"
#include "TControlWidget.h"

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  SetVisible(false);
  SetColor(clBtnFace);
  SetParentFont(false);
  SetBounds(0, 0, 320, 240);
  // The window flag and the close handler are set only when the widget is a TControlWidget.
  if (auto* w = dynamic_cast<TControlWidget*>(Widget())) {
    w->setWindowFlag(Qt::Window, true);
    w->SetCloseHandler([this] {
      // Action starts at caHide. Only caNone keeps the window open, which the bridge learns from
      // the false result; every other value, caFree included, hides the form here.
      TCloseAction action = caHide;
      if (OnClose) OnClose(this, action);
      if (action == caNone) return false;
      SetVisible(false);
      if (Application != nullptr) Application->FormClosed(this);
      return true;
    });
  }
  FIcon.OnChange = [this] {
    if (Widget() != nullptr) Widget()->setWindowIcon(FIcon.Icon());
  };
}

TForm::~TForm() {
  // Clearing the handler before FIcon is destroyed means a change raised during its destruction
  // cannot call back into this form.
  FIcon.OnChange = nullptr;
  if (Application != nullptr) Application->FormDestroyed(this);
}

int32_t TForm::ClientWidth() const {
  // Example: Width 320 gives 320 - 8 = 312, and Height 240 gives 240 - 19 - 8 = 213; widths below
  // 8 give 0.
  return std::max(0, Width() - 2 * FrameWidth);
}
int32_t TForm::ClientHeight() const {
  return std::max(0, Height() - CaptionHeight - 2 * FrameWidth);
}

void TForm::SetClientWidth(int32_t Value) {
  // This is the inverse of ClientWidth: a client width of 312 sets Width to 320.
  SetWidth(Value + 2 * FrameWidth);
}
void TForm::SetClientHeight(int32_t Value) {
  SetHeight(Value + CaptionHeight + 2 * FrameWidth);
}

void TForm::ApplyGeometry() {
  QWidget* w = Widget();
  if (w == nullptr) return;
  w->move(Left(), Top());
  // The Qt window's content is the client area, so it is sized to ClientWidth x ClientHeight and
  // not to Width x Height.
  w->resize(ClientWidth(), ClientHeight());
}

void TForm::CMTextChanged() {
  if (Widget() != nullptr) Widget()->setWindowTitle(QString::fromStdString(Caption()));
}

void TForm::Close() {
  if (Widget() != nullptr && Widget()->isVisible()) {
    Widget()->close();  // runs the close handler
    return;
  }
  // For a window that is not shown, the same steps as the close handler run here directly, so
  // OnClose is still asked.
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  SetVisible(false);
  if (Application != nullptr) Application->FormClosed(this);
}

void TForm::GetPublishedProperties(TPropList& List) const {
  TWinControl::GetPublishedProperties(List);
  List.push_back(PropString<TForm>("Caption", &TForm::Caption, &TForm::SetCaption));
  List.push_back(PropInt<TForm>("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight));
  // List.back() is the entry that was just pushed, so only the two client-size entries lose Write.
  List.back().Write = nullptr;
  List.push_back(PropInt<TForm>("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth));
  List.back().Write = nullptr;
  List.push_back(PropColor<TForm>("Color", &TForm::Color, &TForm::SetColor));
  List.push_back(PropBool<TForm>("Enabled", &TForm::Enabled, &TForm::SetEnabled));
  List.push_back(PropObject<TForm>("Font", &TForm::FontObject));
  List.push_back(PropObject<TForm>("Icon", &TForm::IconObject));
  List.push_back(
      PropBool<TForm>("OldCreateOrder", &TForm::OldCreateOrder, &TForm::SetOldCreateOrder));
  List.push_back(PropInt<TForm>("PixelsPerInch", &TForm::PixelsPerInch, &TForm::SetPixelsPerInch));
  List.push_back(PropInt<TForm>("TextHeight", &TForm::TextHeight, &TForm::SetTextHeight));
  List.push_back(PropBool<TForm>("Visible", &TForm::Visible, &TForm::SetVisible));
}
