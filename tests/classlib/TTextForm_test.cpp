/*
 * Tests that object descriptions convert between a text form and a binary stream form in both
 * directions. A table of values drives a round trip: text to bytes, then bytes back to text, then
 * that text to the same bytes again. A second table checks that each syntax error reports its
 * line, its object path and property, and a reason. Further tests cover streams built with
 * TWriter, values and damaged streams that are refused, the signature and byte order mark,
 * TLineMap offset lookup, and one depth limit shared by objects, lists and collections.
 */
#include "TTextForm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TFiler.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The binary form of "object A: TX" holding one property P with the given
// value bytes.
Bytes ObjectWithValue(const Bytes& Value) {
  // Each name is a length byte followed by its characters: class "TX", object "A", then property
  // "P".
  Bytes b = {2, 'T', 'X', 1, 'A', 1, 'P'};
  b.insert(b.end(), Value.begin(), Value.end());
  b.push_back(vaNull);  // end of properties
  b.push_back(vaNull);  // end of children
  return b;
}

// Properties are indented two spaces; the round-trip test compares the whole string, so this
// layout must match what ObjectBinaryToText writes.
std::string ObjectText(const std::string& Value) {
  return "object A: TX\n  P = " + Value + "\nend\n";
}

// The length is a single byte, so S must be shorter than 256 bytes; for example Str(vaString,
// "AB") gives {vaString, 2, 'A', 'B'}.
Bytes Str(uint8_t Type, const std::string& S) {
  Bytes b = {Type, static_cast<uint8_t>(S.size())};
  b.insert(b.end(), S.begin(), S.end());
  return b;
}

