/*
 * Draws the large glyphs by asking, for the centre of each pixel, whether a shape covers it. An
 * index selects the shape: digits are bit masks of seven segments, the minus sign is a single
 * segment, and the other signs combine squares, rings, a thick line and segments. All tests work
 * in cell coordinates with y growing downwards, and nothing is kept between calls.
 */
#include "drawn_digits.h"

#include <algorithm>
#include <cmath>

namespace fontconv {
namespace {

// Geometry of the digit box inside the 32x32 cell, in pixel units. The
// segments are hexagons with pointed ends, so neighbours meet in a mitre
// with a one-pixel gap, as on a real display.
constexpr double kHalf = 2.5;   // half the stroke width
constexpr double kGap = 0.9;    // clearance between neighbouring segments
// These are centre lines, not edges: 7.5 and 24.5 here, so with half a stroke on either side the
// ink spans 5 to 27.
constexpr double kLeft = 5.0 + kHalf, kRight = 27.0 - kHalf;
constexpr double kTop = 1.0 + kHalf, kMid = 16.0, kBottom = 31.0 - kHalf;

// Inside a segment from a to b along one axis, centred on c across it.
bool in_segment(double along, double across, double a, double b, double c) {
  if (along < a || along > b) return false;
  // Near an end the allowed half width shrinks to the distance from that end, which forms the
  // point. With a = 8.4, a pixel at 9.5 must lie within 1.1 of the centre line instead of 2.5.
  const double taper = std::min(along - a, b - along);
  return std::fabs(across - c) <= std::min(kHalf, taper);
}

// One bit per segment, so a digit is an OR of them. A is the top bar, then B, C, D, E and F run
// clockwise round the box, and G is the middle bar.
enum Seg { A = 1, B = 2, C = 4, D = 8, E = 16, F = 32, G = 64 };

// The shift moves the whole figure sideways only; the rows stay where they are.
bool segments_cover(unsigned mask, double px, double py, double shift) {
  const double l = kLeft + shift, r = kRight + shift;
  const double ha = l + kGap, hb = r - kGap;  // horizontal extents
  if ((mask & A) && in_segment(px, py, ha, hb, kTop)) return true;
  if ((mask & G) && in_segment(px, py, ha, hb, kMid)) return true;
  if ((mask & D) && in_segment(px, py, ha, hb, kBottom)) return true;
  // Upright segments swap px and py, so that "along" runs down the cell and "across" is the
  // distance from the left or right centre line.
  if ((mask & F) && in_segment(py, px, kTop + kGap, kMid - kGap, l)) return true;
  if ((mask & B) && in_segment(py, px, kTop + kGap, kMid - kGap, r)) return true;
  if ((mask & E) && in_segment(py, px, kMid + kGap, kBottom - kGap, l)) return true;
  if ((mask & C) && in_segment(py, px, kMid + kGap, kBottom - kGap, r)) return true;
  return false;
}

constexpr unsigned kDigitSegments[10] = {
    A | B | C | D | E | F,      // 0
    B | C,                      // 1
    A | B | G | E | D,          // 2
    A | B | G | C | D,          // 3
    F | G | B | C,              // 4
    A | F | G | C | D,          // 5
    A | F | G | E | C | D,      // 6
    A | B | C,                  // 7
    A | B | C | D | E | F | G,  // 8
    A | B | C | D | F | G,      // 9
};

double dist(double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0); }

// Distance from (px, py) to the segment (x0, y0)-(x1, y1).
double dist_to_line(double px, double py, double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  // Projects the point on the line as a fraction t of its length and clamps it to the ends. The
  // end points must differ, since the squared length is the divisor; for the percent stroke it is
  // 18² + 26² = 1000.
  const double t = std::clamp(((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return dist(px, py, x0 + t * dx, y0 + t * dy);
}

bool ring(double px, double py, double cx, double cy, double radius, double width) {
  // The radius is that of the middle of the stroke: radius 4.5 and width 2.6 cover distances 3.2
  // to 5.8.
  return std::fabs(dist(px, py, cx, cy) - radius) <= width / 2;
}

bool square_dot(double px, double py, double cx, double cy) {
  // The square reaches 3.0 from its centre, so around x = 16 it takes in the pixel centres 13.5 to
  // 18.5, six columns.
  return std::fabs(px - cx) <= kHalf + 0.5 && std::fabs(py - cy) <= kHalf + 0.5;
}

bool covers(int index, double px, double py) {
  if (index >= 0 && index <= 9) return segments_cover(kDigitSegments[index], px, py, 0);
  switch (index) {
    case 10: return square_dot(px, py, 16, kBottom);                                   // .
    case 11: return square_dot(px, py, 16, 10) || square_dot(px, py, 16, 23);          // :
    case 12:                                                                            // %
      return ring(px, py, 9.5, 8.5, 4.5, 2.6) || ring(px, py, 22.5, 23.5, 4.5, 2.6) ||
             dist_to_line(px, py, 25, 3, 7, 29) <= 1.5;
    case 13:                                                                            // degree C
      // The C is moved four pixels to the right to make room for the small ring at the upper left.
      return ring(px, py, 5.0, 5.0, 3.4, 2.2) || segments_cover(A | F | E | D, px, py, 4.0);
    case 14: return segments_cover(G, px, py, 0);                                       // -
    default: return false;
  }
}

}  // namespace

tools::Bitmap drawn_glyph(int index) {
  tools::Bitmap b(kDrawnSize, kDrawnSize);
  // A pixel is either set or clear according to its centre, without anti-aliasing. An index that
  // covers() does not know sets nothing, which gives the blank bitmap.
  for (int y = 0; y < kDrawnSize; ++y)
    for (int x = 0; x < kDrawnSize; ++x)
      if (covers(index, x + 0.5, y + 0.5)) b.set(x, y);
  return b;
}

// The strings have static storage, so the caller may keep the pointer.
const char* drawn_glyph_name(int index) {
  static const char* const names[kDrawnGlyphs] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                                  "8", "9", ".", ":", "%", "degree C", "-"};
  return index >= 0 && index < kDrawnGlyphs ? names[index] : "none";
}

}  // namespace fontconv
