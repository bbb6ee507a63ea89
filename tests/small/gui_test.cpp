// The drawing library on either module: which points go out, in which
// order and colour, and what the glass then shows. The glyph tables are
// the fixtures of fixture_tables.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <tuple>

#include "GUI.h"
#include "fixture_tables.h"
#include "rig.h"

namespace small_test {
namespace {

#if defined(DISPLAY_VARIANT_SLIMPANEL)
constexpr auto& kLayout = vboard::small::kGlass128x160;
constexpr int kRowOffset = 1;
#else
constexpr auto& kLayout = vboard::small::kGlass128x128;
constexpr int kRowOffset = 3;
#endif
constexpr int kColumnOffset = 2;

struct Point {
  int x, y;
  std::uint16_t colour;
  friend bool operator==(const Point&, const Point&) = default;
  friend bool operator<(const Point& a, const Point& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); }
};
std::ostream& operator<<(std::ostream& os, const Point& p) {
  return os << "(" << p.x << "," << p.y << " " << std::hex << p.colour << std::dec << ")";
}

unsigned byte_at(const Frame& f, int i) { return static_cast<unsigned>(std::strtoul(f.c_str() + 2 + 3 * i, nullptr, 16)); }

// The points drawn, read back from the wire: a window, RAMWR, then one pixel.
std::vector<Point> points(const std::vector<Frame>& frames) {
  std::vector<Point> out;
  for (std::size_t i = 0; i + 10 < frames.size(); ++i) {
    if (frames[i] != "C 2a" || frames[i + 5] != "C 2b" || frames[i + 10] != "C 2c") continue;
    const int x = static_cast<int>(byte_at(frames[i + 2], 0)) - kColumnOffset;
    const int y = static_cast<int>(byte_at(frames[i + 7], 0)) - kRowOffset;
    std::size_t p = i + 11;
    if (p >= frames.size() || frames[p][0] != 'D') continue;  // a cursor move draws nothing
    unsigned colour = 0;
    if (frames[p].size() == 7) {
      colour = byte_at(frames[p], 0) << 8 | byte_at(frames[p], 1);
    } else {
      colour = byte_at(frames[p], 0) << 8 | byte_at(frames[p + 1], 0);
    }
    out.push_back({x & 0xFF, y & 0xFF, static_cast<std::uint16_t>(colour)});
  }
  return out;
}

class GuiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Lcd_Init();
    Lcd_Clear(BLACK);
    rig.take_frames();
  }
  std::vector<Point> drawn() { return points(rig.take_frames()); }
  Rig rig{kLayout};
};

// One suite name per module, so that both test programs list apart.
#if defined(DISPLAY_VARIANT_SLIMPANEL)
using SlimGui = GuiFixture;
#define GUI_SUITE SlimGui
#else
using MiniGui = GuiFixture;
#define GUI_SUITE MiniGui
#endif

std::vector<Point> line(std::initializer_list<std::pair<int, int>> xy, std::uint16_t c) {
  std::vector<Point> out;
  for (auto [x, y] : xy) out.push_back({x, y, c});
  return out;
}

TEST_F(GUI_SUITE, LinesPlotBothEndsInOrderFromTheFirstPoint) {
  struct Case {
    u16 x0, y0, x1, y1;
    std::vector<Point> expected;
  };
  const Case cases[] = {
      {10, 10, 10, 10, line({{10, 10}}, RED)},
      {0, 0, 3, 1, line({{0, 0}, {1, 0}, {2, 1}, {3, 1}}, RED)},
      {0, 0, 1, 3, line({{0, 0}, {0, 1}, {1, 2}, {1, 3}}, RED)},
      {0, 0, 2, 1, line({{0, 0}, {1, 1}, {2, 1}}, RED)},  // an error of exactly 0 steps the minor axis
      {0, 0, 1, 2, line({{0, 0}, {1, 1}, {1, 2}}, RED)},
      {5, 5, 0, 5, line({{5, 5}, {4, 5}, {3, 5}, {2, 5}, {1, 5}, {0, 5}}, RED)},
      {3, 3, 0, 0, line({{3, 3}, {2, 2}, {1, 1}, {0, 0}}, RED)},
  };
  for (const Case& c : cases) {
    Gui_DrawLine(c.x0, c.y0, c.x1, c.y1, RED);
    EXPECT_EQ(drawn(), c.expected) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
  }
}

