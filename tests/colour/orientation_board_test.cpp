// Every orientation on the glass, not only on the wire: the driver on the
// virtual board with the ST7789V model behind it, the module's glass read
// back. A clear must cover the whole glass and a corner pixel must land in
// the corner the orientation turns it to. The 240x240 glass shows memory
// rows 0..239 of 320, so an orientation that mirrors the rows without an
// offset leaves a band of the glass unwritten.
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "lcd.h"
#include "panel_glass.h"

namespace board_test {
namespace {

#if defined(DISPLAY_VARIANT_TALLPANEL)
constexpr vboard::colour::GlassLayout kGlass = vboard::colour::kTallGlass;
#else
constexpr vboard::colour::GlassLayout kGlass = vboard::colour::kSquareGlass;
#endif
constexpr int kW = kGlass.width, kH = kGlass.height;

vboard::Rgb light(std::uint16_t rgb565) {
  const unsigned r = rgb565 >> 11, g = (rgb565 >> 5) & 0x3F, b = rgb565 & 0x1F;
  return {static_cast<std::uint8_t>(r << 3 | r >> 2), static_cast<std::uint8_t>(g << 2 | g >> 4),
          static_cast<std::uint8_t>(b << 3 | b >> 2)};
}

struct Corner {
  int x, y;
};

// Where logical (0, 0) and the far corner of the screen sit on the glass:
// orientation 1 turns the picture a quarter to the right, 2 a half, 3 three quarters.
struct OrientationCase {
  int dir;
  Corner origin, far_corner;
};

TEST(OrientationOnGlass, ClearCoversTheGlassAndCornersLandWhereTheTurnPutsThem) {
  ColourBoard colour;
  colour.bring_up();
  const vboard::colour::PanelGlass glass(colour.panel, kGlass);
  const OrientationCase cases[] = {
      {0, {0, 0}, {kW - 1, kH - 1}},
      {1, {kW - 1, 0}, {0, kH - 1}},
      {2, {kW - 1, kH - 1}, {0, 0}},
      {3, {0, kH - 1}, {kW - 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.dir);
    // Memory from an earlier picture, so that any cell the clear misses shows.
    for (int row = 0; row < vboard::colour::St7789v::kRows; ++row)
      for (int column = 0; column < vboard::colour::St7789v::kColumns; ++column) colour.panel.poke(column, row, BLACK);
    LCD_Display_Dir(static_cast<u8>(c.dir));
    LCD_Clear(RED);
    LCD_Fast_DrawPoint(0, 0, BLUE);
    LCD_Fill(static_cast<u16>(lcddev.width - 1), static_cast<u16>(lcddev.height - 1),
             static_cast<u16>(lcddev.width - 1), static_cast<u16>(lcddev.height - 1), GREEN);
    EXPECT_EQ(colour.panel.dropped_writes(), 0u);

    vboard::Image shown;
    glass.render(shown);
    ASSERT_EQ(shown.width, kW);
    ASSERT_EQ(shown.height, kH);
    int not_red = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (shown.at(x, y) != light(RED)) ++not_red;
    EXPECT_EQ(not_red, 2) << "only the two corner pixels differ from the clear";
    EXPECT_EQ(shown.at(c.origin.x, c.origin.y), light(BLUE));
    EXPECT_EQ(shown.at(c.far_corner.x, c.far_corner.y), light(GREEN));
  }
  LCD_Display_Dir(0);
}

}  // namespace
}  // namespace board_test
