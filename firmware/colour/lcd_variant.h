// What tells the colour panels apart: the geometry of each orientation and
// the first line of the start-up banner, one constexpr record per module.
// The build names the module with one definition, DISPLAY_VARIANT_<PROGRAM>
// (the same convention as the other display families).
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

namespace colour {

// The 240x320 glass: portrait in orientations 0 and 2, landscape in 1 and 3;
// it shows the whole memory, so no orientation needs an offset.
inline constexpr LcdVariant kTallPanel = {
    {
        {240, 320, 0, 0, 0, 0},
        {320, 240, 0, 1, 0, 0},
        {240, 320, 1, 2, 0, 0},
        {320, 240, 1, 3, 0, 0},
    },
    " STM32H743 tallpanel Test  ",
};

// The 240x240 glass: the same size in every orientation. It shows memory
// rows 0..239 of the controller's 320; orientations 2 and 3 set MY, which
// mirrors the rows over all 320, so their row counter starts 80 further on
// (RASET in orientation 2, CASET in 3, where MV lets it drive the rows).
inline constexpr LcdVariant kSquarePanel = {
    {
        {240, 240, 0, 0, 0, 0},
        {240, 240, 0, 1, 0, 0},
        {240, 240, 1, 2, 0, 80},
        {240, 240, 1, 3, 80, 0},
    },
    " STM32H743 1.30 LCD Test  ",
};

#if defined(DISPLAY_VARIANT_TALLPANEL)
inline constexpr const LcdVariant& kVariant = kTallPanel;
#elif defined(DISPLAY_VARIANT_SQUAREPANEL)
inline constexpr const LcdVariant& kVariant = kSquarePanel;
#else
#error "build the colour-panel sources with DISPLAY_VARIANT_TALLPANEL or DISPLAY_VARIANT_SQUAREPANEL defined"
#endif

}  // namespace colour
