/*
 * Implements the binary component stream: TReader decodes type-tagged, little-endian values from
 * the byte vector it owns, and TWriter encodes them into its own byte vector. Each TReader read
 * checks through Need that its bytes exist before it moves the position. Reads of several steps
 * save the start position and restore it if anything throws, so a failed read leaves the position
 * unchanged. Strings travel in four forms: the reader returns every form as UTF-8, and the writer
 * picks the smallest form that keeps every character. Both filers keep the filer properties
 * declared through DefineProperty: the reader keeps their read procedures, found by name through
 * SameText, and the writer keeps the write procedures of properties that have data.
 */
#include "TFiler.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <limits>

#include "ClassLibError.h"
#include "Extended80.h"
#include "SysUtils.h"

namespace {

// Deeper nesting than this is taken for a damaged stream rather than risking
// the stack while skipping.
constexpr int MaxNesting = 256;

// Names a type byte for InvalidValue messages. All integer widths share "integer" and all string
// forms share "string", so a message names the kind of value that was found rather than its exact
// encoding.
const char* ValueTypeName(uint8_t Type) {
  switch (Type) {
    case vaNull:
      return "end of list";
    case vaList:
      return "list";
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
      return "integer";
    case vaExtended:
      return "extended";
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String:
      return "string";
    case vaIdent:
      return "identifier";
    case vaFalse:
    case vaTrue:
      return "Boolean";
    case vaBinary:
      return "binary";
    case vaSet:
      return "set";
    case vaNil:
      return "nil";
    case vaCollection:
      return "collection";
    case vaSingle:
      return "single";
    case vaCurrency:
      return "currency";
    case vaDate:
      return "date";
    case vaDouble:
      return "double";
    default:
      return "unknown value type";
  }
}

// Encodes one code point as UTF-8 in one to four bytes, chosen by range. For example, 0xE9 is
// below 0x800, so it becomes the bytes 0xC3 0xA9. The callers here pass values no higher than
// 0x10FFFF.
void AppendUtf8(std::string& Out, uint32_t CodePoint) {
  if (CodePoint < 0x80) {
    Out += static_cast<char>(CodePoint);
  } else if (CodePoint < 0x800) {
    Out += static_cast<char>(0xC0 | (CodePoint >> 6));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else if (CodePoint < 0x10000) {
    Out += static_cast<char>(0xE0 | (CodePoint >> 12));
    Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (CodePoint >> 18));
    Out += static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  }
}

constexpr uint32_t Replacement = 0xFFFD;

// UTF-16 code units -> UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& In) {
  std::string out;
  out.reserve(In.size());
  // A high surrogate followed by a low one forms one code point. For example, D83D DE00 gives
  // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i moves past both units. Any other surrogate
  // becomes the replacement character.
  for (size_t i = 0; i < In.size(); ++i) {
    uint32_t c = In[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < In.size() && In[i + 1] >= 0xDC00 &&
        In[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (In[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = Replacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// UTF-8 -> UTF-16 code units; malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& In) {
  std::u16string out;
  out.reserve(In.size());
  size_t i = 0;
  while (i < In.size()) {
    uint8_t b = static_cast<uint8_t>(In[i]);
    uint32_t c;
    size_t extra;
    uint32_t min;
    // The lead byte sets the number of continuation bytes and the smallest code point that length
    // may encode. Comparing with min later turns overlong forms into replacements: C0 80 decodes
    // to 0, which is below 0x80.
    if (b < 0x80) {
      c = b, extra = 0, min = 0;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, extra = 1, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, extra = 2, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07, extra = 3, min = 0x10000;
    } else {
      out += static_cast<char16_t>(Replacement);
      ++i;
      continue;
    }
    // Collects the continuation bytes. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. The
    // loop stops early at a byte that is not a continuation or at the end of the input, and then j
    // <= extra marks the sequence as truncated.
    size_t j = 1;
    for (; j <= extra && i + j < In.size(); ++j) {
      uint8_t cont = static_cast<uint8_t>(In[i + j]);
      if ((cont & 0xC0) != 0x80) break;
      c = (c << 6) | (cont & 0x3F);
    }
    // Truncated sequences, overlong sequences, values above 0x10FFFF and encoded surrogates each
    // become one U+FFFD. Advancing by j skips only the lead byte and the continuation bytes it
    // accepted, so the byte that broke the sequence is decoded again as a new lead.
    if (j <= extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += static_cast<char16_t>(Replacement);
      i += j;
      continue;
    }
    i += j;
    // Code points above the BMP are written as a surrogate pair, the reverse of the join in
    // Utf16ToUtf8.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// Short and long strings hold 8-bit text in the Windows Western code page;
// 0x80..0x9F are its printable extras, the rest matches Latin-1.
constexpr uint16_t Cp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Pure ASCII is returned unchanged, because those bytes are already valid UTF-8. Otherwise bytes
// 0x80..0x9F go through Cp1252High and every other byte becomes the code point of the same value.
std::string AnsiToUtf8(const std::string& In) {
  bool ascii = std::all_of(In.begin(), In.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii) return In;
  std::string out;
  for (char ch : In) {
    uint8_t b = static_cast<uint8_t>(ch);
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : b);
  }
  return out;
}

bool IsAscii(const std::string& S) {
  return std::all_of(S.begin(), S.end(), [](char c) { return (c & 0x80) == 0; });
}

// memcpy reads values at any alignment within the buffer. The static_assert lets the value be used
// as loaded, with no byte swapping, so the build fails on a big-endian host.
template <typename T>
T LoadLE(const uint8_t* P) {
  T value;
  std::memcpy(&value, P, sizeof(T));
  static_assert(std::endian::native == std::endian::little, "the stream is little-endian");
  return value;
}

}  // namespace

// ---------------------------------------------------------------- TReader

TReader::TReader(std::vector<uint8_t> Data) : FData(std::move(Data)) {}

TReader::~TReader() = default;

// The reader keeps only the read procedure; the writer procedure and HasData are ignored. An empty
// ReadData declares nothing, so a stored property of that name is not found by
// FindDefinedProperty.
void TReader::DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc, bool) {
  if (ReadData) FDefined.push_back({Name, std::move(ReadData)});
}

const TReaderProc* TReader::FindDefinedProperty(const std::string& Name) const {
  // The first declaration wins, as base classes declare theirs first.
  for (const TDefined& d : FDefined)
    if (SameText(d.Name, Name)) return &d.Read;
  return nullptr;
}

// Empties the list of declared filer properties, so later lookups find no earlier declaration.
void TReader::ClearDefinedProperties() {
  FDefined.clear();
}

// left is computed without underflow even when SetPosition has put FPos past the end. Callers call
// this before moving FPos, so a short stream raises without consuming anything.
void TReader::Need(size_t Count) const {
  size_t left = FPos <= FData.size() ? FData.size() - FPos : 0;
  if (Count > left)
    throw EReadError("Stream read error at position " + std::to_string(FPos) + ": " +
                     std::to_string(Count) + " byte(s) needed, " + std::to_string(left) + " left");
}

// [[noreturn]]: the switch statements that end in this call need no return after it. The message
// names the value type at the current position, or the end of the stream.
void TReader::InvalidValue(const char* Expected) const {
  std::string found =
      FPos < FData.size() ? ValueTypeName(FData[FPos]) : std::string("end of stream");
  throw EReadError("Invalid property value: expected " + std::string(Expected) + ", found " +
                   found + " at position " + std::to_string(FPos));
}

TValueType TReader::NextValue() const {
  Need(1);
  return static_cast<TValueType>(FData[FPos]);
}

TValueType TReader::ReadValue() {
  TValueType t = NextValue();
  ++FPos;
  return t;
}

uint8_t TReader::ReadByte() {
  Need(1);
  return FData[FPos++];
}

std::string TReader::ReadBytes(size_t Count) {
  Need(Count);
  std::string s(reinterpret_cast<const char*>(FData.data() + FPos), Count);
  FPos += Count;
  return s;
}

// Checks both the length byte and the bytes it announces before consuming anything, so a truncated
// short string leaves the position on its length byte.
std::string TReader::ReadShortString() {
  Need(1);
  size_t len = FData[FPos];
  Need(1 + len);
  ++FPos;
  return ReadBytes(len);
}

uint32_t TReader::ReadLength() {
  Need(4);
  uint32_t len = LoadLE<uint32_t>(FData.data() + FPos);
  FPos += 4;
  return len;
}

// The 8-, 16- and 32-bit forms always fit, so ReadInt64 decodes them. A 64-bit value outside the
// int32 range resets FPos to the type byte before raising, so nothing is consumed. For example,
// 3000000000 raises here.
int32_t TReader::ReadInteger() {
  switch (NextValue()) {
    case vaInt8:
    case vaInt16:
    case vaInt32:
      return static_cast<int32_t>(ReadInt64());
    case vaInt64: {
      size_t start = FPos;
      int64_t v = ReadInt64();
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        FPos = start;
        throw EReadError("Invalid property value: integer " + std::to_string(v) + " at position " +
                         std::to_string(start) + " does not fit 32 bits");
      }
      return static_cast<int32_t>(v);
    }
    default:
      InvalidValue("an integer");
  }
}

// Each branch checks the type byte plus its data (2, 3, 5 or 9 bytes) before advancing, so a short
// stream consumes nothing. Narrower forms are sign-extended to 64 bits.
int64_t TReader::ReadInt64() {
  const uint8_t* p;
  switch (NextValue()) {
    case vaInt8:
      Need(2);
      p = FData.data() + FPos + 1;
      FPos += 2;
      return static_cast<int8_t>(p[0]);
    case vaInt16:
      Need(3);
      p = FData.data() + FPos + 1;
      FPos += 3;
      return LoadLE<int16_t>(p);
    case vaInt32:
      Need(5);
      p = FData.data() + FPos + 1;
      FPos += 5;
      return LoadLE<int32_t>(p);
    case vaInt64:
      Need(9);
      p = FData.data() + FPos + 1;
      FPos += 9;
      return LoadLE<int64_t>(p);
    default:
      InvalidValue("an integer");
  }
}

// The 80-bit extended value is 10 data bytes after the type byte, which makes 11 in all, and
// ExtendedToDouble converts it to double. Integer forms are also accepted and converted.
double TReader::ReadFloat() {
  const uint8_t* p;
  switch (NextValue()) {
    case vaExtended:
      Need(11);
      p = FData.data() + FPos + 1;
      FPos += 11;
      return ExtendedToDouble(p);
    case vaSingle:
      Need(5);
      p = FData.data() + FPos + 1;
      FPos += 5;
      return static_cast<double>(LoadLE<float>(p));
    case vaDouble:
      Need(9);
      p = FData.data() + FPos + 1;
      FPos += 9;
      return LoadLE<double>(p);
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
      return static_cast<double>(ReadInt64());
    default:
      InvalidValue("a number");
  }
}

int64_t TReader::ReadCurrency() {
  if (NextValue() != vaCurrency) InvalidValue("a currency value");
  Need(9);
  int64_t v = LoadLE<int64_t>(FData.data() + FPos + 1);
  FPos += 9;
  return v;
}

double TReader::ReadDate() {
  if (NextValue() != vaDate) InvalidValue("a date");
  Need(9);
  double v = LoadLE<double>(FData.data() + FPos + 1);
  FPos += 9;
  return v;
}

// start is the type byte. Every path that throws after consuming it restores start, which keeps
// the rule that a failed read consumes nothing.
std::string TReader::ReadString() {
  const size_t start = FPos;
  switch (NextValue()) {
    case vaString:
      ++FPos;
      try {
        // 8-bit short strings go through AnsiToUtf8, so ASCII text comes back unchanged.
        return AnsiToUtf8(ReadShortString());
      } catch (...) {
        FPos = start;
        throw;
      }
    case vaLString:
    case vaUTF8String: {
      TValueType t = ReadValue();
      try {
        uint32_t len = ReadLength();
        std::string s = ReadBytes(len);
        // Long strings are 8-bit text and are converted. UTF-8 strings are returned byte for byte,
        // with no check of their encoding.
        return t == vaLString ? AnsiToUtf8(s) : s;
      } catch (...) {
        FPos = start;
        throw;
      }
    }
    case vaWString: {
      ++FPos;
      try {
        // The length counts UTF-16 units, not bytes. Need checks units * 2 in size_t before the
        // u16string is allocated, so a damaged length raises instead of allocating a large buffer.
        uint32_t units = ReadLength();
        Need(static_cast<size_t>(units) * 2);
        std::u16string w(units, u'\0');
        for (uint32_t i = 0; i < units; ++i) w[i] = LoadLE<char16_t>(FData.data() + FPos + 2 * i);
        FPos += static_cast<size_t>(units) * 2;
        return Utf16ToUtf8(w);
      } catch (...) {
        FPos = start;
        throw;
      }
    }
    default:
      InvalidValue("a string");
  }
}

// False, True, nil and the end-of-list byte are single type bytes with no data; each is returned
// as its name, so a caller receives every identifier as text.
std::string TReader::ReadIdent() {
  const size_t start = FPos;
  switch (NextValue()) {
    case vaIdent:
      ++FPos;
      try {
        return ReadShortString();
      } catch (...) {
        FPos = start;
        throw;
      }
    case vaFalse:
      ++FPos;
      return "False";
    case vaTrue:
      ++FPos;
      return "True";
    case vaNil:
      ++FPos;
      return "nil";
    case vaNull:
      ++FPos;
      return "Null";
    default:
      InvalidValue("an identifier");
  }
}

bool TReader::ReadBoolean() {
  switch (NextValue()) {
    case vaFalse:
      ++FPos;
      return false;
    case vaTrue:
      ++FPos;
      return true;
    default:
      InvalidValue("True or False");
  }
}

std::vector<uint8_t> TReader::ReadBinary() {
  if (NextValue() != vaBinary) InvalidValue("binary data");
  // The post-increment records the type byte's position in start and then steps past it, so the
  // catch can undo both the type byte and the length.
  const size_t start = FPos++;
  try {
    uint32_t len = ReadLength();
    Need(len);
    std::vector<uint8_t> out(FData.begin() + static_cast<std::ptrdiff_t>(FPos),
                             FData.begin() + static_cast<std::ptrdiff_t>(FPos + len));
    FPos += len;
    return out;
  } catch (...) {
    FPos = start;
    throw;
  }
}

std::vector<std::string> TReader::ReadSet() {
  if (NextValue() != vaSet) InvalidValue("a set");
  const size_t start = FPos++;
  std::vector<std::string> names;
  try {
    for (;;) {
      // Set elements are short strings ended by an empty one. The empty terminator is consumed but
      // not stored.
      std::string name = ReadShortString();
      if (name.empty()) break;
      names.push_back(std::move(name));
    }
  } catch (...) {
    FPos = start;
    throw;
  }
  return names;
}

void TReader::ReadListBegin() {
  if (NextValue() != vaList) InvalidValue("a list");
  ++FPos;
}

void TReader::ReadListEnd() {
  if (NextValue() != vaNull) InvalidValue("the end of a list");
  ++FPos;
}

void TReader::ReadCollectionBegin() {
  if (NextValue() != vaCollection) InvalidValue("a collection");
  ++FPos;
}

// The public entry point restores the start position when any nested skip throws. The recursive
// overload below moves FPos as it goes.
void TReader::SkipValue() {
  const size_t start = FPos;
  try {
    SkipValue(0);
  } catch (...) {
    FPos = start;
    throw;
  }
}

// Every nested list, set element value or collection item goes one level deeper. Past MaxNesting,
// damaged data raises instead of deepening the recursion.
void TReader::SkipValue(int Depth) {
  if (Depth > MaxNesting)
    throw EReadError("Stream read error at position " + std::to_string(FPos) +
                     ": values nested too deeply");
  const size_t start = FPos;
  const TValueType type = ReadValue();
  auto skip = [&](size_t n) {
    Need(n);
    FPos += n;
  };
  switch (type) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
      break;
    case vaList:
      while (NextValue() != vaNull) SkipValue(Depth + 1);
      ++FPos;
      break;
    case vaInt8:
      skip(1);
      break;
    case vaInt16:
      skip(2);
      break;
    case vaInt32:
    case vaSingle:
      skip(4);
      break;
    case vaInt64:
    case vaCurrency:
    case vaDate:
    case vaDouble:
      skip(8);
      break;
    case vaExtended:
      skip(10);
      break;
    case vaString:
    case vaIdent:
      // Short strings and identifiers hold a length byte and then that many bytes. Long strings,
      // binary data and UTF-8 strings hold a four-byte length and then the bytes. Wide strings
      // hold two bytes per counted unit.
      skip(ReadByte());
      break;
    case vaLString:
    case vaBinary:
    case vaUTF8String:
      skip(ReadLength());
      break;
    case vaWString:
      skip(static_cast<size_t>(ReadLength()) * 2);
      break;
    case vaSet:
      while (!ReadShortString().empty()) {
      }
      break;
    // The type byte is already consumed. Each item may start with an integer index; a list of
    // name/value pairs follows, ended by vaNull, and the whole collection ends with a second
    // vaNull.
    case vaCollection:
      // Items: an optional index, then a list of (name, value) pairs.
      while (NextValue() != vaNull) {
        TValueType t = NextValue();
        if (t == vaInt8 || t == vaInt16 || t == vaInt32) SkipValue(Depth + 1);
        ReadListBegin();
        while (NextValue() != vaNull) {
          ReadShortString();
          SkipValue(Depth + 1);
        }
        ++FPos;
      }
      ++FPos;
      break;
    default:
      // An unknown type byte cannot be skipped because its size is unknown, so the position goes
      // back to it before raising.
      FPos = start;
      throw EReadError("Stream read error at position " + std::to_string(start) +
                       ": unknown value type " + std::to_string(static_cast<int>(type)));
  }
}

// ---------------------------------------------------------------- TWriter

TWriter::TWriter() = default;

TWriter::~TWriter() = default;

// Only properties that report data and have a writer are recorded, so the writing code emits
// nothing for the others.
void TWriter::DefineProperty(const std::string& Name, TReaderProc, TWriterProc WriteData,
                             bool HasData) {
  if (HasData && WriteData) FDefined.push_back({Name, std::move(WriteData)});
}

// Swapping hands over the recorded declarations and leaves the writer's list empty for the next
// object.
std::vector<TWriter::TDefined> TWriter::TakeDefinedProperties() {
  std::vector<TDefined> out;
  out.swap(FDefined);
  return out;
}

void TWriter::WriteRaw(const void* Bytes, size_t Count) {
  const uint8_t* p = static_cast<const uint8_t*>(Bytes);
  FData.insert(FData.end(), p, p + Count);
}

// Lengths on the stream are four bytes. Anything longer raises, naming What, before any length
// byte is written.
void TWriter::WriteLength(size_t Length, const char* What) {
  if (Length > std::numeric_limits<uint32_t>::max())
    throw EWriteError(std::string(What) + " of " + std::to_string(Length) +
                      " units is too long for the stream");
  uint32_t len = static_cast<uint32_t>(Length);
  WriteRaw(&len, 4);
}

void TWriter::WriteValue(TValueType Value) {
  FData.push_back(Value);
}

void TWriter::WriteByte(uint8_t Value) {
  FData.push_back(Value);
}

// The length must fit in one byte. The check runs before the length byte is written, so an
// overlong name adds nothing to FData.
void TWriter::WriteShortString(const std::string& Value) {
  if (Value.size() > 255)
    throw EWriteError("Name or identifier \"" + Value.substr(0, 32) + "...\" is " +
                      std::to_string(Value.size()) + " bytes long; at most 255 fit");
  FData.push_back(static_cast<uint8_t>(Value.size()));
  WriteRaw(Value.data(), Value.size());
}

void TWriter::WritePropName(const std::string& Name) {
  WriteShortString(Name);
}

// Chooses the smallest integer form. For example, 100 becomes vaInt8 plus 1 byte, 200 becomes
// vaInt16 plus 2 bytes (C8 00), 70000 becomes vaInt32, and 2^40 becomes vaInt64.
void TWriter::WriteInteger(int64_t Value) {
  if (Value >= -128 && Value <= 127) {
    WriteValue(vaInt8);
    FData.push_back(static_cast<uint8_t>(static_cast<int8_t>(Value)));
  } else if (Value >= -32768 && Value <= 32767) {
    WriteValue(vaInt16);
    int16_t v = static_cast<int16_t>(Value);
    WriteRaw(&v, 2);
  } else if (Value >= std::numeric_limits<int32_t>::min() &&
             Value <= std::numeric_limits<int32_t>::max()) {
    WriteValue(vaInt32);
    int32_t v = static_cast<int32_t>(Value);
    WriteRaw(&v, 4);
  } else {
    WriteValue(vaInt64);
    WriteRaw(&Value, 8);
  }
}

// Doubles are stored as the 80-bit extended form. TReader::ReadFloat converts that form back to
// double.
void TWriter::WriteFloat(double Value) {
  WriteValue(vaExtended);
  TExtended80 bytes = DoubleToExtended(Value);
  WriteRaw(bytes.data(), bytes.size());
}

void TWriter::WriteSingle(float Value) {
  WriteValue(vaSingle);
  WriteRaw(&Value, 4);
}

void TWriter::WriteDouble(double Value) {
  WriteValue(vaDouble);
  WriteRaw(&Value, 8);
}

void TWriter::WriteCurrency(int64_t TenThousandths) {
  WriteValue(vaCurrency);
  WriteRaw(&TenThousandths, 8);
}

void TWriter::WriteDate(double Value) {
  WriteValue(vaDate);
  WriteRaw(&Value, 8);
}

// The reader passes ASCII 8-bit strings through unchanged and returns UTF-8 strings as stored, so
// text written here reads back identical.
void TWriter::WriteString(const std::string& Value) {
  // Plain ASCII keeps the compact 8-bit forms; anything else goes as UTF-8 so
  // that no character is lost to a code page.
  if (!IsAscii(Value)) {
    WriteUTF8String(Value);
  } else if (Value.size() <= 255) {
    WriteValue(vaString);
    WriteShortString(Value);
  } else {
    WriteValue(vaLString);
    WriteLength(Value.size(), "String");
    WriteRaw(Value.data(), Value.size());
  }
}

void TWriter::WriteUTF8String(const std::string& Utf8) {
  WriteValue(vaUTF8String);
  WriteLength(Utf8.size(), "String");
  WriteRaw(Utf8.data(), Utf8.size());
}

// The stream length counts UTF-16 units after conversion, so a character above the BMP counts as
// 2. Malformed UTF-8 input becomes U+FFFD.
void TWriter::WriteWideString(const std::string& Utf8) {
  std::u16string w = Utf8ToUtf16(Utf8);
  WriteValue(vaWString);
  WriteLength(w.size(), "Wide string");
  for (char16_t c : w) WriteRaw(&c, 2);
}

// The four names are matched through SameText and each is written as its own type byte with no
// data. ReadIdent returns them under these spellings.
void TWriter::WriteIdent(const std::string& Value) {
  if (SameText(Value, "False")) {
    WriteValue(vaFalse);
  } else if (SameText(Value, "True")) {
    WriteValue(vaTrue);
  } else if (SameText(Value, "nil")) {
    WriteValue(vaNil);
  } else if (SameText(Value, "Null")) {
    WriteValue(vaNull);
  } else {
    if (Value.size() > 255) WriteShortString(Value);  // raises before the type byte
    WriteValue(vaIdent);
    WriteShortString(Value);
  }
}

void TWriter::WriteBoolean(bool Value) {
  WriteValue(Value ? vaTrue : vaFalse);
}

void TWriter::WriteBinary(const std::vector<uint8_t>& Value) {
  WriteValue(vaBinary);
  WriteLength(Value.size(), "Binary value");
  WriteRaw(Value.data(), Value.size());
}

// Every name is checked before the type byte is written, so a bad set adds nothing. An empty
// element is refused because an empty short string ends the set.
void TWriter::WriteSet(const std::vector<std::string>& Names) {
  for (const std::string& n : Names)
    if (n.empty() || n.size() > 255)
      throw EWriteError("Set element \"" + n.substr(0, 32) + "\" must be 1 to 255 bytes long");
  WriteValue(vaSet);
  for (const std::string& n : Names) WriteShortString(n);
  WriteShortString("");
}

void TWriter::WriteListBegin() {
  WriteValue(vaList);
}

void TWriter::WriteListEnd() {
  WriteValue(vaNull);
}

void TWriter::WriteCollectionBegin() {
  WriteValue(vaCollection);
}
