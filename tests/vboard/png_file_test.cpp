// Screens written as PNG read back as the same pixels, whatever the size:
// a single row, a single pixel, and pictures large enough to be deflated in
// several slices at once (the slices' joins and the stream's checksum).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "png_file.h"

using namespace vboard;
namespace fs = std::filesystem;

namespace {

Image noise(int w, int h, unsigned seed) {
  Image img(w, h);
  std::mt19937 gen(seed);
  for (Rgb& p : img.pixels) p = {static_cast<std::uint8_t>(gen()), static_cast<std::uint8_t>(gen()), static_cast<std::uint8_t>(gen())};
  return img;
}

// Noise with repeated rows and flat bands, as scaled screens have.
Image banded(int w, int h) {
  Image img = noise(w, h, 7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (y % 4 != 0) img.at(x, y) = img.at(x, y - y % 4);
      if (x < w / 3) img.at(x, y) = {0, 0x80, 0xFF};
    }
  return img;
}

TEST(PngFile, WrittenPicturesReadBackPixelForPixel) {
  const fs::path path = fs::temp_directory_path() / ("vboard-png-" + std::to_string(::getpid()) + ".png");
  const struct {
    const char* what;
    Image image;
  } cases[] = {
      {"one pixel", Image(1, 1, {1, 2, 3})},
      {"one row", noise(700, 1, 1)},
      {"one column", noise(1, 300, 2)},
      {"a small screen", noise(128, 160, 3)},
      {"noise in several slices", noise(1000, 700, 4)},
      {"repeated rows in several slices", banded(2048, 1003)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_png(path.string(), c.image)) << c.what;
    const auto back = read_png(path.string());
    ASSERT_TRUE(back) << c.what;
    EXPECT_EQ(back->width, c.image.width) << c.what;
    EXPECT_EQ(back->height, c.image.height) << c.what;
    EXPECT_TRUE(back->pixels == c.image.pixels) << c.what;
  }
  fs::remove(path);
}

TEST(PngFile, NothingToWriteOrNowhereToWriteItFails) {
  EXPECT_FALSE(write_png((fs::temp_directory_path() / "vboard-png-empty.png").string(), Image()));
  EXPECT_FALSE(write_png("/nonexistent-dir/x.png", Image(2, 2)));
}

}  // namespace
