// Pixel formats of the panels' tables: RGB565 in either byte order, and
// one bit a pixel in the page layout of the monochrome controllers.
#pragma once

#include <cstdint>
#include <vector>

#include "image.h"

namespace imgconv {

enum class ByteOrder { high_first, low_first };
enum class Dither { none, floyd_steinberg };

// Red in bits 15..11, green 10..5, blue 4..0, each rounded to the nearest level.
std::uint16_t rgb565(Rgb colour);
// Back to 8 bits a channel, the top bits repeated into the low ones (as panels show it).
Rgb rgb565_to_rgb(std::uint16_t value);

// Quantises to RGB565; error diffusion spreads the rounding error so that
// smooth gradients do not band.
std::vector<std::uint16_t> quantise_rgb565(const RgbImage& image, Dither dither);
std::vector<std::uint8_t> pack_rgb565(const std::vector<std::uint16_t>& pixels, ByteOrder order);
RgbImage unpack_rgb565(const std::vector<std::uint8_t>& bytes, int width, int height, ByteOrder order);

// Brightness 0..255 of a colour (ITU-R BT.601 weights).
double luma(Rgb colour);

// One flag a pixel, row by row: 1 = lit. A pixel lights when its brightness
// reaches `threshold` (with `invert`, when it stays below it).
std::vector<std::uint8_t> quantise_mono(const RgbImage& image, Dither dither, int threshold = 128,
                                        bool invert = false);

// Page layout: 8 rows a byte, bit 0 the top row of the page; a page is
// `width` bytes, one per column from the left; pages from the top. A height
// that is not a multiple of 8 leaves the last page's missing rows clear.
std::vector<std::uint8_t> pack_pages(const std::vector<std::uint8_t>& lit, int width, int height);
// Lit pixels white on black, as the module shows them.
RgbImage unpack_pages(const std::vector<std::uint8_t>& bytes, int width, int height);

}  // namespace imgconv
