// Fitting a font's glyphs into a cell that is smaller than the font's line
// (a 16-pixel Chinese face whose ink sits one row low in an 18-row line,
// say). Glyphs are rendered into a cell with a margin round it; the shift
// chosen is the one that loses the fewest ink pixels over the whole set,
// preferring no shift, so one odd glyph cannot move all the others.
#pragma once

#include <vector>

#include "bitmap.h"

namespace fontconv {

inline constexpr int kFitMargin = 4;

struct Shift {
  int dx = 0;
  int dy = 0;
};

// Ink counts per row and column of padded renders, accumulated glyph by glyph.
class FitHistogram {
 public:
  FitHistogram(int cell_width, int cell_height, int margin = kFitMargin);
  void add(const tools::Bitmap& padded);
  void merge(const FitHistogram& other);
  Shift best() const;

 private:
  int w_, h_, margin_;
  std::vector<long> rows_, cols_;
};

// The cell of w x h taken from a padded render, moved by `shift`.
tools::Bitmap crop(const tools::Bitmap& padded, Shift shift, int cell_width, int cell_height,
                   int margin = kFitMargin);

}  // namespace fontconv
