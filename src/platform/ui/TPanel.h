// TPanel: a container with a raised one-pixel bevel and its caption centred.
#pragma once

#include "TControl.h"

// bvSpace keeps a margin of BevelWidth pixels without drawing it; bvNone takes no room.
enum TBevelCut : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* AOwner);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  // Never below 1; the setter raises smaller values to 1.
  int32_t BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int32_t Value);

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  void PaintWindow(QImage& DC) override;

 private:
  TAlignment FAlignment = taCenter;
  // The inner bevel is drawn inside the outer one, so with both set the border is twice
  // BevelWidth.
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  int32_t FBevelWidth = 1;
};
