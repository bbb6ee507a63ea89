/*
 * Finds one shift that suits a whole set of glyphs and cuts the final cells out of their padded
 * renders. Ink is first counted per row and column over the set, then the best shift is searched
 * on each axis by itself, and crop applies the result. Histogram and crop must be given the same
 * margin, because shifts are measured from it.
 */
#include "cell_fit.h"

#include <cstdlib>

namespace fontconv {

// The counters span the padded size: an 8x16 cell with margin 4 gets 24 rows and 16 columns.
FitHistogram::FitHistogram(int w, int h, int margin)
    : w_(w), h_(h), margin_(margin), rows_(static_cast<std::size_t>(h + 2 * margin), 0),
      cols_(static_cast<std::size_t>(w + 2 * margin), 0) {}

void FitHistogram::add(const tools::Bitmap& p) {
  for (int y = 0; y < p.height() && y < static_cast<int>(rows_.size()); ++y)
    for (int x = 0; x < p.width() && x < static_cast<int>(cols_.size()); ++x)
      if (p.get(x, y)) {
        ++rows_[static_cast<std::size_t>(y)];
        ++cols_[static_cast<std::size_t>(x)];
      }
}

void FitHistogram::merge(const FitHistogram& o) {
  for (std::size_t i = 0; i < rows_.size() && i < o.rows_.size(); ++i) rows_[i] += o.rows_[i];
  for (std::size_t i = 0; i < cols_.size() && i < o.cols_.size(); ++i) cols_[i] += o.cols_[i];
}

namespace {

// The shift s (-margin..margin) for which the window [margin - s, margin - s + n)
// keeps the most ink; ties go to the smaller |s|.
int best_axis(const std::vector<long>& hist, int n, int margin) {
  int best = 0;
  long best_kept = -1;
  // Magnitudes rise from 0 and only a strictly larger sum replaces the best; between s and -s the
  // positive one wins a tie. With n = 16 and margin 4, s = -1 sums entries 5 to 20, which suits
  // ink sitting one row low.
  for (int mag = 0; mag <= margin; ++mag) {
    for (int s : {mag, -mag}) {
      long kept = 0;
      for (int i = margin - s; i < margin - s + n; ++i)
        if (i >= 0 && i < static_cast<int>(hist.size())) kept += hist[static_cast<std::size_t>(i)];
      if (kept > best_kept) {
        best_kept = kept;
        best = s;
      }
      if (mag == 0) break;
    }
  }
  return best;
}

}  // namespace

Shift FitHistogram::best() const { return {best_axis(cols_, w_, margin_), best_axis(rows_, h_, margin_)}; }

tools::Bitmap crop(const tools::Bitmap& p, Shift s, int w, int h, int margin) {
  tools::Bitmap out(w, h);
  // A positive shift moves ink right and down: with margin 4 and dx = 1, output column 0 reads
  // padded column 3.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (p.get(x + margin - s.dx, y + margin - s.dy)) out.set(x, y);
  return out;
}

}  // namespace fontconv
