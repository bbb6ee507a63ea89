// The C++ definitions fontconv emits.
#include <gtest/gtest.h>

#include "glyph_table.h"

namespace {

using fontconv::Glyph;
using fontconv::Layout;
using fontconv::Shape;
using fontconv::TableFormat;

// Checks the glyph table emitter in its two outputs, the C++ definition as text and the raw bytes,
// for the record, flat and page-row shapes. The tests share a pair of keyed glyphs with one set
// pixel each, at opposite corners, so the first and last pixel of a table can be located exactly.
// The last test covers glyph sets for which no definition may be produced.
std::vector<Glyph> two_keyed(int w, int h) {
  tools::Bitmap a(w, h), b(w, h);
  a.set(0, 0);
  b.set(w - 1, h - 1);
  return {{"one", 0xB2, 0xE2, a}, {"two", 0xCA, 0xD4, b}};
}

TEST(FontsGlyphTable, RecordsWithTerminator) {
  TableFormat format;
  format.name = "hz16";
  format.type = "typFNT_GB16";
  format.shape = Shape::records;
  format.layout = Layout::rows;
  format.terminator = true;
  std::string err;
  const auto def = fontconv::table_definition(format, two_keyed(16, 16), &err);
  ASSERT_TRUE(def) << err;
  // The array length counts the terminator: two glyphs plus one zero entry make 3.
  EXPECT_NE(def->find("extern \"C\" CONST_TABLE const typFNT_GB16 hz16[3] = {"), std::string::npos) << *def;
  EXPECT_NE(def->find("{{0xb2, 0xe2},"), std::string::npos);
  EXPECT_NE(def->find("{{0x00, 0x00}, {0}}"), std::string::npos);
  // A record is 2 key bytes plus 16 rows of 2 bytes, 34 in all, and three records take 102.
  EXPECT_NE(def->find("static_assert(sizeof(hz16) == 102"), std::string::npos);

  const auto bytes = fontconv::table_bytes(format, two_keyed(16, 16));
  ASSERT_EQ(bytes.size(), 102u);
  EXPECT_EQ(bytes[0], 0xB2);
  EXPECT_EQ(bytes[2], 0x80);              // first glyph: top-left pixel
  // Skips the first record (34) and the second key (2) to reach the last of 32 glyph bytes, index
  // 67. Bit 0 is the rightmost pixel.
  EXPECT_EQ(bytes[34 + 2 + 31], 0x01);    // second glyph: bottom-right pixel
  for (std::size_t i = 68; i < 102; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(FontsGlyphTable, FlatTableEndsInOneZeroByte) {
  TableFormat format;
  format.name = "asc16";
  format.shape = Shape::flat;
  format.layout = Layout::rows;
  format.terminator = true;
  auto glyphs = two_keyed(8, 16);
  const auto bytes = fontconv::table_bytes(format, glyphs);
  // Flat tables carry no keys: two 8x16 glyphs take 16 bytes each, and the terminator adds a
  // single byte, giving 33.
  EXPECT_EQ(bytes.size(), 33u);
  std::string err;
  EXPECT_NE(fontconv::table_definition(format, glyphs, &err)->find("asc16[33]"), std::string::npos);
}

// Page rows: one 8-row page of a glyph per row, padded with zeros.
TEST(FontsGlyphTable, PageRowsArePaddedPages) {
  TableFormat format;
  format.name = "Hzk";
  format.shape = Shape::page_rows;
  format.layout = Layout::pages;
  format.read_only = false;
  format.row_bytes = 32;
  const auto glyphs = two_keyed(16, 16);
  const auto bytes = fontconv::table_bytes(format, glyphs);
  // Each 16-high glyph spans two pages, so two glyphs fill four rows of 32 bytes.
  ASSERT_EQ(bytes.size(), 4u * 32);
  EXPECT_EQ(bytes[0], 0x01);             // glyph 0, upper page, column 0, top row
  // Glyph n starts at row 2n, which puts the lower page of glyph 1 in row 3; bit 7 is the lowest
  // pixel of a page.
  EXPECT_EQ(bytes[3 * 32 + 15], 0x80);   // glyph 1, lower page, column 15, bottom row
  for (int row = 0; row < 4; ++row)
    for (int i = 16; i < 32; ++i) EXPECT_EQ(bytes[static_cast<std::size_t>(row * 32 + i)], 0);
  std::string err;
  const auto def = fontconv::table_definition(format, glyphs, &err);
  ASSERT_TRUE(def) << err;
  EXPECT_NE(def->find("extern \"C\" {\nunsigned char Hzk[4][32] = {"), std::string::npos) << *def;
  EXPECT_EQ(def->find("CONST_TABLE"), std::string::npos) << "RAM data has no flash placement";
}

TEST(FontsGlyphTable, RefusesGlyphsThatDoNotSuitTheShape) {
  std::string err;
  TableFormat records;
  records.name = "t";
  records.type = "rec";
  records.shape = Shape::records;
  auto unkeyed = two_keyed(16, 16);
  // Only the lead byte is removed: half a key is not enough for a record.
  unkeyed[1].lead.reset();
  EXPECT_FALSE(fontconv::table_definition(records, unkeyed, &err));

  TableFormat rows;
  rows.name = "t";
  rows.shape = Shape::page_rows;
  rows.layout = Layout::pages;
  // A page of a 16-wide glyph needs 16 bytes, one per column.
  rows.row_bytes = 8;
  EXPECT_FALSE(fontconv::table_definition(rows, two_keyed(16, 16), &err)) << "rows shorter than a page";

  auto mixed = two_keyed(16, 16);
  mixed[1].cell = tools::Bitmap(8, 16);
  EXPECT_FALSE(fontconv::table_definition(TableFormat{}, mixed, &err));
  EXPECT_FALSE(fontconv::table_definition(TableFormat{}, {}, &err));
}

}  // namespace
