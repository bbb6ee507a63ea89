// Text from the serial GBK font ROM on the colour module.
//
// The ROM sits on SPI2 beside the panel and answers while PB12 is HIGH (the
// panel takes PB12 low), so every read drives PB12 up for the whole
// transaction and back down at its end. It holds ASCII glyphs in six sizes
// and all GBK positions in four sizes, column by column from the left, top
// byte first, bit 7 the upper pixel.
#pragma once

#include <cstdint>

#include "sys.h"

// Where each glyph region starts in the ROM's 24-bit address space.
#define GBK_ROM_ASCII12_BASE 0x080000UL
#define GBK_ROM_ASCII16_BASE 0x080800UL
#define GBK_ROM_ASCII24_BASE 0x081200UL
#define GBK_ROM_ASCII32_BASE 0x082600UL
#define GBK_ROM_ASCII48_BASE 0x084800UL
#define GBK_ROM_ASCII64_BASE 0x089200UL
#define GBK_ROM_GBK12_BASE 0x091400UL
#define GBK_ROM_GBK16_BASE 0x11DD00UL
#define GBK_ROM_GBK24_BASE 0x1DA000UL
#define GBK_ROM_GBK32_BASE 0x380000UL

extern "C" {

// ---- ROM access and glyph addressing ----
void FontLib_Read(u8* pBuffer, u32 ReadAddr, u16 Num_Read);
void GBK_Lib_GetHz(const uint8_t* code, uint8_t* Pdot, uint8_t Font, uint16_t Num);
void GBK_GetASC_Point(const uint8_t* code, uint8_t* Pdot, uint8_t Font, uint16_t Num);
void GBK_delay(uint8_t Time);

// ---- text ----
void GBK_ShowASCII(uint16_t x, uint16_t y, const uint8_t* N_Word, uint8_t size, uint16_t D_Color,
                   uint16_t B_Color, uint8_t mode);
void GBK_Show_Font(uint16_t x, uint16_t y, const uint8_t* font, uint8_t size, uint16_t D_Color,
                   uint16_t B_Color, uint8_t mode);
void GBK_Show_Str(uint16_t x, uint16_t y, uint16_t width, uint16_t height, const uint8_t* str,
                  uint8_t size, uint16_t D_Color, uint16_t B_Color, uint8_t mode);
void GBK_Show_StrMid(uint16_t x, uint16_t y, uint8_t size, uint8_t len, uint16_t D_Color,
                     uint16_t B_Color, const uint8_t* str);

void DrawFont_GBK12B(u16 x, u16 y, u16 color, const u8* str);
void DrawFont_GBK16B(u16 x, u16 y, u16 color, const u8* str);
void DrawFont_GBK32B(u16 x, u16 y, u16 color, const u8* str);
void DrawFontASC_GBK48B(u16 x, u16 y, u16 color, const u8* str);
void DrawFontASC_GBK64B(u16 x, u16 y, u16 color, const u8* str);

// ---- screens ----
void GBK_ReadID(void);
void GBK_Lib_Init(void);
void GBK_LibFont_Test(void);
}
