/*
 * Draws static text with the canvas's DrawText. TextFlags turns Alignment, WordWrap and
 * ShowAccelChar into one set of flags that both measuring and painting use, so the measured size
 * fits the drawn text. AutoSize is applied in AdjustBounds. AdjustBounds is called by the setters
 * that change how much room the text takes, by text and font changes, and once more in Loaded.
 * Alignment and Transparent change only the picture, so their setters just invalidate.
 */
#include "TLabel.h"

#include "TClassRegistry.h"

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
  SetBounds(0, 0, 65, 17);
}

uint32_t TLabel::TextFlags() const {
  // taLeftJustify adds no alignment flag. DT_NOPREFIX makes a prefix character draw literally
  // instead of marking the next character.
  uint32_t f = DT_EXPANDTABS;
  if (FAlignment == taCenter) f |= DT_CENTER;
  if (FAlignment == taRightJustify) f |= DT_RIGHT;
  if (FWordWrap) f |= DT_WORDBREAK;
  if (!FShowAccelChar) f |= DT_NOPREFIX;
  return f;
}

void TLabel::AdjustBounds() {
  // This step is skipped while loading, because Loaded runs it once all properties are set. It is
  // also skipped while the control is being destroyed.
  if (!FAutoSize || IsLoading() || IsDestroying()) return;
  // DT_CALCRECT only computes the text's rectangle, so a 1x1 probe image is enough to measure
  // against.
  QImage probe(1, 1, QImage::Format_RGB32);
  TCanvas c;
  c.SetHandle(&probe);
  c.Font().Assign(&Font());
  // With WordWrap the current width is kept, so lines break within it and only the height is
  // measured. Otherwise a width of 0 lets the text determine its own width.
  TRect r{0, 0, FWordWrap ? Width() : 0, 0};
  // An empty caption is measured as one space, so the label keeps the height of one line instead
  // of collapsing to nothing.
  std::string text = Caption().empty() ? std::string(" ") : Caption();
  c.DrawText(text, r, TextFlags() | DT_CALCRECT);
  c.SetHandle(nullptr);
  int32_t w = FWordWrap ? Width() : r.Width();
  SetBounds(Left(), Top(), w, r.Height());
}

void TLabel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  // Alignment does not change the measured size, so a repaint is enough.
  Invalidate();
}

void TLabel::SetAutoSize(bool Value) {
  FAutoSize = Value;
  AdjustBounds();
}

void TLabel::SetTransparent(bool Value) {
  FTransparent = Value;
  Invalidate();
}

void TLabel::SetWordWrap(bool Value) {
  FWordWrap = Value;
  // When AutoSize is off, AdjustBounds does nothing, so Invalidate is still needed to redraw the
  // new line breaks.
  AdjustBounds();
  Invalidate();
}

void TLabel::SetShowAccelChar(bool Value) {
  FShowAccelChar = Value;
  AdjustBounds();
  Invalidate();
}

void TLabel::Loaded() {
  TControl::Loaded();
  AdjustBounds();
}

void TLabel::CMTextChanged() {
  AdjustBounds();
  TControl::CMTextChanged();
}

void TLabel::CMFontChanged() {
  AdjustBounds();
  TControl::CMFontChanged();
}

void TLabel::PaintWindow(QImage& DC) {
  TCanvas c;
  c.SetHandle(&DC);
  // The background is filled only when the label is opaque and its colour is not clNone; otherwise
  // the parent shows through the transparent surface.
  if (!FTransparent && Color() != clNone) {
    c.Brush().SetColor(Color());
    c.FillRect(ClientRect());
  }
  // With a clear brush, DrawText leaves the area behind the glyphs untouched.
  c.Brush().SetStyle(bsClear);
  c.Font().Assign(&Font());
  // A label that is disabled, or whose parent is disabled, is drawn in clGrayText.
  if (!EffectivelyEnabled()) c.Font().SetColor(clGrayText);
  TRect r = ClientRect();
  c.DrawText(Caption(), r, TextFlags());
  c.SetHandle(nullptr);
}

void TLabel::GetPublishedProperties(TPropList& List) const {
  TControl::GetPublishedProperties(List);
  List.push_back(PropEnum<TLabel, TAlignment>("Alignment", &TLabel::Alignment,
                                              &TLabel::SetAlignment,
                                              {"taLeftJustify", "taRightJustify", "taCenter"}));
  List.push_back(PropBool<TLabel>("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize));
  List.push_back(PropString<TLabel>("Caption", &TLabel::Caption, &TLabel::SetCaption));
  List.push_back(PropColor<TLabel>("Color", &TLabel::Color, &TLabel::SetColor));
  List.push_back(PropBool<TLabel>("Enabled", &TLabel::Enabled, &TLabel::SetEnabled));
  List.push_back(PropObject<TLabel>("Font", &TLabel::FontObject));
  List.push_back(PropString<TLabel>("Hint", &TLabel::Hint, &TLabel::SetHint));
  List.push_back(PropBool<TLabel>("ParentColor", &TLabel::ParentColor, &TLabel::SetParentColor));
  List.push_back(PropBool<TLabel>("ParentFont", &TLabel::ParentFont, &TLabel::SetParentFont));
  List.push_back(
      PropBool<TLabel>("ParentShowHint", &TLabel::ParentShowHint, &TLabel::SetParentShowHint));
  List.push_back(
      PropBool<TLabel>("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar));
  List.push_back(PropBool<TLabel>("ShowHint", &TLabel::ShowHint, &TLabel::SetShowHint));
  List.push_back(PropInt<TLabel>("Tag", &TLabel::Tag, &TLabel::SetTag));
  List.push_back(PropBool<TLabel>("Transparent", &TLabel::Transparent, &TLabel::SetTransparent));
  List.push_back(PropBool<TLabel>("Visible", &TLabel::Visible, &TLabel::SetVisible));
  List.push_back(PropBool<TLabel>("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap));
}

namespace {
// Makes "TLabel" creatable by its stored class name as soon as this unit is linked in.
[[maybe_unused]] const bool LabelRegistered = (RegisterComponentClass<TLabel>("TLabel"), true);
}  // namespace
