// Chinese glyph lookup and the string layout of the colour panel.
//
// A byte above 80h starts a two-byte GBK character drawn from hz16/hz24;
// every other byte is a half-width character drawn by LCD_ShowChar.
#include "Text.h"

#include "font.h"
#include "lcd.h"

namespace {

constexpr u32 kGlyphBytes16 = sizeof(hz16[0].Msk);
constexpr u32 kGlyphBytes24 = sizeof(hz24[0].Msk);
constexpr u32 kMaxGlyphBytes = 72;  // a 24x24 glyph; Show_Font's buffer
static_assert(kGlyphBytes16 == 32 && kGlyphBytes24 == 72, "16x16 and 24x24 glyph records");
static_assert(hz16_num <= sizeof(hz16) / sizeof(hz16[0]) && hz24_num <= sizeof(hz24) / sizeof(hz24[0]),
              "the searched entries lie inside the tables");

void clear(u8* p, u32 n) {
  for (u32 i = 0; i < n; ++i) p[i] = 0;
}

// Every matching entry is copied, so among duplicate keys the last one in
// the searched range wins. At most one record's bitmap is copied; a longer
// request is padded with blank rows rather than read from the next record.
template <typename Record, u32 Count>
void copy_from_table(const Record (&table)[Count], u32 searched, u8* Dot, u8 num, u8 Q, u8 W) {
  const u32 n = num < sizeof(table[0].Msk) ? num : sizeof(table[0].Msk);
  for (u32 k = 0; k < searched; ++k) {
    if (table[k].Index[0] == Q && table[k].Index[1] == W) Copy_Mem(Dot, table[k].Msk, n);
  }
  clear(Dot + n, num - n);
}

}  // namespace

void Copy_Mem(u8* P1, const u8* P2, u32 Count) {
  for (u32 i = 0; i < Count; ++i) P1[i] = P2[i];
}

void Copy_HZK16(u8* Dot, u8 num, u8 Q, u8 W) { copy_from_table(hz16, hz16_num, Dot, num, Q, W); }

void Copy_HZK24(u8* Dot, u8 num, u8 Q, u8 W) { copy_from_table(hz24, hz24_num, Dot, num, Q, W); }

void Get_HzMat(const u8* code, u8* mat, u8 size, u8 Font) {
  const u8 qh = code[0];
  const u8 ql = code[1];
  // Blank first: an invalid code, a code found in no entry and any font
  // without a table all leave `size` zero bytes.
  clear(mat, size);
  if (qh < 0x81 || ql < 0x40 || ql == 0xFF || qh == 0xFF) return;
  if (Font == 16) {
    Copy_HZK16(mat, size, qh, ql);
  } else if (Font == 24) {
    Copy_HZK24(mat, size, qh, ql);
  }
}

// Chinese glyphs are stored row by row, bit 7 the leftmost pixel; the bits
// run as one stream cut into rows of `size` pixels.
void Show_Font(u16 x, u16 y, const u8* font, u8 size, u16 color, u8 mode) {
  if (size != 12 && size != 16 && size != 24) return;
  const u8 csize = static_cast<u8>((size / 8 + ((size % 8) ? 1 : 0)) * size);
  u8 dzk[kMaxGlyphBytes];
  Get_HzMat(font, dzk, csize, size);
  const u16 x0 = x;
  for (u8 t = 0; t < csize; ++t) {
    u8 temp = dzk[t];
    for (u8 t1 = 0; t1 < 8; ++t1) {
      if (temp & 0x80) {
        LCD_Fast_DrawPoint(x, y, color);
      } else if (mode == 0) {
        LCD_Fast_DrawPoint(x, y, BACK_COLOR);
      }
      temp = static_cast<u8>(temp << 1);
      x++;
      if (x - x0 == size) {
        x = x0;
        y++;
      }
    }
  }
}

void Show_Str(u16 x, u16 y, u16 width, u16 height, const char* str, u8 size, u16 color, u8 mode) {
  const int x0 = x;
  const int y0 = y;
  const auto* s = reinterpret_cast<const u8*>(str);
  const int right = x0 + width;
  const int bottom = y0 + height - size;
  while (*s != 0) {
    if (*s > 0x80) {
      if (x > right - size) {
        y = static_cast<u16>(y + size);
        x = static_cast<u16>(x0);
      }
      if (y > bottom) return;
      // A lead byte just before the terminating zero is half a character:
      // it is dropped and the string ends there.
      if (s[1] == 0) return;
      Show_Font(x, y, s, size, color, mode);
      x = static_cast<u16>(x + size);
      s += 2;
    } else {
      if (x > right - size / 2) {
        y = static_cast<u16>(y + size);
        x = static_cast<u16>(x0);
      }
      if (y > bottom) return;
      if (*s == 0x0D) {
        y = static_cast<u16>(y + size);
        x = static_cast<u16>(x0);
        // The byte after a carriage return is taken as its line feed, unless
        // the string ends right after the carriage return.
        if (s[1] != 0) s++;
      } else {
        LCD_ShowChar(x, y, *s, size, color, mode);
      }
      x = static_cast<u16>(x + size / 2);
      s++;
    }
  }
}

void Draw_Font16B(u16 x, u16 y, u16 color, const char* str) {
  Show_Str(x, y, static_cast<u16>(lcddev.width - x), static_cast<u16>(lcddev.height - y), str, 16, color, 0);
}

void Draw_Font24B(u16 x, u16 y, u16 color, const char* str) {
  Show_Str(x, y, static_cast<u16>(lcddev.width - x), static_cast<u16>(lcddev.height - y), str, 24, color, 0);
}
