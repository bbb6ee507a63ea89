// The picture tables the firmware is built with: byte order, pixel order and
// content against the committed pictures they come from.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Picture.h"
#include "bmp_data.h"
#include "image_io.h"
#include "pictures.h"
#include "pixels.h"

namespace {

using namespace imgconv;

RgbImage asset(const std::string& name) { return load_image(std::string(ASSETS_DIR) + "/" + name); }

// Taking the array by reference keeps its length N, which a pointer would lose. The unpackers thus
// get the real size of the table, and the header must declare it with its length.
template <std::size_t N>
std::vector<std::uint8_t> bytes_of(const unsigned char (&table)[N]) {
  return {table, table + N};
}

// Dithering moves single pixels by a level or two; a slip in byte or pixel
// order moves nearly all of them by far more.
void expect_close(const RgbImage& shown, const RgbImage& source, const std::string& what) {
  // These must stay ASSERTs: the loop below uses one index for both pictures and would read past
  // the end of a smaller source.
  ASSERT_EQ(shown.width(), source.width()) << what;
  ASSERT_EQ(shown.height(), source.height()) << what;
  double error = 0, mean_shown = 0, mean_source = 0;
  for (std::size_t i = 0; i < shown.pixels().size(); ++i) {
    const Rgb a = shown.pixels()[i], b = source.pixels()[i];
    // The channels are promoted to int before the subtraction, so the differences can be negative
    // and std::abs works.
    error += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    mean_shown += a.r + a.g + a.b;
    mean_source += b.r + b.g + b.b;
  }
  // Three channels per pixel, so both limits below are in 8-bit levels per channel. Diffusion
  // moves single pixels but passes the error on, so the mean is held to a tighter limit than the
  // pixel error.
  const double n = static_cast<double>(shown.pixels().size()) * 3;
  EXPECT_LT(error / n, 4.0) << what;
  EXPECT_NEAR(mean_shown / n, mean_source / n, 0.5) << what;
}

TEST(PictureTables, FirstPixelsAreBlueInEachByteOrder) {
  // Both pictures start with a blue pixel, 0x001F, so the first two bytes alone tell which order a
  // table uses.
  EXPECT_EQ(gImage_qq[0], 0x1F);   // low byte first
  EXPECT_EQ(gImage_qq[1], 0x00);
  EXPECT_EQ(gImage_123[0], 0x00);  // high byte first
  EXPECT_EQ(gImage_123[1], 0x1F);
}

TEST(PictureTables, ColourTablesShowTheirPictures) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    int width, height;
    ByteOrder order;
    const char* file;
  };
  // A table does not record its size or byte order; both are given here and must agree with the
  // code that draws it. A 40x40 picture takes 40 * 40 * 2 = 3200 bytes.
  const Case cases[] = {
      {bytes_of(gImage_Quillon), 240, 320, ByteOrder::high_first, "colour/quillon_sunset.png"},
      {bytes_of(gImage_qq), 40, 40, ByteOrder::low_first, "small/qq_sun_icon.png"},
      {bytes_of(gImage_XHR128), 128, 128, ByteOrder::low_first, "small/xhr128_hills.png"},
      {bytes_of(gImage_XNH128), 128, 128, ByteOrder::low_first, "small/xnh128_colour_wheel.png"},
      {bytes_of(gImage_ATM128), 128, 128, ByteOrder::low_first, "small/atm128_planet.png"},
      {bytes_of(gImage_123), 128, 160, ByteOrder::high_first, "small/123_lighthouse.png"},
  };
  for (const Case& c : cases) expect_close(unpack_rgb565(c.bytes, c.width, c.height, c.order), asset(c.file), c.file);
}

TEST(PictureTables, BitmapsAreLineArtAsDrawnOrDitheredGreys) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* file;
    bool line_art;
  };
  const Case cases[] = {
      {bytes_of(BMP1), "oled/bmp1_logo.png", true},       {bytes_of(BMP2), "oled/bmp2_landscape.png", false},
      {bytes_of(BMP3), "oled/bmp3_patterns.png", false},  {bytes_of(BMP4), "oled/bmp4_string_art.png", true},
      {bytes_of(BMP5), "oled/bmp5_solids.png", false},    {bytes_of(BMP6), "oled/bmp6_sunburst.png", false},
  };
  for (const Case& c : cases) {
    const RgbImage shown = unpack_pages(c.bytes, 128, 64);
    const RgbImage source = asset(c.file);
    double lit = 0, brightness = 0;
    int mismatches = 0;
    for (std::size_t i = 0; i < shown.pixels().size(); ++i) {
      // Unpacked pixels are pure white or black, so one channel is enough to tell them apart.
      const bool on = shown.pixels()[i].r != 0;
      lit += on;
      brightness += luma(source.pixels()[i]) / 255;
      mismatches += on != (luma(source.pixels()[i]) >= 128);
    }
    // Mismatches are counted for each bitmap but matter for line art alone: a dithered grey
    // differs from its threshold by design, and there only the share of lit pixels is compared.
    if (c.line_art) {
      EXPECT_EQ(mismatches, 0) << c.file;
    }
    EXPECT_NEAR(lit / (128 * 64), brightness / (128 * 64), 0.01) << c.file;
  }
}

}  // namespace
