// The 128x160 module's driver on the wire: init table, its offsets added by
// the callers of Lcd_SetRegion, and pixels as two frames.
#include <gtest/gtest.h>

#include "Lcd_Driver.h"
#include "rig.h"

namespace small_test {
namespace {

using vboard::small::kGlass128x160;

TEST(SlimWire, InitSendsItsTableThenTheParameterRecordsMadctl) {
  Rig rig(kGlass128x160);
  std::vector<std::pair<unsigned, std::uint64_t>> waits;
  fake_chip::board().on_delay = [&](unsigned ms) { waits.emplace_back(ms, rig.frames().size()); };
  // lcddev is a global that outlives a test, so it is zeroed first; the nonzero fields checked
  // below can then only come from this Lcd_Init.
  lcddev = {};
  Lcd_Init();
  // 36 with c0 appears twice, once within the table and again after display on (29).
  const std::vector<Frame> expected = {
      "C 11", "C b1", "D 05", "D 3c", "D 3c", "C b2", "D 05", "D 3c", "D 3c", "C b3", "D 05", "D 3c", "D 3c",
      "D 05", "D 3c", "D 3c", "C b4", "D 03", "C c0", "D 28", "D 08", "D 04", "C c1", "D c0", "C c2", "D 0d",
      "D 00", "C c3", "D 8d", "D 2a", "C c4", "D 8d", "D ee", "C c5", "D 1a", "C 36", "D c0", "C e0", "D 04",
      "D 22", "D 07", "D 0a", "D 2e", "D 30", "D 25", "D 2a", "D 28", "D 26", "D 2e", "D 3a", "D 00", "D 01",
      "D 03", "D 13", "C e1", "D 04", "D 16", "D 06", "D 0d", "D 2d", "D 26", "D 23", "D 27", "D 27", "D 25",
      "D 2d", "D 3b", "D 00", "D 01", "D 04", "D 13", "C 3a", "D 05", "C 29", "C 36", "D c0"};
  EXPECT_EQ(rig.frames(), expected);
  // Two waits before any frame, then 200 ms once "C 11" is out.
  EXPECT_EQ(waits, (std::vector<std::pair<unsigned, std::uint64_t>>{{100, 0}, {100, 0}, {200, 1}}));
  EXPECT_EQ(lcddev.width, 128);
  EXPECT_EQ(lcddev.height, 160);
  EXPECT_EQ(lcddev.id, 0);
  EXPECT_EQ(lcddev.dir, 0);
  EXPECT_EQ(lcddev.wramcmd, 0x2C);
  EXPECT_EQ(lcddev.setxcmd, 0x2A);
  EXPECT_EQ(lcddev.setycmd, 0x2B);
  EXPECT_FALSE(rig.controller.sleeping());
  EXPECT_TRUE(rig.controller.display_on());
}

// Lcd_SetRegion sends 127 and 159 unchanged as 7f and 9f, while Lcd_SetXY adds 2 to the column and
// 1 to the row before calling on it. Code that calls Lcd_SetRegion directly must add these offsets
// itself, or the picture lands shifted on the glass.
TEST(SlimWire, RegionSendsItsArgumentsAsTheyAre) {
  Rig rig(kGlass128x160);
  LCD_GPIO_Init();
  Lcd_SetRegion(0, 0, 127, 159);
  EXPECT_EQ(rig.take_frames(), (std::vector<Frame>{"C 2a", "D 00", "D 00", "D 00", "D 7f", "C 2b", "D 00", "D 00",
                                                   "D 00", "D 9f", "C 2c"}));
  Lcd_SetXY(0, 0);
  EXPECT_EQ(rig.take_frames(), (std::vector<Frame>{"C 2a", "D 00", "D 02", "D 00", "D 02", "C 2b", "D 00", "D 01",
                                                   "D 00", "D 01", "C 2c"}));
  Lcd_WriteReg(0x36, 0xC0);
  EXPECT_EQ(rig.take_frames(), (std::vector<Frame>{"C 36", "D c0"}));
}

// RED is f800 and goes out as "D f8" and "D 00", with the select raised between the halves. The
// controller still joins them into one pixel, as the glass check shows.
TEST(SlimWire, PointSendsItsPixelHighByteFirstAsTwoFrames) {
  Rig rig(kGlass128x160);
  Lcd_Init();
  rig.take_frames();
  Gui_DrawPoint(0, 0, RED);
  EXPECT_EQ(rig.take_frames(), (std::vector<Frame>{"C 2a", "D 00", "D 02", "D 00", "D 03", "C 2b", "D 00", "D 01",
                                                   "D 00", "D 02", "C 2c", "D f8", "D 00"}));
  EXPECT_EQ(rig.at(0, 0), rgb(RED));
  // Only (0,0) of the 2x2 window changed.
  Gui_DrawPoint(254, 0, BLUE);
  const auto frames = rig.take_frames();
  ASSERT_GE(frames.size(), 5u);
  // Frames 1 to 4 are the column bounds, high byte before low, so 2 and 4 are the low bytes of
  // start and end.
  EXPECT_EQ(frames[2], "D 00");  // 254 + 2 wraps to column 0
  EXPECT_EQ(frames[4], "D 01");
}

TEST(SlimWire, ClearSendsRamwrTwiceThenTwentyThousandPixelsInTwoFramesEach) {
  Rig rig(kGlass128x160);
  Lcd_Init();
  rig.take_frames();
  Lcd_Clear(GREEN);
  const auto frames = rig.take_frames();
  // Each pixel takes two frames: 12 + 40960 = 40972.
  ASSERT_EQ(frames.size(), 12u + 2 * 128 * 160);
  // The window with offsets: columns 2 to 129 (0x81), rows 1 to 160 (0xa0).
  EXPECT_EQ((std::vector<Frame>(frames.begin(), frames.begin() + 12)),
            (std::vector<Frame>{"C 2a", "D 00", "D 02", "D 00", "D 81", "C 2b", "D 00", "D 01", "D 00", "D a0", "C 2c",
                                "C 2c"}));
  // Steps by whole pixels, high byte at i and low byte at i + 1; the size asserted above is even,
  // so i + 1 stays in range.
  for (std::size_t i = 12; i < frames.size(); i += 2) {
    ASSERT_EQ(frames[i], "D 07") << i;
    ASSERT_EQ(frames[i + 1], "D e0") << i;
  }
  // Reads back through the glass, which shows that the offsets in the window match the ones the
  // glass is mounted with.
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(rig.at(x, y), rgb(GREEN)) << x << "," << y;
}

}  // namespace
}  // namespace small_test
