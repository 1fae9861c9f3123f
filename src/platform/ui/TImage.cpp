/*
 * Paints a TImage's picture into the control's surface. Setting Center or Stretch, or any change
 * of the picture through its OnChange, only invalidates, so the new layout appears at the next
 * paint event. Stretch takes precedence over Center.
 */
#include "TImage.h"

#include <QPainter>

#include "TClassRegistry.h"

TImage::TImage(TComponent* AOwner) : TControl(AOwner) {
  SetBounds(0, 0, 105, 105);
  FPicture.OnChange = [this] { Invalidate(); };
}

void TImage::SetCenter(bool Value) {
  FCenter = Value;
  Invalidate();
}

void TImage::SetStretch(bool Value) {
  FStretch = Value;
  Invalidate();
}

void TImage::PaintWindow(QImage& DC) {
  TGraphic* g = FPicture.Graphic();
  // With no graphic, or an empty one, the surface stays transparent and the parent shows through.
  if (g == nullptr || g->Empty()) return;
  QImage img = g->ToImage();
  QPainter p(&DC);
  if (FStretch) {
    // Scales the picture to the whole client area, without keeping its aspect ratio.
    p.drawImage(QRect(0, 0, ClientWidth(), ClientHeight()), img);
    return;
  }
  int x = 0, y = 0;
  if (FCenter) {
    // Example: a 40x30 picture in a 105x105 control is drawn at (32, 37). A picture larger than
    // the control gets negative offsets and is clipped on both sides.
    x = (ClientWidth() - img.width()) / 2;
    y = (ClientHeight() - img.height()) / 2;
  }
  p.drawImage(x, y, img);
}

void TImage::GetPublishedProperties(TPropList& List) const {
  TControl::GetPublishedProperties(List);
  using T = TImage;
  List.push_back(PropBool<T>("Center", &T::Center, &T::SetCenter));
  List.push_back(PropBool<T>("Enabled", &T::Enabled, &T::SetEnabled));
  List.push_back(PropObject<T>("Picture", &T::PictureObject));
  List.push_back(PropBool<T>("Stretch", &T::Stretch, &T::SetStretch));
  List.push_back(PropInt<T>("Tag", &T::Tag, &T::SetTag));
  List.push_back(PropBool<T>("Visible", &T::Visible, &T::SetVisible));
}

namespace {
// Makes "TImage" creatable by its stored class name as soon as this unit is linked in.
[[maybe_unused]] const bool ImageRegistered = (RegisterComponentClass<TImage>("TImage"), true);
}  // namespace
