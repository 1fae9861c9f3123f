/*
 * Converts in both directions between the text description of an object tree and the binary
 * component stream. TTextToBinary parses the text by recursive descent and feeds a TWriter. While
 * it writes, it records which text line each binary offset came from. TBinaryToText reads the
 * stream through a TReader and prints indented text in the syntax TTextToBinary accepts back. Both
 * sides share the UTF-8 helpers, the C-locale number formatting and one nesting limit. The text
 * side reports errors as EDescriptionError with object path, property and line; the binary side
 * raises EReadError for bad streams and EWriteError for values the text cannot express.
 */
#include "TTextForm.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "SysUtils.h"
#include "TFiler.h"

// The stream's extended values are converted through long double, which is
// the x87 80-bit format on the platforms we build for: decimal text then maps
// to exactly the nearest extended value, and back.
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "long double must be the 80-bit extended format");

namespace {

// ---------------------------------------------------------------- helpers

bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A plain identifier (Dotted: parts joined by full stops, as pin paths are).
bool IsIdentifier(const std::string& S, bool Dotted) {
  // Dotted allows a full stop only between identifier characters: "A.B" passes, while "A.", ".A"
  // and "A..B" fail.
  if (S.empty() || !IsIdentStart(S[0])) return false;
  for (size_t i = 1; i < S.size(); ++i) {
    if (IsIdentChar(S[i])) continue;
    if (Dotted && S[i] == '.' && i + 1 < S.size() && IsIdentChar(S[i + 1])) continue;
    return false;
  }
  return true;
}

// Numbers are read and written in the "C" locale: a window toolkit may have
// switched the process locale to one with a decimal comma.
locale_t CLocale() {
  // Created once on first use and kept for the process; uselocale below switches only the calling
  // thread.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Switches the calling thread to the C locale for the scope's lifetime and restores the previous
// thread locale on destruction, also when a conversion throws in between.
class TCLocaleScope {
 public:
  TCLocaleScope() : FOld(uselocale(CLocale())) {}
  ~TCLocaleScope() { uselocale(FOld); }
  TCLocaleScope(const TCLocaleScope&) = delete;
  TCLocaleScope& operator=(const TCLocaleScope&) = delete;

 private:
  locale_t FOld;
};

using TExtendedBytes = std::array<uint8_t, 10>;

// Copies only the ten bytes of the 80-bit value, so bytes past them in the long double never take
// part in byte comparisons.
TExtendedBytes ToExtendedBytes(long double Value) {
  TExtendedBytes b{};
  std::memcpy(b.data(), &Value, b.size());
  return b;
}

// Zero-initialised first so that any bytes of the long double past the ten copied are defined.
long double FromExtendedBytes(const TExtendedBytes& Bytes) {
  long double v = 0;
  std::memcpy(&v, Bytes.data(), Bytes.size());
  return v;
}

// Encodes one code point as one to four bytes; callers pass values up to 0x10FFFF that are not
// surrogates. Example: 0xE9 gives C3 A9.
void AppendUtf8(std::string& Out, uint32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

// Decodes one UTF-8 sequence at S[I]; returns false for a malformed one.
bool DecodeUtf8(const std::string& S, size_t& I, uint32_t& C) {
  // Precondition: I < S.size().
  const uint8_t b = static_cast<uint8_t>(S[I]);
  size_t extra;
  uint32_t min;
  if (b < 0x80) {
    C = b, extra = 0, min = 0;
  } else if ((b & 0xE0) == 0xC0) {
    C = b & 0x1F, extra = 1, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    C = b & 0x0F, extra = 2, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    C = b & 0x07, extra = 3, min = 0x10000;
  } else {
    return false;
  }
  // The lead byte and all its continuation bytes must lie inside S.
  if (I + extra >= S.size()) return false;
  for (size_t k = 1; k <= extra; ++k) {
    const uint8_t cont = static_cast<uint8_t>(S[I + k]);
    if ((cont & 0xC0) != 0x80) return false;
    C = (C << 6) | (cont & 0x3F);
  }
  if (C < min || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) return false;
  I += extra + 1;
  return true;
}

// Digits and decimal exponent of a "%.*e"-formatted number, laid out as the
// text form writes floats: positional for moderate exponents (always with a
// fractional part, so it reads back as a float), scientific otherwise.
std::string LayOutFloat(const char* Formatted) {
  std::string s = Formatted;
  std::string sign;
  size_t i = 0;
  if (s[i] == '-') {
    sign = "-";
    ++i;
  }
  std::string digits;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i)
    if (std::isdigit(static_cast<unsigned char>(s[i]))) digits += s[i];
  // atoi reads the exponent after 'e', sign included; text without 'e' counts as exponent 0.
  int exponent = i < s.size() ? std::atoi(s.c_str() + i + 1) : 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // All zeros trim to "0"; the sign is kept, so negative zero writes "-0.0".
  if (digits == "0") return sign + "0.0";
  const int n = static_cast<int>(digits.size());
  // Exponents from -5 to 20 are written positionally. Examples: "1.2345e+02" has digits 12345 and
  // exponent 2, giving "123.45"; "1.2e+03" gives "1200.0"; "1.5e-03" gives "0.0015"; "1e+21" falls
  // through to scientific form, "1.0E+21".
  if (exponent >= -5 && exponent < 21) {
    if (exponent < 0)
      return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    std::string whole, frac;
    if (n > exponent + 1) {
      whole = digits.substr(0, static_cast<size_t>(exponent + 1));
      frac = digits.substr(static_cast<size_t>(exponent + 1));
    } else {
      whole = digits + std::string(static_cast<size_t>(exponent + 1 - n), '0');
      frac = "0";
    }
    return sign + whole + "." + frac;
  }
  std::string mant = digits.substr(0, 1) + "." + (n > 1 ? digits.substr(1) : std::string("0"));
  return sign + mant + "E" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
}

// The shortest decimal text that reads back as exactly these extended bytes.
std::string FormatExtended(const TExtendedBytes& Bytes) {
  // Bytes 8 and 9 hold the sign and 15-bit exponent, little-endian; the top bit of byte 7 is the
  // explicit integer bit of the 64-bit significand.
  const uint16_t signExp = static_cast<uint16_t>(Bytes[8] | (Bytes[9] << 8));
  const int exp = signExp & 0x7FFF;
  const bool integerBit = (Bytes[7] & 0x80) != 0;
  // An all-ones exponent marks infinity or NaN.
  if (exp == 0x7FFF) throw EWriteError("An infinite or NaN floating-point value has no text form");
  if (exp != 0 && !integerBit)
    throw EWriteError("An invalid extended value (integer bit clear) has no text form");
  const long double value = FromExtendedBytes(Bytes);
  TCLocaleScope c;
  char buf[64];
  // Tries 1 to 21 significant digits and keeps the first text that parses back to the same ten
  // bytes. Comparing bytes keeps the sign of zero. Example: 0.1L stops at one digit, "1e-01", laid
  // out as "0.1". If no count matches, buf keeps the 21-digit text.
  for (int digits = 1; digits <= 21; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*Le", digits - 1, value);
    if (ToExtendedBytes(std::strtold(buf, nullptr)) == Bytes) break;
  }
  return LayOutFloat(buf);
}

std::string FormatSingle(float Value) {
  if (!std::isfinite(Value))
    throw EWriteError("An infinite or NaN floating-point value has no text form");
  TCLocaleScope c;
  char buf[64];
  // Same search as FormatExtended with up to 9 digits. The float widens to double exactly for
  // printf, and strtof parses straight to float so rounding happens once. Bits are compared, so
  // -0.0 stays distinct from 0.0.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, static_cast<double>(Value));
    float back = std::strtof(buf, nullptr);
    if (std::memcmp(&back, &Value, sizeof back) == 0) break;
  }
  return LayOutFloat(buf);
}

std::string FormatDouble(double Value) {
  if (!std::isfinite(Value))
    throw EWriteError("An infinite or NaN floating-point value has no text form");
  TCLocaleScope c;
  char buf[64];
  // Up to 17 digits, compared bit for bit as for singles.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, Value);
    double back = std::strtod(buf, nullptr);
    if (std::memcmp(&back, &Value, sizeof back) == 0) break;
  }
  return LayOutFloat(buf);
}

