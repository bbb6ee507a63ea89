// The OLED driver on the chip-layer stand-in: the framing of a byte on the five
// lines, the column addressing of the variant under test (the same source is
// built for the 132- and the 128-column module), and the bytes each drawing
// routine sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_chip.h"
#include "fixture_tables.h"
#include "oled.h"
#include "oled_variant.h"
#include "oledfont.h"


// Both column variants run these tests; the suite names carry the variant.
#define OLED_CAT2(a, b) a##b
#define OLED_CAT(a, b) OLED_CAT2(a, b)
#define OledDriver OLED_CAT(OledDriverColumns, OLED_TEST_COLUMNS)
#define OledPow OLED_CAT(OledPowColumns, OLED_TEST_COLUMNS)

using fake_chip::Event;
using fake_chip::FakeChip;
using fake_chip::LinkByte;
using Bytes = std::vector<std::uint8_t>;

namespace {

#if OLED_TEST_COLUMNS == 132
constexpr bool kWide = true;
#else
constexpr bool kWide = false;
#endif
constexpr OledColumnAddressing kColumns = kWide ? oled::kMonoLarge.columns : oled::kMonoSmall.columns;

FakeChip& port() { return fake_chip::board(); }

class OledDriver : public testing::Test {
 protected:
  void SetUp() override {
    port().restart();
    // The lines rest high between frames, as after OLED_Init.
    for (auto pin : {fake_chip::kDc, fake_chip::kCs, fake_chip::kClk, fake_chip::kRst, fake_chip::kDin})
      port().write_pin(GPIOB, pin, true);
    port().events.clear();
    port().pin_write_count = 0;
  }
  static std::vector<LinkByte> commands(const Bytes& v) {
    std::vector<LinkByte> out;
    for (auto b : v) out.push_back({b, false});
    return out;
  }
  static void append_data(std::vector<LinkByte>& out, const Bytes& v) {
    for (auto b : v) out.push_back({b, true});
  }
  static void append_pos(std::vector<LinkByte>& out, std::uint8_t x, std::uint8_t y) {
    const auto p = oled_pos_bytes(kColumns, x, y);
    for (auto b : {p.page, p.column_high, p.column_low}) out.push_back({b, false});
  }
  // What one 8x16 cell sends: position, upper page, position, lower page.
  static std::vector<LinkByte> cell(std::uint8_t x, std::uint8_t y, const Bytes& upper, const Bytes& lower) {
    std::vector<LinkByte> out;
    append_pos(out, x, y);
    append_data(out, upper);
    append_pos(out, x, static_cast<std::uint8_t>(y + 1));
    append_data(out, lower);
    return out;
  }
  static std::vector<LinkByte> char_cell(std::uint8_t x, std::uint8_t y, char c) {
    const auto code = static_cast<std::uint8_t>(c);
    return cell(x, y, oled_test::glyph_upper(code), oled_test::glyph_lower(code));
  }
  static std::vector<LinkByte> data_only(const std::vector<LinkByte>& bytes) {
    std::vector<LinkByte> out;
    for (const auto& b : bytes)
      if (b.data) out.push_back(b);
    return out;
  }
};

// A command byte: data/command low before select falls, eight rising clock
// edges with the bits MSB first, then select and data/command raised; 20
// port writes (each bit's data goes out with its falling clock edge), and
// the lines rest with the last bit on the data line.
TEST_F(OledDriver, CommandByteAtPinLevel) {
  OLED_WR_Byte(0xA5, OLED_CMD);
  std::vector<int> sampled;
  std::uint16_t before = port().events.empty() ? 0 : 0;
  before = fake_chip::kDc | fake_chip::kCs | fake_chip::kClk | fake_chip::kRst | fake_chip::kDin;
  for (const Event& e : port().events) {
    if (!(before & fake_chip::kClk) && (e.after & fake_chip::kClk)) {
      EXPECT_EQ(e.after & fake_chip::kCs, 0) << "select high at a sampling edge";
      EXPECT_EQ(e.after & fake_chip::kDc, 0) << "data/command high at a sampling edge";
      sampled.push_back((e.after & fake_chip::kDin) ? 1 : 0);
    }
    before = e.after;
  }
  EXPECT_EQ(sampled, (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1}));
  ASSERT_EQ(port().events.size(), 20u);
  const auto& ev = port().events;
  EXPECT_EQ(ev[0].after & (fake_chip::kDc | fake_chip::kCs), fake_chip::kCs) << "DC falls first, select still high";
  EXPECT_EQ(ev[1].after & fake_chip::kCs, 0);
  EXPECT_EQ(ev[18].after & (fake_chip::kCs | fake_chip::kDc), fake_chip::kCs) << "select rises before DC";
  EXPECT_EQ(ev[19].after, fake_chip::kDc | fake_chip::kCs | fake_chip::kClk | fake_chip::kRst | fake_chip::kDin);
}

