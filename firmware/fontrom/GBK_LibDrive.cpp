// Font ROM driver: reads glyphs over the shared SPI2 bus and draws them
// pixel by pixel on the colour panel. Compiled with -fexec-charset=GBK: the
// Chinese literals below are stored as GBK bytes.
#include "GBK_LibDrive.h"

#include <cstring>

#include "delay.h"
#include "display/font_rom.h"
#include "lcd.h"
#include "spi.h"

namespace {

constexpr u8 kReadCommand = display::font_rom::kRead;

// The largest glyphs: 32x64 ASCII (8 bytes a column, 32 columns) and 32x32 Chinese.
constexpr u16 kAsciiBufferSize = 256;
constexpr u16 kChineseBufferSize = 128;

// One glyph buffer for both kinds, static rather than on the 1 KB stack:
// there 256 bytes would leave too little room for the interrupt frames
// stacked on top of the deepest drawing call. Only the main thread draws,
// and a glyph is drawn completely before the next one is fetched.
u8 g_glyph[kAsciiBufferSize];

const u8* gbk(const char* text) { return reinterpret_cast<const u8*>(text); }

// A valid two-byte GBK code: lead 0x81..0xFE, trail 0x40..0xFE.
bool gbk_code_valid(u8 qh, u8 ql) { return qh >= 0x81 && qh != 0xFF && ql >= 0x40 && ql != 0xFF; }

// Position of a valid code among the 126 x 190 glyphs of a region; the trail
// value 0x7F has no glyph of its own, so trails above it move down by one.
u32 gbk_index(u8 qh, u8 ql) {
  const u8 row = static_cast<u8>(qh - 0x81);
  const u8 column = static_cast<u8>(ql < 0x7F ? ql - 0x40 : ql - 0x41);
  return static_cast<u32>(row) * 190U + column;
}

// Region bases; 0 where the size has no region.
u32 chinese_base(u8 size) {
  switch (size) {
    case 12: return GBK_ROM_GBK12_BASE;
    case 16: return GBK_ROM_GBK16_BASE;
    case 24: return GBK_ROM_GBK24_BASE;
    case 32: return GBK_ROM_GBK32_BASE;
    default: return 0;
  }
}

u32 ascii_base(u8 size) {
  switch (size) {
    case 12: return GBK_ROM_ASCII12_BASE;
    case 16: return GBK_ROM_ASCII16_BASE;
    case 24: return GBK_ROM_ASCII24_BASE;
    case 32: return GBK_ROM_ASCII32_BASE;
    case 48: return GBK_ROM_ASCII48_BASE;
    case 64: return GBK_ROM_ASCII64_BASE;
    default: return 0;
  }
}

// Bytes in one column of a glyph `size` pixels high.
u16 column_bytes(u8 size) { return static_cast<u16>(size / 8 + (size % 8 ? 1 : 0)); }

static_assert(8 * (64 / 2) == kAsciiBufferSize, "the 32x64 glyph fills the ASCII buffer");
static_assert(4 * 32 == kChineseBufferSize && kChineseBufferSize <= sizeof g_glyph, "the 32x32 glyph fits");

// Paints a glyph stored column by column: each column starts on a fresh byte,
// bit 7 the upper pixel; bits below the last row of a column are not drawn.
[[gnu::always_inline]] inline void draw_columns(u16 x, u16 y, const u8* glyph, u16 csize, u8 size, u16 fg,
                                                u16 bg, u8 mode) {
  const u16 y0 = y;
  for (u16 t = 0; t < csize; t++) {
    u8 bits = glyph[t];
    for (u8 b = 0; b < 8; b++) {
      if (bits & 0x80) {
        LCD_Fast_DrawPoint(x, y, fg);
      } else if (mode == 0) {
        LCD_Fast_DrawPoint(x, y, bg);
      }
      bits = static_cast<u8>(bits << 1);
      y++;
      if (y - y0 == size) {
        y = y0;
        x++;
        break;
      }
    }
  }
}

// The test screen's colours are read at each call.
void show(u16 x, u16 y, u16 width, u16 height, const char* text, u8 size) {
  GBK_Show_Str(x, y, width, height, gbk(text), size, D_Color, B_Color, 0);
}

}  // namespace

