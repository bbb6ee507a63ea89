// The 128x128 module's show: menu, colours, digits, text and pictures.
#pragma once

#include "GUI.h"
#include "show.h"

extern "C" {

extern u8 Num[10];  // the digits 0..9, in initialised RAM

void Redraw_Mainmenu(void);
void Color_Test(void);
void Num_Test(void);
void Font_Test(void);
void showimage(const unsigned char* p);
void Fullscreen_showimage(const unsigned char* p);

}  // extern "C"
