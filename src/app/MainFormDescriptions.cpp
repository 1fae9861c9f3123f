/*
 * Hands out the two embedded window descriptions, as raw zero-terminated text or as strings of
 * their stored sizes.
 */
#include "MainFormDescriptions.h"

const char* MainFormSerialDescription() {
  return EmbeddedMainFormSerial;
}
const char* MainFormSerialAsioDescription() {
  return EmbeddedMainFormSerialAsio;
}

std::string MainFormSerialText() {
  // The stored size, not the trailing 0, ends the string.
  return std::string(EmbeddedMainFormSerial, EmbeddedMainFormSerialSize);
}
std::string MainFormSerialAsioText() {
  return std::string(EmbeddedMainFormSerialAsio, EmbeddedMainFormSerialAsioSize);
}
