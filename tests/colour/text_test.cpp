// Text layout on the panel, against the hand-made tables of fixture_fonts.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Text.h"
#include "driver_fixture.h"
#include "fixture_fonts.h"
#include "font.h"

namespace {

constexpr int kInk = RED;
constexpr int kBack = WHITE;

// Pixels of the w x h block at (x, y) that are not `colour`.
int not_colour(const wire::Picture& p, int x, int y, int w, int h, int colour) {
  int n = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) n += p.at(i, j) != colour;
  return n;
}

// The fixture's Chinese glyphs spell their entry number in the top row's first 8 pixels.
int entry_at(const wire::Picture& p, int x, int y) {
  int n = 0;
  for (int i = 0; i < 8; ++i) n = n << 1 | (p.at(x + i, y) == kInk);
  return n;
}

class Text : public Driver {
 protected:
  void show(int x, int y, int w, int h, const char* s, int size, int mode) {
    Show_Str(static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(w), static_cast<u16>(h), s,
             static_cast<u8>(size), kInk, static_cast<u8>(mode));
  }
};

TEST_F(Text, FixtureMatchesItsDescription) {
  ASSERT_EQ(std::memcmp(asc2_1608['A' - 0x20], fixture::kGlyphA, 16), 0);
  ASSERT_EQ(hz16[6].Msk[0], 7);
}

TEST_F(Text, OpaqueCellPaintsBackgroundTransparentOnlyTheSetBits) {
  Draw_Font16B(0, 0, kInk, "A");
  auto p = picture();
  EXPECT_EQ(p.written(), 8 * 16);
  // Columns run top to bottom from bit 7: column 0 has its ends, column 7 is full.
  EXPECT_EQ(p.at(0, 0), kInk);
  EXPECT_EQ(p.at(0, 15), kInk);
  EXPECT_EQ(p.at(0, 1), kBack);
  EXPECT_EQ(not_colour(p, 7, 0, 1, 16, kInk), 0);
  EXPECT_EQ(not_colour(p, 1, 0, 6, 16, kBack), 0);

  fake_chip::board().clear_frames();
  show(0, 0, 240, 240, "A", 16, 1);
  p = picture();
  EXPECT_EQ(p.written(), 18);
  EXPECT_EQ(p.count(kInk), 18);
}

TEST_F(Text, AsciiCellSizesAndTheUnusedNibbleOfTheSmallFont) {
  struct {
    int size, w, h;
  } cases[] = {{12, 6, 12}, {16, 8, 16}, {24, 12, 24}};
  for (auto c : cases) {
    SCOPED_TRACE(c.size);
    fake_chip::board().clear_frames();
    LCD_ShowChar(10, 10, 'B', static_cast<u8>(c.size), kInk, 1);  // a full block in the fixture
    // In the 12-pixel font the low four bits of every second column byte are set and never drawn.
    EXPECT_TRUE(picture().only_rect(10, 10, 10 + c.w - 1, 10 + c.h - 1, kInk));
  }
  fake_chip::board().clear_frames();
  LCD_ShowChar(10, 10, 'B', 20, kInk, 0);
  EXPECT_TRUE(events().empty());
}

TEST_F(Text, ShowCharStopsAtThePanelsBottomAndRightEdges) {
  LCD_ShowChar(0, kGlassH - 16, 'B', 16, kInk, 0);  // last row on the panel's last row: drawn whole
  EXPECT_TRUE(picture().only_rect(0, kGlassH - 16, 7, kGlassH - 1, kInk));

  fake_chip::board().clear_frames();
  LCD_ShowChar(0, kGlassH - 5, 'B', 16, kInk, 0);  // only the visible part of the first column
  EXPECT_TRUE(picture().only_rect(0, kGlassH - 5, 0, kGlassH - 1, kInk));
  EXPECT_EQ(wire::points(events())->size(), 5u);

  fake_chip::board().clear_frames();
  LCD_ShowChar(kGlassW - 3, 0, 'B', 16, kInk, 0);  // three columns fit
  EXPECT_TRUE(picture().only_rect(kGlassW - 3, 0, kGlassW - 1, 15, kInk));
}

TEST_F(Text, LinesWrapAtTheBoxEdgeAndStopWhenTheBoxIsFull) {
  show(0, 0, 224, 32, std::string(29, 'B').c_str(), 16, 1);
  auto p = picture();
  EXPECT_EQ(not_colour(p, 0, 0, 224, 16, kInk), 0);  // 28 cells on the first line
  EXPECT_EQ(not_colour(p, 0, 16, 8, 16, kInk), 0);   // the 29th at x0 on the next
  EXPECT_EQ(p.written(), 29 * 8 * 16);

  // A half-width character that ends exactly at the edge stays; the next one moves.
  fake_chip::board().clear_frames();
  show(0, 0, 16, 64, "BBB", 16, 1);
  p = picture();
  EXPECT_EQ(not_colour(p, 0, 0, 16, 16, kInk), 0);
  EXPECT_EQ(not_colour(p, 0, 16, 8, 16, kInk), 0);
  EXPECT_EQ(p.written(), 3 * 8 * 16);

  // A Chinese character that would cross the edge moves to the next line.
  fake_chip::board().clear_frames();
  show(0, 0, 24, 64, "BB\xB2\xE2", 16, 0);
  p = picture();
  EXPECT_EQ(entry_at(p, 0, 16), 7);
  EXPECT_EQ(p.written(), 2 * 8 * 16 + 16 * 16);

  // A box lower than one size draws nothing; the rest of a full box is dropped.
  fake_chip::board().clear_frames();
  show(0, 0, 240, 15, "B", 16, 0);
  EXPECT_TRUE(events().empty());
  fake_chip::board().clear_frames();
  show(0, 0, 16, 32, "BBBBBB", 16, 1);
  EXPECT_EQ(picture().written(), 4 * 8 * 16);
}