// Joins the parts in the order given, so Cat can build a value from typed markers and Str pieces.
Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes b;
  for (const Bytes& p : Parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// An empty Value means only the round trip is checked and the exact bytes are not compared.
struct TValueCase {
  const char* Text;       // as written in a description
  Bytes Value;            // the value's bytes in the binary form
  const char* Canonical;  // the text the binary converts back to (nullptr: same as Text)
};

// Shared by the "1.0" case, the longer spelling that converts back to "1.0", and the one-element
// list case.
const Bytes ExtOne = {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};

// Integers take the smallest type that holds them: 127 fits vaInt8, 128 needs vaInt16, and 65310
// or -32769 need vaInt32. Hex input such as $1F comes back as decimal 31. "1.5E+300" has no bytes
// given, so only its round trip is tested. Text with #233 becomes vaUTF8String, which has a
// four-byte length (5, 0, 0, 0) followed by the UTF-8 bytes. Lists and collections come back
// spread over several indented lines, so several cases have a different Canonical.
const TValueCase ValueCases[] = {
    {"0", {vaInt8, 0}, nullptr},
    {"127", {vaInt8, 0x7F}, nullptr},
    {"-128", {vaInt8, 0x80}, nullptr},
    {"128", {vaInt16, 0x80, 0x00}, nullptr},
    {"65310", {vaInt32, 0x1E, 0xFF, 0x00, 0x00}, nullptr},
    {"-32769", {vaInt32, 0xFF, 0x7F, 0xFF, 0xFF}, nullptr},
    {"2147483648", {vaInt64, 0, 0, 0, 0x80, 0, 0, 0, 0}, nullptr},
    {"-9223372036854775808", {vaInt64, 0, 0, 0, 0, 0, 0, 0, 0x80}, nullptr},
    {"$1F", {vaInt8, 0x1F}, "31"},
    {"-$10", {vaInt8, 0xF0}, "-16"},
    {"1.0", ExtOne, nullptr},
    {"1.000000000000000000", ExtOne, "1.0"},
    // The nearest extended value to 0.1, not the widened double.
    {"0.1", {5, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}, nullptr},
    // The widened double 0.1 needs all its digits to come back exactly.
    {"0.1000000000000000055511151231257827",
     {5, 0x00, 0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F},
     "0.10000000000000000555"},
    {"-2.5", {5, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}, nullptr},
    {"0.0", {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
    {"2E3", {5, 0, 0, 0, 0, 0, 0, 0, 0xFA, 0x09, 0x40}, "2000.0"},
    {"1.5E+300", {}, nullptr},
    {"44100.0", {5, 0, 0, 0, 0, 0, 0, 0x44, 0xAC, 0x0E, 0x40}, nullptr},
    {"1.5s", {vaSingle, 0x00, 0x00, 0xC0, 0x3F}, nullptr},
    {"2.5d", {vaDate, 0, 0, 0, 0, 0, 0, 0x04, 0x40}, nullptr},
    {"12.34c", {vaCurrency, 0x08, 0xE2, 0x01, 0, 0, 0, 0, 0}, nullptr},
    {"-0.0001c", {vaCurrency, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, nullptr},
    {"''", {vaString, 0}, nullptr},
    {"'files'", Str(vaString, "files"), nullptr},
    {"'it''s'", Str(vaString, "it's"), nullptr},
    {"'a'#13#10'b'", Str(vaString, "a\r\nb"), nullptr},
    {"#$41'B'", Str(vaString, "AB"), "'AB'"},
    {"'ab' +\n    'cd'", Str(vaString, "abcd"), "'abcd'"},
    {"#233't'#233", {vaUTF8String, 5, 0, 0, 0, 0xC3, 0xA9, 't', 0xC3, 0xA9}, nullptr},
    {"clBlack", Str(vaIdent, "clBlack"), nullptr},
    {"MainForm.PianoKeys1.OutputEnablePins._Pin33",
     Str(vaIdent, "MainForm.PianoKeys1.OutputEnablePins._Pin33"), nullptr},
    {"Null", Str(vaIdent, "Null"), nullptr},
    {"True", {vaTrue}, nullptr},
    {"false", {vaFalse}, "False"},
    {"nil", {vaNil}, nullptr},
    {"[]", {vaSet, 0}, nullptr},
    {"[fsBold, fsItalic]",
     {vaSet, 6, 'f', 's', 'B', 'o', 'l', 'd', 8, 'f', 's', 'I', 't', 'a', 'l', 'i', 'c', 0},
     nullptr},
    {"()", {vaList, vaNull}, nullptr},
    {"(1.0)", {vaList, 5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F, vaNull}, "(\n    1.0)"},
    {"(\n    nil\n    (\n      MainForm.A.B\n      'MainForm.A.B [1]'))",
     Cat({Bytes{vaList, vaNil, vaList}, Str(vaIdent, "MainForm.A.B"),
          Str(vaString, "MainForm.A.B [1]"), Bytes{vaNull, vaNull}}),
     nullptr},
    {"<>", {vaCollection, vaNull}, nullptr},
    {"<\n    item\n      X = 1\n    end\n    item\n    end>",
     {vaCollection, vaList, 1, 'X', vaInt8, 1, vaNull, vaList, vaNull, vaNull},
     nullptr},
    {"<\n    item [3]\n      X = nil\n    end>",
     {vaCollection, vaInt8, 3, vaList, 1, 'X', vaNil, vaNull, vaNull},
     nullptr},
    {"{}", {vaBinary, 0, 0, 0, 0}, nullptr},
    {"{0aFF\n  10}", {vaBinary, 3, 0, 0, 0, 0x0A, 0xFF, 0x10}, "{\n    0AFF10}"},
};

class TTextValueTest : public ::testing::TestWithParam<TValueCase> {};

TEST_P(TTextValueTest, TextToBinaryAndBack) {
  const TValueCase& c = GetParam();
  // Each case is wrapped in a one-property object, so the bytes expected are ObjectWithValue of
  // the case's value.
  TObjectBinary binary = ObjectTextToBinary(ObjectText(c.Text));
  if (!c.Value.empty()) {
    EXPECT_EQ(binary.Data, ObjectWithValue(c.Value));
  }

  std::string text = ObjectBinaryToText(binary.Data);
  // Text is written back as Canonical when one is given; otherwise it must reproduce the input
  // exactly.
  EXPECT_EQ(text, ObjectText(c.Canonical ? c.Canonical : c.Text));
  // The text written converts to the same bytes again.
  EXPECT_EQ(ObjectTextToBinary(text).Data, binary.Data);
}

// Creates one test instance for each row of ValueCases.
INSTANTIATE_TEST_SUITE_P(Values, TTextValueTest, ::testing::ValuesIn(ValueCases));

// Streams as TWriter writes them survive binary -> text -> binary unchanged.
TEST(TTextFormTest, WriterStreamsRoundTripThroughText) {
  // The class name and then the object name are written as short strings, each property begins
  // with WritePropName, and WriteListEnd writes the end markers that close properties, lists and
  // children.
  TWriter w;
  w.WriteShortString("TMainForm");
  w.WriteShortString("MainForm");
  w.WritePropName("Caption");
  w.WriteString(std::string(300, 'x') + "'" + std::string(40, 'y'));  // long string, vaLString
  w.WritePropName("Sizes");
  w.WriteListBegin();
  // The values span each integer width: 0 and -1 are small, 200 needs 16 bits, -40000 needs 32
  // bits and 5000000000 needs 64 bits.
  for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{200}, int64_t{-40000}, int64_t{5000000000}})
    w.WriteInteger(v);
  w.WriteListEnd();
  w.WritePropName("Gains");
  w.WriteListBegin();
  // Includes a subnormal double (-1e-310) and the largest finite double, so float text must keep
  // every value exactly.
  for (double v : {0.1, 0.25, 3.9, -1e-310, 1.7976931348623157e308, 123456789.125}) w.WriteFloat(v);
  w.WriteListEnd();
  w.WritePropName("Text");
  // Holds non-ASCII UTF-8 bytes, so this string is stored as a UTF-8 string value.
  w.WriteUTF8String("Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC");
  w.WritePropName("Picture.Data");
  std::vector<uint8_t> blob(100);
  // Gives varying byte values that wrap modulo 256; for example, i = 7 gives 259, which stores as
  // 3.
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 37);
  w.WriteBinary(blob);
  // Ends the window's properties; the child object follows.
  w.WriteListEnd();
  // A child with a collection.
  w.WriteShortString("TALAudioMixer");
  w.WriteShortString("ALAudioMixer1");
  w.WritePropName("Channels");
  w.WriteCollectionBegin();
  for (double coef : {1.0, 3.0}) {
    w.WriteListBegin();
    w.WritePropName("CoefData");
    w.WriteListBegin();
    w.WriteFloat(coef);
    w.WriteListEnd();
    w.WritePropName("InputPin.SourcePin");
    w.WriteIdent("MainForm.ALBandPass1.OutputPin");
    w.WriteListEnd();
  }
  // Ends the collection after its two items.
  w.WriteListEnd();
  // Ends the mixer's properties.
  w.WriteListEnd();
  w.WriteListEnd();  // no children of the mixer
  w.WriteListEnd();  // end of the window's children

  const std::string text = ObjectBinaryToText(w.Data());
  // The text is printed on failure so that a mismatch can be located.
  EXPECT_EQ(ObjectTextToBinary(text).Data, w.Data()) << text;
  // A child object is written indented two spaces inside its parent.
  EXPECT_NE(text.find("  object ALAudioMixer1: TALAudioMixer\n"), std::string::npos) << text;
  // Long strings continue on further lines.
  EXPECT_NE(text.find("' +\n"), std::string::npos);
}

TEST(TTextFormTest, NestedObjectsKeepTheirOrder) {
  const std::string text =
      "object MainForm: TMainForm\n"
      "  Left = 1\n"
      "  object Panel1: TPanel\n"
      "    Caption = 'p'\n"
      "    object Label1: TLabel\n"
      "    end\n"
      "  end\n"
      "  object Amp: TALAmplifier\n"
      "  end\n"
      "end\n";
  // Names carry a length prefix: 9 for "TMainForm" and 8 for "MainForm"; the vaNull after Left's
  // value ends the window's properties.
  Bytes expected = {9,   'T', 'M', 'a', 'i', 'n', 'F', 'o', 'r', 'm', 8,      'M', 'a',   'i',
                    'n', 'F', 'o', 'r', 'm', 4,   'L', 'e', 'f', 't', vaInt8, 1,   vaNull};
  auto add = [&](std::initializer_list<uint8_t> b) { expected.insert(expected.end(), b); };
  add({6,   'T', 'P', 'a', 'n', 'e', 'l', 6,   'P', 'a',      'n', 'e', 'l',
       '1', 7,   'C', 'a', 'p', 't', 'i', 'o', 'n', vaString, 1,   'p', vaNull});
  add({6, 'T', 'L', 'a', 'b', 'e', 'l', 6, 'L', 'a', 'b', 'e', 'l', '1', vaNull, vaNull});
  add({vaNull});  // end of Panel1's children
  // Amp has no properties and no children, so two vaNulls follow its name.
  add({12, 'T', 'A', 'L', 'A', 'm', 'p', 'l', 'i', 'f', 'i', 'e', 'r', 3, 'A', 'm', 'p', vaNull,
       vaNull});
  add({vaNull});  // end of the window's children
  TObjectBinary binary = ObjectTextToBinary(text);
  EXPECT_EQ(binary.Data, expected);
  EXPECT_EQ(ObjectBinaryToText(binary.Data), text);
  // Offsets lead back to their lines: the window's property, then Amp.
  EXPECT_EQ(binary.Lines.LineAt(19), 2);
  EXPECT_EQ(binary.Lines.LineAt(expected.size() - 1), 8);
}

struct TSyntaxCase {
  const char* Text;
  int Line;
  // Empty when the error lies outside any object, such as text found after the top-level end.
  const char* Where;  // "object.property" as the error names it
  const char* Why;    // a part of the reason
};

const TSyntaxCase SyntaxCases[] = {
    {"object A: TX\n  Left 5\nend\n", 2, "A.Left", "'='"},
    {"object A: TX\n  object B: TY\n    S = 'abc\n  end\nend\n", 3, "A.B.S", "Unterminated"},
    {"inherited A: TX\nend\n", 1, "", "nherited"},
    {"object A: TX\n  object B: TY\n  end\n  inline C: TZ\n  end\nend\n", 4, "A", "nline"},
    {"object A: TX\n  D = {0AF}\nend\n", 2, "A.D", "odd"},
    {"object A: TX\n  object B: TY\n  end\n  Left = 1\nend\n", 4, "A", "properties come first"},
    {"object A: TX\n  N = 99999999999999999999\nend\n", 2, "A.N", "out of range"},
    {"object A: TX\n  N = @\nend\n", 2, "A.N", "Expected a value"},
    {"object A: TX\n  N = (1\n  2\n", 4, "A.N", "')'"},
    {"object A: TX\n  N = 1\n", 3, "A", "Missing 'end'"},
    {"object A: TX\nend\nobject B: TY\nend\n", 3, "", "after the end"},
    {"object A: TX\n  C = <\n    item\n      X = ,\n    end>\nend\n", 4, "A.C[0].X", "value"},
    {"object A: TX\n  S = 'a' +\n  5\nend\n", 3, "A.S", "after '+'"},
    {"object A: TX\n  F = 1e99999\nend\n", 2, "A.F", "out of range"},
    {"object A: TX\n  F = 12abc\nend\n", 2, "A.F", "Invalid number"},
    {"object A: TX\n  S = [a b]\nend\n", 2, "A.S", "',' or ']'"},
    {"object A: TX\n  S = #1114112\nend\n", 2, "A.S", "out of range"},
    {"object A: TX\n  S = 'caf\xE9'\nend\n", 2, "A.S", "UTF-8"},
    {"object A: TX\n  C = 1.00001c\nend\n", 2, "A.C", "4 decimals"},
};

class TTextSyntaxTest : public ::testing::TestWithParam<TSyntaxCase> {};

TEST_P(TTextSyntaxTest, NamesObjectPropertyAndLine) {
  const TSyntaxCase& c = GetParam();
  try {
    ObjectTextToBinary(c.Text);
    // Reached only when no EDescriptionError was thrown; any other exception type fails the test
    // on its own.
    FAIL() << "no error for " << c.Text;
  } catch (const EDescriptionError& e) {
    EXPECT_EQ(e.Line(), c.Line) << e.what();
    std::string where = e.ObjectPath();
    // The property is added only when the error names one, so an error at object level compares
    // against the path alone.
    if (!e.Property().empty()) where += "." + e.Property();
    EXPECT_EQ(where, c.Where) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.Why), std::string::npos) << e.what();
    // The message must also quote the line itself, not only return it from Line().
    EXPECT_NE(std::string(e.what()).find("line " + std::to_string(c.Line)), std::string::npos)
        << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, TTextSyntaxTest, ::testing::ValuesIn(SyntaxCases));

