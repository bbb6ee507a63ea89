// The picture screen on the virtual board, read back from the frame trace:
// after the second white clear the full-screen window, 2Ch, then exactly
// one data frame per table byte (153 600 on the tall glass, the first
// 115 200 on the square one, whose row end is 00EF).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Picture.h"
#include "board_fixture.h"
#include "picshow.h"

namespace board_test {
namespace {

#if defined(DISPLAY_VARIANT_TALLPANEL)
constexpr int kHeight = 320;
#else
constexpr int kHeight = 240;
#endif
constexpr int kWidth = 240;

std::string frame(const TraceLine& l) {
  std::string s = l.link + " " + l.kind;
  char buf[4];
  for (std::uint8_t b : l.sent) {
    std::snprintf(buf, sizeof buf, " %02x", b);
    s += buf;
  }
  return s;
}

TEST(PictureOnBoard, WindowThenEveryTableByteInItsOwnDataFrame) {
  ColourBoard colour;
  colour.bring_up();
  colour.outputs.take_lines();
  Show_Picture();
  const auto lines = colour.outputs.take_lines();

  const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 2;
  const std::size_t pixels = bytes / 2;
  const std::size_t head = 7;  // window (six frames) and the memory write command
  ASSERT_GT(lines.size(), bytes + head + pixels);
  const std::size_t stream = lines.size() - bytes;
  for (std::size_t k = 0; k < bytes; k++) {
    const TraceLine& l = lines[stream + k];
    ASSERT_TRUE(l.link == "lcd" && l.kind == 'D' && l.sent.size() == 1 && l.sent[0] == gImage_Quillon[k])
        << "byte " << k << ": " << l.text;
  }
  char row_end[16];
  std::snprintf(row_end, sizeof row_end, "lcd D %02x %02x", (kHeight - 1) >> 8, (kHeight - 1) & 0xFF);
  const std::vector<std::string> window = {"lcd C 2a", "lcd D 00 00", "lcd D 00 ef", "lcd C 2b",
                                           "lcd D 00 00", row_end,      "lcd C 2c"};
  for (std::size_t i = 0; i < head; i++) EXPECT_EQ(frame(lines[stream - head + i]), window[i]) << i;

  // Before the window: the whole second clear in white, after the caption's second.
  const std::size_t clear_end = stream - head;
  for (std::size_t i = clear_end - pixels; i < clear_end; i++)
    ASSERT_EQ(frame(lines[i]), "lcd D ff ff") << "frame " << i;
  const std::uint64_t clear_start = lines[clear_end - pixels - 11].t_ns;
  bool caption_blue = false;
  std::uint64_t caption_last = 0;
  for (std::size_t i = 0; i < clear_end - pixels - 11; i++) {
    if (frame(lines[i]) == "lcd D 00 1f") caption_blue = true;
    caption_last = lines[i].t_ns;
  }
  EXPECT_TRUE(caption_blue) << "the caption is drawn in blue";
  EXPECT_GE(clear_start - caption_last, 1'000'000'000u) << "the caption is held for a second";
}

}  // namespace
}  // namespace board_test
