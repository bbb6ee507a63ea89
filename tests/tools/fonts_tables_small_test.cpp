// The generated glyph tables of the small panels (one build per variant).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "drawn_digits.h"
#include "key_file.h"
#include "layout.h"
#include "small/font.h"

namespace {

using fontconv::Layout;

// Each variant's tests carry its name, so both executables can share a directory.
#if defined(FONTS_VARIANT_mini)
constexpr std::size_t kGlyphRecords = 51;
#define SMALL_TABLES FontsMiniTables
#else
constexpr std::size_t kGlyphRecords = 60;
#define SMALL_TABLES FontsSlimTables
#endif

bool blank(const unsigned char* p, std::size_t n) {
  return std::all_of(p, p + n, [](unsigned char b) { return b == 0; });
}

TEST(SMALL_TABLES, Hz16KeysInRecordOrderThenTheTerminator) {
  const auto gbk = fonts_test::gbk_key_file(FONTS_KEYS_FILE);
  ASSERT_TRUE(gbk);
  ASSERT_EQ(gbk->size(), 2 * kGlyphRecords);
  for (std::size_t i = 0; i < kGlyphRecords; ++i) {
    EXPECT_EQ(hz16[i].Index[0], static_cast<unsigned char>((*gbk)[2 * i])) << "record " << i;
    EXPECT_EQ(hz16[i].Index[1], static_cast<unsigned char>((*gbk)[2 * i + 1])) << "record " << i;
    EXPECT_FALSE(blank(hz16[i].Msk, 32)) << "record " << i;
  }
  EXPECT_TRUE(blank(hz16[kGlyphRecords].Index, 2));
  EXPECT_TRUE(blank(hz16[kGlyphRecords].Msk, 32));
  // Records shared by both variants: 测 at 8, 回 (BB D8) at 50.
  EXPECT_EQ(hz16[8].Index[0], 0xB2);
  EXPECT_EQ(hz16[8].Index[1], 0xE2);
  EXPECT_EQ(hz16[50].Index[0], 0xBB);
  EXPECT_EQ(hz16[50].Index[1], 0xD8);
  // 程 (10, 27): the repeat is drawn differently.
  EXPECT_EQ(std::memcmp(hz16[10].Index, hz16[27].Index, 2), 0);
  EXPECT_NE(std::memcmp(hz16[10].Msk, hz16[27].Msk, 32), 0);
}

TEST(SMALL_TABLES, Asc16RowsBitSevenLeftmost) {
  EXPECT_EQ(asc16[1520], 0) << "trailing zero byte";
  EXPECT_TRUE(blank(asc16, 16)) << "space";
  for (int c = 1; c < 95; ++c) EXPECT_FALSE(blank(asc16 + 16 * c, 16)) << c;
  // '|' is one vertical line: the same single-column byte in most rows.
  const unsigned char* bar = asc16 + 16 * ('|' - 0x20);
  int rows = 0;
  for (int i = 0; i < 16; ++i) rows += bar[i] != 0;
  EXPECT_GE(rows, 12);
  // '_' only in the bottom rows; 'L' has its upright at the left: bit 7 or 6.
  EXPECT_TRUE(blank(asc16 + 16 * ('_' - 0x20), 12));
  const unsigned char* ell = asc16 + 16 * ('L' - 0x20);
  EXPECT_NE(ell[6] & 0xE0, 0);
  EXPECT_EQ(ell[6] & 0x07, 0);
}

TEST(SMALL_TABLES, Sz32IsTheDrawnDigitSet) {
  EXPECT_EQ(sz32[1920], 0) << "trailing zero byte";
  for (int g = 0; g < 15; ++g) {
    const auto expected = fontconv::pack(fontconv::drawn_glyph(g), Layout::rows);
    EXPECT_EQ(std::memcmp(sz32 + 128 * g, expected.data(), 128), 0) << fontconv::drawn_glyph_name(g);
  }
}

}  // namespace
