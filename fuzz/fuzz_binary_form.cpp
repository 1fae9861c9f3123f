// Binary form of a description: the reader's value walk and the conversion to
// text.
//
// A stream that converts to text gives a text that reads back, and the binary
// form read back converts to the same text.
#include "ClassLibError.h"
#include "FuzzKit.h"
#include "TFiler.h"
#include "TTextForm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::vector<uint8_t> bytes = fuzzkit::AsBytes(Data, Size);
  // The loader checks each property value with SkipValue before reading it.
  try {
    TReader reader(bytes);
    while (reader.Position() < reader.Size()) {
      const size_t before = reader.Position();
      reader.SkipValue();
      fuzzkit::Check(reader.Position() > before, "SkipValue consumed nothing");
      fuzzkit::Check(reader.Position() <= reader.Size(), "SkipValue went past the end");
    }
  } catch (const EClassLibError&) {
  }

  std::string text;
  try {
    text = ObjectBinaryToText(bytes);
  } catch (const EClassLibError&) {
    return 0;
  }
  TObjectBinary binary;
  try {
    binary = ObjectTextToBinary(text);
  } catch (const EClassLibError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fuzzkit::Fail("text written by the converter does not read back");
  }
  std::string again;
  try {
    again = ObjectBinaryToText(binary.Data);
  } catch (const EClassLibError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fuzzkit::Fail("binary form read from converted text does not convert again");
  }
  fuzzkit::Check(again == text, "binary round trip changed the text");
  return 0;
}
