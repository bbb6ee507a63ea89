// Drawing library of the small modules: lines, circles, a raised button
// outline, 16-pixel text mixing ASCII and GBK Chinese, and 32x32 digits.
// Everything is drawn point by point through Gui_DrawPoint.
#pragma once

#include "Lcd_Driver.h"

extern "C" {

void Gui_DrawLine(u16 x0, u16 y0, u16 x1, u16 y1, u16 Color);
void DisplayButtonUp(u16 x1, u16 y1, u16 x2, u16 y2);
// Text is transparent where fc == bc: only the set bits of the glyphs are drawn.
void Gui_DrawFont_GBK16(u16 x, u16 y, u16 fc, u16 bc, const u8* s);
void Gui_DrawFont_Num32(u16 x, u16 y, u16 fc, u16 bc, u16 num);

#if defined(DISPLAY_VARIANT_SLIMPANEL)
void Gui_Circle(u16 X, u16 Y, u16 R, u16 fc);
#endif

}  // extern "C"

// The show's texts are stored as GBK byte strings.
inline const u8* gbk(const char* s) { return reinterpret_cast<const u8*>(s); }
