// Monochrome 128x64 OLED on five bit-banged port-B lines: the link, the
// controller's page addressing, and 8x16 text, numbers, 16x16 glyphs and
// bitmaps drawn straight into the controller's memory (no frame buffer).
//
//   PB13 clock (D0)   PB15 data (D1)   PB14 reset   PB1 data/command   PB12 select
#pragma once

#include "sys.h"

#define OLED_CMD 0   // OLED_WR_Byte: the byte is a command
#define OLED_DATA 1  // OLED_WR_Byte: the byte goes to display memory

#define SIZE 16  // only the 8x16 font is built
#define XLevelL 0x00
#define XLevelH 0x10
#define Max_Column 128
#define Max_Row 64
#define Brightness 0xFF
#define X_WIDTH 128
#define Y_WIDTH 64

// Pin operations, one set/clear pair per signal, each one pin write.
#define OLED_SCLK_Clr() HAL_GPIO_WritePin(GPIOB, GPIO_PIN_13, GPIO_PIN_RESET)
#define OLED_SCLK_Set() HAL_GPIO_WritePin(GPIOB, GPIO_PIN_13, GPIO_PIN_SET)
#define OLED_SDIN_Clr() HAL_GPIO_WritePin(GPIOB, GPIO_PIN_15, GPIO_PIN_RESET)
#define OLED_SDIN_Set() HAL_GPIO_WritePin(GPIOB, GPIO_PIN_15, GPIO_PIN_SET)
#define OLED_RST_Clr() HAL_GPIO_WritePin(GPIOB, GPIO_PIN_14, GPIO_PIN_RESET)
#define OLED_RST_Set() HAL_GPIO_WritePin(GPIOB, GPIO_PIN_14, GPIO_PIN_SET)
#define OLED_DC_Clr() HAL_GPIO_WritePin(GPIOB, GPIO_PIN_1, GPIO_PIN_RESET)
#define OLED_DC_Set() HAL_GPIO_WritePin(GPIOB, GPIO_PIN_1, GPIO_PIN_SET)
#define OLED_CS_Clr() HAL_GPIO_WritePin(GPIOB, GPIO_PIN_12, GPIO_PIN_RESET)
#define OLED_CS_Set() HAL_GPIO_WritePin(GPIOB, GPIO_PIN_12, GPIO_PIN_SET)

extern "C" {
void OLED_WR_Byte(u8 dat, u8 cmd);
void OLED_Set_Pos(unsigned char x, unsigned char y);
void OLED_Clear(void);
void OLED_Init(void);
void OLED_ShowChar(u8 x, u8 y, u8 chr);
void OLED_ShowString(u8 x, u8 y, const u8* chr);
void OLED_ShowNum(u8 x, u8 y, u32 num, u8 len, u8 size);
u32 oled_pow(u8 m, u8 n);
void OLED_ShowCHinese(u8 x, u8 y, u8 no);
void OLED_DrawBMP(unsigned char x0, unsigned char y0, unsigned char x1, unsigned char y1, unsigned char BMP[]);
}