TEST_F(Text, BoxNarrowerThanHalfACellPutsEveryCharacterOnANewLine) {
  show(0, 0, 7, 48, "BBBB", 16, 1);
  const auto p = picture();
  EXPECT_EQ(not_colour(p, 0, 0, 8, 16, -1), 0);  // the first line stays empty
  EXPECT_EQ(not_colour(p, 0, 16, 8, 32, kInk), 0);
  EXPECT_EQ(p.written(), 2 * 8 * 16);
}

TEST_F(Text, CarriageReturnStartsTheNextLineHalfACellIn) {
  show(8, 8, 200, 100, "AB\r\nCD", 16, 1);
  const auto p = picture();
  EXPECT_EQ(p.at(8, 8), kInk);                         // A's top-left pixel
  EXPECT_EQ(not_colour(p, 16, 8, 8, 16, kInk), 0);     // B
  EXPECT_EQ(not_colour(p, 8, 24, 8, 16, -1), 0);       // nothing at x0 on the new line
  EXPECT_EQ(not_colour(p, 16, 24, 16, 16, kInk), 0);   // C and D from x0 + 8
  EXPECT_EQ(p.written(), 18 + 3 * 8 * 16);
}

TEST_F(Text, UnknownCodesDrawBlankCellsAndThePenStillAdvances) {
  // 你 is not in the table; 01h, 7Fh and 80h have no ASCII glyph.
  show(0, 0, 240, 100, "\xC4\xE3\x01\x7F\x80" "B", 16, 0);
  auto p = picture();
  EXPECT_EQ(not_colour(p, 0, 0, 16 + 3 * 8, 16, kBack), 0);
  EXPECT_EQ(not_colour(p, 40, 0, 8, 16, kInk), 0);
  EXPECT_EQ(p.written(), 48 * 16);

  fake_chip::board().clear_frames();
  show(0, 0, 240, 100, "\xC4\xE3\x01\x7F\x80", 16, 1);
  EXPECT_TRUE(events().empty());

  // No 12-pixel Chinese table: a background block 12 wide and 16 high.
  fake_chip::board().clear_frames();
  show(0, 0, 240, 100, "\xB2\xE2", 12, 0);
  EXPECT_TRUE(picture().only_rect(0, 0, 11, 15, kBack));
}

TEST_F(Text, DuplicateKeysAreDrawnFromTheLastEntrySearched) {
  // 测 (entries 7 and 57, only 7 is searched), 技 (3, 27, 52), 文 (15, 56), 中 (55).
  show(0, 0, 240, 100, "\xB2\xE2\xBC\xBC\xCE\xC4\xD6\xD0", 16, 0);
  const auto p = picture();
  EXPECT_EQ(entry_at(p, 0, 0), 7);
  EXPECT_EQ(entry_at(p, 16, 0), 52);
  EXPECT_EQ(entry_at(p, 32, 0), 56);
  EXPECT_EQ(entry_at(p, 48, 0), 55);
  EXPECT_EQ(p.at(15, 0), kInk);  // the marker at the end of the top row: rows are 2 bytes

  fake_chip::board().clear_frames();
  show(0, 0, 240, 100, "\xB2\xE2", 24, 0);  // 测 in the 24x24 table: entry 8
  const auto q = picture();
  EXPECT_EQ(entry_at(q, 0, 0), 8);
  EXPECT_EQ(q.at(23, 0), kInk);
  EXPECT_EQ(q.written(), 24 * 24);
}

TEST_F(Text, GlyphFetchRejectsInvalidCodesAndNeverReadsPastARecord) {
  const unsigned char invalid[][2] = {{0x80, 0x40}, {0x81, 0x3F}, {0x81, 0xFF}, {0xFF, 0x40}, {0x41, 0x42}};
  for (auto& code : invalid) {
    u8 mat[32];
    std::memset(mat, 0xEE, sizeof mat);
    Get_HzMat(code, mat, 32, 16);
    EXPECT_EQ(std::count(mat, mat + 32, 0), 32) << std::hex << int(code[0]) << int(code[1]);
  }
  const unsigned char ce[2] = {0xB2, 0xE2};
  u8 mat[72];
  std::memset(mat, 0xEE, sizeof mat);
  Get_HzMat(ce, mat, 24, 12);  // no 12-pixel table
  EXPECT_EQ(std::count(mat, mat + 24, 0), 24);
  EXPECT_EQ(mat[24], 0xEE);
  // 72 bytes asked of a 32-byte record: the rest is blank, not the next record.
  Get_HzMat(ce, mat, 72, 16);
  EXPECT_EQ(mat[0], 7);
  EXPECT_EQ(mat[1], 1);
  EXPECT_EQ(std::count(mat + 2, mat + 72, 0), 70);
}

TEST_F(Text, StringsEndingInALeadByteOrACarriageReturnStopAtTheirZero) {
  // Whatever follows the terminating zero must never be drawn.
  const char lead[] = "B\xB2\0BBBB";
  const char cr[] = "B\r\0BBBB";
  for (const char* s : {lead, cr}) {
    fake_chip::board().clear_frames();
    show(0, 0, 240, 100, s, 16, 1);
    EXPECT_TRUE(picture().only_rect(0, 0, 7, 15, kInk));
  }
}

TEST_F(Text, EmptyStringDrawsNothing) {
  show(0, 0, 240, 100, "", 16, 0);
  EXPECT_TRUE(events().empty());
}

}  // namespace
