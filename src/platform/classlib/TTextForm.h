// The text form of the component stream, and its conversion to and from the
// binary form that TReader reads.
//
// Text form:
//
//   object MainForm: TMainForm
//     Left = 192
//     Font.Style = [fsBold]
//     object Panel41: TPanel
//       Caption = 'Input'#13'delay'
//     end
//   end
//
// Values: integers (decimal or $hex), floating-point numbers (stored as
// 80-bit extended; the suffixes s, c and d mark single, currency and date
// values), strings ('...' with '' for a quote, #nn characters, + to continue
// on the next line), identifiers (dotted ones too), True, False, nil, sets
// [a, b], lists ( ... ), collections < item ... end ... > (an item may carry
// its index as item [n]) and binary data { hex } spanning lines.
//
// Binary form of one object: class name and object name as short strings,
// the properties as (short-string name, value) pairs ended by vaNull, then the
// child objects, ended by vaNull. Values are typed as in TFiler.h: integers as
// small as the value allows, floats as vaExtended holding the exact 80-bit
// conversion of the decimal text.
//
// Conversion runs on the calling thread and touches no shared state; numbers
// are read and written with the full stop as decimal separator whatever the
// process locale is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ClassLibError.h"

// A description that cannot be read: names the object (as a path from the
// window, "MainForm.ALAmplifier4"), the property (empty when the fault is in
// the object itself), the text line (0 when unknown) and the reason.
// what() is "MainForm.ALAmplifier4.Foo (line 123): Property Foo does not exist".
class EDescriptionError : public EReadError {
 public:
  EDescriptionError(std::string ObjectPath, std::string Property, int Line, std::string Reason);

  const std::string& ObjectPath() const { return FObjectPath; }
  const std::string& Property() const { return FProperty; }
  int Line() const { return FLine; }
  const std::string& Reason() const { return FReason; }

 private:
  std::string FObjectPath;
  std::string FProperty;
  int FLine;
  std::string FReason;
};

// Maps offsets of a binary stream back to the text lines they came from.
class TLineMap {
 public:
  // Offsets must be added in ascending order (as the converter writes).
  void Add(size_t Offset, int Line);
  // The line of the last recorded offset at or before Offset; 0 when none.
  int LineAt(size_t Offset) const;
  bool Empty() const { return FEntries.empty(); }

 private:
  std::vector<std::pair<size_t, int>> FEntries;
};

struct TObjectBinary {
  std::vector<uint8_t> Data;
  TLineMap Lines;
};

// Converts a description in text form to the binary form. Raises
// EDescriptionError naming the object, the property and the line of a syntax
// error or of a value that does not fit its type.
TObjectBinary ObjectTextToBinary(const std::string& Text);

// Converts one object in binary form (with its children) to the text form.
// Raises EReadError for a damaged stream and EWriteError for a value that has
// no text form (an infinite or NaN float, an identifier that is not one).
// Integers come back in their smallest form and strings as text, so a stream
// that TWriter wrote converts back byte for byte, except for vaDouble (written
// as an extended number) and vaWString (written as a string, which converts
// back to vaString or vaUTF8String).
std::string ObjectBinaryToText(const std::vector<uint8_t>& Data);
