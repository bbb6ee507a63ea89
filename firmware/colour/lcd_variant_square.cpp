// The 240x240 glass: the same size in every orientation, no row or column offset.
#include "lcd_variant.h"

constexpr LcdVariant lcd_variant = {
    {
        {240, 240, 0, 0},
        {240, 240, 0, 1},
        {240, 240, 1, 2},
        {240, 240, 1, 3},
    },
    " STM32H743 1.30 LCD Test  ",
};
