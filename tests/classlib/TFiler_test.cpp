/*
 * Tests the binary value stream of TWriter and TReader: each value is a one-byte type tag followed
 * by its payload, and lists are closed by vaNull. The writer chooses the smallest integer form and
 * puts lengths before data. Each reader checks the tag against what the caller asked for and
 * raises EReadError with "Invalid property value" otherwise. Further tests cover truncated and
 * oversized input, which must fail with a message naming the position and leave Position
 * unchanged. They also cover bounded nesting in SkipValue, re-encoding strings to UTF-8, and the
 * DefineProperty registries both filers keep.
 */
#include "TFiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ClassLibError.h"

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::HasSubstr;

// WriteInteger picks the smallest form; ReadInteger/ReadInt64 give the value back.
TEST(TWriter, IntegerFormsAreAsSmallAsTheValueAllows) {
  // Each row pairs a value with its exact encoding; payloads are little-endian, so 128 is vaInt16
  // then 0x80 0x00, and 65310 (0xFF1E) is over the int16 range and takes vaInt32 0x1E 0xFF 0x00
  // 0x00.
  const struct {
    int64_t Value;
    Bytes Encoded;
  } cases[] = {
      {0, {vaInt8, 0x00}},
      {127, {vaInt8, 0x7F}},
      {-128, {vaInt8, 0x80}},
      {128, {vaInt16, 0x80, 0x00}},
      {-129, {vaInt16, 0x7F, 0xFF}},
      {32767, {vaInt16, 0xFF, 0x7F}},
      {-32768, {vaInt16, 0x00, 0x80}},
      {32768, {vaInt32, 0x00, 0x80, 0x00, 0x00}},
      {65310, {vaInt32, 0x1E, 0xFF, 0x00, 0x00}},
      {-32769, {vaInt32, 0xFF, 0x7F, 0xFF, 0xFF}},
      {2147483647, {vaInt32, 0xFF, 0xFF, 0xFF, 0x7F}},
      {-2147483648LL, {vaInt32, 0x00, 0x00, 0x00, 0x80}},
      {2147483648LL, {vaInt64, 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0}},
      {std::numeric_limits<int64_t>::min(), {vaInt64, 0, 0, 0, 0, 0, 0, 0, 0x80}},
  };
  // Each case is read by two fresh readers: ReadInt64 accepts every width and must consume exactly
  // the written bytes, while ReadInteger is limited to 32 bits, so the two vaInt64 rows must throw
  // EReadError rather than truncate.
  for (const auto& c : cases) {
    TWriter w;
    w.WriteInteger(c.Value);
    EXPECT_EQ(w.Data(), c.Encoded) << c.Value;
    TReader r(w.Data());
    EXPECT_EQ(r.ReadInt64(), c.Value);
    EXPECT_EQ(r.Position(), r.Size());
    TReader r2(w.Data());
    if (c.Value >= INT32_MIN && c.Value <= INT32_MAX)
      EXPECT_EQ(r2.ReadInteger(), c.Value);
    else
      EXPECT_THROW(r2.ReadInteger(), EReadError) << c.Value;
  }
}

// WriteFloat emits the vaExtended tag and a ten-byte payload, not the vaDouble form that
// WriteDouble uses.
TEST(TWriter, FloatIsTheExtendedForm) {
  TWriter w;
  w.WriteFloat(0.1);
  EXPECT_EQ(w.Data(),
            (Bytes{vaExtended, 0x00, 0xd0, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xfb, 0x3f}));
}

// A property-name/value pair as an amplifier stores its gain.
TEST(TWriter, CoefficientValueLayout) {
  TWriter w;
  w.WritePropName("CoefficientValue");
  w.WriteFloat(1.0);
  // Bytes{16} is a single byte holding 16, the length of "CoefficientValue"; a property name has
  // this length prefix but no type tag.
  Bytes expected{16};
  for (char c : std::string("CoefficientValue")) expected.push_back(static_cast<uint8_t>(c));
  // The same ten-byte extended payload that the reader tests decode as 1.0.
  for (uint8_t b : Bytes{vaExtended, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x3f}) expected.push_back(b);
  EXPECT_EQ(w.Data(), expected);
}

