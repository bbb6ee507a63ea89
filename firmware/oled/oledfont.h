// OLED glyph tables, in display pages: one byte per column of 8 rows, bit 0
// the top row. Generated at build time (firmware/tables).
#pragma once

extern "C" {
extern const unsigned char F8X16[1520];  // 0x20..0x7E, 16 bytes each: upper page cols 0-7, lower page cols 0-7
extern unsigned char Hzk[12][32];        // glyph n: row 2n upper page, row 2n+1 lower page; bytes 16..31 zero
}
