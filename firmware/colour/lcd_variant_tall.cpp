// The 240x320 glass: portrait in orientations 0 and 2, landscape in 1 and 3;
// it shows the whole memory, so no orientation needs an offset.
#include "lcd_variant.h"

constexpr LcdVariant lcd_variant = {
    {
        {240, 320, 0, 0, 0, 0},
        {320, 240, 0, 1, 0, 0},
        {240, 320, 1, 2, 0, 0},
        {320, 240, 1, 3, 0, 0},
    },
    " STM32H743 tallpanel Test  ",
};