// Every value type, written and read back in one stream.
TEST(TReaderWriter, EveryValueTypeRoundTrips) {
  // Everything is wrapped in one list, so SkipValue at the end can treat the whole stream as a
  // single value.
  TWriter w;
  w.WriteListBegin();
  w.WriteInteger(-5);
  w.WriteInteger(1000);
  w.WriteInteger(100000);
  // 100000 needs the vaInt32 form and 2^40 the vaInt64 form, so all four integer tags are
  // exercised.
  w.WriteInteger(int64_t{1} << 40);
  w.WriteFloat(-2.5);
  w.WriteString("files");
  // 300 characters exceed a one-byte length, so this is written as vaLString.
  w.WriteString(std::string(300, 'x'));
  // Non-ASCII text is written as vaUTF8String, unlike the plain "files".
  w.WriteString("Grüße");
  w.WriteWideString("Zwei \xF0\x9D\x84\x9E Noten");  // a non-BMP character: surrogate pair
  w.WriteUTF8String("ok");
  w.WriteIdent("clBlack");
  // False, True and nil are written with their own tags vaFalse, vaTrue and vaNil, yet ReadIdent
  // gives the text back.
  w.WriteIdent("False");
  w.WriteIdent("True");
  w.WriteIdent("nil");
  w.WriteBoolean(true);
  w.WriteBoolean(false);
  w.WriteBinary({0, 1, 2, 255});
  // Empty binary data and an empty set must round-trip as well as non-empty ones.
  w.WriteBinary({});
  w.WriteSet({"fsBold", "fsItalic"});
  w.WriteSet({});
  w.WriteSingle(0.25f);
  w.WriteDouble(1.0 / 3.0);
  w.WriteCurrency(12345678);
  w.WriteDate(36526.5);
  // An empty collection closed at once; the second ListEnd closes the outer list.
  w.WriteCollectionBegin();
  w.WriteListEnd();
  w.WriteListEnd();

  const Bytes& d = w.Data();
  TReader r(d);
  r.ReadListBegin();
  EXPECT_EQ(r.NextValue(), vaInt8);
  EXPECT_EQ(r.ReadInteger(), -5);
  EXPECT_EQ(r.NextValue(), vaInt16);
  EXPECT_EQ(r.ReadInteger(), 1000);
  EXPECT_EQ(r.NextValue(), vaInt32);
  EXPECT_EQ(r.ReadInteger(), 100000);
  EXPECT_EQ(r.NextValue(), vaInt64);
  EXPECT_EQ(r.ReadInt64(), int64_t{1} << 40);
  // No NextValue check here; -2.5 comes back exactly from the extended form.
  EXPECT_EQ(r.ReadFloat(), -2.5);
  EXPECT_EQ(r.NextValue(), vaString);
  EXPECT_EQ(r.ReadString(), "files");
  EXPECT_EQ(r.NextValue(), vaLString);
  EXPECT_EQ(r.ReadString(), std::string(300, 'x'));
  EXPECT_EQ(r.NextValue(), vaUTF8String);
  EXPECT_EQ(r.ReadString(), "Grüße");
  EXPECT_EQ(r.NextValue(), vaWString);
  EXPECT_EQ(r.ReadString(), "Zwei \xF0\x9D\x84\x9E Noten");
  // ReadString also accepts the form WriteUTF8String produced.
  EXPECT_EQ(r.ReadString(), "ok");
  EXPECT_EQ(r.NextValue(), vaIdent);
  EXPECT_EQ(r.ReadIdent(), "clBlack");
  EXPECT_EQ(r.NextValue(), vaFalse);
  EXPECT_EQ(r.ReadIdent(), "False");
  EXPECT_EQ(r.NextValue(), vaTrue);
  EXPECT_EQ(r.ReadIdent(), "True");
  EXPECT_EQ(r.NextValue(), vaNil);
  EXPECT_EQ(r.ReadIdent(), "nil");
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_FALSE(r.ReadBoolean());
  EXPECT_EQ(r.ReadBinary(), (Bytes{0, 1, 2, 255}));
  EXPECT_EQ(r.ReadBinary(), Bytes{});
  EXPECT_EQ(r.ReadSet(), (std::vector<std::string>{"fsBold", "fsItalic"}));
  EXPECT_EQ(r.ReadSet(), std::vector<std::string>{});
  EXPECT_EQ(r.NextValue(), vaSingle);
  EXPECT_EQ(r.ReadFloat(), 0.25);
  EXPECT_EQ(r.NextValue(), vaDouble);
  // Compared exactly, so the vaDouble form must keep every bit of 1/3.
  EXPECT_EQ(r.ReadFloat(), 1.0 / 3.0);
  EXPECT_EQ(r.ReadCurrency(), 12345678);
  EXPECT_EQ(r.ReadDate(), 36526.5);
  r.ReadCollectionBegin();
  r.ReadListEnd();
  // After the collection is closed, the next byte is the outer vaNull, so EndOfList reports true
  // before it is consumed.
  EXPECT_TRUE(r.EndOfList());
  r.ReadListEnd();
  EXPECT_EQ(r.Position(), d.size());

  // SkipValue walks the same stream as one value.
  TReader skip(d);
  // One call must skip the entire outer list and end exactly at the data's end.
  skip.SkipValue();
  EXPECT_EQ(skip.Position(), d.size());
}