// Writes a count of ten-thousandths as a decimal with one to four decimals. Examples: -12345 gives
// "-1.2345", 50000 gives "5.0", 1 gives "0.0001".
std::string FormatCurrency(int64_t TenThousandths) {
  const bool negative = TenThousandths < 0;
  // The magnitude of the most negative value does not fit int64_t.
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(TenThousandths) : static_cast<uint64_t>(TenThousandths);
  std::string frac = std::to_string(magnitude % 10000);
  // Pads the remainder to four places before trimming, so a remainder of 5 becomes "0005".
  frac = std::string(4 - frac.size(), '0') + frac;
  while (frac.size() > 1 && frac.back() == '0') frac.pop_back();
  return (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." + frac;
}

// Objects, lists and collection items nested deeper than this, counted
// together, are refused: the converters recurse once per level.
constexpr int MaxNesting = 256;

// One level of nesting for as long as it lives. The caller checks the limit
// first, so a refusal leaves the count as it was.
class TNestingLevel {
 public:
  // Holds a reference, so the counter must outlive the level; the destructor undoes the increment
  // also while an exception unwinds.
  explicit TNestingLevel(int& Depth) : FDepth(Depth) { ++FDepth; }
  ~TNestingLevel() { --FDepth; }
  TNestingLevel(const TNestingLevel&) = delete;
  TNestingLevel& operator=(const TNestingLevel&) = delete;

 private:
  int& FDepth;
};

// ---------------------------------------------------------------- text -> binary

class TTextToBinary {
 public:
  // Keeps a reference to Text, so the string must outlive the converter. Run does not reset P,
  // Line or the writer, so one instance converts once.
  explicit TTextToBinary(const std::string& Text) : S(Text) {}

  // Converts exactly one top-level object; blanks around it are allowed, anything else after it
  // fails. Returns the binary data with the map from binary offsets to text lines.
  TObjectBinary Run() {
    // Editors may save UTF-8 text with a byte-order mark in front.
    if (S.compare(0, 3, "\xEF\xBB\xBF") == 0) P = 3;
    SkipBlanks();
    ConvertObject(0);
    SkipBlanks();
    if (!AtEnd()) Fail("Text after the end of the window's object: " + TokenText());
    TObjectBinary result;
    result.Data = W.Data();
    result.Lines = std::move(Lines);
    return result;
  }

 private:
  const std::string& S;
  // Read position in S.
  size_t P = 0;
  // 1-based line of P; only SkipBlanks advances it, when it passes a newline, since strings cannot
  // cross lines.
  int Line = 1;
  TWriter W;
  TLineMap Lines;
  // Name of the top-level object, used as the prefix of every nested object's path in messages.
  std::string RootName;
  std::string ObjectPath;  // the object being converted, for messages
  std::string Property;    // the property being converted ("" outside one)
  int Nesting = 0;         // objects, lists and collection items entered

  // Enters one more level of objects or values, or refuses it.
  void CheckNesting(const char* What) {
    if (Nesting >= MaxNesting)
      Fail(std::string(What) + " nested too deeply (more than " + std::to_string(MaxNesting) +
           " levels)");
  }

  // Every parse error goes through here, tagged with the current object path, property and line.
  [[noreturn]] void Fail(const std::string& Why) {
    throw EDescriptionError(ObjectPath, Property, Line, Why);
  }

  bool AtEnd() const { return P >= S.size(); }
  char Peek() const { return P < S.size() ? S[P] : '\0'; }
  char PeekAt(size_t Ahead) const { return P + Ahead < S.size() ? S[P + Ahead] : '\0'; }

  // Maps the writer's current output size to the current line. It runs before each object,
  // property, value and collection item is written, so LineAt can later turn an offset in the
  // binary data back into a text line.
  void Mark() { Lines.Add(W.Data().size(), Line); }

  // Only ASCII blanks are skipped; '\n' advances Line, so a lone '\r' does not count as a line
  // break.
  void SkipBlanks() {
    while (!AtEnd()) {
      char c = S[P];
      if (c == '\n') {
        ++Line;
      } else if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') {
        break;
      }
      ++P;
    }
  }

  // The token at the current position, for messages.
  std::string TokenText() const {
    // Identifier-like tokens, dots and '$' included, are shown up to 40 characters; anything else
    // as its single character.
    if (AtEnd()) return "the end of the text";
    size_t e = P;
    if (IsIdentChar(S[e]) || S[e] == '$') {
      while (e < S.size() && (IsIdentChar(S[e]) || S[e] == '.' || S[e] == '$') && e - P < 40) ++e;
    } else {
      e = P + 1;
    }
    // Appended in place: GCC 12 takes "'" + a temporary string for an
    // overlapping copy and warns (-Wrestrict) where none can happen.
    std::string text(1, '\'');
    text.append(S, P, e - P);
    text += '\'';
    return text;
  }

  // The identifier at the current position equals Word (not consuming it).
  bool KeywordAhead(const char* Word) const {
    // Case-insensitive: the text is lowered and compared with Word, so Word must be lower case.
    // The match must end at a non-identifier character, so "objects" does not match "object".
    size_t n = std::strlen(Word);
    if (P + n > S.size()) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(S[P + i])) != Word[i]) return false;
    return P + n == S.size() || !IsIdentChar(S[P + n]);
  }

  // Dotted joins parts across a full stop only when an identifier character follows it:
  // "Pin.Source" is one name, while in "A. B" the name ends at "A".
  std::string ReadIdentifier(bool Dotted, const char* What) {
    if (!IsIdentStart(Peek())) Fail(std::string("Expected ") + What + ", found " + TokenText());
    size_t start = P++;
    for (;;) {
      while (IsIdentChar(Peek())) ++P;
      if (Dotted && Peek() == '.' && IsIdentChar(PeekAt(1))) {
        ++P;
        continue;
      }
      break;
    }
    return S.substr(start, P - start);
  }

  void Expect(char C, const char* What) {
    if (Peek() != C) Fail(std::string("Expected ") + What + ", found " + TokenText());
    ++P;
  }

  // Refuses strings over 255 bytes before they reach the writer.
  void WriteShort(const std::string& Value, const char* What) {
    if (Value.size() > 255) Fail(std::string(What) + " is longer than 255 characters");
    W.WriteShortString(Value);
  }

  // Accepts "object Name: TClass" or "object TClass", then properties, then nested objects, then
  // "end". Binary layout: class name, object name (empty when unnamed), the properties, a list
  // end, the children, a list end. Depth 0 is the top-level object.
  void ConvertObject(int Depth) {
    CheckNesting("Objects");
    TNestingLevel level(Nesting);
    if (KeywordAhead("inherited") || KeywordAhead("inline"))
      Fail("Inherited and inline objects are not supported; write the object in full");
    if (!KeywordAhead("object")) Fail("Expected 'object', found " + TokenText());
    Mark();
    // Skips the six letters of "object" that KeywordAhead matched.
    P += 6;
    SkipBlanks();
    std::string first = ReadIdentifier(false, "an object name");
    SkipBlanks();
    std::string name, className;
    if (Peek() == ':') {
      ++P;
      SkipBlanks();
      name = first;
      className = ReadIdentifier(false, "a class name");
    } else {
      className = first;
    }
    const std::string outerPath = ObjectPath;
    // Messages name objects by path: a top-level object "Main" is "Main", its child "Amp" is
    // "Main.Amp", and an unnamed child of class TBar is "Main.(TBar)". An unnamed top-level object
    // is shown by its class name.
    if (Depth == 0) {
      RootName = name;
      ObjectPath = name.empty() ? className : name;
    } else {
      ObjectPath = RootName + "." + (name.empty() ? "(" + className + ")" : name);
    }
    WriteShort(className, "A class name");
    WriteShort(name, "An object name");

    for (;;) {
      SkipBlanks();
      if (AtEnd()) Fail("Missing 'end' of object " + ObjectPath);
      // Properties stop at 'end' or at the first keyword that opens a nested object.
      if (KeywordAhead("end") || KeywordAhead("object") || KeywordAhead("inherited") ||
          KeywordAhead("inline"))
        break;
      ConvertProperty();
    }
    W.WriteListEnd();
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Fail("Missing 'end' of object " + ObjectPath);
      if (KeywordAhead("end")) break;
      // Once a nested object has appeared, only objects and 'end' may follow; any other identifier
      // is refused here rather than read as a property.
      if (IsIdentStart(Peek()) && !KeywordAhead("object") && !KeywordAhead("inherited") &&
          !KeywordAhead("inline"))
        Fail("Property " + TokenText() + " follows a nested object; properties come first");
      ConvertObject(Depth + 1);
    }
    // Skips the "end" that KeywordAhead matched.
    P += 3;
    W.WriteListEnd();
    // Restores the parent's path for messages about its later children.
    ObjectPath = outerPath;
  }

  // Property holds the full name for messages. Inside a collection item the item's name prefixes
  // it, e.g. "Items[2].Gain", and the outer name is restored after the value.
  void ConvertProperty() {
    Mark();
    const std::string outer = Property;
    std::string name = ReadIdentifier(true, "a property name");
    Property = outer.empty() ? name : outer + "." + name;
    WriteShort(name, "A property name");
    SkipBlanks();
    Expect('=', "'=' after the property name");
    ConvertValue();
    Property = outer;
  }

  // Dispatches on the first character: a quote or '#' starts a string; '$', a sign or a digit
  // starts a number; a letter starts an identifier; '[' a set, '(' a list, '<' a collection and
  // '{' binary data.
  void ConvertValue() {
    SkipBlanks();
    if (AtEnd()) Fail("Expected a value, found the end of the text");
    Mark();
    const char c = Peek();
    if (c == '\'' || c == '#') {
      ConvertString();
    } else if (c == '$' || c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
      ConvertNumber();
    } else if (IsIdentStart(c)) {
      std::string ident = ReadIdentifier(true, "an identifier");
      // True, False and nil become value types of their own; any other identifier, dotted ones
      // included, is written as vaIdent.
      if (SameText(ident, "True")) {
        W.WriteValue(vaTrue);
      } else if (SameText(ident, "False")) {
        W.WriteValue(vaFalse);
      } else if (SameText(ident, "nil")) {
        W.WriteValue(vaNil);
      } else {
        W.WriteValue(vaIdent);
        WriteShort(ident, "An identifier");
      }
    } else if (c == '[') {
      ConvertSet();
    } else if (c == '(') {
      // A list holds values separated only by blanks, e.g. "(1 'a' [b])"; each element is written
      // as it would be on its own.
      CheckNesting("Values");
      TNestingLevel level(Nesting);
      ++P;
      W.WriteListBegin();
      for (;;) {
        SkipBlanks();
        if (AtEnd()) Fail("Missing ')' at the end of a list");
        if (Peek() == ')') break;
        ConvertValue();
      }
      ++P;
      W.WriteListEnd();
    } else if (c == '<') {
      ConvertCollection();
    } else if (c == '{') {
      ConvertBinary();
    } else {
      Fail("Expected a value, found " + TokenText());
    }
  }

  // Joins quoted parts and #codes into one value. 'It''s' gives It's, and 'a'#13#10'b' gives a,
  // CR, LF, b. 'ab' + then 'cd' on the next line gives abcd. A quoted part cannot cross a line.
  void ConvertString() {
    std::string value;
    for (;;) {
      if (Peek() == '\'') {
        ++P;
        for (;;) {
          if (AtEnd() || Peek() == '\n' || Peek() == '\r') Fail("Unterminated string");
          if (Peek() == '\'') {
            if (PeekAt(1) == '\'') {
              value += '\'';
              P += 2;
              continue;
            }
            ++P;
            break;
          }
          value += S[P++];
        }
      } else if (Peek() == '#') {
        ++P;
        uint64_t code = 0;
        bool hex = Peek() == '$';
        if (hex) ++P;
        size_t start = P;
        while (hex ? std::isxdigit(static_cast<unsigned char>(Peek()))
                   : std::isdigit(static_cast<unsigned char>(Peek()))) {
          code = code * (hex ? 16 : 10) +
                 static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(Peek()))
                                           ? Peek() - '0'
                                           : std::tolower(static_cast<unsigned char>(Peek())) -
                                                 'a' + 10);
          ++P;
          // Checked after every digit, so code never goes far past 0x10FFFF and the accumulation
          // cannot overflow 64 bits.
          if (code > 0x10FFFF) Fail("Character code after # is out of range");
        }
        if (P == start) Fail("Expected a character code after #");
        if (code >= 0xD800 && code <= 0xDFFF) Fail("Character code after # is a surrogate");
        // A #code is written as its UTF-8 bytes, e.g. #233 as C3 A9.
        AppendUtf8(value, static_cast<uint32_t>(code));
      } else {
        break;
      }
      // Adjacent parts join; a '+' joins parts across blanks and lines.
      if (Peek() == '\'' || Peek() == '#') continue;
      // Without a '+' after the blanks, P and Line go back, so the caller skips those blanks and
      // counts their lines again.
      const size_t savedP = P;
      const int savedLine = Line;
      SkipBlanks();
      if (Peek() == '+') {
        ++P;
        SkipBlanks();
        if (Peek() != '\'' && Peek() != '#') Fail("Expected a string after '+'");
        continue;
      }
      P = savedP;
      Line = savedLine;
      break;
    }
    // Quoted parts copy the text's bytes as they are, so the joined value must prove valid UTF-8
    // before it is written.
    size_t i = 0;
    uint32_t code;
    while (i < value.size())
      if (!DecodeUtf8(value, i, code)) Fail("A string holds bytes that are not UTF-8 text");
    W.WriteString(value);
  }

  // Forms: "$FF" (255), "-$1" (-1), "42", "1.5", "1e-3", and any of these followed by a one-letter
  // suffix: s for single, d for date, c for currency, e.g. "1.5s" or "3c". A number with a
  // fraction or exponent and no suffix is extended.
  void ConvertNumber() {
    const size_t start = P;
    bool negative = false;
    if (Peek() == '-' || Peek() == '+') {
      negative = Peek() == '-';
      ++P;
    }
    if (Peek() == '$') {
      ++P;
      uint64_t value = 0;
      size_t digits = 0;
      while (std::isxdigit(static_cast<unsigned char>(Peek()))) {
        // Sixteen hex digits fill 64 bits, so counting digits rules out overflow.
        // "$FFFFFFFFFFFFFFFF" passes here and is then refused by WriteIntegerValue as above the
        // int64 maximum.
        if (++digits > 16) Fail("Hexadecimal number is out of range");
        char h = static_cast<char>(std::tolower(static_cast<unsigned char>(Peek())));
        value = value * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(h))
                                                       ? h - '0'
                                                       : h - 'a' + 10);
        ++P;
      }
      if (digits == 0) Fail("Expected hexadecimal digits after '$'");
      // A letter or digit straight after the hex digits, as in "$1G", makes the whole number
      // invalid.
      if (IsIdentChar(Peek())) Fail("Invalid number " + S.substr(start, P + 1 - start));
      WriteIntegerValue(value, negative, S.substr(start, P - start));
      return;
    }
    const size_t digitsStart = P;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) ++P;
    if (P == digitsStart) Fail("Expected a number, found " + TokenText());
    bool isFloat = false;
    // A '.' counts only when a digit follows, so "1." is not a float, and the stray '.' is refused
    // below.
    if (Peek() == '.' && std::isdigit(static_cast<unsigned char>(PeekAt(1)))) {
      isFloat = true;
      ++P;
      while (std::isdigit(static_cast<unsigned char>(Peek()))) ++P;
    }
    if ((Peek() == 'e' || Peek() == 'E') &&
        (std::isdigit(static_cast<unsigned char>(PeekAt(1))) ||
         ((PeekAt(1) == '-' || PeekAt(1) == '+') &&
          std::isdigit(static_cast<unsigned char>(PeekAt(2)))))) {
      isFloat = true;
      P += 2;
      while (std::isdigit(static_cast<unsigned char>(Peek()))) ++P;
    }
    const std::string text = S.substr(start, P - start);
    char suffix = 0;
    const char s = static_cast<char>(std::tolower(static_cast<unsigned char>(Peek())));
    // A suffix letter counts only as the last character of the token, so "1sx" is refused as an
    // invalid number.
    if ((s == 's' || s == 'c' || s == 'd') && !IsIdentChar(PeekAt(1))) {
      suffix = s;
      ++P;
    }
    if (IsIdentChar(Peek()) || Peek() == '.') Fail("Invalid number " + text + TokenText());
    if (suffix == 'c') {
      WriteCurrencyValue(text);
    } else if (suffix != 0 || isFloat) {
      WriteFloatValue(text, suffix);
    } else {
      uint64_t value = 0;
      // Parses the digits without the sign; the test before each step keeps value * 10 + digit
      // within 64 bits. Example: 18446744073709551615 passes every step but is then refused by
      // WriteIntegerValue.
      for (size_t i = digitsStart - start; i < text.size(); ++i) {
        uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
          Fail("Integer " + text + " is out of range");
        value = value * 10 + digit;
      }
      WriteIntegerValue(value, negative, text);
    }
  }

  void WriteIntegerValue(uint64_t Magnitude, bool Negative, const std::string& Text) {
    constexpr uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Negatives may reach one more, so -9223372036854775808 is accepted. The negation is done on
    // the unsigned magnitude, so 2^63 never has to fit int64 as a positive value.
    if (Magnitude > maxPositive + (Negative ? 1 : 0)) Fail("Integer " + Text + " is out of range");
    int64_t value =
        Negative ? static_cast<int64_t>(0 - Magnitude) : static_cast<int64_t>(Magnitude);
    W.WriteInteger(value);
  }

  void WriteFloatValue(const std::string& Text, char Suffix) {
    // Parses in the C locale so '.' is the decimal point; a value that overflows to infinity for
    // its type is refused.
    TCLocaleScope c;
    errno = 0;
    if (Suffix == 's') {
      float v = std::strtof(Text.c_str(), nullptr);
      if (std::isinf(v)) Fail("Number " + Text + " is out of range for a single value");
      W.WriteSingle(v);
    } else if (Suffix == 'd') {
      double v = std::strtod(Text.c_str(), nullptr);
      if (std::isinf(v)) Fail("Number " + Text + " is out of range for a date value");
      W.WriteDate(v);
    } else {
      long double v = std::strtold(Text.c_str(), nullptr);
      if (std::isinf(v)) Fail("Number " + Text + " is out of range for an extended value");
      W.WriteValue(vaExtended);
      // An extended value is written as its type byte followed by the ten bytes of the long
      // double.
      for (uint8_t b : ToExtendedBytes(v)) W.WriteByte(b);
    }
  }

  // Currency is a count of ten-thousandths: read exactly, never rounded.
  void WriteCurrencyValue(const std::string& Text) {
    // Text may carry a sign, digits and a '.'; an exponent fails as not plain. Examples: "1.5"
    // gathers 15 with one decimal and is scaled by 10^3 to 15000; "2" has no '.', so decimals
    // stays -1 and it is scaled by 10^4 to 20000; "0.00001" fails on its fifth decimal.
    size_t i = 0;
    bool negative = false;
    if (Text[i] == '-' || Text[i] == '+') negative = Text[i++] == '-';
    uint64_t value = 0;
    int decimals = -1;
    for (; i < Text.size(); ++i) {
      char ch = Text[i];
      if (ch == '.') {
        decimals = 0;
        continue;
      }
      if (!std::isdigit(static_cast<unsigned char>(ch)))
        Fail("Currency value " + Text + " must be a plain decimal number");
      if (decimals >= 0 && ++decimals > 4)
        Fail("Currency value " + Text + " has more than 4 decimals");
      uint64_t digit = static_cast<uint64_t>(ch - '0');
      if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
        Fail("Currency value " + Text + " is out of range");
      value = value * 10 + digit;
    }
    for (int k = std::max(decimals, 0); k < 4; ++k) {
      if (value > std::numeric_limits<uint64_t>::max() / 10)
        Fail("Currency value " + Text + " is out of range");
      value *= 10;
    }
    // As for integers, the negative side allows one more, down to the int64 minimum.
    constexpr uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (value > maxPositive + (negative ? 1 : 0))
      Fail("Currency value " + Text + " is out of range");
    W.WriteCurrency(negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value));
  }

  // Reads "[a, b]" or "[]" as a list of plain, undotted names, keeping order and duplicates as
  // written.
  void ConvertSet() {
    ++P;
    std::vector<std::string> names;
    SkipBlanks();
    if (Peek() != ']') {
      for (;;) {
        SkipBlanks();
        std::string name = ReadIdentifier(false, "a set element");
        if (name.size() > 255) Fail("A set element is longer than 255 characters");
        names.push_back(name);
        SkipBlanks();
        if (Peek() == ']') break;
        Expect(',', "',' or ']' in a set");
      }
    }
    ++P;
    W.WriteSet(names);
  }

  // Reads "<item ... end item [3] ... end>". Each item has an optional index in brackets, written
  // as an integer before the item's list, then properties up to 'end'. Each item and the
  // collection itself end with a list end.
  void ConvertCollection() {
    ++P;
    W.WriteCollectionBegin();
    const std::string outer = Property;
    int index = 0;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Fail("Missing '>' at the end of a collection");
      if (Peek() == '>') break;
      if (!KeywordAhead("item"))
        Fail("Expected 'item' or '>' in a collection, found " + TokenText());
      Mark();
      P += 4;
      SkipBlanks();
      if (Peek() == '[') {
        ++P;
        SkipBlanks();
        size_t start = P;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) ++P;
        // At most nine digits, so stoll cannot overflow; the binary-to-text side accepts the same
        // range, 0 to 999999999.
        if (P == start || P - start > 9) Fail("Expected an item index after 'item ['");
        W.WriteInteger(std::stoll(S.substr(start, P - start)));
        SkipBlanks();
        Expect(']', "']' after the item index");
      }
      // Messages number items by position from 0, whatever index the text gives.
      Property = outer + "[" + std::to_string(index) + "]";
      CheckNesting("Values");
      TNestingLevel level(Nesting);
      W.WriteListBegin();
      for (;;) {
        SkipBlanks();
        if (AtEnd()) Fail("Missing 'end' of a collection item");
        if (KeywordAhead("end")) break;
        ConvertProperty();
      }
      P += 3;
      W.WriteListEnd();
      Property = outer;
      ++index;
    }
    ++P;
    W.WriteListEnd();
  }

  // Hex digits pair into bytes, high digit first. Blanks, line breaks included, may fall anywhere,
  // even inside a pair: "{0A ff}" and "{0 A F F}" both give 0A FF.
  void ConvertBinary() {
    ++P;
    std::vector<uint8_t> bytes;
    int high = -1;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Fail("Missing '}' at the end of binary data");
      char ch = Peek();
      if (ch == '}') break;
      if (!std::isxdigit(static_cast<unsigned char>(ch)))
        Fail("Binary data holds a character that is not a hexadecimal digit: " + TokenText());
      int v = std::isdigit(static_cast<unsigned char>(ch))
                  ? ch - '0'
                  : std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10;
      if (high < 0) {
        high = v;
      } else {
        bytes.push_back(static_cast<uint8_t>(high * 16 + v));
        high = -1;
      }
      ++P;
    }
    if (high >= 0) Fail("Binary data has an odd number of hexadecimal digits");
    ++P;
    W.WriteBinary(bytes);
  }
};

