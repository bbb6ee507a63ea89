// The 128x160 module's show, which lives in its drawing library.
#pragma once

#include "GUI.h"
#include "show.h"

extern "C" {

void Mainmenu(void);
void Color_Test(void);
void Num_Test(void);
void Font_Test(void);
void show_pic(void);
void show_Circle(void);

}  // extern "C"
