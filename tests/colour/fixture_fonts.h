// Hand-made font tables for the layout tests (fixture_fonts.cpp).
#pragma once

namespace fixture {
// 'A' in the 8x16 font: column 0 has its top and bottom pixel, column 7 is
// full, columns 1..6 are empty. Every other ASCII glyph is a full block.
inline constexpr unsigned char kGlyphA[16] = {0x80, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
}  // namespace fixture