// ---------------------------------------------------------------- binary -> text

class TBinaryToText {
 public:
  // Reads Data through a TReader; as with TTextToBinary, one instance converts once.
  explicit TBinaryToText(const std::vector<uint8_t>& Data) : R(Data) {}

  // Skips the class library's four-byte signature when the stream starts with it, and otherwise
  // rewinds. The stream must then hold exactly one object and nothing after it.
  std::string Run() {
    // A stream may start with the class library's signature.
    if (R.Size() >= 4) {
      std::string sig;
      for (int i = 0; i < 4; ++i) sig += static_cast<char>(R.ReadByte());
      if (sig != "TPF0") R.SetPosition(0);
    }
    ConvertObject(0);
    if (R.Position() != R.Size())
      throw EReadError("Stream read error at position " + std::to_string(R.Position()) +
                       ": data after the end of the object");
    return Out;
  }

 private:
  TReader R;
  std::string Out;
  int Nesting = 0;  // objects, lists and collection items entered

  // Enters one more level of objects or values, or refuses it.
  void CheckNesting(const char* What) {
    if (Nesting >= MaxNesting)
      throw EReadError("Stream read error at position " + std::to_string(R.Position()) + ": " +
                       What + " nested too deeply (more than " + std::to_string(MaxNesting) +
                       " levels)");
  }

