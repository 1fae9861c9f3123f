#include "TColor.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "ClassLibError.h"
#include "SysUtils.h"

namespace {

// The default desktop scheme of current desktops (Windows 10 and later),
// indexed by system colour index, as $00BBGGRR. Indices 25 and above 30 are
// unused and give black.
constexpr uint32_t DesktopScheme[31] = {
    0xC8C8C8,  // 0 scroll bar (200,200,200)
    0x000000,  // 1 desktop background (0,0,0)
    0xD1B499,  // 2 active caption (153,180,209)
    0xDBCDBF,  // 3 inactive caption (191,205,219)
    0xF0F0F0,  // 4 menu (240,240,240)
    0xFFFFFF,  // 5 window (255,255,255)
    0x646464,  // 6 window frame (100,100,100)
    0x000000,  // 7 menu text
    0x000000,  // 8 window text
    0x000000,  // 9 caption text
    0xB4B4B4,  // 10 active border (180,180,180)
    0xFCF7F4,  // 11 inactive border (244,247,252)
    0xABABAB,  // 12 application workspace (171,171,171)
    0xD77800,  // 13 highlight (0,120,215)
    0xFFFFFF,  // 14 highlight text
    0xF0F0F0,  // 15 button face (240,240,240)
    0xA0A0A0,  // 16 button shadow (160,160,160)
    0x6D6D6D,  // 17 grey text (109,109,109)
    0x000000,  // 18 button text
    0x000000,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x696969,  // 21 3-D dark shadow (105,105,105)
    0xE3E3E3,  // 22 3-D light (227,227,227)
    0x000000,  // 23 tooltip text
    0xE1FFFF,  // 24 tooltip background (255,255,225)
    0x000000,  // 25 unused
    0xCC6600,  // 26 hot-tracked item (0,102,204)
    0xEAD1B9,  // 27 active caption gradient (185,209,234)
    0xF2E4D7,  // 28 inactive caption gradient (215,228,242)
    0xFF9933,  // 29 menu highlight (51,153,255)
    0xF0F0F0,  // 30 menu bar (240,240,240)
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
  if (index >= sizeof(DesktopScheme) / sizeof(DesktopScheme[0])) return 0;
  return DesktopScheme[index];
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
