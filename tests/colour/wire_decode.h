// Reading the recorded frames back as the driver means them: the points of
// LCD_Fast_DrawPoint in order, and the pixels a partial-address panel with
// a full-screen window would end up with. Deliberately small and separate
// from the virtual board's controller model.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fake_chip.h"

namespace wire {

struct Point {
  std::uint16_t x, y, colour;
  friend bool operator==(const Point&, const Point&) = default;
};

// Every point write (2A x, 2B y, 2C colour: six frames) in order; nullopt
// if the frames are anything else.
std::optional<std::vector<Point>> points(const std::vector<fake_chip::Frame>& events);

// Pixels of a width x height panel after the frames, starting from the
// full-screen window; -1 where nothing was written.
class Picture {
 public:
  Picture(int width, int height);
  void apply(std::span<const fake_chip::Frame> events);
  int at(int x, int y) const { return px_[static_cast<std::size_t>(y) * w_ + x]; }
  int count(int colour) const;
  int written() const;
  // True when exactly the pixels of the rectangle (inclusive) are `colour`
  // and every other pixel is untouched.
  bool only_rect(int x0, int y0, int x1, int y1, int colour) const;

 private:
  int w_, h_;
  std::vector<int> px_;
  int xs_ = 0, xe_, ys_ = 0, ye_;
};

}  // namespace wire
