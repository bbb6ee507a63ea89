// The menu screen and the order of the show behind it, with every screen it
// calls replaced by a recorder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "demo_menu.h"
#include "lcd.h"

namespace {
// Shared log of the recorders below: one string per call, in call order. It is a global, so a test
// must clear it before calling the menu.
std::vector<std::string> g_calls;

// Puts a space before each value, so {16, 4} gives " 16 4" and results can be appended to a name
// or to each other without separators.
std::string args(std::initializer_list<unsigned> values) {
  std::string s;
  for (unsigned v : values) s += " " + std::to_string(v);
  return s;
}

std::string hex(const char* str) {
  std::string s;
  char buf[4];
  // Without the cast, a signed char such as D1h would widen to ffffffd1 and be cut to "fff" by the
  // four-byte buffer.
  for (const char* p = str; *p; p++) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(*p));
    s += buf;
  }
  return s;
}
}  // namespace

extern "C" {
void LCD_Clear(u16 color) { g_calls.push_back("clear" + args({color})); }
void Draw_Font16B(u16 x, u16 y, u16 color, const char* str) {
  g_calls.push_back("text16" + args({x, y, color}) + " " + str);
}
void Draw_Font24B(u16 x, u16 y, u16 color, const char* str) {
  g_calls.push_back("text24" + args({x, y, color}) + " " + str);
}
void DisplayButtonUp(u16 x1, u16 y1, u16 x2, u16 y2) { g_calls.push_back("button" + args({x1, y1, x2, y2})); }
// Returns at once, so the menu's 2000 ms pause is checked without being waited for.
void delay_ms(u16 nms) { g_calls.push_back("wait" + args({nms})); }
void Color_Test(void) { g_calls.push_back("Color_Test"); }
void Font_Test(void) { g_calls.push_back("Font_Test"); }
void GBK_LibFont_Test(void) { g_calls.push_back("GBK_LibFont_Test"); }
void Show_Picture(void) { g_calls.push_back("Show_Picture"); }
}

TEST(Menu, ButtonsLabelsAndAddressesThenEveryTestScreenInOrder) {
  g_calls.clear();
  Demo_Menu();
  const std::string magenta = args({MAGENTA}), blue = args({BLUE}), red = args({RED});
  const std::vector<std::string> expected = {
      "clear" + args({GRAY0}),
      "text24" + args({16, 4}) + magenta + " Tarvik-青岚创新",
      "text24" + args({48, 32}) + magenta + " 液晶屏测试",
      "button" + args({16, 64, 224, 88}),
      "text16" + args({48, 68}) + blue + " 1: 颜色填充测试",
      "button" + args({16, 104, 224, 128}),
      "text16" + args({48, 108}) + blue + " 2: 文字显示测试",
      "button" + args({16, 144, 224, 168}),
      "text16" + args({48, 148}) + blue + " 3: 图片显示测试",
      "text16" + args({16, 180}) + red + " F: " LCD_WEB_ADDRESS_1,
      "text16" + args({16, 196}) + red + " F: " LCD_WEB_ADDRESS_2,
      "wait 2000",
      "Color_Test",
      "Font_Test",
      "GBK_LibFont_Test",
      "Show_Picture",
  };
  // Compares the whole log, so a missing, extra or swapped call fails too.
  EXPECT_EQ(g_calls, expected);
  // The labels are GBK on the wire: 颜色填充测试 is D1D5 C9AB CCEE B3E4 B2E2 CAD4.
  ASSERT_GT(g_calls.size(), 4u);
  // Entry 4 is the first button's label. The comparison above would also hold if both sources
  // shared another encoding; this one pins the bytes.
  EXPECT_NE(hex(g_calls[4].c_str()).find("d1d5c9abcceeb3e4b2e2cad4"), std::string::npos) << g_calls[4];
}
