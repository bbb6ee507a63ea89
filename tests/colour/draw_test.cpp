// Drawing primitives: the order of point writes, fills and their windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "driver_fixture.h"

namespace {

using wire::Point;

// Builds the expected list in writing order, with one colour for all points; repeated points stay,
// since the tests compare every write.
std::vector<Point> pts(std::initializer_list<std::pair<int, int>> xy, std::uint16_t colour) {
  std::vector<Point> out;
  for (auto [x, y] : xy) out.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), colour});
  return out;
}

// The expected list points into storage tied to the array of cases, so a case must not be copied
// out of its test.
struct LineCase {
  int x1, y1, x2, y2;
  std::initializer_list<std::pair<int, int>> expected;
};

// The first two cases join the same ends but pass through different pixels: the step along the
// short axis comes last in either direction, giving (1,0), (2,0) one way and (2,1), (1,1) the
// other.
TEST_F(Driver, LinesWriteTheStartTwiceAndEndExactlyOnTheEnd) {
  const LineCase cases[] = {
      {0, 0, 3, 1, {{0, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {3, 1, 0, 0, {{3, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 0}}},
      {10, 0, 0, 3, {{10, 0}, {10, 0}, {9, 0}, {8, 0}, {7, 1}, {6, 1}, {5, 1}, {4, 2}, {3, 2}, {2, 2}, {1, 2}, {0, 3}}},
      {5, 5, 5, 5, {{5, 5}, {5, 5}}},
      {2, 2, 5, 5, {{2, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},  // 45 degrees: both axes step together
      {0, 4, 0, 1, {{0, 4}, {0, 4}, {0, 3}, {0, 2}, {0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    // Frames pile up in the board, so each case has to start with an empty list.
    fake_chip::board().clear_frames();
    LCD_DrawLine(static_cast<u16>(c.x1), static_cast<u16>(c.y1), static_cast<u16>(c.x2), static_cast<u16>(c.y2),
                 0x1234);
    EXPECT_EQ(wire::points(events()), pts(c.expected, 0x1234));
  }
}

// The longest lines (65 534 and 65 535 steps) need a loop counter wider than
// the coordinates; each line and rectangle must end, with the end point last.
TEST_F(Driver, LinesAndRectanglesEndForTheWholeCoordinateRange) {
  // Plain int, so that the differences taken below can be negative and do not wrap at 16 bits.
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case lines[] = {
      {0, 0, 65533, 0}, {0, 0, 65534, 0},         {0, 0, 65535, 0},         {65535, 0, 0, 0},
      {0, 0, 0, 65535}, {0, 65535, 0, 0},         {0, 0, 65535, 65535},     {65535, 65535, 0, 0},
      {0, 0, 65535, 1}, {65535, 65534, 0, 65535}, {100, 200, 65535, 30000},
  };
  for (const auto& c : lines) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    fake_chip::board().clear_frames();
    LCD_DrawLine(static_cast<u16>(c.x1), static_cast<u16>(c.y1), static_cast<u16>(c.x2), static_cast<u16>(c.y2), RED);
    const auto p = wire::points(events());
    ASSERT_TRUE(p.has_value());
    // One step per pixel of the longer axis, and the start is written twice: 65535 steps make
    // 65537 points, more than a 16-bit counter can hold.
    const std::size_t distance = static_cast<std::size_t>(std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)));
    ASSERT_EQ(p->size(), distance + 2);
    EXPECT_EQ(p->front(), (Point{static_cast<u16>(c.x1), static_cast<u16>(c.y1), RED}));
    EXPECT_EQ(p->back(), (Point{static_cast<u16>(c.x2), static_cast<u16>(c.y2), RED}));
  }
  fake_chip::board().clear_frames();
  LCD_DrawRectangle(0, 0, 65535, 10, BLUE);
  const auto p = wire::points(events());
  ASSERT_TRUE(p.has_value());
  // Top and bottom give 65537 points each and the sides 12 each, 131098 together.
  EXPECT_EQ(p->size(), 2 * (65535u + 2) + 2 * (10u + 2));
  EXPECT_EQ(p->back(), (Point{65535, 10, BLUE}));
}

// The order of the four lines is part of the check. Each line repeats its own start, so the
// top-left corner is written four times and the bottom-right one twice.
TEST_F(Driver, RectangleIsFourLinesTopLeftBottomRight) {
  LCD_DrawRectangle(1, 1, 2, 3, BLUE);
  EXPECT_EQ(wire::points(events()),
            pts({{1, 1}, {1, 1}, {2, 1},           // top
                 {1, 1}, {1, 1}, {1, 2}, {1, 3},   // left
                 {1, 3}, {1, 3}, {2, 3},           // bottom
                 {2, 1}, {2, 1}, {2, 2}, {2, 3}},  // right
                BLUE));
}

struct CircleCase {
  int x0, y0, r;
  std::initializer_list<std::pair<int, int>> expected;
};

// Radius 2 takes two steps, 16 points; radii 1 and 0 take one. In the first step the points lie on
// the axes, where mirrored octants meet, so each pixel is written twice, and with radius 0 all
// eight fall on the centre.
TEST_F(Driver, CirclesWriteEightPointsPerStepInOctantOrder) {
  const CircleCase cases[] = {
      {10, 10, 2, {{10, 8}, {12, 10}, {12, 10}, {10, 12}, {10, 12}, {8, 10}, {10, 8}, {8, 10},
                   {11, 8}, {12, 9}, {12, 11}, {11, 12}, {9, 12}, {8, 11}, {9, 8}, {8, 9}}},
      {10, 10, 1, {{10, 9}, {11, 10}, {11, 10}, {10, 11}, {10, 11}, {9, 10}, {10, 9}, {9, 10}}},
      {4, 4, 0, {{4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}, {4, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    fake_chip::board().clear_frames();
    LCD_Draw_Circle(static_cast<u16>(c.x0), static_cast<u16>(c.y0), static_cast<u8>(c.r), MAGENTA);
    EXPECT_EQ(wire::points(events()), pts(c.expected, MAGENTA));
  }
}

// 1 - 3 is -2, which goes out as the 16-bit value 0xFFFE.
TEST_F(Driver, CircleCoordinatesLeftOfZeroAreSentUnclipped) {
  LCD_Draw_Circle(1, 1, 3, RED);
  const auto p = wire::points(events());
  ASSERT_TRUE(p.has_value());
  // First step: (x0 - b, y0 + a) and (x0 - b, y0 - a) with b = 3.
  EXPECT_EQ((*p)[5], (Point{0xFFFE, 1, RED}));
  EXPECT_EQ((*p)[0], (Point{1, 0xFFFE, RED}));
}

// Both corners belong to the rectangle, so equal corners mean one pixel.
struct FillCase {
  int sx, sy, ex, ey;
};

TEST_F(Driver, FillPaintsExactlyTheInclusiveRectangleThenReopensTheFullWindow) {
  const FillCase cases[] = {{7, 9, 7, 9}, {0, 0, 3, 2}, {5, 5, kGlassW - 6, kGlassH - 6}, {80, 100, 160, 160}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << " - " << c.ex << "," << c.ey);
    fake_chip::board().clear_frames();
    LCD_Fill(static_cast<u16>(c.sx), static_cast<u16>(c.sy), static_cast<u16>(c.ex), static_cast<u16>(c.ey), GREEN);
    const auto f = frames();
    const std::size_t pixels = static_cast<std::size_t>(c.ex - c.sx + 1) * (c.ey - c.sy + 1);
    // Six frames set the window, one starts the memory write, each pixel is a frame of its own,
    // and six more restore the window. The one-pixel case gives 14 frames, the 4 by 3 case 25.
    ASSERT_EQ(f.size(), 6 + 1 + pixels + 6);
    EXPECT_EQ(f[6], "C 2c");
    // The end values 0x00ef and 0x013f are 239 and 319, the last column and row of the glass.
    const std::vector<std::string> tail(f.end() - 6, f.end());
    const std::vector<std::string> full{"C 2a", "D 00 00", "D 00 ef", "C 2b", "D 00 00",
                                        kGlassH == 320 ? "D 01 3f" : "D 00 ef"};
    EXPECT_EQ(tail, full);
    // Replays the recorded frames into a picture, which shows where the pixels landed; the frame
    // count alone would not.
    EXPECT_TRUE(picture().only_rect(c.sx, c.sy, c.ex, c.ey, GREEN));
  }
}

// Not even the window commands may go out. In the third call the width, worked out in 16 bits,
// would wrap to 0 - 65535 + 1 = 2 and look valid, so the corners themselves have to be compared.
TEST_F(Driver, FillWithReversedCornersDrawsNothing) {
  LCD_Fill(10, 10, 9, 20, RED);
  LCD_Fill(10, 10, 20, 9, RED);
  LCD_Fill(0xFFFF, 0, 0, 0, RED);
  EXPECT_TRUE(events().empty());
}

}  // namespace
