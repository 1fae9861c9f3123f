// TLabel: static text. Colour clNone or Transparent leaves the background
// unpainted (the parent shows through). With AutoSize (the default) the label
// takes the size of its text, keeping Left and Top.
#pragma once

#include "TControl.h"

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);

  void Loaded() override;
  void GetPublishedProperties(TPropList& List) const override;

 protected:
  void PaintWindow(QImage& DC) override;
  void CMTextChanged() override;
  void CMFontChanged() override;

 private:
  uint32_t TextFlags() const;
  void AdjustBounds();
  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = true;
  bool FTransparent = false;
  bool FWordWrap = false;
  bool FShowAccelChar = true;
};
