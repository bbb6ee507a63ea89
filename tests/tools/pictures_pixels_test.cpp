// Pixel formats, page layout, dithering and resampling of imgconv.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "convert.h"
#include "geometry.h"
#include "pixels.h"

namespace {

using namespace imgconv;

RgbImage solid(int w, int h, Rgb c) { return RgbImage(w, h, c); }

// A channel's level is value * 31 / 255 (63 for green), rounded. For (132, 130, 132) that is
// 16.05, 32.1 and 16.05, so 16 << 11 | 32 << 5 | 16 = 0x8410. The case (5, 3, 5) tells rounding
// from merely dropping the low bits, which would give 0.
TEST(Rgb565, PacksChannelsRoundedToTheNearestLevel) {
  struct Case {
    Rgb colour;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {{255, 0, 0}, 0xF800}, {{0, 255, 0}, 0x07E0}, {{0, 0, 255}, 0x001F}, {{255, 255, 255}, 0xFFFF},
      {{0, 0, 0}, 0x0000},
      {{132, 130, 132}, 0x8410},  // the panels' GRAY1
      {{239, 239, 239}, 0xEF7D},  // GRAY0
      {{4, 2, 4}, 0x0000},        // below half a level: rounds down
      {{5, 3, 5}, 0x0821},        // above half a level: rounds up
  };
  for (const Case& c : cases) EXPECT_EQ(rgb565(c.colour), c.expected) << int(c.colour.r) << "," << int(c.colour.g);
}

TEST(Rgb565, EveryValueSurvivesExpansionAndRepacking) {
  // The counter is wider than 16 bits, since a uint16_t would wrap to 0 and never end the loop.
  // ASSERT stops at the first bad value instead of printing thousands.
  for (unsigned v = 0; v <= 0xFFFF; ++v)
    ASSERT_EQ(rgb565(rgb565_to_rgb(static_cast<std::uint16_t>(v))), v) << std::hex << v;
}

TEST(Rgb565, ByteOrdersPutTheRightByteFirstInPixelOrder) {
  const std::vector<std::uint16_t> pixels{0x001F, 0xF800, 0x07E0};
  EXPECT_EQ(pack_rgb565(pixels, ByteOrder::high_first),
            (std::vector<std::uint8_t>{0x00, 0x1F, 0xF8, 0x00, 0x07, 0xE0}));
  EXPECT_EQ(pack_rgb565(pixels, ByteOrder::low_first),
            (std::vector<std::uint8_t>{0x1F, 0x00, 0x00, 0xF8, 0xE0, 0x07}));
  for (ByteOrder order : {ByteOrder::high_first, ByteOrder::low_first}) {
    const RgbImage back = unpack_rgb565(pack_rgb565(pixels, order), 3, 1, order);
    EXPECT_EQ(back.at(0, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(back.at(1, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(back.at(2, 0), (Rgb{0, 255, 0}));
  }
  // Three pixels need six bytes; a buffer of the wrong size is refused, not read past its end.
  EXPECT_THROW(unpack_rgb565(std::vector<std::uint8_t>(5), 3, 1, ByteOrder::high_first), std::invalid_argument);
}

// A page is eight rows high, so the byte is y / 8 * width + x and the bit is y % 8. Pixel (5, 13)
// lies in page 1: byte 128 + 5 = 133, bit 5. Comparing the whole buffer also catches stray bits
// elsewhere.
TEST(PageLayout, EachPixelLandsInItsColumnByteAndRowBit) {
  struct Case {
    int x, y;
    std::size_t byte;
    unsigned bit;
  };
  const Case cases[] = {
      {0, 0, 0, 0}, {0, 7, 0, 7}, {0, 8, 128, 0}, {5, 13, 133, 5}, {127, 0, 127, 0}, {127, 63, 1023, 7},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> lit(128 * 64, 0);
    lit[static_cast<std::size_t>(c.y) * 128 + static_cast<std::size_t>(c.x)] = 1;
    const auto bytes = pack_pages(lit, 128, 64);
    ASSERT_EQ(bytes.size(), 1024u);
    std::vector<std::uint8_t> expected(1024, 0);
    expected[c.byte] = static_cast<std::uint8_t>(1u << c.bit);
    EXPECT_EQ(bytes, expected) << "pixel " << c.x << "," << c.y;
    EXPECT_EQ(unpack_pages(bytes, 128, 64).at(c.x, c.y), (Rgb{255, 255, 255}));
  }
}

TEST(PageLayout, AShortLastPageKeepsItsMissingRowsClear) {
  const std::vector<std::uint8_t> lit(3 * 10, 1);  // 3 columns, 10 rows, all lit
  // Ten rows need two pages. The second holds rows 8 and 9 in bits 0 and 1, hence 0x03, and its
  // other six bits must stay 0.
  EXPECT_EQ(pack_pages(lit, 3, 10), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x03, 0x03, 0x03}));
}

// The entries are 0 or 1, so their sum counts the lit pixels. The vector must not be empty, as the
// size is the divisor.
double lit_fraction(const std::vector<std::uint8_t>& lit) {
  return std::accumulate(lit.begin(), lit.end(), 0.0) / static_cast<double>(lit.size());
}

TEST(MonoDither, KeepsTheMeanBrightnessOfGreysAndRamps) {
  // The tolerance of 0.01 is about 82 of the 8192 pixels, room for the error that is lost at the
  // picture's edges.
  for (int level : {10, 64, 100, 128, 200, 245}) {
    const auto lit = quantise_mono(solid(128, 64, Rgb{std::uint8_t(level), std::uint8_t(level), std::uint8_t(level)}),
                                   Dither::floyd_steinberg);
    EXPECT_NEAR(lit_fraction(lit), level / 255.0, 0.01) << "grey " << level;
  }
  RgbImage ramp(128, 64);
  double mean = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      // The largest value is 127 * 2 = 254, which still fits the byte.
      const auto v = static_cast<std::uint8_t>(x * 2);
      ramp.at(x, y) = {v, v, v};
      mean += v / 255.0 / (128 * 64);
    }
  EXPECT_NEAR(lit_fraction(quantise_mono(ramp, Dither::floyd_steinberg)), mean, 0.01);
  // Without diffusion a mid-dark grey is simply off: what dithering is for.
  EXPECT_EQ(lit_fraction(quantise_mono(solid(16, 16, Rgb{100, 100, 100}), Dither::none)), 0.0);
}

TEST(MonoDither, LeavesCrispLineArtExactlyAsDrawn) {
  RgbImage art(32, 16);
  // One lit pixel per row, two columns further right each time. Pure black and white quantise
  // without error, so diffusion has nothing to spread and must not change a pixel.
  for (int i = 0; i < 16; ++i) art.at(i * 2, i) = {255, 255, 255};
  const auto lit = quantise_mono(art, Dither::floyd_steinberg);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      EXPECT_EQ(lit[static_cast<std::size_t>(y) * 32 + static_cast<std::size_t>(x)], x == 2 * y ? 1 : 0);
  // Threshold and inversion.
  EXPECT_EQ(lit_fraction(quantise_mono(solid(4, 4, Rgb{90, 90, 90}), Dither::none, 80)), 1.0);
  // Grey 90 reaches the threshold of 80 and is lit in the check before; the last argument turns
  // the same result off.
  EXPECT_EQ(lit_fraction(quantise_mono(solid(4, 4, Rgb{90, 90, 90}), Dither::none, 80, true)), 0.0);
}

TEST(Rgb565Dither, KeepsAColourBetweenTwoLevelsOnAverage) {
  // (3, 1, 3) lies below half of the first level of each channel (8.2 for
  // red and blue, 4.0 for green): rounding gives black, diffusion a sparse
  // pattern of first levels with the right mean.
  const RgbImage dark = solid(64, 64, Rgb{3, 1, 3});
  const auto rounded = quantise_rgb565(dark, Dither::none);
  EXPECT_TRUE(std::all_of(rounded.begin(), rounded.end(), [](std::uint16_t p) { return p == 0; }));
  // Packing and unpacking serve only to get RGB values back; both use the same byte order, so it
  // cancels out. The first red level shows as about 8, so a mean of 3 needs roughly three pixels
  // in eight at that level.
  const RgbImage shown = unpack_rgb565(pack_rgb565(quantise_rgb565(dark, Dither::floyd_steinberg), ByteOrder::high_first),
                                       64, 64, ByteOrder::high_first);
  double red = 0, green = 0, blue = 0;
  for (const Rgb& p : shown.pixels()) {
    red += p.r;
    green += p.g;
    blue += p.b;
  }
  EXPECT_NEAR(red / (64 * 64), 3.0, 0.3);
  EXPECT_NEAR(green / (64 * 64), 1.0, 0.3);
  EXPECT_NEAR(blue / (64 * 64), 3.0, 0.3);
  // A colour that is exactly a level stays exact everywhere.
  const auto pure = quantise_rgb565(solid(8, 8, Rgb{0, 0, 255}), Dither::floyd_steinberg);
  EXPECT_TRUE(std::all_of(pure.begin(), pure.end(), [](std::uint16_t p) { return p == 0x001F; }));
}

TEST(Geometry, ShrinkingAveragesByArea) {
  RgbImage checker(2, 2);
  checker.at(0, 0) = checker.at(1, 1) = {255, 255, 255};
  // Two white and two black pixels average 127.5, which rounds up to 128.
  EXPECT_EQ(resample(checker, 1, 1).at(0, 0), (Rgb{128, 128, 128}));

  RgbImage steps(6, 1);
  for (int x = 3; x < 6; ++x) steps.at(x, 0) = {255, 0, 0};
  // Output pixel 1 covers source columns 1.5 to 3 and pixel 2 covers 3 to 4.5. The colour edge
  // lies exactly at 3, so no output pixel may mix the two.
  const RgbImage half = resample(steps, 4, 1);  // 1.5 source pixels each
  EXPECT_EQ(half.at(0, 0).r, 0);
  EXPECT_EQ(half.at(1, 0).r, 0);
  EXPECT_EQ(half.at(2, 0).r, 255);
  EXPECT_EQ(half.at(3, 0).r, 255);

  RgbImage odd(3, 1);
  odd.at(1, 0) = {255, 255, 255};
  // The output pixel spans 1.5 source pixels, of which 0.5 is white: 255 * 0.5 / 1.5 = 85.
  EXPECT_EQ(resample(odd, 2, 1).at(0, 0).r, 85);  // a whole black pixel and half the white one
}

TEST(Geometry, EnlargingKeepsFlatAreasFlatAndEndsInPlace) {
  // The factors 17/3 and 9/2 are not whole numbers, so weights that do not add up to one would
  // show as a changed colour.
  const RgbImage flat = resample(solid(3, 2, Rgb{10, 200, 30}), 17, 9);
  for (const Rgb& p : flat.pixels()) ASSERT_EQ(p, (Rgb{10, 200, 30}));
  RgbImage two(2, 1);
  two.at(1, 0) = {255, 255, 255};
  const RgbImage wide = resample(two, 8, 1);
  EXPECT_EQ(wide.at(0, 0).r, 0);
  EXPECT_EQ(wide.at(7, 0).r, 255);
  // The values may never fall from left to right, which rules out ringing around the edge.
  for (int x = 1; x < 8; ++x) EXPECT_GE(wide.at(x, 0).r, wide.at(x - 1, 0).r);
}

TEST(Geometry, CoverCutsTheOverhangAndContainPadsWithTheBackground) {
  // 200x100: red left quarter, green middle half, blue right quarter.
  RgbImage wide(200, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) wide.at(x, y) = x < 50 ? Rgb{255, 0, 0} : x < 150 ? Rgb{0, 255, 0} : Rgb{0, 0, 255};
  // Filling 50x50 scales the picture to 100x50 and keeps the middle 50 columns. These are source
  // columns 50 to 150, the green half.
  const RgbImage covered = fit_to(wide, 50, 50, Fit::cover, {});
  for (const Rgb& p : covered.pixels()) ASSERT_EQ(p, (Rgb{0, 255, 0}));  // only the centre square remains

  // Fitting inside scales to 50x25, so rows 0 and 49 lie in the bars above and below while row 25
  // crosses the picture, with its red and blue ends still in place.
  const RgbImage contained = fit_to(wide, 50, 50, Fit::contain, Rgb{1, 2, 3});
  EXPECT_EQ(contained.at(25, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(contained.at(25, 49), (Rgb{1, 2, 3}));
  EXPECT_EQ(contained.at(0, 25), (Rgb{255, 0, 0}));
  EXPECT_EQ(contained.at(49, 25), (Rgb{0, 0, 255}));

  // Of the 50 columns asked for from x = 190, ten lie inside the 200. The next crop has no overlap
  // at all, and that is an error.
  EXPECT_EQ(crop(wide, {190, 90, 50, 50}).width(), 10);  // clipped to the picture
  EXPECT_THROW(crop(wide, {300, 0, 10, 10}), std::invalid_argument);
}

TEST(Convert, RejectsNamesThatAreNotIdentifiers) {
  // The picture is valid in each case, so the name alone can cause the exception. An empty name
  // counts as bad too.
  for (const char* bad : {"", "1abc", "a-b", "a b"}) EXPECT_THROW(convert(bad, solid(1, 1, {}), {}), std::invalid_argument);
  EXPECT_NO_THROW(convert("gImage_123", solid(1, 1, {}), {}));
}

}  // namespace
