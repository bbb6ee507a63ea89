// The 240x240 glass: the same size in every orientation. It shows memory
// rows 0..239 of the controller's 320; orientations 2 and 3 set MY, which
// mirrors the rows over all 320, so their row counter starts 80 further on
// (RASET in orientation 2, CASET in 3, where MV lets it drive the rows).
#include "lcd_variant.h"

constexpr LcdVariant lcd_variant = {
    {
        {240, 240, 0, 0, 0, 0},
        {240, 240, 0, 1, 0, 0},
        {240, 240, 1, 2, 0, 80},
        {240, 240, 1, 3, 80, 0},
    },
    " STM32H743 1.30 LCD Test  ",
};