TEST(TReader, WideStringUnitsAreUtf16) {
  // vaWString, length 2 units, "é" then an unpaired high surrogate.
  Bytes d{vaWString, 2, 0, 0, 0, 0xE9, 0x00, 0x00, 0xD8};
  TReader r(d);
  EXPECT_EQ(r.ReadString(), "\xC3\xA9\xEF\xBF\xBD");
}

TEST(TReader, EightBitStringsAreTheWesternCodePage) {
  Bytes d{vaString, 3, 'A', 0xB0, 0x80};  // A, degree sign, euro sign
  TReader r(d);
  // Each byte is mapped through the code page, so 0x80 becomes a three-byte UTF-8 sequence, not C2
  // 80.
  EXPECT_EQ(r.ReadString(), "A\xC2\xB0\xE2\x82\xAC");
}

// ReadFloat widens every integer width as well as the single and double forms, and must consume
// exactly the value in each case.
TEST(TReader, FloatAcceptsExtendedAndIntegerForms) {
  const struct {
    Bytes Data;
    double Expected;
  } cases[] = {
      {{vaExtended, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x3f}, 1.0},
      {{vaInt8, 0xFD}, -3.0},
      {{vaInt16, 0x10, 0x27}, 10000.0},
      {{vaInt32, 0x44, 0xAC, 0, 0}, 44100.0},
      {{vaInt64, 0, 0, 0, 0, 1, 0, 0, 0}, 4294967296.0},
      {{vaSingle, 0, 0, 0x20, 0x40}, 2.5},
      {{vaDouble, 0, 0, 0, 0, 0, 0, 0x04, 0x40}, 2.5},
  };
  for (const auto& c : cases) {
    TReader r(c.Data);
    EXPECT_EQ(r.ReadFloat(), c.Expected);
    EXPECT_EQ(r.Position(), c.Data.size());
  }
}

