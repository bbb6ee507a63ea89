// The 128x64 pictures of the monochrome show.
#include <cmath>

#include "scenes.h"

namespace art {

namespace {

constexpr int W = 128, H = 64;
constexpr double pi = 3.14159265358979323846;

Colour grey(double v) { return {v, v, v}; }

// Block letters on a 5x5 grid, for the few words of our logo.
void letter(Ink& ink, char c, int x, int y, int scale) {
  static constexpr struct { char c; const char* rows[5]; } font[] = {
      {'B', {"####.", "#...#", "####.", "#...#", "####."}}, {'O', {".###.", "#...#", "#...#", "#...#", ".###."}},
      {'A', {".###.", "#...#", "#####", "#...#", "#...#"}}, {'R', {"####.", "#...#", "####.", "#..#.", "#...#"}},
      {'D', {"####.", "#...#", "#...#", "#...#", "####."}}, {'S', {".####", "#....", ".###.", "....#", "####."}},
      {'H', {"#...#", "#...#", "#####", "#...#", "#...#"}}, {'W', {"#...#", "#...#", "#.#.#", "##.##", "#...#"}},
  };
  for (const auto& glyph : font) {
    if (glyph.c != c) continue;
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 5; ++col)
        if (glyph.rows[row][col] == '#')
          ink.fill(x + col * scale, y + row * scale, x + col * scale + scale - 1, y + row * scale + scale - 1);
  }
}

}  // namespace

// Our logo: a chip with pins, a wave on a little screen beside it, and the
// project's name in block letters.
imgconv::RgbImage mono_logo() {
  Ink ink(W, H);
  ink.rect(0, 0, W - 1, H - 1);
  // The chip, double outline, with six pins a side.
  ink.rect(10, 10, 37, 37);
  ink.rect(12, 12, 35, 35);
  for (int i = 0; i < 6; ++i) {
    const int p = 14 + i * 4;
    ink.line(p, 5, p, 9); ink.line(p, 38, p, 42); ink.line(5, p, 9, p); ink.line(38, p, 42, p);
  }
  ink.circle(17, 17, 2);
  // The link and the screen with a sine wave.
  for (int x = 43; x < 60; x += 3) ink.dot(x, 24);
  ink.rect(60, 8, 118, 40);
  ink.rect(62, 10, 116, 38);
  int previous = 24;
  for (int x = 64; x <= 114; ++x) {
    const int y = 24 + static_cast<int>(std::lround(11 * std::sin((x - 64) * 2 * pi / 25)));
    ink.line(x - 1, previous, x, y);
    previous = y;
  }
  const char* name = "BOARDSHOW";
  for (int i = 0; name[i]; ++i) letter(ink, name[i], 5 + i * 13, 48, 2);
  return ink.image();
}

// A grey landscape for dithering: sky gradient, sun with a glow, two ridges
// and a lake that mirrors them.
imgconv::RgbImage mono_landscape() {
  return render(W, H, [](double x, double y) {
    const double horizon = 40;
    auto scene = [&](double sx, double sy) {
      double v = 0.30 + 0.55 * sy / horizon;  // darker overhead, bright at the horizon
      const double d = std::hypot(sx - 88, sy - 18);
      v += 0.45 * std::exp(-d / 10);
      if (d < 7) v = 1.0;
      const double far = 28 - 6 * std::sin(sx * 0.07 + 1) - 3 * std::sin(sx * 0.19);
      const double near = 36 - 5 * std::sin(sx * 0.045 + 3) - 2 * std::sin(sx * 0.23 + 1);
      if (sy > far) v = 0.22 - (sy - far) * 0.008;
      if (sy > near) v = 0.0;
      return v;
    };
    if (y < horizon) return grey(scene(x, y));
    const double ripple = 0.8 * std::sin(y * 2.1);
    return grey(scene(x + ripple, 2 * horizon - y) * 0.6);
  });
}