TEST_F(OledDriver, DataByteIsFramedWithDataCommandHigh) {
  OLED_WR_Byte(0x3C, OLED_DATA);
  EXPECT_EQ(port().bytes, (std::vector<LinkByte>{{0x3C, true}}));
  EXPECT_EQ(port().levels & fake_chip::kDin, 0) << "data line rests at the last bit sent";
  EXPECT_EQ(port().pin_write_count, 20u);
}

// The link is write-only: the lines are held by the cycle counter, not by
// reading the port back.
TEST_F(OledDriver, ByteFrameReadsNoRegisterButTheCycleCounter) {
  OLED_WR_Byte(0x00, OLED_CMD);
  EXPECT_EQ(port().other_reads, 0u);
  EXPECT_EQ(port().pin_write_count, 20u);
}

struct PosCase {
  std::uint8_t x, y;
  Bytes wide, narrow;  // 132-column module, 128-column module
};

TEST_F(OledDriver, SetPosSendsPageAndColumnNibbles) {
  const PosCase cases[] = {
      {0, 0, {0xB0, 0x10, 0x02}, {0xB0, 0x10, 0x01}},
      {127, 7, {0xB7, 0x18, 0x01}, {0xB7, 0x17, 0x0F}},  // memory column 129 / 127
      {8, 2, {0xB2, 0x10, 0x0A}, {0xB2, 0x10, 0x09}},    // 10 / 9: an even column moves right
      {63, 6, {0xB6, 0x14, 0x01}, {0xB6, 0x13, 0x0F}},   // an odd column stays
  };
  for (const auto& c : cases) {
    port().bytes.clear();
    OLED_Set_Pos(c.x, c.y);
    EXPECT_EQ(port().bytes, commands(kWide ? c.wide : c.narrow)) << int(c.x) << "," << int(c.y);
  }
}

TEST_F(OledDriver, ClearWritesEightFullPagesFromTheFirstVisibleColumn) {
  OLED_Clear();
  std::vector<LinkByte> expected;
  for (std::uint8_t p = 0; p < 8; ++p) {
    for (auto b : commands({static_cast<std::uint8_t>(0xB0 + p), kWide ? std::uint8_t{0x02} : std::uint8_t{0x00}, 0x10}))
      expected.push_back(b);
    append_data(expected, Bytes(128, 0x00));
  }
  EXPECT_EQ(port().bytes, expected);
  EXPECT_EQ(port().bytes.size(), 1048u);
}

TEST_F(OledDriver, InitConfiguresPinsResetsAndSendsTheStartupSequence) {
  port().restart();
  OLED_Init();
  EXPECT_TRUE(port().gpiob_clock);
  ASSERT_EQ(port().gpio_inits.size(), 1u);
  const auto& [init_port, init] = port().gpio_inits[0];
  EXPECT_EQ(init_port, GPIOB);
  EXPECT_EQ(init.Pin, 0xF002u);
  EXPECT_EQ(init.Mode, GPIO_MODE_OUTPUT_PP);
  EXPECT_EQ(init.Pull, GPIO_PULLUP);
  EXPECT_EQ(init.Speed, GPIO_SPEED_FREQ_VERY_HIGH);

  // Lines driven high in the order DC, CS, CLK, RST, DIN, RST; 100 ms; reset
  // low for exactly the 200 ms delay; high again before the first byte.
  const auto& ev = port().events;
  ASSERT_GE(ev.size(), 10u);
  const std::uint16_t order[] = {fake_chip::kDc, fake_chip::kCs, fake_chip::kClk, fake_chip::kRst, fake_chip::kDin};
  std::uint16_t want = 0;
  for (int i = 0; i < 5; ++i) {
    want |= order[i];
    EXPECT_EQ(ev[i].kind, Event::PinWrite);
    EXPECT_EQ(ev[i].after, want) << i;
  }
  EXPECT_EQ(ev[5].after, 0xF002);
  EXPECT_EQ(ev[6].kind, Event::Delay);
  EXPECT_EQ(ev[6].delay_ms, 100u);
  EXPECT_EQ(ev[7].after, 0xB002) << "reset asserted";
  EXPECT_EQ(ev[8].kind, Event::Delay);
  EXPECT_EQ(ev[8].delay_ms, 200u);
  EXPECT_EQ(ev[9].after, 0xF002) << "reset released";
  for (std::size_t i = 10; i < ev.size(); ++i) {
    EXPECT_EQ(ev[i].kind, Event::PinWrite);
    EXPECT_TRUE(ev[i].after & fake_chip::kRst);
  }

  std::vector<LinkByte> expected = commands({0xAE, 0x00, 0x10, 0x40, 0x81, 0xCF, 0xA1, 0xC8, 0xA6, 0xA8,
                                             0x3F, 0xD3, 0x00, 0xD5, 0x80, 0xD9, 0xF1, 0xDA, 0x12, 0xDB,
                                             0x40, 0x20, 0x02, 0x8D, 0x14, 0xA4, 0xA6, 0xAF, 0xAF});
  ASSERT_EQ(port().bytes.size(), expected.size() + 1048 + 3);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), port().bytes.begin()));
  const std::vector<LinkByte> tail(port().bytes.end() - 3, port().bytes.end());
  std::vector<LinkByte> home;
  append_pos(home, 0, 0);
  EXPECT_EQ(tail, home);
}