// Every non-numeric tag must be refused, including a list holding only a float and the currency
// and date forms, whose eight-byte payloads look like a double.
TEST(TReader, FloatRejectsOtherForms) {
  const Bytes cases[] = {
      {vaString, 1, '1'},
      {vaIdent, 1, 'x'},
      {vaTrue},
      {vaFalse},
      {vaNil},
      {vaList, vaExtended, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x3f, vaNull},
      {vaNull},
      {vaBinary, 0, 0, 0, 0},
      {vaCurrency, 0, 0, 0, 0, 0, 0, 0, 0},
      {vaDate, 0, 0, 0, 0, 0, 0, 0, 0},
      {vaCollection, vaNull},
  };
  for (const Bytes& d : cases) {
    TReader r(d);
    try {
      r.ReadFloat();
      ADD_FAILURE() << "value type " << int(d[0]) << " accepted";
    } catch (const EReadError& e) {
      EXPECT_THAT(e.what(), HasSubstr("Invalid property value"));
    }
  }
}

TEST(TReader, WrongTypeForEachReaderIsInvalidPropertyValue) {
  Bytes str{vaString, 1, 'a'};
  Bytes num{vaInt8, 1};
  // Returns true only when the read throws EReadError carrying the invalid-value message; a
  // successful read or another error counts as a failure.
  auto invalid = [](const Bytes& d, auto read) {
    TReader r(d);
    try {
      read(r);
      return false;
    } catch (const EReadError& e) {
      return std::string(e.what()).find("Invalid property value") != std::string::npos;
    }
  };
  EXPECT_TRUE(invalid(str, [](TReader& r) { r.ReadInteger(); }));
  EXPECT_TRUE(invalid(str, [](TReader& r) { r.ReadInt64(); }));
  EXPECT_TRUE(invalid(str, [](TReader& r) { r.ReadIdent(); }));
  EXPECT_TRUE(invalid(str, [](TReader& r) { r.ReadBoolean(); }));
  EXPECT_TRUE(invalid(str, [](TReader& r) { r.ReadBinary(); }));
  EXPECT_TRUE(invalid(str, [](TReader& r) { r.ReadSet(); }));
  EXPECT_TRUE(invalid(str, [](TReader& r) { r.ReadListBegin(); }));
  EXPECT_TRUE(invalid(str, [](TReader& r) { r.ReadListEnd(); }));
  EXPECT_TRUE(invalid(str, [](TReader& r) { r.ReadCollectionBegin(); }));
  EXPECT_TRUE(invalid(num, [](TReader& r) { r.ReadString(); }));
}

// Cutting a stream anywhere inside a value gives a read error that names the
// position, never a read past the end.
TEST(TReader, TruncatedDataNamesThePosition) {
  // Covers every length-prefixed kind (short, long and wide strings, binary, set) plus an
  // eight-byte integer, all inside one list.
  TWriter w;
  w.WriteListBegin();
  w.WriteFloat(3.0);
  w.WriteString("abc");
  w.WriteString(std::string(400, 'y'));
  w.WriteWideString("wide");
  w.WriteBinary({1, 2, 3});
  w.WriteSet({"a"});
  w.WriteInteger(int64_t{1} << 40);
  w.WriteListEnd();
  const Bytes& full = w.Data();
  // Every proper prefix is tried, including the empty one with no tag at all.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    TReader r(part);
    try {
      r.SkipValue();
      ADD_FAILURE() << "cut at " << cut << " not noticed";
    } catch (const EReadError& e) {
      EXPECT_THAT(e.what(), HasSubstr("position")) << cut;
    }
    // Even when the cut is found deep inside the list, SkipValue must leave the position where it
    // started.
    EXPECT_EQ(r.Position(), 0u) << cut;
  }
}

TEST(TReader, LengthBeyondTheDataFailsWithoutAllocating) {
  // The length prefix claims 0xFFFFFFFF bytes but only two follow; the reader must check this
  // against the remaining data before allocating.
  Bytes d{vaBinary, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2};
  TReader r(d);
  try {
    r.ReadBinary();
    FAIL();
  } catch (const EReadError& e) {
    // Position 5 is where the payload would start, after the tag and four length bytes, and the
    // length is reported in decimal.
    EXPECT_THAT(e.what(), HasSubstr("position 5"));
    EXPECT_THAT(e.what(), HasSubstr("4294967295"));
  }
  EXPECT_EQ(r.Position(), 0u);  // a failed read consumes nothing
}

