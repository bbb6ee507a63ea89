// The font ROM driver against fakes of the bus and the panel: the wire of a
// read, glyph addresses, the column walk and the string layout.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "GBK_LibDrive.h"
#include "driver_fakes.h"

namespace fontrom_test {
namespace {

// Calls the font ROM driver's public functions and compares what the fakes recorded: addresses and
// byte counts read, pixels, clears and delays. A driver test begins with reset_wire and, where
// glyph contents matter, then installs its own rom function. That order matters, because the reset
// restores the default ROM, which answers with all bits set. The layout tests rely on that
// default: a fully set glyph draws its top-left pixel first, so placements() gives the cell's
// origin.
const u8* text(const char* s) { return reinterpret_cast<const u8*>(s); }

// Command and address, then `n` exchanges of FFh.
std::vector<std::uint8_t> read_wire(std::vector<std::uint8_t> head, std::size_t n) {
  head.resize(head.size() + n, 0xFF);
  return head;
}

TEST(FontLibRead, SendsCommandAddressThenOneFFPerByteWithPB12HighThroughout) {
  struct Case {
    std::uint32_t address;
    std::uint16_t count;
    std::vector<std::uint8_t> wire;
  };
  const Case cases[] = {
      {0x11DD00, 32, read_wire({0x03, 0x11, 0xDD, 0x00}, 32)},
      {0x66C1FF, 1, {0x03, 0x66, 0xC1, 0xFF, 0xFF}},
      {0xAB123456, 0, {0x03, 0x12, 0x34, 0x56}},  // 24 address bits only; nothing received
  };
  for (const Case& c : cases) {
    Wire& wire = reset_wire();
    // Neighbouring addresses answer with different bytes, so a shifted or repeated byte fails the
    // comparison: 0x11DD00 gives 0x01 and 0x11DD01 gives 0x08.
    wire.rom = [](std::uint32_t a) { return static_cast<std::uint8_t>(a * 7 + 1); };
    // One guard byte follows the requested count. With a count of 0 the guard is the whole buffer,
    // so a single stored byte would show.
    std::vector<u8> buffer(c.count + 1, 0xEE);
    FontLib_Read(buffer.data(), c.address, c.count);

    ASSERT_EQ(wire.reads.size(), 1u) << std::hex << c.address;
    EXPECT_EQ(wire.reads[0].sent, c.wire);
    EXPECT_TRUE(wire.reads[0].ended);
    EXPECT_FALSE(wire.pb12) << "PB12 is left low after a read";
    EXPECT_EQ(wire.exchanges_without_select, 0);
    for (std::uint16_t i = 0; i < c.count; i++) {
      EXPECT_EQ(buffer[i], static_cast<u8>((c.address + i) * 7 + 1)) << i;
    }
    EXPECT_EQ(buffer[c.count], 0xEE) << "nothing stored past Num_Read";
  }
}

TEST(GlyphAddress, EachCodeAndSizeIsReadFromItsRegion) {
  struct Case {
    const char* what;
    std::uint8_t code[2];
    bool chinese;
    std::uint8_t size;
    std::uint16_t bytes;
    std::uint32_t address;
  };
  // A Chinese glyph lies at its region's base plus index times glyph bytes, where the index is
  // (lead - 0x81) * 190 + trail - 0x40, or - 0x41 from trail 0x7F on. For D6 D0 at size 16: 85 *
  // 190 + 143 = 16293, times 32 is 0x7F4A0, and 0x11DD00 + 0x7F4A0 = 0x19D1A0. ASCII uses the code
  // itself as index: 0x080800 + 0x41 * 16 = 0x080C10.
  const Case cases[] = {
      {"first GBK position", {0x81, 0x40}, true, 16, 32, 0x11DD00},
      {"trail 0x7E is 62", {0x81, 0x7E}, true, 16, 32, 0x11E4C0},
      {"trail 0x7F shares 62", {0x81, 0x7F}, true, 16, 32, 0x11E4C0},
      {"trail 0x80 is 63", {0x81, 0x80}, true, 16, 32, 0x11E4E0},
      {"trail 0xFE is 189", {0x81, 0xFE}, true, 16, 32, 0x11F4A0},
      {"next lead is 190", {0x82, 0x40}, true, 16, 32, 0x11F4C0},
      {"last position 23939", {0xFE, 0xFE}, true, 32, 128, 0x66C180},
      {"zhong 12", {0xD6, 0xD0}, true, 12, 24, 0x0F0B78},
      {"zhong 16", {0xD6, 0xD0}, true, 16, 32, 0x19D1A0},
      {"zhong 24", {0xD6, 0xD0}, true, 24, 72, 0x2F8668},
      {"zhong 32", {0xD6, 0xD0}, true, 32, 128, 0x57D280},
      {"A 12", {0x41, 0}, false, 12, 12, 0x08030C},
      {"A 16", {0x41, 0}, false, 16, 16, 0x080C10},
      {"A 24", {0x41, 0}, false, 24, 36, 0x081B24},
      {"A 32", {0x41, 0}, false, 32, 64, 0x083640},
      {"A 48", {0x41, 0}, false, 48, 144, 0x086C90},
      {"A 64", {0x41, 0}, false, 64, 256, 0x08D300},
      {"control code unchanged", {0x01, 0}, false, 16, 16, 0x080810},
  };
  for (const Case& c : cases) {
    Wire& wire = reset_wire();
    std::vector<u8> glyph(c.bytes);
    if (c.chinese) {
      GBK_Lib_GetHz(c.code, glyph.data(), c.size, c.bytes);
    } else {
      GBK_GetASC_Point(c.code, glyph.data(), c.size, c.bytes);
    }
    ASSERT_EQ(wire.reads.size(), 1u) << c.what;
    EXPECT_EQ(wire.reads[0].address(), c.address) << c.what << std::hex << " read at " << wire.reads[0].address();
    EXPECT_EQ(wire.reads[0].data_bytes(), c.bytes) << c.what;
  }
}

TEST(GlyphAddress, InvalidCodesAndSizesGiveABlankGlyphWithoutBusTraffic) {
  struct Case {
    std::uint8_t code[2];
    std::uint8_t size;
  };
  // Leads outside 0x81 to 0xFE come first or fifth, bad trails are 0x3F, 0xFF and 0x00, and the
  // last two rows pair a valid code with a size that has no Chinese region.
  const Case cases[] = {
      {{0x80, 0x40}, 16}, {{0x41, 0x42}, 16}, {{0x81, 0x3F}, 16}, {{0x81, 0xFF}, 16},
      {{0xFF, 0x40}, 16}, {{0xD6, 0x00}, 16}, {{0xD6, 0xD0}, 48}, {{0xD6, 0xD0}, 20},
  };
  for (const Case& c : cases) {
    Wire& wire = reset_wire();
    // The 0xAA fill shows both that the first 32 bytes were really zeroed and that byte 32 was
    // left alone.
    std::vector<u8> glyph(40, 0xAA);
    GBK_Lib_GetHz(c.code, glyph.data(), c.size, 32);
    EXPECT_TRUE(wire.reads.empty()) << std::hex << int(c.code[0]) << " " << int(c.code[1]) << " size " << std::dec
                                    << int(c.size);
    EXPECT_EQ(std::vector<u8>(glyph.begin(), glyph.begin() + 32), std::vector<u8>(32, 0));
    EXPECT_EQ(glyph[32], 0xAA) << "only Num bytes are blanked";
  }
  Wire& wire = reset_wire();
  // Left uninitialised on purpose of the check below, which looks at bus traffic and not at the
  // buffer.
  u8 glyph[16];
  GBK_GetASC_Point(text("A"), glyph, 20, 16);  // no 20-pixel ASCII region
  EXPECT_TRUE(wire.reads.empty());
}

// A 6x12 glyph: column 0 has its top pixel and its last row set; the low
// nibble of the column's second byte carries no pixels and must never show.
std::uint8_t column_probe(std::uint32_t address) {
  // The subtraction is unsigned, so an address below the glyph wraps to a huge offset and falls
  // through to 0x00.
  const std::uint32_t offset = address - 0x08030C;  // 'A' at size 12
  if (offset == 0) return 0x80;
  if (offset == 1) return 0x1F;  // row 11 set, then four bits below the cell
  return 0x00;
}

TEST(GlyphDrawing, AsciiColumnsStartOnAFreshByteAndModeDecidesTheBackground) {
  Wire& wire = reset_wire();
  wire.rom = column_probe;
  GBK_ShowASCII(100, 50, text("A"), 12, 0xF800, 0x1234, 1);
  // Bit 7 of a byte is the upper pixel. 0x80 sets row 0, y = 50; in 0x1F the upper nibble holds
  // rows 8 to 11 and sets row 11, y = 61. The lower nibble would be rows 12 to 15, outside the
  // cell.
  EXPECT_EQ(wire.pixels, (std::vector<Point>{{100, 50, 0xF800}, {100, 61, 0xF800}})) << "transparent: set bits only";

  wire = reset_wire();
  wire.rom = column_probe;
  GBK_ShowASCII(100, 50, text("A"), 12, 0xF800, 0x1234, 0);
  ASSERT_EQ(wire.pixels.size(), 72u) << "opaque: the whole 6x12 cell";
  // Pixels arrive column by column from the top: index 11 is (100, 61) and index 12 is (101, 50).
  for (std::size_t i = 0; i < wire.pixels.size(); i++) {
    const Point expected{static_cast<std::uint16_t>(100 + i / 12), static_cast<std::uint16_t>(50 + i % 12),
                         static_cast<std::uint16_t>(i == 0 || i == 11 ? 0xF800 : 0x1234)};
    EXPECT_EQ(wire.pixels[i], expected) << i;
  }
  EXPECT_EQ(wire.pixels_while_selected, 0) << "pixels follow the read, never inside it";
}

TEST(GlyphDrawing, ChineseCellIsSizeColumnsWideAndAnInvalidCodeIsABlankBlock) {
  Wire& wire = reset_wire();
  // Two bytes make a column, so offset 2 * 15 + 1 = 31 is the lower byte of column 15 and its bit
  // 0 is row 15: x = 10 + 15 = 25, y = 20 + 15 = 35.
  wire.rom = [](std::uint32_t a) { return std::uint8_t(a == 0x19D1A0 + 2 * 15 + 1 ? 0x01 : 0x00); };
  GBK_Show_Font(10, 20, text("\xD6\xD0"), 16, 0x07E0, 0xFFFF, 1);
  EXPECT_EQ(wire.pixels, (std::vector<Point>{{25, 35, 0x07E0}})) << "last bit of column 15 is the bottom-right pixel";

  wire = reset_wire();
  // Trail 0x3F is just below the valid range. The zeroed glyph still goes through drawing, so mode
  // 0 paints 16 * 16 = 256 background pixels and mode 1 paints none.
  GBK_Show_Font(10, 20, text("\x81\x3F"), 16, 0x07E0, 0xABCD, 0);
  EXPECT_TRUE(wire.reads.empty());
  ASSERT_EQ(wire.pixels.size(), 256u);
  for (const Point& p : wire.pixels) EXPECT_EQ(p.color, 0xABCD);

  wire = reset_wire();
  GBK_Show_Font(10, 20, text("\x81\x3F"), 16, 0x07E0, 0xABCD, 1);
  EXPECT_TRUE(wire.pixels.empty());
  EXPECT_TRUE(wire.reads.empty());
}

struct LayoutCase {
  const char* what;
  std::uint16_t x, y, width, height;
  const char* str;
  std::uint8_t size;
  std::vector<Placement> expected;
  // GoogleTest finds this friend by argument-dependent lookup and prints the case's description in
  // place of its raw bytes.
  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }
};

class StringLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(StringLayout, GlyphsLandWhereTheLayoutRulesPutThem) {
  const LayoutCase& c = GetParam();
  Wire& wire = reset_wire();
  // In mode 1 a blank cell leaves neither a read nor a pixel, so a skipped character shows up only
  // as a gap between the expected positions.
  GBK_Show_Str(c.x, c.y, c.width, c.height, text(c.str), c.size, 0x001F, 0xFFFF, 1);
  EXPECT_EQ(wire.placements(), c.expected);
  EXPECT_EQ(wire.exchanges_without_select, 0);
}

// The cast keeps codes above 0x7F from turning negative where char is signed, which would move the
// address below the region.
constexpr std::uint32_t A16(char ch) { return 0x080800 + static_cast<std::uint8_t>(ch) * 16u; }
constexpr std::uint32_t A48(char ch) { return 0x084800 + static_cast<std::uint8_t>(ch) * 144u; }

// ASCII advances half the size and Chinese the full size. In the 20-wide box, A ends at 8 and 8 +
// 16 = 24 does not fit, so the glyph moves to y = 16. In the 4-wide box even the first 8-pixel
// cell does not fit, so A starts at y = 16, B at 32, and C would need y = 48, past the box. At
// size 48 the undrawn Chinese cell still counts: 16 + 24 + 48 = 88. After the carriage return, the
// line feed draws nothing, yet C lands half a cell in, at 18.
INSTANTIATE_TEST_SUITE_P(
    GbkShowStr, StringLayout,
    ::testing::Values(
        LayoutCase{"carriage return", 10, 20, 200, 100, "AB\r\nCD", 16,
                   {{A16('A'), 10, 20}, {A16('B'), 18, 20}, {A16('C'), 18, 36}, {A16('D'), 26, 36}}},
        LayoutCase{"mixed widths", 0, 0, 240, 16, "A\xD6\xD0" "B", 16,
                   {{A16('A'), 0, 0}, {0x19D1A0, 8, 0}, {A16('B'), 24, 0}}},
        LayoutCase{"chinese wraps when its full cell would cross", 0, 0, 20, 32, "A\xD6\xD0", 16,
                   {{A16('A'), 0, 0}, {0x19D1A0, 0, 16}}},
        LayoutCase{"box lower than one size", 0, 0, 240, 15, "AB", 16, {}},
        LayoutCase{"box narrower than half a cell", 5, 0, 4, 48, "ABC", 16,
                   {{A16('A'), 5, 16}, {A16('B'), 5, 32}}},
        LayoutCase{"chinese at 48 advances 48 without drawing", 16, 48, 224, 272, "4\xD6\xD0" "8", 48,
                   {{A48('4'), 16, 48}, {A48('8'), 88, 48}}},
        LayoutCase{"lone lead byte at the end", 0, 0, 240, 16, "A\xD6", 16, {{A16('A'), 0, 0}}},
        LayoutCase{"carriage return at the end", 0, 0, 240, 32, "A\r", 16, {{A16('A'), 0, 0}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
      std::string name;
      // GoogleTest parameter names may hold only letters, digits and underscores and must be
      // unique, so descriptions must still differ after this replacement. The unsigned cast
      // matters because isalnum is undefined for negative values.
      for (const char* p = info.param.what; *p; p++) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(StringLayoutWrap, TwentyEightHalfCellsFitA224PixelBoxAndTheNextStartsALine) {
  Wire& wire = reset_wire();
  const std::string line(29, 'x');
  DrawFont_GBK16B(16, 100, 0x001F, text(line.c_str()));  // box 224 wide
  const std::vector<Placement> got = wire.placements();
  ASSERT_EQ(got.size(), 29u);
  // The 28th cell starts at 16 + 27 * 8 = 232 and ends at 240, exactly the box's right edge; a
  // cell that just fits must not wrap.
  EXPECT_EQ(got[27], (Placement{A16('x'), 16 + 27 * 8, 100}));
  EXPECT_EQ(got[28], (Placement{A16('x'), 16, 116}));
}

TEST(StringLayoutEnd, ALoneLeadByteDrawsABlankCellAndStopsAtTheZero) {
  Wire& wire = reset_wire();
  // The lone lead byte is followed by the terminator and then by bytes that
  // must never be drawn.
  const char bytes[] = {'A', '\xD6', '\0', 'Z', 'Z', '\0'};
  // Mode 0 makes the blank cell visible as background pixels. A is 8 * 16 = 128 of them and the
  // lone lead byte a full 16 * 16 = 256, so a drawn Z would raise the total.
  GBK_Show_Str(0, 0, 240, 16, text(bytes), 16, 0x001F, 0x7777, 0);
  ASSERT_EQ(wire.reads.size(), 1u) << "only A is read; the blank cell needs no ROM";
  ASSERT_EQ(wire.pixels.size(), 128u + 256u);
  for (std::size_t i = 128; i < wire.pixels.size(); i++) EXPECT_EQ(wire.pixels[i].color, 0x7777);
}

TEST(CentredString, StartsAtHalfTheFreeWidthTransparently) {
  struct Case {
    const char* what;
    std::uint16_t x;
    std::uint8_t size, len;
    const char* str;
    std::uint16_t start;
  };
  // The start is x plus half the free width, rounded down. In the first row 24 bytes take 24 * 6 =
  // 144 of 200, leaving 56, so 16 + 28 = 44. In the second, 41 - 32 = 9 halves to 4. When the text
  // is wider than the field, the free width counts as 0.
  const Case cases[] = {
      {"test screen line: 24 bytes at 12", 16, 12, 200, "居中显示函数: 2019/05/08", 44},
      {"odd free width leaves the extra pixel right", 10, 16, 41, "ABCD", 10 + 4},
      {"exactly the field", 10, 16, 32, "ABCD", 10},
      {"wider than the field starts at x", 30, 16, 20, "ABCD", 30},
      {"chinese counts as one full cell", 0, 16, 48, "\xD6\xD0", 16},
  };
  for (const Case& c : cases) {
    Wire& wire = reset_wire();
    // Clear bits are needed here: with the default all-ones ROM an opaque draw would look the same
    // as a transparent one. The set first pixel keeps pixels[0].x at the start of the text.
    wire.rom = [](std::uint32_t) { return std::uint8_t{0x80}; };  // only the top pixel of each column
    GBK_Show_StrMid(c.x, 96, c.size, c.len, 0x001F, 0xEF7D, text(c.str));
    ASSERT_FALSE(wire.pixels.empty()) << c.what;
    EXPECT_EQ(wire.pixels[0].x, c.start) << c.what;
    for (const Point& p : wire.pixels) ASSERT_EQ(p.color, 0x001F) << c.what << ": the background is never painted";
  }
}

TEST(Identification, ReadsTheThreeTextsAndShowsThemInRedOnWhite) {
  Wire& wire = reset_wire();
  // A ROM whose identification area is all 'I' (a terminator is needed
  // nowhere: the driver reads at most 17 bytes into a zeroed 24-byte buffer).
  wire.rom = [](std::uint32_t a) { return std::uint8_t(a < 0x80000 ? 'I' : 0xFF); };
  GBK_Lib_Init();

  ASSERT_EQ(wire.clears, (std::vector<std::uint16_t>{0xFFFF}));
  EXPECT_EQ(wire.delays, (std::vector<std::uint16_t>{500}));
  std::vector<std::pair<std::uint32_t, std::size_t>> id_reads;
  std::vector<Placement> glyphs;
  for (const RomRead& r : wire.reads)
    if (r.address() < 0x80000) id_reads.push_back({r.address(), r.data_bytes()});
  // The identification reads have data too, so placements() pairs them with later glyph pixels;
  // the address filter leaves just the font glyphs.
  for (const Placement& p : wire.placements())
    if (p.address >= 0x80000) glyphs.push_back(p);
  EXPECT_EQ(id_reads, (std::vector<std::pair<std::uint32_t, std::size_t>>{{0x00, 17}, {0x14, 8}, {0x1E, 8}}));
  ASSERT_EQ(glyphs.size(), 17u + 8u + 8u);
  // Glyphs 0 to 16 are the first text, 17 to 24 the second and 25 to 32 the third, on rows 16, 32
  // and 48.
  EXPECT_EQ(glyphs[0], (Placement{A16('I'), 16, 16}));
  EXPECT_EQ(glyphs[16], (Placement{A16('I'), 16 + 16 * 8, 16}));
  EXPECT_EQ(glyphs[17], (Placement{A16('I'), 16, 32}));
  EXPECT_EQ(glyphs[25], (Placement{A16('I'), 16, 48}));
  for (const Point& p : wire.pixels) ASSERT_EQ(p.color, 0xF800);
}

TEST(FontTestScreen, ThreeScreensWithTheirWaitsAndTheTitleOnOneLine) {
  Wire& wire = reset_wire();
  GBK_LibFont_Test();
  EXPECT_EQ(wire.clears, (std::vector<std::uint16_t>{0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(wire.delays, (std::vector<std::uint16_t>{1000, 2000, 2000}));
  EXPECT_EQ(wire.exchanges_without_select, 0);
  EXPECT_EQ(wire.pixels_while_selected, 0);
  EXPECT_EQ(wire.other_pin_writes, 0);

  std::vector<Placement> title;  // "十种字库测试": the 32x32 glyphs
  // The 32-pixel Chinese region starts at 0x380000, above the smaller sizes, so the address alone
  // picks these glyphs out. Later ones may follow the title, hence the check for at least six.
  for (const Placement& p : wire.placements())
    if (p.address >= 0x380000) title.push_back(p);
  ASSERT_GE(title.size(), 6u);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(title[i].x, 24 + 32 * i) << i;
    EXPECT_EQ(title[i].y, 0) << i;
  }
  // The index is 73 * 190 + 109 = 13979, and 13979 * 128 = 0x1B4D80 puts the glyph at 0x534D80.
  EXPECT_EQ(title[0].address, 0x380000u + ((0xCA - 0x81) * 190u + (0xAE - 0x41)) * 128u) << "十 is GBK CA AE";

  // The 48- and 64-pixel digits of the last screen.
  std::vector<Placement> digits;
  // This range spans the 48-pixel ASCII region from 0x084800 and the 64-pixel one from 0x089200.
  // Advances are half the size: 16 + 24 = 40 and 16 + 32 = 48.
  for (const Placement& p : wire.placements())
    if (p.address >= 0x084800 && p.address < 0x091400) digits.push_back(p);
  EXPECT_EQ(digits, (std::vector<Placement>{{A48('4'), 16, 48},
                                            {A48('8'), 40, 48},
                                            {0x089200 + '6' * 256u, 16, 152},
                                            {0x089200 + '4' * 256u, 48, 152}}));
}

// The Chinese literals passed to the driver depend on the compiler's execution charset. Stored as
// UTF-8 they would take three bytes a character, and lookups and centring would fail in ways that
// hide the cause.
TEST(Charset, ChineseLiteralsAreStoredAsGbk) {
  EXPECT_STREQ("中文", "\xD6\xD0\xCE\xC4");
}

}  // namespace
}  // namespace fontrom_test
