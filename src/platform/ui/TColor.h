// TColor: 32-bit colour values of the class library.
//
// A colour is $00BBGGRR (red in the low byte), or a system colour when the high
// byte is $FF (the low byte is then the index of the desktop's colour for that
// role). System colours resolve to the fixed values of the default scheme of
// current desktops (Windows 10 and later: light grey faces, white windows, a
// light blue menu highlight), so every pixel the controls draw is the same on
// every machine. The table is in TColor.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PropertyTable.h"

using TColor = int32_t;

constexpr TColor ColorFromBits(uint32_t Bits) {
  return static_cast<TColor>(Bits);
}
constexpr uint32_t ColorBits(TColor Color) {
  return static_cast<uint32_t>(Color);
}
constexpr TColor RGB(uint8_t R, uint8_t G, uint8_t B) {
  return static_cast<TColor>(uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16));
}
constexpr uint8_t GetRValue(uint32_t C) {
  return static_cast<uint8_t>(C & 0xFF);
}
constexpr uint8_t GetGValue(uint32_t C) {
  return static_cast<uint8_t>((C >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(uint32_t C) {
  return static_cast<uint8_t>((C >> 16) & 0xFF);
}

// Named colours.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours: $FF000000 or the role index.
constexpr TColor clSystemColor = ColorFromBits(0xFF000000);
constexpr TColor clScrollBar = ColorFromBits(0xFF000000);
constexpr TColor clBackground = ColorFromBits(0xFF000001);
constexpr TColor clActiveCaption = ColorFromBits(0xFF000002);
constexpr TColor clInactiveCaption = ColorFromBits(0xFF000003);
constexpr TColor clMenu = ColorFromBits(0xFF000004);
constexpr TColor clWindow = ColorFromBits(0xFF000005);
constexpr TColor clWindowFrame = ColorFromBits(0xFF000006);
constexpr TColor clMenuText = ColorFromBits(0xFF000007);
constexpr TColor clWindowText = ColorFromBits(0xFF000008);
constexpr TColor clCaptionText = ColorFromBits(0xFF000009);
constexpr TColor clActiveBorder = ColorFromBits(0xFF00000A);
constexpr TColor clInactiveBorder = ColorFromBits(0xFF00000B);
constexpr TColor clAppWorkSpace = ColorFromBits(0xFF00000C);
constexpr TColor clHighlight = ColorFromBits(0xFF00000D);
constexpr TColor clHighlightText = ColorFromBits(0xFF00000E);
constexpr TColor clBtnFace = ColorFromBits(0xFF00000F);
constexpr TColor clBtnShadow = ColorFromBits(0xFF000010);
constexpr TColor clGrayText = ColorFromBits(0xFF000011);
constexpr TColor clBtnText = ColorFromBits(0xFF000012);
constexpr TColor clInactiveCaptionText = ColorFromBits(0xFF000013);
constexpr TColor clBtnHighlight = ColorFromBits(0xFF000014);
constexpr TColor cl3DDkShadow = ColorFromBits(0xFF000015);
constexpr TColor cl3DLight = ColorFromBits(0xFF000016);
constexpr TColor clInfoText = ColorFromBits(0xFF000017);
constexpr TColor clInfoBk = ColorFromBits(0xFF000018);
constexpr TColor clHotLight = ColorFromBits(0xFF00001A);
constexpr TColor clGradientActiveCaption = ColorFromBits(0xFF00001B);
constexpr TColor clGradientInactiveCaption = ColorFromBits(0xFF00001C);
constexpr TColor clMenuHighlight = ColorFromBits(0xFF00001D);
constexpr TColor clMenuBar = ColorFromBits(0xFF00001E);

// The colour as $00BBGGRR: a system colour is looked up in the desktop scheme
// (an unknown index gives black); any other value is returned as it stands
// (so clNone stays $1FFFFFFF and callers can tell "no colour").
uint32_t ColorToRGB(TColor Color);
bool IsSystemColor(TColor Color);

// "clBlack" <-> clBlack, case-insensitive for reading. A value without a name
// is written as a number.
bool IdentToColor(const std::string& Ident, TColor& Color);
bool ColorToIdent(TColor Color, std::string& Ident);
// A colour written as a name or as a number ("$0082BF", "12500670", "-16777201").
// Raises EConvertError naming the text when it is neither.
TColor StringToColor(const std::string& Text);

// A colour property: stored as the colour's name when it has one, else as an
// integer; reads both forms.
template <class C, class G, class S>
TPropInfo PropColor(const char* Name, G Get, S Set) {
  TPropInfo p;
  p.Name = Name;
  p.Kind = TPropKind::Integer;
  p.Read = [Set](TPersistent& o, TReader& r) {
    TValueType t = r.NextValue();
    TColor value;
    if (t == vaIdent) {
      std::string ident = r.ReadIdent();
      value = StringToColor(ident);
    } else {
      value = static_cast<TColor>(r.ReadInteger());
    }
    (prop_detail::As<C>(o).*Set)(value);
  };
  p.Write = [Get](const TPersistent& o, TWriter& w) {
    TColor value = (prop_detail::As<C>(o).*Get)();
    std::string ident;
    if (ColorToIdent(value, ident))
      w.WriteIdent(ident);
    else
      w.WriteInteger(value);
  };
  return p;
}
