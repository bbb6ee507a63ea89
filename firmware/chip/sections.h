// Placement of constant tables: fonts, bitmaps and pictures live in the
// second flash bank, apart from the code (see board/stm32h743.ld). The
// picture of the colour panel has a region of its own at the start of that bank.
#pragma once

#define CONST_TABLE __attribute__((section(".const_tables")))
#define PICTURE_TABLE __attribute__((section(".picture")))