TEST_F(OledDriver, ShowNumBlanksLeadingZerosAndKeepsTheLowDigits) {
  const struct {
    std::uint32_t num;
    const char* cells;
  } cases[] = {{33, " 33"}, {0, "  0"}, {105, "105"}, {1234, "234"}, {1007, "7"}};
  for (const auto& c : cases) {
    port().bytes.clear();
    const auto len = static_cast<std::uint8_t>(std::string(c.cells).size());
    OLED_ShowNum(103, 6, c.num, len, 16);
    std::vector<LinkByte> expected;
    for (std::uint8_t t = 0; t < len; ++t)
      for (auto b : char_cell(static_cast<std::uint8_t>(103 + 8 * t), 6, c.cells[t])) expected.push_back(b);
    EXPECT_EQ(port().bytes, expected) << c.num;
  }
}

// Every len is defined, the same on the board and on the host: 10^n is
// taken in 32 bits (wrapping from n = 10 on, to 0 from n = 32 on), and a
// digit whose power wrapped to 0 is a 0, as the Cortex-M7's divide by zero
// gives (the host build would trap or flag it). Size 0 puts every cell at
// the same column, so only the characters are compared.
TEST_F(OledDriver, ShowNumIsDefinedForEveryLength) {
  const std::string wrapped = "13151131111211221531334294967295";  // the 32 lowest cells of UINT32_MAX
  const struct {
    std::uint32_t num;
    std::uint8_t len;
    std::string cells;
  } cases[] = {
      {4294967295u, 0, ""},
      {4294967295u, 1, "5"},
      {4294967295u, 10, "4294967295"},
      {4294967295u, 11, "34294967295"},  // 10^10 wrapped to 1410065408
      {7, 32, std::string(31, ' ') + "7"},
      {7, 33, std::string(32, ' ') + "7"},  // the first power that wraps to 0
      {4294967295u, 33, " " + wrapped},
      {0, 34, std::string(33, ' ') + "0"},
      {4294967295u, 255, std::string(223, ' ') + wrapped},
  };
  for (const auto& c : cases) {
    port().bytes.clear();
    OLED_ShowNum(5, 2, c.num, c.len, 0);
    std::vector<LinkByte> expected;
    for (char ch : c.cells)
      for (auto b : char_cell(5, 2, ch)) expected.push_back(b);
    EXPECT_EQ(port().bytes, expected) << c.num << " in " << int{c.len} << " cells";
  }
}

TEST_F(OledDriver, ShowCharPastTheLastColumnWrapsTwoPagesDown) {
  OLED_ShowChar(130, 0, 'A');
  EXPECT_EQ(port().bytes, char_cell(0, 2, 'A'));
}

TEST_F(OledDriver, StringWrapsAfterSixteenCharacters) {
  const char* text = "0123456789abcdefZ";
  OLED_ShowString(0, 3, reinterpret_cast<const u8*>(text));
  ASSERT_EQ(port().bytes.size(), 17u * 22);
  const std::vector<LinkByte> sixteenth(port().bytes.begin() + 15 * 22, port().bytes.begin() + 16 * 22);
  const std::vector<LinkByte> seventeenth(port().bytes.end() - 22, port().bytes.end());
  EXPECT_EQ(sixteenth, char_cell(120, 3, 'f'));
  EXPECT_EQ(seventeenth, char_cell(0, 5, 'Z'));

  // From column 4 a line holds 15 characters: the 16th would start at 124.
  port().bytes.clear();
  OLED_ShowString(4, 0, reinterpret_cast<const u8*>(text));
  const std::vector<LinkByte> sixteenth_from_4(port().bytes.begin() + 15 * 22, port().bytes.begin() + 16 * 22);
  EXPECT_EQ(sixteenth_from_4, char_cell(0, 2, 'f'));
}

