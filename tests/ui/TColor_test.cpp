/*
 * Tests the colour table in both directions: names to values and back, resolution of plain and
 * system colours to RGB, and how sentinel and out-of-range values resolve. StringToColor accepts
 * names, decimal numbers and $-prefixed hex. Any other string raises EConvertError with the input
 * in its message.
 */
#include "TColor.h"

#include <gtest/gtest.h>

#include "ClassLibError.h"

namespace {

TEST(Color, NamesAndSystemColoursResolve) {
  struct {
    const char* Name;
    TColor Value;
    uint32_t Rgb;
  } const cases[] = {
      {"clBlack", 0, 0},
      {"clSilver", 0xC0C0C0, 0xC0C0C0},
      {"clSkyBlue", 0xF0CAA6, 0xF0CAA6},
      {"clMoneyGreen", 0xC0DCC0, 0xC0DCC0},
      {"clBtnFace", ColorFromBits(0xFF00000F), 0xF0F0F0},
      {"clWindow", ColorFromBits(0xFF000005), 0xFFFFFF},
      {"clWindowText", ColorFromBits(0xFF000008), 0x000000},
      {"clMenuHighlight", ColorFromBits(0xFF00001D), 0xFF9933},  // (51,153,255)
      {"clHighlight", ColorFromBits(0xFF00000D), 0xD77800},      // (0,120,215)
      {"cl3DLight", ColorFromBits(0xFF000016), 0xE3E3E3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts at 1, not 0, so a lookup that reports success without writing fails for clBlack.
    TColor v = 1;
    ASSERT_TRUE(IdentToColor(c.Name, v));
    EXPECT_EQ(v, c.Value);
    EXPECT_EQ(ColorToRGB(v), c.Rgb);
    std::string back;
    ASSERT_TRUE(ColorToIdent(v, back));
    EXPECT_EQ(back, c.Name);
  }
  // clNone is not a colour to draw with: it resolves to itself.
  EXPECT_EQ(ColorToRGB(clNone), 0x1FFFFFFFu);
  // An unknown system index resolves to black rather than reading past the table.
  EXPECT_EQ(ColorToRGB(ColorFromBits(0xFF0000FF)), 0u);
}

TEST(Color, StringsAreNamesOrNumbersAndAnythingElseIsAnError) {
  EXPECT_EQ(StringToColor("clRed"), clRed);
  // 27293 in decimal is 0x6A9D: 6 * 4096 + 10 * 256 + 9 * 16 + 13.
  EXPECT_EQ(StringToColor("27293"), 0x6A9D);
  EXPECT_EQ(StringToColor("$0082BF"), 0x0082BF);
  // -16777201 read as a signed 32-bit value has the bits 0xFF00000F, the same value the table
  // gives clBtnFace.
  EXPECT_EQ(StringToColor("-16777201"), clBtnFace);
  for (const char* bad : {"", "clPink", "12abc", "$", "$1FFFFFFFFF"}) {
    SCOPED_TRACE(bad);
    try {
      StringToColor(bad);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos);
    }
  }
}

}  // namespace
