#include "MainFormDescriptions.h"

#include <cstddef>

// Generated at build time from the .dfm files (ovt_embed_description).
extern const char MainFormSerialText[];
extern const std::size_t MainFormSerialTextSize;
extern const char MainFormSerialAsioText[];
extern const std::size_t MainFormSerialAsioTextSize;

const char* MainFormSerialDescription() { return MainFormSerialText; }
const char* MainFormSerialAsioDescription() { return MainFormSerialAsioText; }
