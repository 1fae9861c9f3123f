// TImage: shows its Picture unscaled at the top left (Stretch scales it to the
// control, Center centres it). Where the picture does not cover the control,
// the parent shows through.
#pragma once

#include "TBitmap.h"
#include "TControl.h"

class TImage : public TControl {
 public:
  explicit TImage(TComponent* AOwner);

  TPicture& Picture() { return FPicture; }
  TPicture* PictureObject() { return &FPicture; }
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  void PaintWindow(QImage& DC) override;

 private:
  TPicture FPicture;
  bool FCenter = false;
  bool FStretch = false;
};
