// A few drawing helpers for the project's procedural artwork: colours as
// doubles, scenes as functions of the position, rendered with 4x4
// supersampling so that edges are smooth.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "image.h"

namespace art {

struct Colour {
  double r = 0, g = 0, b = 0;
  Colour operator+(Colour o) const { return {r + o.r, g + o.g, b + o.b}; }
  Colour operator*(double k) const { return {r * k, g * k, b * k}; }
};

inline Colour mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return a * (1 - t) + b * t;
}

// Hue 0..1 round the colour wheel, full saturation and value scaled.
inline Colour hue(double h, double value = 1.0) {
  h = (h - std::floor(h)) * 6;
  const double f = h - std::floor(h);
  const int sector = static_cast<int>(h) % 6;
  const Colour c[] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
  return c[sector] * value;
}

inline double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// A repeatable pseudo-random value in [0, 1) for an integer pair.
inline double hash01(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777216.0;
}

inline std::uint8_t to_byte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

using Scene = std::function<Colour(double x, double y)>;

// Each pixel is the mean of 4x4 samples of the scene inside it.
inline imgconv::RgbImage render(int width, int height, const Scene& scene) {
  imgconv::RgbImage image(width, height);
  constexpr int n = 4;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Colour sum;
      for (int sy = 0; sy < n; ++sy)
        for (int sx = 0; sx < n; ++sx) sum = sum + scene(x + (sx + 0.5) / n, y + (sy + 0.5) / n);
      sum = sum * (1.0 / (n * n));
      image.at(x, y) = {to_byte(sum.r), to_byte(sum.g), to_byte(sum.b)};
    }
  return image;
}

// One-bit line art: pixels are set with crisp edges, no shades.
class Ink {
 public:
  Ink(int width, int height) : image_(width, height) {}
  void dot(int x, int y) {
    if (x >= 0 && y >= 0 && x < image_.width() && y < image_.height()) image_.at(x, y) = {255, 255, 255};
  }
  void line(int x0, int y0, int x1, int y1) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (true) {
      dot(x0, y0);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) { err += dy; x0 += sx; }
      if (e2 <= dx) { err += dx; y0 += sy; }
    }
  }
  void rect(int x0, int y0, int x1, int y1) {
    line(x0, y0, x1, y0); line(x1, y0, x1, y1); line(x1, y1, x0, y1); line(x0, y1, x0, y0);
  }
  void fill(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) dot(x, y);
  }
  void circle(int cx, int cy, int r) {
    int x = r, y = 0, err = 1 - r;
    while (x >= y) {
      const int px[] = {x, y, -y, -x, -x, -y, y, x}, py[] = {y, x, x, y, -y, -x, -x, -y};
      for (int i = 0; i < 8; ++i) dot(cx + px[i], cy + py[i]);
      ++y;
      if (err < 0) err += 2 * y + 1;
      else { --x; err += 2 * (y - x) + 1; }
    }
  }
  const imgconv::RgbImage& image() const { return image_; }

 private:
  imgconv::RgbImage image_;
};

}  // namespace art
