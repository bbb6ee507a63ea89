/*
 * Turns RGB pictures into 16-bit colour words or one-bit flags and then into bytes, and turns such
 * bytes back into pictures. Going out, a quantiser picks a level for each pixel and a packer lays
 * the levels out; the unpackers check the byte count before they read. Both quantisers can pass
 * planes of doubles through one shared error diffusion, which overwrites them with the values of
 * the chosen levels, so quantising again recovers those levels.
 */
#include "pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace imgconv {

namespace {

// The clamp matters after diffusion, when carried error can push a value outside 0..255; without
// it a level would spill into the neighbouring bit field. With max_level 31, 128 * 31 / 255 =
// 15.56 gives level 16.
unsigned to_levels(double value, unsigned max_level) {
  const double level = std::round(std::clamp(value, 0.0, 255.0) * max_level / 255.0);
  return static_cast<unsigned>(level);
}

double from_levels(unsigned level, unsigned max_level) { return level * 255.0 / max_level; }

// Floyd–Steinberg over one plane of doubles, serpentine, so that the error
// does not drift in one direction. `quantise` maps a value to its level and
// returns what that level is worth.
template <typename Quantise>
void diffuse(std::vector<double>& plane, int width, int height, Quantise quantise) {
  auto at = [&](int x, int y) -> double& {
    return plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  };
  for (int y = 0; y < height; ++y) {
    // Odd rows run right to left, and the weights mirror with them through step, so error lands
    // only on pixels still to be visited.
    const bool forward = y % 2 == 0;
    const int step = forward ? 1 : -1;
    for (int i = 0; i < width; ++i) {
      const int x = forward ? i : width - 1 - i;
      const double old_value = at(x, y);
      const double new_value = quantise(old_value);
      at(x, y) = new_value;
      const double error = old_value - new_value;
      // The shares 7, 3, 5 and 1 sixteenths add up to the whole error; a share that would fall
      // outside the plane is dropped. A value of 100 quantised to 0 sends 43.75 ahead, 18.75 below
      // behind, 31.25 straight below and 6.25 below ahead.
      const int ahead = x + step, behind = x - step;
      if (ahead >= 0 && ahead < width) at(ahead, y) += error * 7 / 16;
      if (y + 1 < height) {
        if (behind >= 0 && behind < width) at(behind, y + 1) += error * 3 / 16;
        at(x, y + 1) += error * 5 / 16;
        if (ahead >= 0 && ahead < width) at(ahead, y + 1) += error * 1 / 16;
      }
    }
  }
}

}  // namespace

std::uint16_t rgb565(Rgb c) {
  return static_cast<std::uint16_t>(to_levels(c.r, 31) << 11 | to_levels(c.g, 63) << 5 | to_levels(c.b, 31));
}

Rgb rgb565_to_rgb(std::uint16_t v) {
  const unsigned r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
  // Repeating the top bits makes both ends exact: red level 31 gives 248 | 7 = 255 and level 0
  // stays 0, where a bare shift would stop at 248.
  return {static_cast<std::uint8_t>(r << 3 | r >> 2), static_cast<std::uint8_t>(g << 2 | g >> 4),
          static_cast<std::uint8_t>(b << 3 | b >> 2)};
}

std::vector<std::uint16_t> quantise_rgb565(const RgbImage& image, Dither dither) {
  const std::size_t count = image.pixels().size();
  std::vector<std::uint16_t> out(count);
  if (dither == Dither::none) {
    for (std::size_t i = 0; i < count; ++i) out[i] = rgb565(image.pixels()[i]);
    return out;
  }
  static constexpr std::array<unsigned, 3> max_level{31, 63, 31};
  static constexpr std::array<int, 3> shift{11, 5, 0};
  // Channels are diffused independently; each pass ORs its own field into words that started at
  // zero.
  for (std::size_t c = 0; c < 3; ++c) {
    std::vector<double> plane(count);
    for (std::size_t i = 0; i < count; ++i) {
      const Rgb& p = image.pixels()[i];
      plane[i] = c == 0 ? p.r : c == 1 ? p.g : p.b;
    }
    diffuse(plane, image.width(), image.height(),
            [&](double v) { return from_levels(to_levels(v, max_level[c]), max_level[c]); });
    // The plane now holds level values such as 16 * 255 / 31 = 131.6, which to_levels rounds back
    // to the same level.
    for (std::size_t i = 0; i < count; ++i)
      out[i] = static_cast<std::uint16_t>(out[i] | to_levels(plane[i], max_level[c]) << shift[c]);
  }
  return out;
}

