// Driver of the small ST7735S colour modules: a write-only serial link
// bit-banged on six port-B pins, and the few operations everything else
// draws through (a window, one point, a clear).
#pragma once

#include "panel_variant.h"
#include "port_pin.h"
#include "sys.h"

#define RED 0xf800
#define GREEN 0x07e0
#define BLUE 0x001f
#define WHITE 0xffff
#define BLACK 0x0000
#define YELLOW 0xFFE0
#define GRAY0 0xEF7D
#define GRAY1 0x8410
#define GRAY2 0x4208

namespace small {
// The module's pins, each named once. The link's lines share port B, so one
// port write can move the clock and the data line together.
inline constexpr chip::PortPin kPinBlk{GPIOB_BASE, GPIO_PIN_0};   // backlight
inline constexpr chip::PortPin kPinRs{GPIOB_BASE, GPIO_PIN_1};    // data/command
inline constexpr chip::PortPin kPinCs{GPIOB_BASE, GPIO_PIN_12};   // chip select, low active
inline constexpr chip::PortPin kPinScl{GPIOB_BASE, GPIO_PIN_13};  // serial clock, idles high
inline constexpr chip::PortPin kPinRst{GPIOB_BASE, GPIO_PIN_14};  // reset, low active
inline constexpr chip::PortPin kPinSda{GPIOB_BASE, GPIO_PIN_15};  // serial data
}  // namespace small

// Each macro is a single pin write.
#define SMALL_PIN_WRITE(pin, state) HAL_GPIO_WritePin((pin).gpio(), (pin).mask, (state))
#define LCD_SDA_SET SMALL_PIN_WRITE(small::kPinSda, GPIO_PIN_SET)
#define LCD_SDA_CLR SMALL_PIN_WRITE(small::kPinSda, GPIO_PIN_RESET)
#define LCD_SCL_SET SMALL_PIN_WRITE(small::kPinScl, GPIO_PIN_SET)
#define LCD_SCL_CLR SMALL_PIN_WRITE(small::kPinScl, GPIO_PIN_RESET)
#define LCD_CS_SET SMALL_PIN_WRITE(small::kPinCs, GPIO_PIN_SET)
#define LCD_CS_CLR SMALL_PIN_WRITE(small::kPinCs, GPIO_PIN_RESET)
#define LCD_RST_Set SMALL_PIN_WRITE(small::kPinRst, GPIO_PIN_SET)
#define LCD_RST_Clr SMALL_PIN_WRITE(small::kPinRst, GPIO_PIN_RESET)
#define LCD_RS_SET SMALL_PIN_WRITE(small::kPinRs, GPIO_PIN_SET)
#define LCD_RS_CLR SMALL_PIN_WRITE(small::kPinRs, GPIO_PIN_RESET)
#define LCD_BLK_SET SMALL_PIN_WRITE(small::kPinBlk, GPIO_PIN_SET)
#define LCD_BLK_CLR SMALL_PIN_WRITE(small::kPinBlk, GPIO_PIN_RESET)

#define USE_HORIZONTAL 0  // portrait only

extern "C" {

void LCD_GPIO_Init(void);
void SPI_WriteData(u8 Data);
void Lcd_WriteIndex(u8 Index);
void Lcd_WriteData(u8 Data);
void Lcd_Reset(void);
void Lcd_Init(void);
void Lcd_SetRegion(u16 x_start, u16 y_start, u16 x_end, u16 y_end);
void Lcd_SetXY(u16 x, u16 y);
void Gui_DrawPoint(u16 x, u16 y, u16 Data);
void Lcd_Clear(u16 Color);

#if defined(DISPLAY_VARIANT_SLIMPANEL)
typedef struct {
  u16 width;
  u16 height;
  u16 id;
  u8 dir;
  u16 wramcmd;
  u16 setxcmd;
  u16 setycmd;
} _lcd_dev;

extern _lcd_dev lcddev;  // written once by LCD_SetParam, read by nobody

void Lcd_WriteReg(u8 Index, u8 Data);
void LCD_SetParam(void);
#else
void LCD_WriteData_16Bit(u16 Data);
#endif

}  // extern "C"
