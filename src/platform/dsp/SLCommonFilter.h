// Types shared by the mixer stages.
#pragma once

#include <cstdint>

// Whether a mixer channel holds production back until its input delivered.
enum TSLMixerChannelWaitType : uint8_t { cwNone = 0, cwStart = 1 };