  // Two blanks per nesting level.
  void Indent(int Level) { Out.append(static_cast<size_t>(2 * Level), ' '); }

  // Names that would not parse as one identifier are refused rather than written, so the text
  // keeps its shape when read back.
  static void CheckIdent(const std::string& S, bool Dotted, const char* What) {
    if (!IsIdentifier(S, Dotted))
      throw EWriteError(std::string(What) + " \"" + S + "\" cannot be written in text form");
  }

  // Mirrors TTextToBinary::ConvertObject: class and object name, properties until a list end,
  // children until a list end, then "end", with each level indented two more blanks.
  void ConvertObject(int Level) {
    CheckNesting("objects");
    TNestingLevel level(Nesting);
    const size_t at = R.Position();
    // A first byte with its four high bits set flags an inherited or inline object, which the text
    // form has no syntax for.
    if (R.Size() > at && (R.NextValue() & 0xF0) == 0xF0)
      throw EReadError("Stream read error at position " + std::to_string(at) +
                       ": inherited and inline objects are not supported");
    std::string className = R.ReadShortString();
    std::string name = R.ReadShortString();
    CheckIdent(className, false, "Class name");
    Indent(Level);
    Out += "object ";
    if (!name.empty()) {
      CheckIdent(name, false, "Object name");
      Out += name + ": ";
    }
    Out += className + "\n";
    while (!R.EndOfList()) ConvertProperty(Level + 1);
    R.ReadListEnd();
    while (!R.EndOfList()) ConvertObject(Level + 1);
    R.ReadListEnd();
    Indent(Level);
    Out += "end\n";
  }

