// Monochrome 128x64 OLED on five bit-banged port-B lines: the link, the
// controller's page addressing, and 8x16 text, numbers, 16x16 glyphs and
// bitmaps drawn straight into the controller's memory (no frame buffer).
//
#pragma once

#include "port_pin.h"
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

namespace oled {
// The module's pins, each named once. The link's lines share port B, so one
// port write can move the clock and the data line together.
inline constexpr chip::PortPin kPinDc{GPIOB_BASE, GPIO_PIN_1};    // data/command (low = command)
inline constexpr chip::PortPin kPinCs{GPIOB_BASE, GPIO_PIN_12};   // chip select, low active
inline constexpr chip::PortPin kPinClk{GPIOB_BASE, GPIO_PIN_13};  // serial clock (D0), idles high
inline constexpr chip::PortPin kPinRst{GPIOB_BASE, GPIO_PIN_14};  // reset, low active
inline constexpr chip::PortPin kPinDin{GPIOB_BASE, GPIO_PIN_15};  // serial data (D1)
}  // namespace oled

// Pin operations, one set/clear pair per signal, each one pin write.
#define OLED_PIN_WRITE(pin, state) HAL_GPIO_WritePin((pin).gpio(), (pin).mask, (state))
#define OLED_SCLK_Clr() OLED_PIN_WRITE(oled::kPinClk, GPIO_PIN_RESET)
#define OLED_SCLK_Set() OLED_PIN_WRITE(oled::kPinClk, GPIO_PIN_SET)
#define OLED_SDIN_Clr() OLED_PIN_WRITE(oled::kPinDin, GPIO_PIN_RESET)
#define OLED_SDIN_Set() OLED_PIN_WRITE(oled::kPinDin, GPIO_PIN_SET)
#define OLED_RST_Clr() OLED_PIN_WRITE(oled::kPinRst, GPIO_PIN_RESET)
#define OLED_RST_Set() OLED_PIN_WRITE(oled::kPinRst, GPIO_PIN_SET)
#define OLED_DC_Clr() OLED_PIN_WRITE(oled::kPinDc, GPIO_PIN_RESET)
#define OLED_DC_Set() OLED_PIN_WRITE(oled::kPinDc, GPIO_PIN_SET)
#define OLED_CS_Clr() OLED_PIN_WRITE(oled::kPinCs, GPIO_PIN_RESET)
#define OLED_CS_Set() OLED_PIN_WRITE(oled::kPinCs, GPIO_PIN_SET)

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
