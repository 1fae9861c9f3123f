// Text form of a description: conversion to the binary form and back.
//
// Whatever text the converter accepts, the binary form converts back to text
// and that text reads again to the same binary form (text never produces the
// value types that have no exact text form).
#include "ClassLibError.h"
#include "FuzzKit.h"
#include "TTextForm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TObjectBinary binary;
  try {
    binary = ObjectTextToBinary(fuzzkit::AsText(Data, Size));
  } catch (const EClassLibError&) {
    return 0;
  }
  std::string text;
  try {
    text = ObjectBinaryToText(binary.Data);
  } catch (const EClassLibError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fuzzkit::Fail("accepted text gives a binary form that does not convert back to text");
  }
  TObjectBinary again;
  try {
    again = ObjectTextToBinary(text);
  } catch (const EClassLibError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fuzzkit::Fail("text written by the converter does not read back");
  }
  fuzzkit::Check(again.Data == binary.Data, "text round trip changed the binary form");
  return 0;
}
