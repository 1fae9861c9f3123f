#include "TColor.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "ClassLibError.h"
#include "SysUtils.h"

namespace {

// The classic desktop scheme ("Windows Standard"), indexed by system colour
// index, as $00BBGGRR. Indices 25 and above 30 are unused and give black.
constexpr uint32_t ClassicScheme[31] = {
    0xC8D0D4,  // 0 scroll bar (212,208,200)
    0xA56E3A,  // 1 desktop background (58,110,165)
    0x6A240A,  // 2 active caption (10,36,106)
    0x808080,  // 3 inactive caption
    0xC8D0D4,  // 4 menu
    0xFFFFFF,  // 5 window
    0x000000,  // 6 window frame
    0x000000,  // 7 menu text
    0x000000,  // 8 window text
    0xFFFFFF,  // 9 caption text
    0xC8D0D4,  // 10 active border
    0xC8D0D4,  // 11 inactive border
    0x808080,  // 12 application workspace
    0x6A240A,  // 13 highlight (10,36,106)
    0xFFFFFF,  // 14 highlight text
    0xC8D0D4,  // 15 button face (212,208,200)
    0x808080,  // 16 button shadow
    0x808080,  // 17 grey text
    0x000000,  // 18 button text
    0xC8D0D4,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x404040,  // 21 3-D dark shadow
    0xC8D0D4,  // 22 3-D light
    0x000000,  // 23 tooltip text
    0xE1FFFF,  // 24 tooltip background (255,255,225)
    0x000000,  // 25 unused
    0x800000,  // 26 hot-tracked item (0,0,128)
    0xF0CAA6,  // 27 active caption gradient (166,202,240)
    0xC0C0C0,  // 28 inactive caption gradient
    0x6A240A,  // 29 menu highlight (the highlight colour in the classic scheme)
    0xC8D0D4,  // 30 menu bar
};

struct TColorName {
  TColor Color;
  const char* Name;
};

constexpr TColorName ColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

}  // namespace

bool IsSystemColor(TColor Color) {
  return (ColorBits(Color) & 0xFF000000u) == 0xFF000000u;
}

uint32_t ColorToRGB(TColor Color) {
  if (!IsSystemColor(Color)) return ColorBits(Color);
  uint32_t index = ColorBits(Color) & 0xFFu;
  if (index >= sizeof(ClassicScheme) / sizeof(ClassicScheme[0])) return 0;
  return ClassicScheme[index];
}

bool IdentToColor(const std::string& Ident, TColor& Color) {
  for (const TColorName& n : ColorNames)
    if (SameText(Ident, n.Name)) {
      Color = n.Color;
      return true;
    }
  return false;
}

bool ColorToIdent(TColor Color, std::string& Ident) {
  for (const TColorName& n : ColorNames)
    if (n.Color == Color) {
      Ident = n.Name;
      return true;
    }
  return false;
}

TColor StringToColor(const std::string& Text) {
  TColor named;
  if (IdentToColor(Text, named)) return named;
  if (!Text.empty()) {
    const char* begin = Text.c_str();
    char* end = nullptr;
    long long value;
    if (Text[0] == '$')
      value = std::strtoll(begin + 1, &end, 16);
    else
      value = std::strtoll(begin, &end, 10);
    if (end != nullptr && *end == '\0' && end != begin + (Text[0] == '$' ? 1 : 0) &&
        value >= -2147483648LL && value <= 0xFFFFFFFFLL)
      return ColorFromBits(static_cast<uint32_t>(value));
  }
  throw EConvertError("'" + Text + "' is not a valid colour");
}
