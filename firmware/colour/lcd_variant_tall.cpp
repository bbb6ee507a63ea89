// The 240x320 glass: portrait in orientations 0 and 2, landscape in 1 and 3.
#include "lcd_variant.h"

constexpr LcdVariant lcd_variant = {
    {
        {240, 320, 0, 0},
        {320, 240, 0, 1},
        {240, 320, 1, 2},
        {320, 240, 1, 3},
    },
    " STM32H743 tallpanel Test  ",
};
