// A one-bit image: the common currency of the converters. Pixels outside
// the image read as clear and writes there are ignored, so glyphs can be
// placed into a cell without each caller clipping them.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  bool get(int x, int y) const;
  void set(int x, int y, bool on = true);

  // Copies the set pixels of `src` with its top-left corner at (x, y).
  // Returns how many set pixels fell outside this bitmap.
  int blit(const Bitmap& src, int x, int y);

  // Fills the rectangle [x0, x1) x [y0, y1), clipped to the bitmap.
  void fill_rect(int x0, int y0, int x1, int y1, bool on = true);

  int count_set() const;
  bool blank() const { return count_set() == 0; }

  bool operator==(const Bitmap&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;  // one byte a pixel: simple and fast enough
};

}  // namespace tools
