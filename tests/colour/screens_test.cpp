// The demo screens: where their texts land, which glyphs they pick (so the
// GBK bytes of the stored texts are the right ones) and the fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "driver_fixture.h"
#include "font.h"

namespace {

using Events = std::vector<fake_chip::Frame>;

// The events before the first wait of `ms` milliseconds.
std::span<const fake_chip::Frame> before_wait(const Events& ev, std::uint32_t ms, int skip = 0) {
  auto it = ev.begin();
  for (;; ++it) {
    if (it == ev.end()) return ev;
    if (it->kind == 'W' && it->wait_ms == ms && skip-- == 0) break;
  }
  return {ev.begin(), it};
}

// Entry numbers of the fixture's Chinese glyphs along a line of text.
std::vector<int> entries(const wire::Picture& p, int x, int y, int n, int step, int colour) {
  std::vector<int> out;
  for (int k = 0; k < n; ++k) {
    int e = 0;
    for (int i = 0; i < 8; ++i) e = e << 1 | (p.at(x + k * step + i, y) == colour);
    out.push_back(e);
  }
  return out;
}

wire::Picture picture_of(std::span<const fake_chip::Frame> ev) {
  wire::Picture p(kGlassW, kGlassH);
  p.apply(ev);
  return p;
}

TEST_F(Driver, TextScreenShowsTheStoredGbkTextsInTheirColours) {
  Font_Test();
  const auto caption = picture_of(before_wait(events(), 1000));
  // "2: 文字显示测试" at (24, 16): three half cells, then 文 字 显 示 测 试.
  EXPECT_EQ(entries(caption, 48, 16, 6, 16, BLUE), (std::vector<int>{56, 16, 17, 18, 7, 8}));

  const auto screen = picture_of(before_wait(events(), 3000));
  // "Tarvik-" is seven 12-pixel cells, then 青岚创新 from the 24x24 table.
  EXPECT_EQ(entries(screen, 16 + 7 * 12, 4, 4, 24, BLACK), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(entries(screen, 48, 32, 5, 24, BLACK), (std::vector<int>{5, 6, 7, 8, 9}));
  EXPECT_EQ(entries(screen, 24, 80, 6, 16, BLACK), (std::vector<int>{50, 51, 52, 28, 53, 54}));
  EXPECT_EQ(entries(screen, 24, 96, 4, 16, GREEN), (std::vector<int>{55, 56, 7, 8}));
  EXPECT_EQ(entries(screen, 24, 112, 6, 16, BLUE), (std::vector<int>{31, 32, 5, 6, 33, 34}));
  EXPECT_EQ(entries(screen, 24, 128, 6, 16, RED), (std::vector<int>{25, 26, 52, 28, 29, 30}));
  // The alphabet line wraps after 28 cells: its third line holds the last 8.
  EXPECT_EQ(screen.at(16, 208), RED);
  EXPECT_EQ(screen.at(16 + 8 * 8, 208), GRAY0);
  // The screen background is GRAY0, the text cells are opaque on white.
  EXPECT_EQ(screen.at(0, kGlassH - 1), GRAY0);
  EXPECT_EQ(screen.at(24 + 8, 80 + 5), WHITE);

  EXPECT_EQ(events().back().kind, 'D');  // ends with the GRAY0 clear
  EXPECT_EQ(picture().count(GRAY0), kGlassW * kGlassH);
}

TEST_F(Driver, ColourScreenNestsFourFillsThenDrawsThenFiveColours) {
  Color_Test();
  const auto& ev = events();
  // The caption goes out before the first fill covers it.
  auto first_fill = std::find_if(ev.begin(), ev.end(), [](const fake_chip::Frame& e) {
    return e.kind == 'D' && e.bytes == std::vector<std::uint8_t>{0x00, 0x05};
  });
  const auto caption = picture_of({ev.begin(), first_fill - 1});
  EXPECT_EQ(entries(caption, 48, 16, 6, 16, BLUE), (std::vector<int>{11, 12, 13, 14, 7, 8}));

  const auto fills = picture_of(before_wait(ev, 2000));
  EXPECT_EQ(fills.count(MAGENTA), 81 * (kGlassH - 80 - 100 + 1));
  EXPECT_EQ(fills.at(5, 5), RED);
  EXPECT_EQ(fills.at(4, 4), GRAY0);
  EXPECT_EQ(fills.at(kGlassW - 5, kGlassH - 5), RED);
  EXPECT_EQ(fills.at(kGlassW - 4, kGlassH - 4), GRAY0);
  EXPECT_EQ(fills.at(20, 20), YELLOW);
  EXPECT_EQ(fills.at(50, 50), BLUE);
  EXPECT_EQ(fills.at(80, 100), MAGENTA);

  const auto drawing = picture_of(before_wait(ev, 2000, 1));
  EXPECT_EQ(drawing.at(20, 64), BLUE);       // rectangle corner over the diagonals
  EXPECT_EQ(drawing.at(120, 96), RED);       // the diagonals cross at the centre
  EXPECT_EQ(drawing.at(120, 96 - 81), MAGENTA);
  EXPECT_EQ(drawing.at(120, 96 + 79), MAGENTA);

  // Then black, red, yellow, green, blue, each held 300 ms.
  const std::uint16_t colours[] = {BLACK, RED, YELLOW, GREEN, BLUE};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(picture_of(before_wait(ev, 300, k + 1)).count(colours[k]), kGlassW * kGlassH);
  }
}

TEST_F(Driver, RaisedButtonIsLitTopLeftAndShadedBottomRight) {
  DisplayButtonUp(0, 0, 3, 2);
  const auto p = wire::points(events());
  ASSERT_TRUE(p.has_value());
  std::vector<std::tuple<int, int, int>> got;
  for (auto q : *p) got.emplace_back(q.x, q.y, q.colour);
  const std::vector<std::tuple<int, int, int>> expected = {
      {0, 0, WHITE}, {0, 0, WHITE}, {1, 0, WHITE}, {2, 0, WHITE}, {3, 0, WHITE},  // top
      {0, 0, WHITE}, {0, 0, WHITE}, {0, 1, WHITE}, {0, 2, WHITE},                 // left
      {1, 1, GRAY1}, {1, 1, GRAY1}, {2, 1, GRAY1}, {3, 1, GRAY1},                 // inner bottom
      {0, 2, GRAY2}, {0, 2, GRAY2}, {1, 2, GRAY2}, {2, 2, GRAY2}, {3, 2, GRAY2},  // outer bottom
      {2, 1, GRAY1}, {2, 1, GRAY1}, {2, 2, GRAY1},                                // inner right
      {3, 0, GRAY2}, {3, 0, GRAY2}, {3, 1, GRAY2}, {3, 2, GRAY2}};                // outer right
  EXPECT_EQ(got, expected);
}

}  // namespace
