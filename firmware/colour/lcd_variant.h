// What tells the two colour panels apart: the geometry of each orientation
// and the first line of the start-up banner.
// Each program links exactly one variant record (lcd_variant_*.cpp).
#pragma once

#include "sys.h"

struct LcdOrientation {
  u16 width;
  u16 height;
  u8 dir_flag;   // the `dir` member of lcddev
  u8 scan_code;  // argument of LCD_Scan_Dir
  // Added to every column (CASET) and row (RASET) address. The controller
  // holds 240x320 pixels and MY counts rows from the far end of them, so a
  // glass with fewer rows than the memory needs the difference as an offset
  // while MY is set (on the counter that drives the rows: RASET, or CASET
  // under MV).
  u16 column_offset;
  u16 row_offset;
};

struct LcdVariant {
  LcdOrientation orientation[4];
  const char* banner;  // first banner line, ASCII
};

extern const LcdVariant lcd_variant;