  // Dotted names are allowed, as TTextToBinary::ConvertProperty reads them.
  void ConvertProperty(int Level) {
    std::string name = R.ReadShortString();
    CheckIdent(name, true, "Property name");
    Indent(Level);
    Out += name + " = ";
    ConvertValue(Level);
    Out += "\n";
  }

  // Writes each value type in the syntax TTextToBinary reads back: integers plain, extended
  // without suffix, singles with "s", dates with "d" and currency with "c".
  void ConvertValue(int Level) {
    const size_t at = R.Position();
    switch (R.NextValue()) {
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        // Every integer width is read as int64 and written in decimal.
        Out += std::to_string(R.ReadInt64());
        break;
      case vaExtended: {
        // Consumes the type byte, then takes the ten value bytes directly, so FormatExtended sees
        // the exact stored bits.
        R.ReadValue();
        TExtendedBytes bytes;
        for (uint8_t& b : bytes) b = R.ReadByte();
        Out += FormatExtended(bytes);
        break;
      }
      case vaSingle:
        Out += FormatSingle(static_cast<float>(R.ReadFloat())) + "s";
        break;
      case vaDouble:
        // A double has no suffix of its own. It is written as the extended text of the same value
        // and so reads back as an extended.
        Out += FormatExtended(ToExtendedBytes(static_cast<long double>(R.ReadFloat())));
        break;
      case vaDate:
        Out += FormatDouble(R.ReadDate()) + "d";
        break;
      case vaCurrency:
        Out += FormatCurrency(R.ReadCurrency()) + "c";
        break;
      case vaString:
      case vaLString:
      case vaWString:
      case vaUTF8String:
        WriteStringText(R.ReadString(), Level);
        break;
      case vaIdent: {
        std::string ident = R.ReadIdent();
        CheckIdent(ident, true, "Identifier");
        // These words would read back as vaTrue, vaFalse or vaNil, so an identifier spelled like
        // them cannot be written.
        if (SameText(ident, "True") || SameText(ident, "False") || SameText(ident, "nil"))
          throw EWriteError("Identifier \"" + ident + "\" would read back as a value of its own");
        Out += ident;
        break;
      }
      case vaFalse:
      case vaTrue:
      case vaNil:
        Out += R.ReadIdent();
        break;
      case vaSet: {
        std::vector<std::string> names = R.ReadSet();
        Out += "[";
        for (size_t i = 0; i < names.size(); ++i) {
          CheckIdent(names[i], false, "Set element");
          if (i > 0) Out += ", ";
          Out += names[i];
        }
        Out += "]";
        break;
      }
      // Each element goes on its own line, one level deeper, with ")" right after the last
      // element.
      case vaList: {
        CheckNesting("values");
        TNestingLevel level(Nesting);
        R.ReadListBegin();
        Out += "(";
        while (!R.EndOfList()) {
          Out += "\n";
          Indent(Level + 1);
          ConvertValue(Level + 1);
        }
        R.ReadListEnd();
        Out += ")";
        break;
      }
      // Each item becomes "item", an optional " [index]", its properties two levels deeper and
      // "end". The index check matches the nine-digit limit of the text reader.
      case vaCollection:
        R.ReadCollectionBegin();
        Out += "<";
        while (!R.EndOfList()) {
          Out += "\n";
          Indent(Level + 1);
          Out += "item";
          TValueType t = R.NextValue();
          if (t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64) {
            int64_t index = R.ReadInt64();
            if (index < 0 || index > 999999999)
              throw EWriteError("Collection item index " + std::to_string(index) +
                                " cannot be written in text form");
            Out += " [" + std::to_string(index) + "]";
          }
          CheckNesting("values");
          TNestingLevel level(Nesting);
          R.ReadListBegin();
          Out += "\n";
          while (!R.EndOfList()) ConvertProperty(Level + 2);
          R.ReadListEnd();
          Indent(Level + 1);
          Out += "end";
        }
        R.ReadListEnd();
        Out += ">";
        break;
      // Upper-case hex, 32 bytes (64 digits) per line, each line indented one level deeper.
      case vaBinary: {
        std::vector<uint8_t> bytes = R.ReadBinary();
        static const char* hex = "0123456789ABCDEF";
        Out += "{";
        for (size_t i = 0; i < bytes.size(); ++i) {
          if (i % 32 == 0) {
            Out += "\n";
            Indent(Level + 1);
          }
          Out += hex[bytes[i] >> 4];
          Out += hex[bytes[i] & 15];
        }
        Out += "}";
        break;
      }
      default:
        // Reports the position of the value's type byte; NextValue is called again only to name
        // the type.
        throw EReadError("Stream read error at position " + std::to_string(at) + ": value type " +
                         std::to_string(static_cast<int>(R.NextValue())) + " has no text form");
    }
  }

