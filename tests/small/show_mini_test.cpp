// The 128x128 module's show on the fake port and the controller model.
#include <gtest/gtest.h>

#include "TFT_demo.h"
#include "fixture_tables.h"
#include "pictures.h"
#include "show_support.h"

namespace small_test {
namespace {

using vboard::small::kGlass128x128;

class MiniShow : public ::testing::Test {
 protected:
  void SetUp() override {
    Lcd_Init();
    Lcd_Clear(GRAY0);
    rig.take_frames();
  }
  Rig rig{kGlass128x128};
};

TEST_F(MiniShow, OnePassWaitsAsTheScreensRequireAndShowsEachColourOnce) {
  rig.keep_frames(false);
  std::vector<Wait> log;
  watch_waits(rig, log);
  Test_Demo();
  const std::vector<unsigned> expected = {1500,                          // menu
                                          500,  500, 500, 500, 500, 500,  // colours
                                          1000, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,  // digits
                                          1000, 1800,                                              // text
                                          1500, 1500, 1500, 1500};                                 // pictures
  ASSERT_EQ(lengths(log), expected);

  // The menu: the buttons' light corners, the labels inside them.
  EXPECT_EQ(log[0].screen.at(15, 38), rgb(WHITE));
  EXPECT_EQ(log[0].screen.at(113, 118), rgb(GRAY2));
  EXPECT_FALSE(pixels_of(log[0].screen, rgb(GREEN)).empty());

  const std::uint16_t colours[] = {WHITE, BLACK, RED, GREEN, BLUE};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(uniform(log[2 + i].screen), rgb(colours[i])) << i;

  // Digit i of Num sets its glyph's mark (i, 0) in the cell at (40 (i mod 3), 32 (i div 3) + 5).
  std::vector<std::pair<int, int>> marks;
  for (int i = 0; i < 10; ++i) marks.emplace_back(40 * (i % 3) + i, 32 * (i / 3) + 5);
  std::sort(marks.begin(), marks.end(), [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
  EXPECT_EQ(pixels_of(log[17].screen, rgb(RED)), marks);

  // The tiled picture: each tile's first pixel blue, its last red, the strips right and below white.
  const vboard::Image& tiles = log[20].screen;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(tiles.at(40 * j, 40 * k), rgb(kQqFirst)) << j << "," << k;
      EXPECT_EQ(tiles.at(40 * j + 39, 40 * k + 39), rgb(kQqLast)) << j << "," << k;
    }
  for (int i = 0; i < 128; ++i) {
    for (int s = 120; s < 128; ++s) {
      ASSERT_EQ(tiles.at(s, i), rgb(WHITE));
      ASSERT_EQ(tiles.at(i, s), rgb(WHITE));
    }
  }
  const std::uint16_t firsts[] = {kXhrFirst, kXnhFirst, kAtmFirst};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log[21 + i].screen.at(0, 0), rgb(firsts[i])) << i;
    EXPECT_EQ(log[21 + i].screen.at(127, 127), rgb(kFullLast)) << i;
    EXPECT_EQ(log[21 + i].screen.at(1, 0), rgb(BLACK)) << i;
  }
  EXPECT_EQ(rig.controller.dropped_writes(), 0u);
}

TEST_F(MiniShow, PicturesGoOutHighByteFirstInOneFramePerPixel) {
  showimage(gImage_qq);
  auto frames = rig.take_frames();
  // After the clear (12 + 16384 frames), the first tile's window and pixels.
  ASSERT_GT(frames.size(), 16396u + 11 + 1600);
  const std::vector<Frame> window(frames.begin() + 16396, frames.begin() + 16396 + 11);
  EXPECT_EQ(window, (std::vector<Frame>{"C 2a", "D 00", "D 02", "D 00", "D 29", "C 2b", "D 00", "D 03", "D 00",
                                         "D 2a", "C 2c"}));
  EXPECT_EQ(frames[16396 + 11], "D 00 1f");
  EXPECT_EQ(frames[16396 + 11 + 1599], "D f8 00");

  Fullscreen_showimage(gImage_ATM128);
  frames = rig.take_frames();
  ASSERT_EQ(frames.size(), 16396u + 11 + 16384);
  EXPECT_EQ(frames[16396 + 11], "D ff e0");
}

}  // namespace
}  // namespace small_test