// The ident "True" is refused because text "True" converts to vaTrue, so it could not be read back
// as the same bytes; the ident "two words" is refused because of its space.
TEST(TTextFormTest, ValuesWithoutATextFormAreRefused) {
  const Bytes nan = {5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F};
  const Bytes inf = {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F};
  const Bytes spaced = Str(vaIdent, "two words");
  const Bytes trueIdent = Str(vaIdent, "True");
  for (const Bytes& value : {nan, inf, spaced, trueIdent})
    EXPECT_THROW(ObjectBinaryToText(ObjectWithValue(value)), EWriteError);
}

TEST(TTextFormTest, DamagedStreamsAreRefused) {
  Bytes good = ObjectWithValue({vaInt8, 1});
  // Drops the value byte and both closing vaNull bytes.
  Bytes truncated(good.begin(), good.end() - 3);
  Bytes trailing = good;
  trailing.push_back(0);
  // Uses 99 as a value type that the reader must reject.
  Bytes unknownType = ObjectWithValue({99});
  Bytes flagged = good;
  // Puts a 0xF1 byte before the class name.
  flagged.insert(flagged.begin(), 0xF1);
  for (const Bytes& b : {truncated, trailing, unknownType, flagged})
    EXPECT_THROW(ObjectBinaryToText(b), EReadError);
}

