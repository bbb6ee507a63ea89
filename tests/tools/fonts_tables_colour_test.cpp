// The generated glyph tables of the colour panel and the OLED, as linked
// into the firmware: keys, terminators, layouts of real glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "colour/font.h"
#include "key_file.h"
#include "layout.h"
#include "oled/oledfont.h"

namespace {

using fontconv::Layout;

// The keys of a key file as GBK byte pairs, through iconv.
std::vector<std::pair<unsigned char, unsigned char>> keys_of(const std::string& file) {
  const auto gbk = fonts_test::gbk_key_file(std::string(FONTS_KEYS_DIR) + "/" + file);
  EXPECT_TRUE(gbk) << file;
  std::vector<std::pair<unsigned char, unsigned char>> keys;
  for (std::size_t i = 0; gbk && i + 1 < gbk->size(); i += 2)
    keys.emplace_back(static_cast<unsigned char>((*gbk)[i]), static_cast<unsigned char>((*gbk)[i + 1]));
  return keys;
}

bool blank(const unsigned char* p, std::size_t n) {
  return std::all_of(p, p + n, [](unsigned char b) { return b == 0; });
}

template <typename Record>
void expect_keys(const Record* table, std::size_t glyphs, const std::string& file) {
  const auto keys = keys_of(file);
  ASSERT_EQ(keys.size(), glyphs) << file;
  for (std::size_t i = 0; i < glyphs; ++i) {
    EXPECT_EQ(table[i].Index[0], keys[i].first) << "entry " << i + 1;
    EXPECT_EQ(table[i].Index[1], keys[i].second) << "entry " << i + 1;
    EXPECT_FALSE(blank(table[i].Msk, sizeof table[i].Msk)) << "entry " << i + 1 << " has no ink";
  }
  EXPECT_TRUE(blank(table[glyphs].Index, 2));
  EXPECT_TRUE(blank(table[glyphs].Msk, sizeof table[glyphs].Msk));
}

TEST(FontsColourTables, ChineseKeysInTableOrderThenTheZeroEntry) {
  expect_keys(hz16, 58, "fonts_colour_hz16.txt");
  expect_keys(hz24, 9, "fonts_colour_hz24.txt");
  // A few keys by their bytes: 中 at entry 55, 测 at 7 and again at 57.
  EXPECT_EQ(hz16[54].Index[0], 0xD6);
  EXPECT_EQ(hz16[54].Index[1], 0xD0);
  EXPECT_EQ(hz16[6].Index[0], 0xB2);
  EXPECT_EQ(hz16[6].Index[1], 0xE2);
  EXPECT_EQ(std::memcmp(hz16[56].Index, hz16[6].Index, 2), 0);
}

// Repeated keys carry different drawings, so the lookup's choice among
// them shows: 测 of entry 7 is not that of 57, 技 of entry 52 not that of 3.
TEST(FontsColourTables, RepeatedKeysAreDrawnApart) {
  EXPECT_NE(std::memcmp(hz16[6].Msk, hz16[56].Msk, 32), 0);
  EXPECT_NE(std::memcmp(hz16[2].Msk, hz16[51].Msk, 32), 0);
  EXPECT_EQ(std::memcmp(hz16[2].Index, hz16[51].Index, 2), 0);
}

TEST(FontsColourTables, AsciiColumnsTopByteFirst) {
  // Space is blank, every other printable character has ink.
  EXPECT_TRUE(blank(asc2_1206[0], 12));
  EXPECT_TRUE(blank(asc2_1608[0], 16));
  EXPECT_TRUE(blank(asc2_2412[0], 36));
  for (int c = 1; c < 95; ++c) {
    EXPECT_FALSE(blank(asc2_1206[c], 12)) << c;
    EXPECT_FALSE(blank(asc2_1608[c], 16)) << c;
    EXPECT_FALSE(blank(asc2_2412[c], 36)) << c;
  }
  // In the 12-row font the low four bits of each column's second byte carry no pixels.
  for (int c = 0; c < 95; ++c)
    for (int col = 0; col < 6; ++col) EXPECT_EQ(asc2_1206[c][2 * col + 1] & 0x0F, 0) << c;
  // '_' lies along the bottom: only the last byte of a column has ink, in
  // its low bits; '^' only in the top byte, in its high bits.
  const int under = '_' - 0x20, caret = '^' - 0x20;
  for (int col = 0; col < 8; ++col) {
    EXPECT_EQ(asc2_1608[under][2 * col], 0);
    EXPECT_EQ(asc2_1608[caret][2 * col + 1], 0);
    EXPECT_EQ(asc2_1608[caret][2 * col] & 0x0F, 0);
  }
  EXPECT_NE(asc2_1608[under][1] & 0x0F, 0);
  // 'A' read back column by column: an apex near the middle top, two legs to the bottom.
  const auto a = fontconv::unpack(asc2_2412['A' - 0x20], 12, 24, Layout::columns);
  int top_row = 24;
  for (int y = 0; y < 24 && top_row == 24; ++y)
    for (int x = 0; x < 12; ++x)
      if (a.get(x, y)) top_row = y;
  int apex_x = -1;
  for (int x = 0; x < 12; ++x)
    if (a.get(x, top_row)) apex_x = x;
  EXPECT_GE(apex_x, 4);
  EXPECT_LE(apex_x, 7);
  int bottom_ink = 0;
  for (int y = 14; y < 20; ++y) bottom_ink += a.get(1, y) + a.get(2, y) + a.get(9, y) + a.get(10, y);
  EXPECT_GT(bottom_ink, 4);
}

// Chinese records row by row, bit 7 leftmost: 中's vertical stroke is a
// middle column set in (nearly) every row, its left edge empty.
TEST(FontsColourTables, ChineseRowsBitSevenLeftmost) {
  const auto zhong = fontconv::unpack(hz16[54].Msk, 16, 16, Layout::rows);
  int best = 0, best_x = -1;
  for (int x = 0; x < 16; ++x) {
    int n = 0;
    for (int y = 0; y < 16; ++y) n += zhong.get(x, y);
    if (n > best) best = n, best_x = x;
  }
  EXPECT_GE(best, 14);
  EXPECT_GE(best_x, 6);
  EXPECT_LE(best_x, 9);
}

TEST(FontsOledTables, PagesBitZeroOnTop) {
  // '_' sits low in the lower page (high bits), '^' high in the upper page (low bits).
  const unsigned char* under = F8X16 + ('_' - 0x20) * 16;
  const unsigned char* caret = F8X16 + ('^' - 0x20) * 16;
  EXPECT_TRUE(blank(under, 8));
  EXPECT_TRUE(blank(caret + 8, 8));
  int bottom = 0;
  for (int i = 8; i < 16; ++i) bottom += under[i] != 0 && (under[i] & 0x0F) == 0;
  EXPECT_GE(bottom, 6);
  int top = 0;
  for (int i = 0; i < 8; ++i) top += caret[i] != 0 && (caret[i] & 0xF0) == 0;
  EXPECT_GE(top, 3);
  EXPECT_TRUE(blank(F8X16, 16)) << "space";
  // Hzk: glyph n in rows 2n and 2n+1, 16 bytes each; bytes 16..31 zero.
  for (int row = 0; row < 12; ++row) {
    EXPECT_TRUE(blank(Hzk[row] + 16, 16)) << row;
    EXPECT_FALSE(blank(Hzk[row], 16)) << row;
  }
  // 云 read back from its two page rows: its top stroke lies in the upper
  // page, its long base stroke in the lower one.
  std::vector<unsigned char> yun(Hzk[0], Hzk[0] + 16);
  yun.insert(yun.end(), Hzk[1], Hzk[1] + 16);
  const auto g = fontconv::unpack(yun.data(), 16, 16, Layout::pages);
  auto longest_row = [&](int y0, int y1) {
    int best = 0;
    for (int y = y0; y < y1; ++y) {
      int n = 0;
      for (int x = 0; x < 16; ++x) n += g.get(x, y);
      best = std::max(best, n);
    }
    return best;
  };
  EXPECT_GE(longest_row(0, 5), 8);
  EXPECT_GE(longest_row(9, 16), 10);
}

}  // namespace
