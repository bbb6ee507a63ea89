// Chinese glyphs from the embedded tables and mixed GBK/ASCII strings.
#pragma once

#include "sys.h"

extern "C" {
void Get_HzMat(const u8* code, u8* mat, u8 size, u8 Font);
void Copy_HZK16(u8* Dot, u8 num, u8 Q, u8 W);
void Copy_HZK24(u8* Dot, u8 num, u8 Q, u8 W);
void Copy_Mem(u8* P1, const u8* P2, u32 Count);
void Show_Font(u16 x, u16 y, const u8* font, u8 size, u16 color, u8 mode);
void Show_Str(u16 x, u16 y, u16 width, u16 height, const char* str, u8 size, u16 color, u8 mode);
// Chinese literals must reach this as GBK bytes, hence -fexec-charset=GBK in the calling files;
// UTF-8 bytes would not match the glyph records' Index codes.
void Draw_Font16B(u16 x, u16 y, u16 color, const char* str);
// Glyphs are 24 rows high: text at y 4 ends at row 27, clear of a line at 32.
void Draw_Font24B(u16 x, u16 y, u16 color, const char* str);
}
