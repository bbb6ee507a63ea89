// The 128x160 module's show on the fake port and the controller model.
#include <gtest/gtest.h>

#include "GUI_show.h"
#include "fixture_tables.h"
#include "show_support.h"

namespace small_test {
namespace {

using vboard::small::kGlass128x160;

class SlimShow : public ::testing::Test {
 protected:
  void SetUp() override {
    Lcd_Init();
    Lcd_Clear(GRAY0);
    rig.take_frames();
  }
  Rig rig{kGlass128x160};
};

// Glyph n of the fixture marks (n, 0) of its cell; the countdown's cell is at (100, 125).
std::vector<std::pair<int, int>> countdown_mark(int n) { return {{100 + n, 125}}; }

TEST_F(SlimShow, OnePassWaitsAsTheScreensRequireAndShowsEachColourOnce) {
  rig.keep_frames(false);
  std::vector<Wait> log;
  watch_waits(rig, log);
  Test_Demo();
  const std::vector<unsigned> expected = {1000, 1000, 1000, 1000, 1000,  // countdown 5..1
                                          200,  200,  200,  200,  200,  200,  // colours
                                          1000, 100,  100,  100,  100,  100,  100, 100, 100, 100, 100, 2000,  // digits
                                          1000, 1800,   // text
                                          1000, 1200,   // picture
                                          1000, 2000};  // circles
  ASSERT_EQ(lengths(log), expected);
  for (int i = 0; i < 5; ++i) {
    std::vector<std::pair<int, int>> red = pixels_of(log[i].screen, rgb(RED));
    // The label 图片显示测试 is red too; keep what lies in the countdown's cell.
    std::erase_if(red, [](auto p) { return p.first < 100 || p.second < 125; });
    EXPECT_EQ(red, countdown_mark(5 - i)) << "countdown step " << i;
  }
  const std::uint16_t colours[] = {WHITE, BLACK, RED, GREEN, BLUE};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(uniform(log[6 + i].screen), rgb(colours[i])) << i;

  std::vector<std::pair<int, int>> marks;
  for (int i = 0; i < 10; ++i) marks.emplace_back(40 * (i % 3) + i, 32 * (i / 3));
  std::sort(marks.begin(), marks.end(), [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
  EXPECT_EQ(pixels_of(log[21].screen, rgb(RED)), marks);

  // The picture fills the glass: its first pixel blue at the top-left, its last red at the bottom-right.
  const vboard::Image& picture = log[26].screen;
  EXPECT_EQ(picture.at(0, 0), rgb(kPic123First));
  EXPECT_EQ(picture.at(127, 159), rgb(kPic123Last));
  EXPECT_EQ(picture.at(1, 0), rgb(BLACK));

  const vboard::Image& circles = log[28].screen;
  for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {127, 159}, {126, 80}, {64, 158}, {0, 100}})
    EXPECT_EQ(circles.at(x, y), rgb(RED)) << x << "," << y;
  EXPECT_EQ(circles.at(64, 14), rgb(RED));
  EXPECT_EQ(circles.at(64, 24), rgb(GREEN));
  EXPECT_EQ(circles.at(64, 34), rgb(BLUE));
  EXPECT_EQ(circles.at(64, 64), rgb(GRAY0));
  for (int y = 79; y <= 81; ++y)
    for (int x = 10; x <= 110; ++x) ASSERT_EQ(circles.at(x, y), rgb(BLACK)) << x << "," << y;
}

TEST_F(SlimShow, CountdownEndsOnZeroAndItsColumnsPastTheGlassAreDropped) {
  rig.keep_frames(false);
  std::vector<std::uint64_t> dropped_at_wait;
  fake_chip::board().on_delay = [&](unsigned) { dropped_at_wait.push_back(rig.controller.dropped_writes()); };
  Mainmenu();
  ASSERT_EQ(dropped_at_wait.size(), 5u);
  // Digit columns 100..131: 128 and 129 land in memory beside the glass,
  // 130 and 131 are past the controller's 132 columns: 2 x 32 pixels per digit.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(dropped_at_wait[i], 64u * (i + 1));
  EXPECT_EQ(rig.controller.dropped_writes(), 64u * 6);
  vboard::Image img;
  rig.glass.render(img);
  std::vector<std::pair<int, int>> red = pixels_of(img, rgb(RED));
  std::erase_if(red, [](auto p) { return p.first < 100 || p.second < 125; });
  EXPECT_EQ(red, countdown_mark(0));
  // Glass column 128 is memory column 1 (mirrored), glass row 125 memory row 35.
  EXPECT_EQ(rig.controller.rgb565(1, 35), GRAY0);
}

TEST_F(SlimShow, PictureContinuesTheClearsMemoryWriteWithoutACommand) {
  show_pic();
  const auto frames = rig.take_frames();
  std::size_t last_command = 0;
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (frames[i][0] == 'C') last_command = i;
  ASSERT_EQ(frames[last_command], "C 2c");
  ASSERT_EQ(frames[last_command - 1], "C 2c");  // the clear's second RAMWR
  ASSERT_EQ(frames.size() - last_command - 1, 2u * 128 * 160 + 2u * 128 * 160);
  const std::size_t first_picture = last_command + 1 + 2 * 128 * 160;
  EXPECT_EQ(frames[first_picture], "D 00");
  EXPECT_EQ(frames[first_picture + 1], "D 1f");
  EXPECT_EQ(rig.at(0, 0), rgb(kPic123First));
  EXPECT_EQ(rig.at(127, 159), rgb(kPic123Last));
}

}  // namespace
}  // namespace small_test
