// The picture screen on the recording stand-in for the chip layer, through
// the real panel driver: the caption screen, then the picture as one window
// and exactly one data frame per table byte, in storage order.
#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <string>
#include <vector>

#include "Picture.h"
#include "driver_fixture.h"
#include "picshow.h"

namespace {

std::string hex2(std::uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, " %02x %02x", v >> 8, v & 0xFF);
  return buf;
}

using PictureScreen = Driver;

TEST_F(PictureScreen, CaptionThenTheWholeTableAsOneByteFramesAfterTheSecondWhiteClear) {
  Show_Picture();
  const auto& ev = events();
  auto wait = [&](std::uint32_t ms) {
    return std::find_if(ev.begin(), ev.end(), [ms](const fake_chip::Frame& e) { return e.kind == 'W' && e.wait_ms == ms; });
  };
  const auto caption_end = wait(1000);
  const auto picture_end = wait(2000);
  ASSERT_NE(caption_end, ev.end());
  ASSERT_NE(picture_end, ev.end());
  ASSERT_EQ(picture_end + 1, ev.end()) << "the picture stays: nothing after its two seconds";

  // Caption screen: white, then the caption at (24, 16) in blue on white, opaque.
  wire::Picture caption(kGlassW, kGlassH);
  caption.apply(std::vector<fake_chip::Frame>(ev.begin(), caption_end));
  EXPECT_EQ(caption.count(WHITE) + caption.count(BLUE), kGlassW * kGlassH);
  EXPECT_GT(caption.count(BLUE), 0);
  int left = kGlassW, top = kGlassH, bottom = 0;
  for (int y = 0; y < kGlassH; y++)
    for (int x = 0; x < kGlassW; x++)
      if (caption.at(x, y) == BLUE) {
        left = std::min(left, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_EQ(left, 24);
  EXPECT_GE(top, 16);
  EXPECT_LE(bottom, 31);

  // The second clear, then the picture.
  std::vector<std::string> expected = {"C 2a", "D 00 00", "D" + hex2(kGlassW - 1), "C 2b", "D 00 00",
                                       "D" + hex2(kGlassH - 1), "C 2a", "D 00 00", "C 2b", "D 00 00", "C 2c"};
  const std::size_t pixels = static_cast<std::size_t>(kGlassW) * kGlassH;
  expected.insert(expected.end(), pixels, "D ff ff");
  for (const char* f : {"C 2a", "D 00 00"}) expected.push_back(f);
  expected.push_back("D" + hex2(kGlassW - 1));
  for (const char* f : {"C 2b", "D 00 00"}) expected.push_back(f);
  expected.push_back("D" + hex2(kGlassH - 1));
  expected.push_back("C 2c");
  const std::size_t picture_bytes = 2 * pixels;  // 153 600 on the tall glass, 115 200 on the square one
  ASSERT_LE(picture_bytes, sizeof gImage_Quillon);
  char buf[8];
  for (std::size_t k = 0; k < picture_bytes; k++) {
    std::snprintf(buf, sizeof buf, "D %02x", gImage_Quillon[k]);
    expected.push_back(buf);
  }
  const std::vector<std::string> got = fake_chip::frames_as_text(std::vector<fake_chip::Frame>(caption_end + 1, picture_end));
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], expected[i]) << "frame " << i;
}

}  // namespace
