// TForm: a top-level window holding controls.
//
// Left, Top, Width and Height are the window's outer bounds, as the classic
// desktop measures them: a 4-pixel sizing frame on every side and a 19-pixel
// caption, so the client area is (Width - 8) x (Height - 27). The Qt window's
// content is the client area; controls are placed in client coordinates.
#pragma once

#include <functional>

#include "TBitmap.h"
#include "TControl.h"

enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TForm : public TWinControl {
 public:
  static constexpr int32_t FrameWidth = 4;
  static constexpr int32_t CaptionHeight = 19;

  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  int32_t ClientWidth() const override;
  int32_t ClientHeight() const override;
  void SetClientWidth(int32_t Value);
  void SetClientHeight(int32_t Value);

  TIcon& Icon() { return FIcon; }
  TIcon* IconObject() { return &FIcon; }

  int32_t PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int32_t Value) { FPixelsPerInch = Value; }
  int32_t TextHeight() const { return FTextHeight; }
  void SetTextHeight(int32_t Value) { FTextHeight = Value; }
  bool OldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool Value) { FOldCreateOrder = Value; }

  // Hides the window after OnClose agrees; closing the application's main
  // form ends the application's message loop.
  void Close();
  TCloseEvent OnClose;

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  bool IsTopLevelWindow() const override { return true; }
  void ApplyGeometry() override;
  void CMTextChanged() override;

 private:
  TIcon FIcon;
  int32_t FPixelsPerInch = 96;
  int32_t FTextHeight = 13;
  bool FOldCreateOrder = false;
};
