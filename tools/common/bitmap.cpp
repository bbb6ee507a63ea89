/*
 * Stores pixels row by row, so (x, y) sits at y * width + x, and keeps each byte at 0 or 1, which
 * count_set relies on. Single-pixel access checks its own bounds, and both blit and fill_rect
 * write through set.
 */
#include "bitmap.h"

#include <algorithm>

namespace tools {

Bitmap::Bitmap(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0) {}

bool Bitmap::get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  return pixels_[static_cast<std::size_t>(y) * width_ + x] != 0;
}

void Bitmap::set(int x, int y, bool on) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = on ? 1 : 0;
}

int Bitmap::blit(const Bitmap& src, int x, int y) {
  int lost = 0;
  for (int sy = 0; sy < src.height(); ++sy) {
    for (int sx = 0; sx < src.width(); ++sx) {
      // Clear source pixels are skipped, so they neither erase what is below nor count as lost.
      if (!src.get(sx, sy)) continue;
      const int dx = x + sx;
      const int dy = y + sy;
      if (dx < 0 || dy < 0 || dx >= width_ || dy >= height_) {
        ++lost;
      } else {
        set(dx, dy);
      }
    }
  }
  return lost;
}

void Bitmap::fill_rect(int x0, int y0, int x1, int y1, bool on) {
  // On a 16-pixel-wide bitmap, x from -3 to 20 becomes 0 to 16; reversed corners leave the loops
  // empty.
  x0 = std::clamp(x0, 0, width_);
  x1 = std::clamp(x1, 0, width_);
  y0 = std::clamp(y0, 0, height_);
  y1 = std::clamp(y1, 0, height_);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) set(x, y, on);
}

int Bitmap::count_set() const {
  return static_cast<int>(std::count(pixels_.begin(), pixels_.end(), std::uint8_t{1}));
}

}  // namespace tools
