// TMemo: multi-line text on Qt's plain-text editor. Lines is the text, one
// entry per line; the editor shows it. ReadOnly keeps the user from editing.
// MaxLines (0 = no limit) keeps only the newest lines: appending to a full
// memo drops the oldest, so a memo fed for hours stays the same size and an
// append costs the same however long it has run.
#pragma once

#include <deque>
#include <string>

#include "TControl.h"

class QPlainTextEdit;
class TMemo;

enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

// The memo's lines. Its filer property "Strings" holds them as a list of
// strings in a stored description.
class TMemoLines : public TPersistent {
 public:
  explicit TMemoLines(TMemo& Memo) : FMemo(Memo) {}
  int Count() const { return static_cast<int>(FLines.size()); }
  // Raises EListError for an index out of range.
  const std::string& Strings(int Index) const;
  int Add(const std::string& Line);
  void Delete(int Index);
  void Clear();
  // The lines joined with line feeds; SetText splits at CR, LF or CR LF.
  std::string Text() const;
  void SetText(const std::string& Text);
  void DefineProperties(TFiler& Filer) override;

 private:
  friend class TMemo;
  TMemo& FMemo;
  void DropOldest();  // down to the memo's MaxLines
  std::deque<std::string> FLines;
};

class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* AOwner);
  ~TMemo() override;

  TMemoLines& Lines() { return FLines; }
  TMemoLines* LinesObject() { return &FLines; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  // The most lines kept; 0 (the default) keeps every line. Lowering it drops
  // the oldest lines at once. Raises EInvalidOperation for a negative value.
  int MaxLines() const { return FMaxLines; }
  void SetMaxLines(int Value);

  // The editor widget (for tests and for scrolling).
  QPlainTextEdit* Editor() const { return FEditor; }

  void GetPublishedProperties(TPropList& List) const override;

 protected:
  bool HasOwnPainting() const override { return false; }
  void CMColorChanged() override;
  void CMFontChanged() override;

 private:
  friend class TMemoLines;
  void LinesChanged(bool Appended);
  void ApplyWrap();
  void ApplyPalette();
  TMemoLines FLines;
  QPlainTextEdit* FEditor;
  bool FReadOnly = false;
  TScrollStyle FScrollBars = ssNone;
  bool FWordWrap = true;
  int FMaxLines = 0;
};
