// The class library's component stream: value types, TFiler, TReader, TWriter.
//
// The binary form is the class library's: each value is a type byte followed
// by its data, little-endian. Descriptions in text form are converted to this
// binary form and read through the same TReader, so filer properties see the
// same values whichever form was stored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TObject.h"

enum TValueType : uint8_t {
  vaNull = 0,  // end of list
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

class TComponent;

using TReaderProc = std::function<void(TReader&)>;
using TWriterProc = std::function<void(TWriter&)>;

class TFiler {
 public:
  virtual ~TFiler() = default;
  // Declares a filer property of the object being read or written: Reader is
  // called when the stream holds a property of that name; Writer writes it when
  // HasData is true.
  virtual void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData,
                              bool HasData) = 0;
  // The window (root component) whose description is being read or written.
  TComponent* Root() const { return FRoot; }
  void SetRoot(TComponent* Root) { FRoot = Root; }

 protected:
  TComponent* FRoot = nullptr;
};

class TReader : public TFiler {
 public:
  explicit TReader(std::vector<uint8_t> Data);
  ~TReader() override;

  void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData,
                      bool HasData) override;

  // The type of the next value, without consuming it.
  TValueType NextValue() const;
  TValueType ReadValue();  // consumes the type byte
  bool EndOfList() const { return NextValue() == vaNull; }

  int32_t ReadInteger();  // 8/16/32-bit forms
  int64_t ReadInt64();    // 8/16/32/64-bit forms
  // Extended, and the integer forms 2, 3, 4 and 19 (single and double too); any
  // other value type raises EReadError "Invalid property value".
  double ReadFloat();
  std::string ReadString();  // string, long string, wide and UTF-8 forms (as UTF-8)
  std::string ReadIdent();   // identifier, and False/True/nil/null as their names
  bool ReadBoolean();
  std::vector<uint8_t> ReadBinary();
  std::vector<std::string> ReadSet();
  // Currency: a 64-bit count of ten-thousandths (vaCurrency).
  int64_t ReadCurrency();
  // Date and time as days since 1899-12-30 (vaDate).
  double ReadDate();
  void ReadListBegin();
  void ReadListEnd();
  void ReadCollectionBegin();  // vaCollection
  // Skips one whole value (lists, sets and collections included).
  void SkipValue();

  size_t Position() const { return FPos; }
  void SetPosition(size_t Pos) { FPos = Pos; }
  size_t Size() const { return FData.size(); }

  // Raw access for the object-level reader. Every read that runs out of data
  // raises EReadError naming the position; a failed read consumes nothing.
  // Short strings, identifiers and property names are raw bytes.
  uint8_t ReadByte();
  std::string ReadShortString();  // length byte + bytes

  // Filer properties declared by DefineProperties for the object being read:
  // the reader of a stored property whose name matches, if any.
  const TReaderProc* FindDefinedProperty(const std::string& Name) const;
  void ClearDefinedProperties();

 private:
  void Need(size_t Count) const;
  [[noreturn]] void InvalidValue(const char* Expected) const;
  uint32_t ReadLength();
  std::string ReadBytes(size_t Count);
  void SkipValue(int Depth);
  std::vector<uint8_t> FData;
  size_t FPos = 0;
  struct TDefined {
    std::string Name;
    TReaderProc Read;
  };
  std::vector<TDefined> FDefined;
};

class TWriter : public TFiler {
 public:
  TWriter();
  ~TWriter() override;

  void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData,
                      bool HasData) override;

  void WriteValue(TValueType Value);
  void WriteInteger(int64_t Value);  // as small as the value allows
  void WriteFloat(double Value);     // vaExtended + 10 bytes
  // ASCII as vaString (vaLString beyond 255 bytes), anything else as vaUTF8String.
  void WriteString(const std::string& Value);
  void WriteIdent(const std::string& Value);  // False/True/nil as their own types
  void WriteBoolean(bool Value);
  void WriteBinary(const std::vector<uint8_t>& Value);
  void WriteSet(const std::vector<std::string>& Names);
  void WriteListBegin();
  void WriteListEnd();
  void WriteCollectionBegin();  // vaCollection; items, then WriteListEnd
  void WriteSingle(float Value);
  void WriteDouble(double Value);
  void WriteCurrency(int64_t TenThousandths);
  void WriteDate(double Value);
  void WriteWideString(const std::string& Utf8);  // vaWString, UTF-16 on the stream
  void WriteUTF8String(const std::string& Utf8);
  void WriteByte(uint8_t Value);
  void WriteShortString(const std::string& Value);
  void WritePropName(const std::string& Name);

  const std::vector<uint8_t>& Data() const { return FData; }

  // Filer properties declared for the object being written, with their writers.
  struct TDefined {
    std::string Name;
    TWriterProc Write;
  };
  std::vector<TDefined> TakeDefinedProperties();

 private:
  void WriteRaw(const void* Bytes, size_t Count);
  void WriteLength(size_t Length, const char* What);
  std::vector<uint8_t> FData;
  std::vector<TDefined> FDefined;
};