TEST_F(GUI_SUITE, ButtonOutlineLeavesItsInteriorAndEndsInTheShadowColours) {
  DisplayButtonUp(15, 38, 113, 58);
  for (const Point& p : drawn())
    EXPECT_FALSE(p.x >= 16 && p.x <= 111 && p.y >= 39 && p.y <= 56) << "interior touched at " << p;
  for (int y = 39; y <= 56; ++y)
    for (int x = 16; x <= 111; ++x) ASSERT_EQ(rig.at(x, y), rgb(BLACK)) << x << "," << y;
  EXPECT_EQ(rig.at(15, 38), rgb(WHITE));
  EXPECT_EQ(rig.at(113, 38), rgb(GRAY2));  // the right edge comes after the top edge
  EXPECT_EQ(rig.at(112, 58), rgb(GRAY1));  // the inner right line comes after the bottom edge
  EXPECT_EQ(rig.at(15, 58), rgb(GRAY2));
  EXPECT_EQ(rig.at(16, 57), rgb(GRAY1));
}

// Where the fixture's printable glyph draws its two set bits in a cell at (x, y).
void expect_ascii_cell(const Rig& rig, int x, int y, std::uint16_t fc) {
  EXPECT_EQ(rig.at(x, y), rgb(fc)) << x << "," << y;
  EXPECT_EQ(rig.at(x + 7, y + 15), rgb(fc)) << x + 7 << "," << y + 15;
}

TEST_F(GUI_SUITE, TextCarriageReturnStartsANewRowAndLineFeedDrawsABlank) {
  Gui_DrawFont_GBK16(0, 0, RED, BLUE, gbk("A\rB"));
  expect_ascii_cell(rig, 0, 0, RED);
  expect_ascii_cell(rig, 0, 16, RED);
  EXPECT_EQ(rig.at(1, 0), rgb(BLUE));
  EXPECT_EQ(rig.at(8, 0), rgb(BLACK));  // nothing right of A
  EXPECT_EQ(drawn().size(), 2u * 128);

  Gui_DrawFont_GBK16(0, 40, RED, BLUE, gbk("A\nB"));
  expect_ascii_cell(rig, 0, 40, RED);
  EXPECT_EQ(rig.at(8, 40), rgb(BLUE));  // the line feed's blank cell
  EXPECT_EQ(rig.at(15, 55), rgb(BLUE));
  expect_ascii_cell(rig, 16, 40, RED);
}

TEST_F(GUI_SUITE, EqualColoursDrawOnlyTheSetBits) {
  Gui_DrawFont_GBK16(0, 0, RED, RED, gbk(" "));
  EXPECT_TRUE(drawn().empty());
  Gui_DrawFont_GBK16(0, 0, RED, BLUE, gbk(" "));
  const auto block = drawn();
  EXPECT_EQ(block.size(), 8u * 16);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](const Point& p) { return p.colour == BLUE; }));
  Gui_DrawFont_GBK16(20, 0, GREEN, GREEN, gbk("A"));
  EXPECT_EQ(drawn(), (std::vector<Point>{{20, 0, GREEN}, {27, 15, GREEN}}));
  Gui_DrawFont_Num32(40, 40, GREEN, GREEN, 7);
  EXPECT_EQ(drawn(), (std::vector<Point>{{47, 40, GREEN}}));
}

// Pixel (x, y) in a 16x16 cell that hz16 record r of the fixture sets.
Point record_mark(int cell_x, int cell_y, int r, std::uint16_t c) { return {cell_x + r % 16, cell_y + r / 16, c}; }

TEST_F(GUI_SUITE, DuplicateRecordsCombineWhenTransparentAndTheLastWinsWhenOpaque) {
#if defined(DISPLAY_VARIANT_SLIMPANEL)
  const std::vector<int> ji(std::begin(kJiRecordsSlim), std::end(kJiRecordsSlim));
#else
  const std::vector<int> ji = {4, 28};  // the third record of 技 is not in this table
#endif
  Gui_DrawFont_GBK16(0, 0, RED, RED, gbk("技"));
  std::vector<Point> expected;
  for (int r : ji) expected.push_back(record_mark(0, 0, r, RED));
  auto got = drawn();
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);

  Gui_DrawFont_GBK16(32, 32, RED, BLUE, gbk("技"));
  for (int r : ji) {
    const Point p = record_mark(32, 32, r, RED);
    EXPECT_EQ(rig.at(p.x, p.y), rgb(r == ji.back() ? RED : BLUE)) << "record " << r;
  }
}