  // Printable ASCII goes in quotes; every other character as #code. Long
  // strings continue on further lines with '+'.
  void WriteStringText(const std::string& Value, int Level) {
    // Example: "a\nb" becomes 'a'#10'b', "é" becomes #233, and a quote is doubled inside quotes.
    // After 64 characters, each #code counting as one, any open quote closes and the text goes on
    // after " +" on the next line.
    if (Value.empty()) {
      Out += "''";
      return;
    }
    size_t i = 0;
    bool quoted = false;
    size_t lineLength = 0;
    while (i < Value.size()) {
      if (lineLength >= 64) {
        if (quoted) Out += "'";
        quoted = false;
        Out += " +\n";
        Indent(Level + 1);
        lineLength = 0;
      }
      uint32_t code;
      const size_t before = i;
      if (!DecodeUtf8(Value, i, code)) {
        code = 0xFFFD;  // not reachable for strings that ReadString gave
        i = before + 1;
      }
      if (code >= 32 && code < 127) {
        if (!quoted) {
          Out += "'";
          quoted = true;
        }
        Out += static_cast<char>(code);
        if (code == '\'') Out += '\'';
      } else {
        if (quoted) Out += "'";
        quoted = false;
        Out += "#" + std::to_string(code);
      }
      ++lineLength;
    }
    if (quoted) Out += "'";
  }
};

}  // namespace