// A stream may start with the four bytes 'TPF0'; they are skipped and do not appear in the text.
TEST(TTextFormTest, SignatureIsAccepted) {
  Bytes b = {'T', 'P', 'F', '0'};
  Bytes body = ObjectWithValue({vaInt8, 7});
  b.insert(b.end(), body.begin(), body.end());
  EXPECT_EQ(ObjectBinaryToText(b), ObjectText("7"));
}

// LineAt returns the line of the last mark whose offset is at or before the one asked for, and 0
// when no mark exists.
TEST(TTextFormTest, LineMapFindsTheLastMarkAtOrBefore) {
  TLineMap map;
  EXPECT_EQ(map.LineAt(5), 0);
  map.Add(0, 1);
  map.Add(10, 3);
  map.Add(10, 4);  // same offset: the later line wins
  map.Add(20, 7);
  EXPECT_EQ(map.LineAt(0), 1);
  EXPECT_EQ(map.LineAt(9), 1);
  EXPECT_EQ(map.LineAt(10), 4);
  EXPECT_EQ(map.LineAt(19), 4);
  EXPECT_EQ(map.LineAt(1000), 7);
}

TEST(TTextFormTest, ByteOrderMarkIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  // Checks that a UTF-8 byte order mark at the start does not change the bytes produced.
  EXPECT_EQ(ObjectTextToBinary(bom + ObjectText("7")).Data, ObjectWithValue({vaInt8, 7}));
  // Lines are still counted from the first line of the text.
  try {
    ObjectTextToBinary(bom + "object A: TX\n  N = @\nend\n");
    FAIL() << "no error";
  } catch (const EDescriptionError& e) {
    EXPECT_EQ(e.Line(), 2) << e.what();
  }
  // Only a mark at the very start is skipped.
  EXPECT_THROW(ObjectTextToBinary(" " + bom + ObjectText("7")), EDescriptionError);
}

