// The full-colour pictures of the shows.
#include <cmath>

#include "scenes.h"

namespace art {

namespace {

constexpr double pi = 3.14159265358979323846;

// Height of a ridge at x: a few sines, so the hills look hand-drawn but repeat exactly.
double ridge(double x, double base, double a1, double f1, double a2, double f2, double phase) {
  return base - a1 * std::sin(x * f1 + phase) - a2 * std::sin(x * f2 + 2.3 * phase) -
         0.35 * a2 * std::sin(x * f2 * 3.1 + phase);
}

Colour sunset_sky(double x, double y, double horizon, double sun_x, double sun_y) {
  const Colour top{0.05, 0.02, 0.30}, middle{0.75, 0.12, 0.55}, low{1.0, 0.55, 0.10};
  const double t = y / horizon;
  Colour c = t < 0.55 ? mix(top, middle, t / 0.55) : mix(middle, low, (t - 0.55) / 0.45);
  const double d = std::hypot(x - sun_x, y - sun_y);
  c = c + Colour{1.0, 0.75, 0.35} * (0.55 * std::exp(-d / 30.0));  // glow
  return c;
}

}  // namespace

// A sunset over mountains and a lake, with colour bars and ramps below it:
// smooth gradients, saturated colours and single-pixel detail for the panel.
Colour quillon(double x, double y) {
  const double horizon = 196, sun_x = 160, sun_y = 128, sun_r = 26;
  // Colour bars and ramps at the bottom.
  if (y >= 270) {
    if (y < 292) {
      const Colour bars[] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
      return bars[std::min(7, static_cast<int>(x / 30))];
    }
    const double t = x / 239.0;
    const int ramp = std::min(3, static_cast<int>((y - 292) / 7));
    const Colour ends[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    return ends[ramp] * t;
  }
  auto sky_at = [&](double sx, double sy) {
    Colour c = sunset_sky(sx, sy, horizon, sun_x, sun_y);
    const double d = std::hypot(sx - sun_x, sy - sun_y);
    c = mix(c, Colour{1.0, 0.95, 0.70}, smoothstep(sun_r + 0.7, sun_r - 0.7, d));
    // Stars fade out towards the warm sky.
    const int cx = static_cast<int>(sx / 6), cy = static_cast<int>(sy / 6);
    if (sy < 90 && hash01(cx, cy) > 0.86) {
      const double px = cx * 6 + 1 + 4 * hash01(cy, cx), py = cy * 6 + 1 + 4 * hash01(cx + 7, cy);
      const double star = std::exp(-((sx - px) * (sx - px) + (sy - py) * (sy - py)) * 4.0);
      c = c + Colour{1, 1, 1} * (star * (1 - sy / 90));
    }
    return c;
  };
  auto land_at = [&](double lx, double ly, Colour sky) -> Colour {
    const double far = ridge(lx, 160, 18, 0.031, 9, 0.083, 0.4);
    const double near = ridge(lx, 182, 14, 0.021, 8, 0.067, 2.1);
    if (ly >= near) return mix(Colour{0.02, 0.18, 0.25}, Colour{0.01, 0.06, 0.10}, (ly - near) / 30);
    if (ly >= far) {
      const Colour haze = mix(Colour{0.40, 0.12, 0.45}, Colour{0.22, 0.05, 0.32}, (ly - far) / 35);
      return mix(haze, sky, 0.15);
    }
    return sky;
  };
  if (y < horizon) return land_at(x, y, sky_at(x, y));
  if (y < 238) {
    // Lake: the scene mirrored at the horizon, rippled and darkened.
    const double depth = y - horizon;
    const double ripple = 1.6 * std::sin(y * 1.7 + x * 0.05) * (0.3 + depth / 42);
    const double my = horizon - depth * 1.15;
    Colour c = land_at(x + ripple, my, sky_at(x + ripple, my)) * (0.75 - depth * 0.004);
    // A sailing boat with a white sail and a thin mast.
    if (y > 214 && y < 220 && std::abs(x - 77) < 16 - (y - 214) * 1.5) c = Colour{0.12, 0.05, 0.03};
    if (std::abs(x - 77) < 0.5 && y > 190 && y <= 214) c = Colour{0.15, 0.08, 0.05};
    if (x > 78 && y > 192 && y < 213 && (x - 78) < (y - 192) * 0.8) c = Colour{0.98, 0.95, 0.88};
    return c;
  }
  // Shore: meadow with a gradient and grass blades of single pixels.
  const double shore = 238 + 3 * std::sin(x * 0.09);
  if (y < shore) return Colour{0.05, 0.10, 0.18};
  Colour c = mix(Colour{0.10, 0.55, 0.12}, Colour{0.02, 0.22, 0.05}, (y - shore) / 32);
  const int column = static_cast<int>(x);
  const double blade = 4 + 6 * hash01(column, 3);
  if (y - shore < blade && hash01(column, 11) > 0.5) c = c * 1.5;
  // Flowers: single saturated dots.
  if (hash01(static_cast<int>(x / 3), static_cast<int>(y / 3)) > 0.93 && y > shore + 6)
    c = hue(hash01(static_cast<int>(y / 3), static_cast<int>(x / 3)));
  return c;
}

// 40x40 tile: a sun face on sky blue inside a pure blue frame (the first
// pixel is pure blue, so the byte order of the table is easy to check).
Colour icon_sun(double x, double y) {
  if (x < 2 || y < 2 || x >= 38 || y >= 38) return {0, 0, 1};
  Colour c = mix(Colour{0.55, 0.85, 1.0}, Colour{0.95, 0.98, 1.0}, y / 40);
  const double dx = x - 20, dy = y - 20, r = std::hypot(dx, dy), a = std::atan2(dy, dx);
  if (r < 15 && r > 11 && std::cos(a * 12) > 0.3) c = Colour{1.0, 0.6, 0.0};  // rays
  if (r < 10) {
    c = mix(Colour{1.0, 0.95, 0.2}, Colour{1.0, 0.7, 0.0}, r / 10);
    if (std::hypot(dx + 3.5, dy + 2.5) < 1.6 || std::hypot(dx - 3.5, dy + 2.5) < 1.6) c = {0.1, 0.1, 0.1};
    if (r > 4.5 && r < 6.2 && dy > 1.5) c = {0.8, 0.1, 0.1};  // smile
  }
  return c;
}

// 128x128: morning hills with fir trees and a red-roofed house.
Colour hills(double x, double y) {
  Colour c = mix(Colour{0.35, 0.65, 1.0}, Colour{1.0, 0.92, 0.75}, y / 70);
  if (std::hypot(x - 100, y - 28) < 11) c = Colour{1.0, 0.95, 0.55};
  const double h1 = ridge(x, 72, 8, 0.05, 4, 0.13, 0.8);
  const double h2 = ridge(x, 92, 10, 0.035, 5, 0.11, 2.5);
  if (y > h1) c = mix(Colour{0.45, 0.75, 0.30}, Colour{0.25, 0.55, 0.20}, (y - h1) / 25);
  if (y > h2) c = mix(Colour{0.20, 0.65, 0.15}, Colour{0.05, 0.35, 0.05}, (y - h2) / 40);
  // Fir trees: stacked triangles.
  for (int t = 0; t < 5; ++t) {
    const double tx = 12 + t * 11 + (t % 2) * 3, base = ridge(tx, 92, 10, 0.035, 5, 0.11, 2.5) + 4;
    const double height = 22 + 5 * (t % 3);
    if (y < base && y > base - height && std::abs(x - tx) < (y - (base - height)) * 0.35) c = Colour{0.0, 0.30, 0.12};
    if (y >= base && y < base + 4 && std::abs(x - tx) < 1.2) c = Colour{0.40, 0.22, 0.08};
  }
  // The house.
  if (x > 80 && x < 104 && y > 96 && y < 114) c = Colour{0.95, 0.90, 0.80};
  if (y > 82 && y <= 96 && std::abs(x - 92) < 15 - (96 - y) * 1.0) c = Colour{0.85, 0.10, 0.10};
  if (x > 88 && x < 95 && y > 104 && y < 114) c = Colour{0.45, 0.25, 0.10};
  if (x > 97 && x < 102 && y > 99 && y < 104) c = Colour{0.30, 0.60, 0.95};
  return c;
}

// 128x128: a colour wheel behind an eight-pointed star.
Colour wheel(double x, double y) {
  const double dx = x - 64, dy = y - 64, r = std::hypot(dx, dy), a = std::atan2(dy, dx);
  if (r > 62) return mix(Colour{0.1, 0.1, 0.1}, Colour{0.25, 0.25, 0.3}, (x + y) / 256);
  Colour c = mix(Colour{1, 1, 1}, hue(a / (2 * pi)), r / 40);
  if (r > 40) c = hue(a / (2 * pi) + 0.5, 1.0 - (r - 40) / 44);
  // Star: radius varies with the angle.
  const double star = 26 + 10 * std::cos(8 * a);
  if (r < star && r > star - 3) c = Colour{1, 1, 1};
  if (std::abs(r - 48) < 0.8 || std::abs(r - 40) < 0.8) c = Colour{0.05, 0.05, 0.05};
  return c;
}

// 128x128: a ringed planet and its moon in a starry sky.
Colour planet(double x, double y) {
  Colour c = mix(Colour{0.0, 0.0, 0.08}, Colour{0.10, 0.02, 0.20}, y / 128);
  if (hash01(static_cast<int>(x), static_cast<int>(y)) > 0.985) c = Colour{0.9, 0.9, 1.0};
  const double cx = 60, cy = 66, pr = 34;
  const double dx = x - cx, dy = y - cy;
  // The ring, tilted: an ellipse band, drawn behind the planet in its upper half.
  const double rx = dx * 0.96 + dy * 0.28, ry = (-dx * 0.28 + dy * 0.96) * 3.2;
  const double ring = std::hypot(rx, ry);
  const bool ring_here = ring > 44 && ring < 58 && !(ring > 49 && ring < 51);
  const Colour ring_colour = mix(Colour{0.95, 0.80, 0.55}, Colour{0.70, 0.50, 0.30}, (ring - 44) / 14);
  if (ring_here && ry < 0) c = ring_colour;
  const double d = std::hypot(dx, dy);
  if (d < pr) {
    // Banded, lit from the upper left.
    const double nz = std::sqrt(1 - (d / pr) * (d / pr));
    const double light = std::clamp((-dx * 0.5 - dy * 0.5) / pr * 0.7 + nz * 0.6, 0.08, 1.0);
    const Colour band = mix(Colour{0.85, 0.45, 0.20}, Colour{0.95, 0.80, 0.50}, 0.5 + 0.5 * std::sin(dy * 0.45 + dx * 0.05));
    c = band * light;
  }
  if (ring_here && ry >= 0) c = ring_colour;
  if (std::hypot(x - 108, y - 22) < 9) {
    const double light = std::clamp(1.1 - std::hypot(x - 105, y - 19) / 10, 0.15, 1.0);
    c = Colour{0.80, 0.82, 0.90} * light;
  }
  return c;
}

// 128x160: a lighthouse by the sea inside a pure blue frame (first pixel
// pure blue, for the byte-order check).
Colour lighthouse(double x, double y) {
  if (x < 2 || y < 2 || x >= 126 || y >= 158) return {0, 0, 1};
  Colour c = mix(Colour{0.15, 0.45, 0.95}, Colour{0.85, 0.95, 1.0}, y / 100);
  // Clouds: soft blobs.
  const double cloud = std::exp(-std::pow((x - 40) / 18, 2) - std::pow((y - 30) / 5, 2)) +
                       std::exp(-std::pow((x - 55) / 12, 2) - std::pow((y - 25) / 6, 2));
  c = mix(c, Colour{1, 1, 1}, cloud);
  const double sea_top = 104;
  if (y > sea_top) {
    c = mix(Colour{0.0, 0.55, 0.75}, Colour{0.0, 0.15, 0.45}, (y - sea_top) / 54);
    if (std::sin(x * 0.6 + y * 1.3) > 0.92) c = c + Colour{0.3, 0.3, 0.3};  // wave crests
  }
  // Rocks and the tower.
  if (y > 96 && std::abs(x - 92) < 26 - (y - 96) * -0.6 && y < 118) c = mix(Colour{0.45, 0.40, 0.35}, Colour{0.2, 0.18, 0.15}, (y - 96) / 22);
  const double half = 6 + (96 - y) * -0.06;
  if (y > 40 && y <= 96 && std::abs(x - 92) < half) c = static_cast<int>((y - 40) / 11) % 2 ? Colour{0.9, 0.1, 0.1} : Colour{0.97, 0.97, 0.97};
  if (y > 30 && y <= 40 && std::abs(x - 92) < 5) c = Colour{1.0, 0.9, 0.3};
  if (y > 25 && y <= 30 && std::abs(x - 92) < 7 - (30 - y)) c = Colour{0.15, 0.15, 0.15};
  // Beam of light to the left.
  if (x < 87 && std::abs(y - 35 - (87 - x) * 0.08) < 2 + (87 - x) * 0.12) c = mix(c, Colour{1.0, 1.0, 0.7}, 0.45);
  return c;
}

}  // namespace art
