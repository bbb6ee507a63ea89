// Glyph records and embedded font tables of the colour panel. The tables
// are generated at build time from real font files (firmware/tables).
#pragma once

#define USE_ONCHIP_FLASH_FONT 1

// Chinese glyph records: GBK code (lead byte first), then the bitmap row by
// row, bit 7 the leftmost pixel.
typedef struct {
  unsigned char Index[2];
  unsigned char Msk[32];
} typFNT_GB16;

typedef struct {
  unsigned char Index[2];
  unsigned char Msk[72];
} typFNT_GB24;

// Entries the lookup searches; the tables hold more (and end in a zero entry).
#define hz16_num 56
#define hz24_num 9

extern "C" {
// ASCII 0x20..0x7E, column by column from the left, top byte first, bit 7 the upper pixel.
extern const unsigned char asc2_1206[95][12];
extern const unsigned char asc2_1608[95][16];
extern const unsigned char asc2_2412[95][36];
extern const typFNT_GB16 hz16[59];  // 58 glyphs, then the zero entry
extern const typFNT_GB24 hz24[10];  // 9 glyphs, then the zero entry
}

static_assert(sizeof(typFNT_GB16) == 34 && sizeof(typFNT_GB24) == 74, "records have no gaps");
