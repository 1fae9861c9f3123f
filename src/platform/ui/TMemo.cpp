/*
 * TMemo shows its lines in a QPlainTextEdit, which it hands to TControl as the control's own
 * widget. TMemoLines holds the lines as strings and is the master copy. Each change to the list
 * calls TMemo::LinesChanged, which either appends the newest line to the editor or replaces the
 * editor's whole text. MaxLines limits both the list, dropping the oldest lines first, and the
 * editor's block count. Colour, font, ScrollBars and WordWrap reach the editor as its palette, its
 * scroll-bar policies and its wrap mode. The lines are saved in descriptions as the "Strings"
 * list.
 */
#include "TMemo.h"

#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "ClassLibError.h"
#include "TClassRegistry.h"
#include "TFiler.h"

namespace {
QPlainTextEdit* NewEditor() {
  auto* e = new QPlainTextEdit();
  // Both scroll bars start switched off; SetScrollBars turns them on.
  e->setFrameShape(QFrame::Box);
  e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return e;
}
}  // namespace

// ---------------------------------------------------------------- TMemoLines

const std::string& TMemoLines::Strings(int Index) const {
  // Any index outside 0..Count()-1 throws; Delete relies on this check.
  if (Index < 0 || Index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FLines[static_cast<size_t>(Index)];
}

int TMemoLines::Add(const std::string& Line) {
  FLines.push_back(Line);
  // The editor drops its own oldest block (its maximum block count).
  if (FMemo.FMaxLines > 0 && Count() > FMemo.FMaxLines) FLines.pop_front();
  // Only the new line is appended to the editor; the editor's maximum block count drops its oldest
  // block in step with the list.
  FMemo.LinesChanged(true);
  return Count() - 1;
}

void TMemoLines::DropOldest() {
  const size_t max = static_cast<size_t>(FMemo.FMaxLines);
  // Example: with MaxLines 2 and 5 lines, the first 3 are erased. A MaxLines of 0 means no limit.
  if (max > 0 && FLines.size() > max) FLines.erase(FLines.begin(), FLines.end() - max);
}

void TMemoLines::Delete(int Index) {
  // The call is made only for its bounds check, so an index out of range throws before anything is
  // erased.
  Strings(Index);
  FLines.erase(FLines.begin() + Index);
  FMemo.LinesChanged(false);
}

void TMemoLines::Clear() {
  FLines.clear();
  FMemo.LinesChanged(false);
}

std::string TMemoLines::Text() const {
  std::string t;
  // Every line, the last included, ends in "\n"; an empty list gives "".
  for (const std::string& l : FLines) t += l + "\n";
  return t;
}

void TMemoLines::SetText(const std::string& Text) {
  FLines.clear();
  std::string line;
  // Lines end at CR, LF or CRLF, with CRLF counted once. Example: "a\r\nb\n" gives a, b, and
  // "a\n\nb" gives a, "", b.
  for (size_t i = 0; i < Text.size(); ++i) {
    char ch = Text[i];
    if (ch == '\r' || ch == '\n') {
      FLines.push_back(line);
      line.clear();
      if (ch == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else {
      line += ch;
    }
  }
  // A trailing empty piece is not added, so "a\n" gives one line and Text() gives back "a\n".
  if (!line.empty()) FLines.push_back(line);
  DropOldest();
  FMemo.LinesChanged(false);
}

void TMemoLines::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "Strings",
      [this](TReader& r) {
        std::vector<std::string> lines;
        r.ReadListBegin();
        while (!r.EndOfList()) lines.push_back(r.ReadString());
        r.ReadListEnd();
        // The list is replaced only after the whole stored list has been read.
        FLines.assign(lines.begin(), lines.end());
        DropOldest();
        FMemo.LinesChanged(false);
      },
      [this](TWriter& w) {
        w.WriteListBegin();
        for (const std::string& l : FLines) w.WriteString(l);
        w.WriteListEnd();
      },
      !FLines.empty());
}

// ---------------------------------------------------------------- TMemo

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner, NewEditor()), FLines(*this) {
  // The cast holds because the base constructor received the editor made by NewEditor.
  FEditor = static_cast<QPlainTextEdit*>(Widget());
  SetBounds(0, 0, 185, 89);
  SetParentColor(false);
  SetColor(clWindow);
  // The setters were never called for the default values, so the wrap mode and the palette are
  // pushed into the new editor here.
  ApplyWrap();
  CMFontChanged();
}

TMemo::~TMemo() = default;

