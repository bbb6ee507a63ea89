// What a show test sees at each wait of the show: the wait's length and the
// glass at that moment.
#pragma once

#include <optional>
#include <vector>

#include "rig.h"

namespace small_test {

struct Wait {
  unsigned ms;
  vboard::Image screen;
};

inline std::vector<Wait>* watch_waits(Rig& rig, std::vector<Wait>& log) {
  fake_chip::board().on_delay = [&rig, &log](unsigned ms) {
    vboard::Image img;
    rig.glass.render(img);
    log.push_back({ms, std::move(img)});
  };
  return &log;
}

inline std::vector<unsigned> lengths(const std::vector<Wait>& log) {
  std::vector<unsigned> out;
  for (const Wait& w : log) out.push_back(w.ms);
  return out;
}

// The one colour of a screen, if it has only one.
inline std::optional<Rgb> uniform(const vboard::Image& img) {
  for (const Rgb& p : img.pixels)
    if (!(p == img.pixels.front())) return std::nullopt;
  return img.pixels.front();
}

// Pixels of one colour, as (x, y).
inline std::vector<std::pair<int, int>> pixels_of(const vboard::Image& img, Rgb c) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (img.at(x, y) == c) out.emplace_back(x, y);
  return out;
}

}  // namespace small_test
