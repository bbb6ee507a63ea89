// Glyph layouts, cell fitting and the drawn digits of the font converter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_fit.h"
#include "drawn_digits.h"
#include "layout.h"
#include "raster.h"

namespace {

using fontconv::Layout;

// A bitmap from rows of '#' (set) and '.' (clear).
tools::Bitmap picture(const std::vector<std::string>& rows) {
  tools::Bitmap b(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) b.set(x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#');
  return b;
}

struct BitCase {
  Layout layout;
  int w, h, x, y;
  std::size_t byte;
  std::uint8_t value;
};

// One set pixel lands in exactly one byte and bit of each layout.
TEST(FontsGlyphLayout, SinglePixelPositions) {
  const BitCase cases[] = {
      // columns: ceil(h/8) bytes a column, top byte first, bit 7 the upper pixel
      {Layout::columns, 6, 12, 0, 0, 0, 0x80},
      {Layout::columns, 6, 12, 1, 9, 3, 0x40},    // column 1, second byte, row 9
      {Layout::columns, 6, 12, 5, 11, 11, 0x10},  // last row of a 12-high column: bit 4
      {Layout::columns, 12, 24, 2, 23, 8, 0x01},  // 3 bytes a column
      // rows: ceil(w/8) bytes a row, bit 7 the leftmost pixel
      {Layout::rows, 16, 16, 0, 0, 0, 0x80},
      {Layout::rows, 16, 16, 9, 2, 5, 0x40},
      {Layout::rows, 24, 24, 23, 1, 5, 0x01},
      {Layout::rows, 8, 16, 7, 15, 15, 0x01},
      // pages: 8-row pages from the top, a byte a column, bit 0 the top row
      {Layout::pages, 8, 16, 0, 0, 0, 0x01},
      {Layout::pages, 8, 16, 3, 10, 11, 0x04},
      {Layout::pages, 16, 16, 15, 7, 15, 0x80},
      {Layout::pages, 16, 16, 0, 8, 16, 0x01},
  };
  for (const auto& c : cases) {
    tools::Bitmap b(c.w, c.h);
    b.set(c.x, c.y);
    const auto bytes = fontconv::pack(b, c.layout);
    SCOPED_TRACE(std::string(fontconv::layout_name(c.layout)) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
    ASSERT_EQ(bytes.size(), fontconv::packed_size(c.layout, c.w, c.h));
    for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], i == c.byte ? c.value : 0) << "byte " << i;
  }
}

TEST(FontsGlyphLayout, UnpackInvertsPackForEverySize) {
  for (Layout layout : {Layout::columns, Layout::rows, Layout::pages}) {
    for (auto [w, h] : {std::pair{6, 12}, {8, 16}, {12, 24}, {16, 16}, {24, 48}, {12, 12}}) {
      tools::Bitmap b(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.set(x, y, (x * 7 + y * 3 + x * y) % 5 < 2);
      const auto bytes = fontconv::pack(b, layout);
      EXPECT_EQ(fontconv::unpack(bytes.data(), w, h, layout), b) << fontconv::layout_name(layout) << " " << w << "x" << h;
    }
  }
}

// The bytes of a known picture, column by column: an 'A'-like glyph in a
// 6x12 cell. The second byte of each column holds rows 8-11 in bits 7-4.
TEST(FontsGlyphLayout, ColumnBytesOfAKnownGlyph) {
  const auto a = picture({
      "..#...",
      ".#.#..",
      "#...#.",
      "#...#.",
      "#####.",
      "#...#.",
      "#...#.",
      "#...#.",
      "#...#.",
      "......",
      "......",
      "######",
  });
  const std::vector<std::uint8_t> expected = {
      0x3f, 0x90,  // column 0: rows 2-8, and row 11
      0x48, 0x10,  // column 1: rows 1, 4; row 11
      0x88, 0x10,  // column 2: rows 0, 4; row 11
      0x48, 0x10,
      0x3f, 0x90,
      0x00, 0x10,  // column 5: row 11 only
  };
  EXPECT_EQ(fontconv::pack(a, Layout::columns), expected);
}

TEST(FontsGlyphLayout, RealFontGlyphReadsBackInEveryLayout) {
  std::string err;
  auto font = fontconv::Font::open(std::string(FONT_MISC_DIR) + "/8x16.pcf.gz", 0, {16, -1}, &err);
  ASSERT_TRUE(font) << err;
  fontconv::Placement p;
  p.cell_width = 8;
  p.cell_height = 16;
  const auto a = font->cell('A', p);
  ASSERT_TRUE(a);
  EXPECT_GT(a->count_set(), 20);
  // 'A' is symmetric about its middle in this font except for one column:
  // enough that its left and right halves both carry ink.
  int left = 0, right = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) (x < 4 ? left : right) += a->get(x, y);
  EXPECT_GT(left, 5);
  EXPECT_GT(right, 5);
  for (Layout layout : {Layout::columns, Layout::rows, Layout::pages})
    EXPECT_EQ(fontconv::unpack(fontconv::pack(*a, layout).data(), 8, 16, layout), *a);
  EXPECT_FALSE(font->cell(U'中', p)) << "a character the font lacks gives no cell";
}

// A set whose ink sits one row low is moved up; one odd glyph does not
// move the others.
TEST(FontsCellFit, ChoosesTheShiftThatLosesLeastInk) {
  const int m = fontconv::kFitMargin;
  auto glyph = [&](int top, int bottom) {
    tools::Bitmap b(8 + 2 * m, 8 + 2 * m);
    b.fill_rect(m + 1, m + top, m + 7, m + bottom + 1);
    return b;
  };
  fontconv::FitHistogram low(8, 8, m);
  for (int i = 0; i < 10; ++i) low.add(glyph(1, 8));  // rows 1..8 of an 8-row cell
  EXPECT_EQ(low.best().dy, -1);
  EXPECT_EQ(low.best().dx, 0);
  EXPECT_EQ(fontconv::crop(glyph(1, 8), low.best(), 8, 8, m).count_set(), 6 * 8);

  fontconv::FitHistogram fits(8, 8, m);
  for (int i = 0; i < 10; ++i) fits.add(glyph(0, 7));
  fits.add(glyph(3, 10));  // one glyph hanging below the cell
  EXPECT_EQ(fits.best().dy, 0);
}

TEST(FontsDrawnDigits, SevenSegmentShapes) {
  const auto eight = fontconv::drawn_glyph(8);
  for (int d = 0; d < 10; ++d) {
    const auto g = fontconv::drawn_glyph(d);
    EXPECT_EQ(g.width(), 32);
    EXPECT_GT(g.count_set(), 60) << d;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (g.get(x, y)) {
          ASSERT_TRUE(eight.get(x, y)) << "digit " << d << " has a pixel outside the segments of 8";
        }
  }
  // 1 lights only the right-hand segments; the minus is the middle one of 8.
  const auto one = fontconv::drawn_glyph(1);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_FALSE(one.get(x, y));
  const auto minus = fontconv::drawn_glyph(14);
  EXPECT_GT(minus.count_set(), 20);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (minus.get(x, y)) {
        EXPECT_TRUE(y >= 12 && y <= 19 && eight.get(x, y));
      }
  // Every glyph is its own, and there is none past the fifteenth.
  for (int a = 0; a < fontconv::kDrawnGlyphs; ++a)
    for (int b = a + 1; b < fontconv::kDrawnGlyphs; ++b) EXPECT_NE(fontconv::drawn_glyph(a), fontconv::drawn_glyph(b));
  EXPECT_TRUE(fontconv::drawn_glyph(15).blank());
  EXPECT_TRUE(fontconv::drawn_glyph(-1).blank());
}

}  // namespace