namespace {
std::string DescribeFault(const std::string& ObjectPath, const std::string& Property, int Line,
                          const std::string& Reason) {
  std::string where = ObjectPath;
  if (!Property.empty()) where += (where.empty() ? "" : ".") + Property;
  std::string line = Line > 0 ? "line " + std::to_string(Line) : std::string();
  if (where.empty()) return (line.empty() ? std::string() : line + ": ") + Reason;
  return where + (line.empty() ? "" : " (" + line + ")") + ": " + Reason;
}
}  // namespace

// Keeps the parts for callers and passes the composed message to EReadError.
EDescriptionError::EDescriptionError(std::string ObjectPath, std::string Property, int Line,
                                     std::string Reason)
    : EReadError(DescribeFault(ObjectPath, Property, Line, Reason)),
      FObjectPath(std::move(ObjectPath)),
      FProperty(std::move(Property)),
      FLine(Line),
      FReason(std::move(Reason)) {}

// Entries stay in the order added. A repeated entry for the same offset replaces the line of the
// last one, so the latest Mark for an offset wins. LineAt's binary search needs offsets added in
// non-decreasing order.
void TLineMap::Add(size_t Offset, int Line) {
  if (!FEntries.empty() && FEntries.back().first == Offset) {
    FEntries.back().second = Line;
    return;
  }
  FEntries.emplace_back(Offset, Line);
}

// Returns the line of the last entry at or before Offset, or 0 before the first entry. Example:
// entries (0,1) and (10,3) give 1 for offset 5, and 3 for offsets 10 and 20.
int TLineMap::LineAt(size_t Offset) const {
  auto it = std::upper_bound(
      FEntries.begin(), FEntries.end(), Offset,
      [](size_t value, const std::pair<size_t, int>& entry) { return value < entry.first; });
  if (it == FEntries.begin()) return 0;
  return std::prev(it)->second;
}

// A fresh converter per call, since each instance converts once.
TObjectBinary ObjectTextToBinary(const std::string& Text) {
  return TTextToBinary(Text).Run();
}

std::string ObjectBinaryToText(const std::vector<uint8_t>& Data) {
  return TBinaryToText(Data).Run();
}
