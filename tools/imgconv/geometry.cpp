/*
 * Cuts pictures to a rectangle and scales them to an exact output size. fit_to passes straight to
 * resample, or crops first and then resamples, or resamples to an inner size that fits and pastes
 * the result onto a filled canvas. resample works one axis at a time, asking taps for the source
 * pixels and weights behind each output column and row. Nothing is shared between calls, and the
 * source picture stays unchanged.
 */
#include "geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace imgconv {

RgbImage crop(const RgbImage& image, Rect area) {
  // Both corners are clipped, so an area that hangs over the edge shrinks instead of failing: x =
  // -5 with width 20 gives x0 = 0 and x1 = 15. Only an area with nothing left in it throws.
  const int x0 = std::clamp(area.x, 0, image.width());
  const int y0 = std::clamp(area.y, 0, image.height());
  const int x1 = std::clamp(area.x + area.width, x0, image.width());
  const int y1 = std::clamp(area.y + area.height, y0, image.height());
  if (x1 <= x0 || y1 <= y0) throw std::invalid_argument("the crop area lies outside the picture");
  RgbImage out(x1 - x0, y1 - y0);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) out.at(x - x0, y - y0) = image.at(x, y);
  return out;
}

namespace {

// One output pixel as a weighted sum of source pixels along one axis.
struct Tap {
  int first = 0;
  std::vector<double> weights;
};

// The weights of each tap add up to 1, apart from rounding, so a flat colour keeps its value.
std::vector<Tap> taps(int from, int to) {
  std::vector<Tap> result(static_cast<std::size_t>(to));
  const double scale = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    Tap& tap = result[static_cast<std::size_t>(i)];
    if (scale >= 1.0) {
      // Shrinking: the output pixel covers [lo, hi) of the source.
      const double lo = i * scale, hi = (i + 1) * scale;
      // From 5 to 2 pixels the scale is 2.5: output 0 covers [0, 2.5) and takes pixels 0 to 2 with
      // weights 0.4, 0.4 and 0.2. Pixel 2 gives its other half to output 1.
      tap.first = static_cast<int>(std::floor(lo));
      const int last = std::min(from - 1, static_cast<int>(std::ceil(hi)) - 1);
      for (int s = tap.first; s <= last; ++s)
        tap.weights.push_back((std::min(hi, s + 1.0) - std::max(lo, static_cast<double>(s))) / scale);
    } else {
      // Enlarging: linear between the two nearest source centres.
      const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, from - 1.0);
      // Held to from - 2 so that first + 1 is still a source pixel. From 2 to 4, the last output
      // has centre 1, hence first 0 and t 1, which puts all the weight on pixel 1.
      tap.first = std::min(static_cast<int>(std::floor(centre)), std::max(0, from - 2));
      const double t = centre - tap.first;
      tap.weights = from > 1 ? std::vector<double>{1.0 - t, t} : std::vector<double>{1.0};
    }
  }
  return result;
}

using Row = std::vector<std::array<double, 3>>;

}  // namespace

RgbImage resample(const RgbImage& image, int width, int height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("the output size must be positive");
  if (image.width() == width && image.height() == height) return image;
  const auto across = taps(image.width(), width);
  const auto down = taps(image.height(), height);

  // Horizontal pass into doubles, then the vertical pass with rounding.
  std::vector<Row> rows(static_cast<std::size_t>(image.height()), Row(static_cast<std::size_t>(width)));
  // A row here is still a source row but already has the output width. Fractions are kept, so
  // rounding happens only once, at the end.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < width; ++x) {
      const Tap& tap = across[static_cast<std::size_t>(x)];
      std::array<double, 3> sum{};
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const Rgb& p = image.at(tap.first + static_cast<int>(k), y);
        sum[0] += tap.weights[k] * p.r;
        sum[1] += tap.weights[k] * p.g;
        sum[2] += tap.weights[k] * p.b;
      }
      rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = sum;
    }

  auto to_byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  RgbImage out(width, height);
  for (int y = 0; y < height; ++y) {
    const Tap& tap = down[static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      std::array<double, 3> sum{};
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const auto& p = rows[static_cast<std::size_t>(tap.first) + k][static_cast<std::size_t>(x)];
        for (int c = 0; c < 3; ++c) sum[static_cast<std::size_t>(c)] += tap.weights[k] * p[static_cast<std::size_t>(c)];
      }
      out.at(x, y) = {to_byte(sum[0]), to_byte(sum[1]), to_byte(sum[2])};
    }
  }
  return out;
}

RgbImage fit_to(const RgbImage& image, int width, int height, Fit fit, Rgb background) {
  if (fit == Fit::stretch) return resample(image, width, height);
  // Compare aspect ratios by cross-multiplying, exactly.
  const long long wide = static_cast<long long>(image.width()) * height;
  const long long tall = static_cast<long long>(image.height()) * width;
  if (fit == Fit::cover) {
    Rect area{0, 0, image.width(), image.height()};
    if (wide > tall) {  // too wide: cut the sides
      // For 400x300 into 240x320, wide is 128000 and tall 72000, so the sides go: 72160 / 320
      // gives 225 columns, starting at 87. Adding half the divisor rounds to the nearest.
      area.width = static_cast<int>((static_cast<long long>(image.height()) * width + height / 2) / height);
      area.x = (image.width() - area.width) / 2;
    } else if (tall > wide) {  // too tall: cut top and bottom
      area.height = static_cast<int>((static_cast<long long>(image.width()) * height + width / 2) / width);
      area.y = (image.height() - area.height) / 2;
    }
    return resample(crop(image, area), width, height);
  }
  // The limiting side keeps the full output length: 400x300 into 240x320 becomes 240x180, placed
  // 70 rows down. The lower bound of 1 keeps a very thin picture from rounding to 0, which
  // resample rejects.
  int inner_w = width, inner_h = height;
  if (wide > tall)
    inner_h = std::max(1, static_cast<int>((static_cast<long long>(image.height()) * width + image.width() / 2) / image.width()));
  else if (tall > wide)
    inner_w = std::max(1, static_cast<int>((static_cast<long long>(image.width()) * height + image.height() / 2) / image.height()));
  const RgbImage inner = resample(image, inner_w, inner_h);
  RgbImage out(width, height, background);
  const int ox = (width - inner_w) / 2, oy = (height - inner_h) / 2;
  for (int y = 0; y < inner_h; ++y)
    for (int x = 0; x < inner_w; ++x) out.at(ox + x, oy + y) = inner.at(x, y);
  return out;
}

}  // namespace imgconv
