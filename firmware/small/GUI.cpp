// Lines, button outline and text of the small modules' drawing library.
#include "GUI.h"

#include <cstddef>

#include "font.h"

namespace {

constexpr std::size_t kAscGlyphBytes = 16;
constexpr std::size_t kAscGlyphs = 95;  // 0x20 .. 0x7E
constexpr std::size_t kNumGlyphBytes = 128;
constexpr std::size_t kNumGlyphs = 15;
static_assert(sizeof(asc16) == kAscGlyphs * kAscGlyphBytes + 1);
static_assert(sizeof(sz32) == kNumGlyphs * kNumGlyphBytes + 1);

// One row of glyph bits, most significant bit leftmost.
void draw_bits(u16 x, u16 y, u8 bits, u16 fc, u16 bc) {
  for (int j = 0; j < 8; ++j) {
    const u16 px = static_cast<u16>(x + j);
    if (bits & (0x80 >> j))
      Gui_DrawPoint(px, y, fc);
    else if (fc != bc)
      Gui_DrawPoint(px, y, bc);
  }
}

// Codes without a glyph in asc16 (control codes, and 0x7F just past the
// table's last glyph) draw as a space.
std::size_t ascii_glyph(u8 c) {
  if (c <= 0x20 || c > 0x7E) return 0;
  return c - 0x20u;
}

void draw_ascii(u16 x, u16 y, u8 c, u16 fc, u16 bc) {
  const unsigned char* glyph = asc16 + kAscGlyphBytes * ascii_glyph(c);
  for (u16 i = 0; i < 16; ++i) draw_bits(x, static_cast<u16>(y + i), glyph[i], fc, bc);
}

// Every record among the searched ones whose key matches is drawn, in
// table order, so with transparent text duplicates combine.
void draw_chinese(u16 x, u16 y, u8 lead, u8 trail, u16 fc, u16 bc) {
  for (int k = 0; k < hz16_num; ++k) {
    const typFNT_GB162& rec = hz16[k];
    if (rec.Index[0] != lead || rec.Index[1] != trail) continue;
    for (u16 i = 0; i < 16; ++i) {
      draw_bits(x, static_cast<u16>(y + i), rec.Msk[2 * i], fc, bc);
      draw_bits(static_cast<u16>(x + 8), static_cast<u16>(y + i), rec.Msk[2 * i + 1], fc, bc);
    }
  }
}

}  // namespace

extern "C" {

// Bresenham with the error terms signed and the pen unsigned, so a line
// running off the top or left wraps the way the driver sends it.
void Gui_DrawLine(u16 x0, u16 y0, u16 x1, u16 y1, u16 Color) {
  Lcd_SetXY(x0, y0);
  s32 dx = static_cast<s32>(x1) - x0;
  s32 dy = static_cast<s32>(y1) - y0;
  const s32 x_inc = dx < 0 ? -1 : 1;
  const s32 y_inc = dy < 0 ? -1 : 1;
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  const s32 dx2 = 2 * dx;
  const s32 dy2 = 2 * dy;
  u16 x = x0;
  u16 y = y0;
  if (dx > dy) {
    s32 error = dy2 - dx;
    for (s32 n = 0; n <= dx; ++n) {
      Gui_DrawPoint(x, y, Color);
      if (error >= 0) {
        error -= dx2;
        y = static_cast<u16>(y + y_inc);
      }
      x = static_cast<u16>(x + x_inc);
      error += dy2;
    }
  } else {
    s32 error = dx2 - dy;
    for (s32 n = 0; n <= dy; ++n) {
      Gui_DrawPoint(x, y, Color);
      if (error >= 0) {
        x = static_cast<u16>(x + x_inc);
        error -= dy2;
      }
      error += dx2;
      y = static_cast<u16>(y + y_inc);
    }
  }
}

// Light top and left edges, a two-step shadow at the bottom and right.
void DisplayButtonUp(u16 x1, u16 y1, u16 x2, u16 y2) {
  Gui_DrawLine(x1, y1, x2, y1, WHITE);
  Gui_DrawLine(x1, y1, x1, y2, WHITE);
  Gui_DrawLine(static_cast<u16>(x1 + 1), static_cast<u16>(y2 - 1), x2, static_cast<u16>(y2 - 1), GRAY1);
  Gui_DrawLine(x1, y2, x2, y2, GRAY2);
  Gui_DrawLine(static_cast<u16>(x2 - 1), static_cast<u16>(y1 + 1), static_cast<u16>(x2 - 1), y2, GRAY1);
  Gui_DrawLine(x2, y1, x2, y2, GRAY2);
}

void Gui_DrawFont_GBK16(u16 x, u16 y, u16 fc, u16 bc, const u8* s) {
  const u16 line_start = x;
  while (*s) {
    const u8 c = *s;
    if (c == 0x0D) {  // carriage return: next 16-pixel row, back to the line start
      y = static_cast<u16>(y + 16);
      x = line_start;
      ++s;
    } else if (c < 0x80) {
      draw_ascii(x, y, c, fc, bc);
      x = static_cast<u16>(x + 8);
      ++s;
    } else {
      // A lead byte with the terminating zero behind it is half a character:
      // nothing is drawn and the zero still ends the string.
      if (s[1] == 0) break;
      draw_chinese(x, y, c, s[1], fc, bc);
      x = static_cast<u16>(x + 16);
      s += 2;
    }
  }
}

// The glyph number is the caller's; one with no glyph in sz32 draws nothing.
void Gui_DrawFont_Num32(u16 x, u16 y, u16 fc, u16 bc, u16 num) {
  if (num >= kNumGlyphs) return;
  const unsigned char* glyph = sz32 + kNumGlyphBytes * num;
  for (u16 i = 0; i < 32; ++i)
    for (u16 j = 0; j < 4; ++j)
      draw_bits(static_cast<u16>(x + 8 * j), static_cast<u16>(y + i), glyph[4 * i + j], fc, bc);
}

}  // extern "C"