TEST(TReader, UnknownValueTypeCannotBeSkipped) {
  // 99 is not a value tag; position 1 is that byte's offset, right after the list tag.
  Bytes d{vaList, 99, vaNull};
  TReader r(d);
  try {
    r.SkipValue();
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_THAT(e.what(), HasSubstr("unknown value type 99"));
    EXPECT_THAT(e.what(), HasSubstr("position 1"));
  }
}

TEST(TReader, DeeplyNestedListsFailInsteadOfExhaustingTheStack) {
  // 100000 unterminated list tags; SkipValue must throw EReadError rather than recurse until the
  // stack runs out.
  Bytes d(100000, vaList);
  TReader r(d);
  EXPECT_THROW(r.SkipValue(), EReadError);
}

TEST(TReader, SkipsCollectionsWithAndWithoutIndices) {
  // The first item is a list with Name = 'x'; the second is preceded by the index vaInt8 5 and
  // holds C = (1); then come the item's end, the collection's end and a trailing vaTrue.
  Bytes d{vaCollection, vaList,   4,      'N',    'a',    'm',
          'e',          vaString, 1,      'x',    vaNull,  // item 0
          vaInt8,       5,        vaList, 1,      'C',    vaList,
          vaInt8,       1,        vaNull, vaNull,  // item with index
          vaNull,       vaTrue};
  TReader r(d);
  r.SkipValue();
  // Reading the trailing vaTrue proves SkipValue stopped exactly at the collection's end.
  EXPECT_TRUE(r.ReadBoolean());
}

TEST(TReader, DefinedPropertiesAreFoundByNameIgnoringCase) {
  TReader r(Bytes{vaInt8, 7});
  int got = 0;
  r.DefineProperty(
      "CoefData", [&](TReader& R) { got = R.ReadInteger(); }, nullptr, true);
  r.DefineProperty("Delay", nullptr, nullptr, false);  // no reader: not recorded
  EXPECT_EQ(r.FindDefinedProperty("Delay"), nullptr);
  // Lookup ignores case, and the stored callback reads the 7 from whichever reader it is given.
  const TReaderProc* p = r.FindDefinedProperty("coefdata");
  ASSERT_NE(p, nullptr);
  (*p)(r);
  EXPECT_EQ(got, 7);
  r.ClearDefinedProperties();
  EXPECT_EQ(r.FindDefinedProperty("CoefData"), nullptr);
}

// Only a definition with a writer and HasData true is kept; TakeDefinedProperties hands the list
// over and empties it, so a second call returns nothing.
TEST(TWriter, DefinedPropertiesAreRecordedOnlyWithData) {
  TWriter w;
  w.DefineProperty(
      "Always", nullptr, [](TWriter& W) { W.WriteInteger(1); }, true);
  w.DefineProperty(
      "Never", nullptr, [](TWriter& W) { W.WriteInteger(2); }, false);
  w.DefineProperty(
      "NoWriter", [](TReader&) {}, nullptr, true);
  auto defined = w.TakeDefinedProperties();
  ASSERT_EQ(defined.size(), 1u);
  EXPECT_EQ(defined[0].Name, "Always");
  EXPECT_TRUE(w.TakeDefinedProperties().empty());
}

// A one-byte length prefix caps names at 255 bytes; an empty set element is refused too, and a
// refusal writes nothing.
TEST(TWriter, RefusesNamesThatDoNotFitAShortString) {
  TWriter w;
  EXPECT_THROW(w.WritePropName(std::string(256, 'a')), EWriteError);
  EXPECT_THROW(w.WriteIdent(std::string(256, 'a')), EWriteError);
  EXPECT_THROW(w.WriteSet({""}), EWriteError);
  EXPECT_TRUE(w.Data().empty());  // nothing half-written
  w.WritePropName(std::string(255, 'a'));
  // 255 name bytes plus the length byte.
  EXPECT_EQ(w.Data().size(), 256u);
}

}  // namespace