// Nesting of objects, lists and collection items, in text and binary form.
enum class TNestKind { Objects, Lists, Collections, ObjectsAndLists };

std::string RepeatText(const std::string& S, int N) {
  std::string r;
  for (int i = 0; i < N; ++i) r += S;
  return r;
}

// Depth counts every level of nesting. For Collections, Depth 2 gives "<item P = <item end> end>".
// For ObjectsAndLists, Depth 5 gives 2 objects and 3 lists, and the innermost object holds
// property P with the lists.
std::string NestedText(TNestKind Kind, int Depth) {
  switch (Kind) {
    case TNestKind::Objects:
      return RepeatText("object A: TX\n", Depth) + RepeatText("end\n", Depth);
    case TNestKind::Lists:
      return ObjectText(RepeatText("(", Depth) + RepeatText(")", Depth));
    case TNestKind::Collections:
      return "object A: TX\n  P = " + RepeatText("<item P = ", Depth - 1) + "<item end>" +
             RepeatText(" end>", Depth - 1) + "\nend\n";
    case TNestKind::ObjectsAndLists: {
      const int objects = Depth / 2;
      const int lists = Depth - objects;
      return RepeatText("object A: TX\n", objects - 1) +
             "object A: TX\n  P = " + RepeatText("(", lists) + RepeatText(")", lists) + "\n" +
             RepeatText("end\n", objects);
    }
  }
  // Returned only for a value outside the four enumerators.
  return {};
}