// Codes without a glyph draw a blank cell and read nothing outside F8X16
// (the sanitizer build would catch a read past its end).
TEST_F(OledDriver, CharacterWithoutGlyphDrawsABlankCell) {
  for (int code : {0x00, 0x1F, 0x7F, 0x80, 0xFF}) {
    port().bytes.clear();
    OLED_ShowChar(16, 2, static_cast<u8>(code));
    EXPECT_EQ(port().bytes, cell(16, 2, Bytes(8, 0), Bytes(8, 0))) << code;
  }
  port().bytes.clear();
  OLED_ShowChar(16, 2, '~');
  EXPECT_EQ(port().bytes, char_cell(16, 2, '~'));
}

TEST_F(OledDriver, ChineseGlyphSendsTheFirstHalfOfItsTwoRows) {
  OLED_ShowCHinese(36, 0, 2);
  EXPECT_EQ(port().bytes, cell(36, 0, Bytes(Hzk[4], Hzk[4] + 16), Bytes(Hzk[5], Hzk[5] + 16)));
  for (int no : {6, 7, 255}) {
    port().bytes.clear();
    OLED_ShowCHinese(36, 0, static_cast<u8>(no));
    EXPECT_EQ(port().bytes, cell(36, 0, Bytes(16, 0), Bytes(16, 0))) << no;
  }
  for (const auto& b : port().bytes) EXPECT_NE(b.value, oled_test::kHzkUnusedMarker);
}

TEST_F(OledDriver, BitmapIsReadContinuouslyPageByPage) {
  unsigned char picture[1024];
  for (int i = 0; i < 1024; ++i) picture[i] = static_cast<unsigned char>(i * 7 + 3);
  OLED_DrawBMP(0, 0, 128, 8, picture);
  std::vector<LinkByte> expected;
  for (std::uint8_t p = 0; p < 8; ++p) {
    append_pos(expected, 0, p);
    append_data(expected, Bytes(picture + p * 128, picture + (p + 1) * 128));
  }
  EXPECT_EQ(port().bytes, expected);

  // A part of the screen: (x1 - x0) bytes a page, read on from where the last page stopped.
  port().bytes.clear();
  OLED_DrawBMP(10, 2, 14, 4, picture);
  expected.clear();
  append_pos(expected, 10, 2);
  append_data(expected, Bytes(picture, picture + 4));
  append_pos(expected, 10, 3);
  append_data(expected, Bytes(picture + 4, picture + 8));
  EXPECT_EQ(port().bytes, expected);
}

TEST_F(OledDriver, EmptyBitmapAreas) {
  unsigned char picture[1024] = {};
  const struct {
    std::uint8_t x0, y0, x1, y1;
    std::size_t commands;  // only page commands when x1 <= x0; nothing when y1 <= y0
  } cases[] = {{10, 0, 10, 8, 24}, {20, 1, 10, 3, 6}, {0, 5, 128, 5, 0}, {0, 6, 128, 2, 0}};
  for (const auto& c : cases) {
    port().bytes.clear();
    OLED_DrawBMP(c.x0, c.y0, c.x1, c.y1, picture);
    EXPECT_EQ(port().bytes.size(), c.commands);
    EXPECT_TRUE(data_only(port().bytes).empty());
  }
}

// No picture is larger than the screen: a request for more columns than a
// full bitmap holds sends blanks past its 1024th byte instead of reading on.
TEST_F(OledDriver, OversizedBitmapRequestReadsOnlyAFullScreen) {
  unsigned char picture[1024];
  for (auto& b : picture) b = 0xA5;
  OLED_DrawBMP(0, 0, 255, 8, picture);
  const auto data = data_only(port().bytes);
  ASSERT_EQ(data.size(), 255u * 8);
  for (std::size_t i = 0; i < data.size(); ++i) ASSERT_EQ(data[i].value, i < 1024 ? 0xA5 : 0x00) << i;
}

TEST(OledPow, PowersWrapAt32Bits) {
  EXPECT_EQ(oled_pow(10, 0), 1u);
  EXPECT_EQ(oled_pow(10, 3), 1000u);
  EXPECT_EQ(oled_pow(10, 9), 1000000000u);
  EXPECT_EQ(oled_pow(3, 21), 1870418611u);  // 10460353203 mod 2^32
  EXPECT_EQ(oled_pow(2, 32), 0u);
}

}  // namespace