std::vector<std::uint8_t> pack_rgb565(const std::vector<std::uint16_t>& pixels, ByteOrder order) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(pixels.size() * 2);
  for (std::uint16_t p : pixels) {
    const auto high = static_cast<std::uint8_t>(p >> 8), low = static_cast<std::uint8_t>(p);
    bytes.push_back(order == ByteOrder::high_first ? high : low);
    bytes.push_back(order == ByteOrder::high_first ? low : high);
  }
  return bytes;
}

RgbImage unpack_rgb565(const std::vector<std::uint8_t>& bytes, int width, int height, ByteOrder order) {
  if (bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2)
    throw std::invalid_argument("RGB565 table size does not match the picture size");
  RgbImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t n = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 2;
      const unsigned first = bytes[n], second = bytes[n + 1];
      const auto value = static_cast<std::uint16_t>(order == ByteOrder::high_first ? first << 8 | second : second << 8 | first);
      image.at(x, y) = rgb565_to_rgb(value);
    }
  return image;
}

double luma(Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

std::vector<std::uint8_t> quantise_mono(const RgbImage& image, Dither dither, int threshold, bool invert) {
  const std::size_t count = image.pixels().size();
  std::vector<double> plane(count);
  for (std::size_t i = 0; i < count; ++i) plane[i] = luma(image.pixels()[i]);
  // Quantising to 0 or 255 with the error carried on keeps the mean
  // brightness; the threshold only moves where the steps fall.
  auto level = [threshold](double v) { return v >= threshold - 0.5 ? 255.0 : 0.0; };
  // The half taken off the threshold rounds fractional brightness: at 128, a luma of 127.5 already
  // counts as bright.
  if (dither == Dither::floyd_steinberg) diffuse(plane, image.width(), image.height(), level);
  std::vector<std::uint8_t> lit(count);
  for (std::size_t i = 0; i < count; ++i) {
    // After diffusion the plane holds 0 or 255, which thresholds from 1 to 255 classify the same
    // way again; without dithering this is the first test.
    const bool bright = level(plane[i]) > 0;
    lit[i] = bright != invert ? 1 : 0;
  }
  return lit;
}

std::vector<std::uint8_t> pack_pages(const std::vector<std::uint8_t>& lit, int width, int height) {
  if (lit.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw std::invalid_argument("pixel count does not match the picture size");
  // Rounds up: 20 rows need 3 pages, and row 19 lands in page 2, bit 3.
  const int pages = (height + 7) / 8;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pages) * static_cast<std::size_t>(width), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (lit[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)])
        bytes[static_cast<std::size_t>(y / 8) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] |=
            static_cast<std::uint8_t>(1u << (y % 8));
  return bytes;
}

RgbImage unpack_pages(const std::vector<std::uint8_t>& bytes, int width, int height) {
  const int pages = (height + 7) / 8;
  if (bytes.size() != static_cast<std::size_t>(pages) * static_cast<std::size_t>(width))
    throw std::invalid_argument("page table size does not match the picture size");
  // Only set bits are written, so dark pixels keep the colour RgbImage starts with; padding bits
  // past the last row are not looked at.
  RgbImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (bytes[static_cast<std::size_t>(y / 8) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] >> (y % 8) & 1)
        image.at(x, y) = {255, 255, 255};
  return image;
}

}  // namespace imgconv