extern "C" {

void GBK_delay(uint8_t Time) {
  for (uint8_t pass = 0; pass < Time; pass++) {
    for (uint8_t i = 0; i < 100; i++) {
      __asm__ volatile("" ::: "memory");  // keeps the empty loop in the code
    }
  }
}

void FontLib_Read(u8* pBuffer, u32 ReadAddr, u16 Num_Read) {
  LCD_CS_SET;  // PB12 high selects the ROM
  GBK_delay(5);
  SPI2_ReadWriteByte(kReadCommand);
  SPI2_ReadWriteByte(static_cast<u8>(ReadAddr >> 16));
  SPI2_ReadWriteByte(static_cast<u8>(ReadAddr >> 8));
  SPI2_ReadWriteByte(static_cast<u8>(ReadAddr));
  for (u16 i = 0; i < Num_Read; i++) {
    pBuffer[i] = SPI2_ReadWriteByte(0xFF);
  }
  LCD_CS_CLR;
  GBK_delay(5);
}

void GBK_Lib_GetHz(const uint8_t* code, uint8_t* Pdot, uint8_t Font, uint16_t Num) {
  const u8 qh = code[0];
  // The trail byte is looked at only behind a lead byte: a lone byte below
  // 0x81 may be the last one of its string.
  const u8 ql = qh >= 0x81 ? code[1] : 0;
  const u32 base = chinese_base(Font);
  if (!gbk_code_valid(qh, ql) || base == 0) {
    std::memset(Pdot, 0, Num);  // blank glyph, no bus traffic
    return;
  }
  FontLib_Read(Pdot, base + gbk_index(qh, ql) * Num, Num);
}

void GBK_GetASC_Point(const uint8_t* code, uint8_t* Pdot, uint8_t Font, uint16_t Num) {
  const u32 base = ascii_base(Font);
  if (base == 0) {
    std::memset(Pdot, 0, Num);
    return;
  }
  FontLib_Read(Pdot, base + static_cast<u32>(code[0]) * Num, Num);
}

void GBK_ShowASCII(uint16_t x, uint16_t y, const uint8_t* N_Word, uint8_t size, uint16_t D_Color,
                   uint16_t B_Color, uint8_t mode) {
  if (ascii_base(size) == 0) return;
  const u16 csize = static_cast<u16>(column_bytes(size) * (size / 2));
  GBK_GetASC_Point(N_Word, g_glyph, size, csize);
  draw_columns(x, y, g_glyph, csize, size, D_Color, B_Color, mode);
}

void GBK_Show_Font(uint16_t x, uint16_t y, const uint8_t* font, uint8_t size, uint16_t D_Color,
                   uint16_t B_Color, uint8_t mode) {
  if (chinese_base(size) == 0) return;
  const u16 csize = static_cast<u16>(column_bytes(size) * size);
  GBK_Lib_GetHz(font, g_glyph, size, csize);
  draw_columns(x, y, g_glyph, csize, size, D_Color, B_Color, mode);
}

void GBK_Show_Str(uint16_t x, uint16_t y, uint16_t width, uint16_t height, const uint8_t* str,
                  uint8_t size, uint16_t D_Color, uint16_t B_Color, uint8_t mode) {
  // Limits in signed arithmetic: a box smaller than one cell makes them negative.
  const int x0 = x;
  const int y0 = y;
  const int right_full = x0 + width - size;
  const int right_half = x0 + width - size / 2;
  const int bottom = y0 + height - size;
  while (*str != 0) {
    if (*str > 0x80) {
      if (x > right_full) {
        y = static_cast<u16>(y + size);
        x = static_cast<u16>(x0);
      }
      if (y > bottom) return;
      GBK_Show_Font(x, y, str, size, D_Color, B_Color, mode);  // sizes 48 and 64 draw nothing
      x = static_cast<u16>(x + size);
      str += str[1] != 0 ? 2 : 1;  // a lead byte at the very end stops at the zero
    } else {
      if (x > right_half) {
        y = static_cast<u16>(y + size);
        x = static_cast<u16>(x0);
      }
      if (y > bottom) return;
      if (*str == 0x0D) {
        // Carriage return: new line, and the line feed after it is stepped over.
        y = static_cast<u16>(y + size);
        x = static_cast<u16>(x0);
        if (str[1] != 0) str++;
      } else {
        GBK_ShowASCII(x, y, str, size, D_Color, B_Color, mode);
      }
      x = static_cast<u16>(x + size / 2);
      str++;
    }
  }
}

void GBK_Show_StrMid(uint16_t x, uint16_t y, uint8_t size, uint8_t len, uint16_t D_Color,
                     uint16_t B_Color, const uint8_t* str) {
  // Every byte counts as half a cell, so a Chinese character is one full cell.
  const u16 strlenth = static_cast<u16>(std::strlen(reinterpret_cast<const char*>(str)) * (size / 2));
  const u16 start = strlenth > len ? x : static_cast<u16>(x + (len - strlenth) / 2);
  GBK_Show_Str(start, y, lcddev.width, lcddev.height, str, size, D_Color, B_Color, 1);
}

#define GBK_WRAPPER(name, size)                                                                  \
  void name(u16 x, u16 y, u16 color, const u8* str) {                                            \
    GBK_Show_Str(x, y, static_cast<u16>(lcddev.width - x), static_cast<u16>(lcddev.height - y), \
                 str, size, color, BACK_COLOR, 0);                                               \
  }
GBK_WRAPPER(DrawFont_GBK12B, 12)
GBK_WRAPPER(DrawFont_GBK16B, 16)
GBK_WRAPPER(DrawFont_GBK32B, 32)
GBK_WRAPPER(DrawFontASC_GBK48B, 48)
GBK_WRAPPER(DrawFontASC_GBK64B, 64)
#undef GBK_WRAPPER

void GBK_ReadID(void) {
  struct IdLine {
    u32 address;
    u16 length;
    u16 y;
  };
  static constexpr IdLine kLines[] = {{0x000000, 17, 16}, {0x000014, 8, 32}, {0x00001E, 8, 48}};
  LCD_Clear(0xFFFF);
  u8 Temp[24];
  for (const IdLine& line : kLines) {
    std::memset(Temp, 0, sizeof Temp);  // the zero after the text ends the string
    FontLib_Read(Temp, line.address, line.length);
    DrawFont_GBK16B(16, line.y, 0xF800, Temp);
  }
  delay_ms(500);
}

void GBK_Lib_Init(void) { GBK_ReadID(); }

void GBK_LibFont_Test(void) {
  LCD_Clear(0xFFFF);
  DrawFont_GBK16B(24, 16, 0x001F, gbk("2: GBK字库--显示测试"));
  delay_ms(1000);
  LCD_Clear(0xFFFF);

  show(24, 0, 240, 32, "十种字库测试", 32);
  show(16, 40, 240, 16, "设计：青岚电子", 16);
  show(16, 56, 240, 16, "From: " LCD_WEB_ADDRESS_1, 16);
  DrawFont_GBK12B(16, 72, 0x001F, gbk("Date: 2019/05/08"));
  GBK_Show_StrMid(16, 96, 12, 200, 0x001F, 0xEF7D, gbk("居中显示函数: 2019/05/08"));
  show(16, 120, 240, 12, "汉字12x12-GBK字库：", 12);
  show(16, 136, 240, 16, "汉字16x16字库：", 16);
  show(16, 156, 240, 24, "24x24字库：", 24);
  DrawFont_GBK32B(16, 184, 0x001F, gbk("32x32字库："));
  delay_ms(2000);
  LCD_Clear(0xFFFF);

  show(16, 16, 240, 24, "ASCII 48x24字库：", 24);
  DrawFontASC_GBK48B(16, 48, 0x001F, gbk("48"));
  show(16, 128, 240, 24, "ASCII 64x32字库：", 24);
  DrawFontASC_GBK64B(16, 152, 0x001F, gbk("64"));
  delay_ms(2000);
}

}  // extern "C"