// Eight tiles of 32x32: checkerboards of 1, 2 and 4 pixels, stripes across,
// down and diagonal, dots, and a grey ramp for the dither.
imgconv::RgbImage mono_patterns() {
  return render(W, H, [](double x, double y) {
    const int px = static_cast<int>(x), py = static_cast<int>(y);
    const int tile = px / 32 + 4 * (py / 32);
    const int lx = px % 32, ly = py % 32;
    if (lx == 0 || ly == 0) return grey(0);  // tile borders stay dark
    bool on = false;
    switch (tile) {
      case 0: on = (lx + ly) % 2 == 0; break;
      case 1: on = (lx / 2 + ly / 2) % 2 == 0; break;
      case 2: on = (lx / 4 + ly / 4) % 2 == 0; break;
      case 3: on = ly % 3 == 0; break;
      case 4: on = lx % 3 == 0; break;
      case 5: on = (lx + ly) % 4 == 0; break;
      case 6: on = std::hypot(lx % 6 - 3.0, ly % 6 - 3.0) < 1.6; break;
      default: return grey(lx / 31.0);
    }
    return grey(on ? 1 : 0);
  });
}

// Line art: star polygons inside a circle, and a Lissajous figure beside them.
imgconv::RgbImage mono_string_art() {
  Ink ink(W, H);
  auto star = [&ink](int points, int step, double radius, double turn) {
    auto at = [&](int k, bool want_x) {
      const double a = k * 2 * pi / points - pi / 2 + turn;
      return static_cast<int>(std::lround(want_x ? 32 + radius * std::cos(a) : 32 + radius * std::sin(a)));
    };
    for (int k = 0; k < points; ++k)
      ink.line(at(k, true), at(k, false), at(k + step, true), at(k + step, false));
  };
  ink.circle(32, 32, 30);
  star(11, 4, 29, 0);
  star(7, 3, 12, pi / 7);
  int px = 0, py = 0;
  for (int s = 0; s <= 720; ++s) {
    const double t = s * 2 * pi / 720;
    const int x = 96 + static_cast<int>(std::lround(29 * std::sin(3 * t + pi / 2)));
    const int y = 32 + static_cast<int>(std::lround(29 * std::sin(2 * t)));
    if (s > 0) ink.line(px, py, x, y);
    px = x;
    py = y;
  }
  return ink.image();
}

// Shaded solids for dithering: a lit sphere and a cube on a floor.
imgconv::RgbImage mono_solids() {
  return render(W, H, [](double x, double y) {
    double v = y > 46 ? 0.25 + (y - 46) * 0.02 : 0.08 + y * 0.002;  // floor and wall
    // Sphere lit from the upper left.
    const double dx = (x - 38) / 22, dy = (y - 30) / 22, d2 = dx * dx + dy * dy;
    if (std::hypot(x - 44, (y - 51) * 3) < 24 && d2 >= 1) v *= 0.5;  // its shadow
    if (d2 < 1) {
      const double nz = std::sqrt(1 - d2);
      const double diffuse = std::max(0.0, -0.5 * dx - 0.55 * dy + 0.67 * nz);
      const double highlight = std::pow(std::max(0.0, -0.35 * dx - 0.4 * dy + 0.85 * nz), 30);
      v = 0.05 + 0.8 * diffuse + highlight;
    }
    // Cube in a simple oblique view: front face, top face, side face.
    if (x >= 80 && x < 108 && y >= 22 && y < 50) v = 0.7;
    if (y >= 12 && y < 22 && x >= 80 + (22 - y) && x < 108 + (22 - y)) v = 0.95;
    if (x >= 108 && x < 118 && y >= 22 - (x - 108) && y < 50 - (x - 108)) v = 0.35;
    return grey(v);
  });
}

// A sunburst of alternating rays round a ringed disc.
imgconv::RgbImage mono_sunburst() {
  return render(W, H, [](double x, double y) {
    const double dx = x - 64, dy = y - 32, r = std::hypot(dx, dy), a = std::atan2(dy, dx);
    if (r < 10) return grey(1);
    if (r < 20) return grey(std::fmod(r, 4) < 2 ? 1 : 0);
    return grey(std::sin(a * 24 + r * 0.08) > 0 ? 1 : 0);
  });
}

}  // namespace art
