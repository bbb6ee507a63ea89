// Glyph records and font tables of the small panels' GUI. Generated at
// build time (firmware/tables); the variant picks its hz16 table and count.
#pragma once

#define USE_ONCHIP_FLASH_FONT 1

// 16x16 and 24x24 Chinese records: GBK code, then rows of 2 / 3 bytes, bit 7 leftmost.
typedef struct {
  unsigned char Index[2];
  unsigned char Msk[32];
} typFNT_GB162;

typedef struct {
  unsigned char Index[2];
  unsigned char Msk[72];
} typFNT_GB242;

static_assert(sizeof(typFNT_GB162) == 34 && sizeof(typFNT_GB242) == 74, "records have no gaps");

extern "C" {
extern const unsigned char asc16[1521];  // 95 glyphs of 8x16, one byte a row, then one zero byte
extern const unsigned char sz32[1921];   // 15 glyphs of 32x32, four bytes a row, then one zero byte
extern const typFNT_GB162 hz16[];        // 52 records (minipanel) or 61 (slimpanel), last all zero
}