TEST_F(GUI_SUITE, CharactersBeyondTheSearchedRecordsDrawNothingButAdvance) {
  Gui_DrawFont_GBK16(0, 0, RED, BLUE, gbk("回A"));
  const auto got = drawn();
#if defined(DISPLAY_VARIANT_SLIMPANEL)
  // 回 is searched on this module: its cell is painted, its mark set.
  EXPECT_EQ(got.size(), 256u + 128u);
  const Point mark = record_mark(0, 0, kHuiRecord, RED);
  EXPECT_EQ(rig.at(mark.x, mark.y), rgb(RED));
#else
  EXPECT_EQ(got.size(), 128u);  // only A's cell
  EXPECT_EQ(rig.at(0, 0), rgb(BLACK));
  EXPECT_EQ(rig.at(15, 15), rgb(BLACK));
#endif
  expect_ascii_cell(rig, 16, 0, RED);
}

// Input the shows never produce: no glyph is read from outside its table
// (the sanitizer build checks the reads), and the string ends at its zero.
TEST_F(GUI_SUITE, OpenInputDrawsNothingOutsideTheTables) {
  for (u16 num : {15, 16, 255, 0xFFFF}) {
    Gui_DrawFont_Num32(0, 0, RED, BLUE, num);
    EXPECT_TRUE(drawn().empty()) << num;
  }
  Gui_DrawFont_GBK16(0, 0, RED, RED, gbk("\x7F"));
  EXPECT_TRUE(drawn().empty());
  Gui_DrawFont_GBK16(0, 0, RED, BLUE, gbk("\x7F" "A"));
  EXPECT_EQ(rig.at(3, 3), rgb(BLUE));  // a blank cell, then A one cell on
  expect_ascii_cell(rig, 8, 0, RED);
  EXPECT_EQ(drawn().size(), 2u * 128);

  // A lead byte with the terminating zero behind it; more text lies past
  // the zero and must stay unread.
  const std::vector<u8> broken = {'A', 0xB5, 0x00, 'B', 0x00};
  const std::vector<u8> exact(broken.begin(), broken.begin() + 3);  // ends right at the zero
  for (const std::vector<u8>* s : {&broken, &exact}) {
    Gui_DrawFont_GBK16(0, 60, RED, BLUE, s->data());
    const auto got = drawn();
    EXPECT_EQ(got.size(), 128u);
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](const Point& p) { return p.x < 8; }));
  }
}

#if defined(DISPLAY_VARIANT_SLIMPANEL)
TEST_F(GUI_SUITE, CirclesOfRadiusZeroAndOneHaveNoDiagonal) {
  Gui_Circle(10, 10, 0, RED);
  auto got = drawn();
  EXPECT_EQ(std::set<Point>(got.begin(), got.end()), (std::set<Point>{{10, 10, RED}}));
  Gui_Circle(10, 10, 1, RED);
  got = drawn();
  EXPECT_EQ(std::set<Point>(got.begin(), got.end()),
            (std::set<Point>{{10, 11, RED}, {10, 9, RED}, {11, 10, RED}, {9, 10, RED}}));
  Gui_Circle(10, 10, 3, RED);
  got = drawn();
  std::set<Point> r3;
  for (auto [a, b] : {std::pair{0, 3}, {1, 3}, {2, 2}})
    for (auto [dx, dy] : {std::pair{a, b}, {-a, b}, {a, -b}, {-a, -b}, {b, a}, {-b, a}, {b, -a}, {-b, -a}})
      r3.insert({10 + dx, 10 + dy, RED});
  EXPECT_EQ(std::set<Point>(got.begin(), got.end()), r3);
  // Every point of a larger circle lies within a pixel of its radius.
  Gui_Circle(64, 64, 30, BLUE);
  got = drawn();
  ASSERT_FALSE(got.empty());
  for (const Point& p : got) {
    const int d2 = (p.x - 64) * (p.x - 64) + (p.y - 64) * (p.y - 64);
    EXPECT_GE(d2, 29 * 29) << p;
    EXPECT_LE(d2, 31 * 31) << p;
  }
}
#endif

}  // namespace
}  // namespace small_test
