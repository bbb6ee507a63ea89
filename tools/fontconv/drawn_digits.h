// The 32x32 large-digit glyphs, drawn by geometry rather than taken from a
// font: 0-9 in a seven-segment style, then full stop, colon, percent,
// degree Celsius and minus (15 glyphs).
#pragma once

#include "bitmap.h"

namespace fontconv {

inline constexpr int kDrawnGlyphs = 15;
inline constexpr int kDrawnSize = 32;

// Glyph `index` (0..14) as a 32x32 bitmap; a blank one outside that range.
tools::Bitmap drawn_glyph(int index);

// What glyph `index` shows, for table comments.
const char* drawn_glyph_name(int index);

}  // namespace fontconv