Bytes NestedBinary(TNestKind Kind, int Depth) {
  Bytes b;
  auto repeat = [&b](const Bytes& Part, int N) {
    for (int i = 0; i < N; ++i) b.insert(b.end(), Part.begin(), Part.end());
  };
  switch (Kind) {
    case TNestKind::Objects:
      // Each object's header is followed by a vaNull for its empty properties, and then Depth
      // vaNulls close the children lists from the inside out.
      repeat({2, 'T', 'X', 1, 'A', vaNull}, Depth);
      repeat({vaNull}, Depth);
      break;
    case TNestKind::Lists:
      b = {2, 'T', 'X', 1, 'A', 1, 'P'};
      repeat({vaList}, Depth);
      repeat({vaNull}, Depth);
      // These two vaNulls end A's properties and A's children.
      repeat({vaNull}, 2);
      break;
    case TNestKind::Collections:
      b = {2, 'T', 'X', 1, 'A'};
      // Each level writes property P, opens a collection, and starts one item with vaList.
      repeat({1, 'P', vaCollection, vaList}, Depth);
      repeat({vaNull, vaNull}, Depth);  // end of the item, end of the collection
      repeat({vaNull}, 2);
      break;
    case TNestKind::ObjectsAndLists: {
      const int objects = Depth / 2;
      const int lists = Depth - objects;
      // The outer objects have no properties; only the innermost one carries P.
      repeat({2, 'T', 'X', 1, 'A', vaNull}, objects - 1);
      b.insert(b.end(), {2, 'T', 'X', 1, 'A', 1, 'P'});
      repeat({vaList}, lists);
      repeat({vaNull}, lists);
      repeat({vaNull}, 2);
      repeat({vaNull}, objects - 1);
      break;
    }
  }
  return b;
}

const TNestKind NestKinds[] = {TNestKind::Objects, TNestKind::Lists, TNestKind::Collections,
                               TNestKind::ObjectsAndLists};

class TNestingTest : public ::testing::TestWithParam<TNestKind> {};

TEST_P(TNestingTest, DeepNestingIsRefusedInsteadOfExhaustingTheStack) {
  try {
    // 5000 levels must give a clear error instead of running deep enough to overflow the stack.
    ObjectTextToBinary(NestedText(GetParam(), 5000));
    FAIL() << "text accepted";
  } catch (const EDescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
  }
  try {
    ObjectBinaryToText(NestedBinary(GetParam(), 5000));
    FAIL() << "binary accepted";
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
  }
}

TEST_P(TNestingTest, OneCountCoversObjectsListsAndCollections) {
  // 300 levels of one kind, or of objects and lists together, are too many;
  // 200 convert both ways.
  EXPECT_THROW(ObjectTextToBinary(NestedText(GetParam(), 300)), EDescriptionError);
  EXPECT_THROW(ObjectBinaryToText(NestedBinary(GetParam(), 300)), EReadError);
  const Bytes binary = NestedBinary(GetParam(), 200);
  EXPECT_EQ(ObjectTextToBinary(NestedText(GetParam(), 200)).Data, binary);
  // Checks that 200 levels also survive binary to text to binary.
  EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(binary)).Data, binary);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TNestingTest, ::testing::ValuesIn(NestKinds));

}  // namespace