void TMemo::LinesChanged(bool Appended) {
  // There is nothing to update while the editor pointer is not yet set.
  if (FEditor == nullptr) return;
  if (Appended && FLines.Count() > 0) {
    // Appending keeps the view at the end, so the newest line is visible.
    FEditor->appendPlainText(QString::fromStdString(FLines.FLines.back()));
    FEditor->verticalScrollBar()->setValue(FEditor->verticalScrollBar()->maximum());
    return;
  }
  QString all;
  for (size_t i = 0; i < FLines.FLines.size(); ++i) {
    // Lines are joined with '\n' and no trailing separator, so the editor gets no extra empty
    // block.
    if (i > 0) all += '\n';
    all += QString::fromStdString(FLines.FLines[i]);
  }
  FEditor->setPlainText(all);
}

void TMemo::SetMaxLines(int Value) {
  if (Value < 0)
    throw EInvalidOperation("TMemo: MaxLines " + std::to_string(Value) + " is negative");
  FMaxLines = Value;
  // This must be worked out before DropOldest, because afterwards the count no longer exceeds
  // Value. A Value of 0 means no limit, both here and for Qt's maximum block count.
  const bool dropped = FLines.Count() > Value && Value > 0;
  FLines.DropOldest();
  FEditor->setMaximumBlockCount(Value);
  if (dropped) LinesChanged(false);
}

void TMemo::SetReadOnly(bool Value) {
  FReadOnly = Value;
  FEditor->setReadOnly(Value);
}

void TMemo::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  bool v = Value == ssVertical || Value == ssBoth, h = Value == ssHorizontal || Value == ssBoth;
  FEditor->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  FEditor->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // Wrapping depends on the horizontal scroll bar, so it is applied again.
  ApplyWrap();
}

void TMemo::SetWordWrap(bool Value) {
  FWordWrap = Value;
  ApplyWrap();
}

void TMemo::ApplyWrap() {
  // A horizontal scroll bar turns wrapping off, as in the class library.
  bool wrap = FWordWrap && FScrollBars != ssHorizontal && FScrollBars != ssBoth;
  FEditor->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::ApplyPalette() {
  QPalette p = FEditor->palette();
  // clNone falls back to clWindow, because the palette needs a real colour; ColorToRGB resolves
  // system colours to RGB.
  uint32_t bg = ColorToRGB(Color() == clNone ? clWindow : Color());
  uint32_t fg = ColorToRGB(Font().Color());
  p.setColor(QPalette::Base, QColor(GetRValue(bg), GetGValue(bg), GetBValue(bg)));
  p.setColor(QPalette::Text, QColor(GetRValue(fg), GetGValue(fg), GetBValue(fg)));
  FEditor->setPalette(p);
}

// The editor draws its own background and text, so colour and font changes reach it only through
// its palette.
void TMemo::CMColorChanged() {
  TWinControl::CMColorChanged();
  if (FEditor != nullptr) ApplyPalette();
}

void TMemo::CMFontChanged() {
  TWinControl::CMFontChanged();
  if (FEditor != nullptr) ApplyPalette();
}

void TMemo::GetPublishedProperties(TPropList& List) const {
  TWinControl::GetPublishedProperties(List);
  using T = TMemo;
  List.push_back(PropColor<T>("Color", &T::Color, &T::SetColor));
  List.push_back(PropBool<T>("Enabled", &T::Enabled, &T::SetEnabled));
  List.push_back(PropObject<T>("Font", &T::FontObject));
  List.push_back(PropObject<T>("Lines", &T::LinesObject));
  List.push_back(PropBool<T>("ParentColor", &T::ParentColor, &T::SetParentColor));
  List.push_back(PropBool<T>("ParentFont", &T::ParentFont, &T::SetParentFont));
  List.push_back(PropBool<T>("ReadOnly", &T::ReadOnly, &T::SetReadOnly));
  List.push_back(PropEnum<T, TScrollStyle>("ScrollBars", &T::ScrollBars, &T::SetScrollBars,
                                           {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}));
  List.push_back(PropInt<T>("TabOrder", &T::TabOrder, &T::SetTabOrder));
  List.push_back(PropBool<T>("TabStop", &T::TabStop, &T::SetTabStop));
  List.push_back(PropInt<T>("Tag", &T::Tag, &T::SetTag));
  List.push_back(PropBool<T>("Visible", &T::Visible, &T::SetVisible));
  List.push_back(PropBool<T>("WordWrap", &T::WordWrap, &T::SetWordWrap));
}

namespace {
// Makes "TMemo" creatable by its stored class name as soon as this unit is linked in.
[[maybe_unused]] const bool MemoRegistered = (RegisterComponentClass<TMemo>("TMemo"), true);
}  // namespace
