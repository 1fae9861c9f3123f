// The class library's track-bar enumerations, shared by every track bar.
#pragma once

#include <cstdint>

enum TTickStyle : uint8_t { tsNone, tsAuto, tsManual };
enum TTickMark : uint8_t { tmBottomRight, tmTopLeft, tmBoth };
enum TTrackBarOrientation : uint8_t { trHorizontal, trVertical };
