// The colour panel (ST7789V on SPI2): pins, frames, geometry, windows,
// drawing primitives, ASCII characters and the demo screens.
#pragma once

#include "delay.h"
#include "spi.h"
#include "sys.h"

// ---- pins (colour::pins, spi.h) ---------------------------------------------------------
#define LCD_BLK_SET HAL_GPIO_WritePin(LCD_PORT, colour::pins::kBacklight, GPIO_PIN_SET)  // backlight on
#define LCD_BLK_CLR HAL_GPIO_WritePin(LCD_PORT, colour::pins::kBacklight, GPIO_PIN_RESET)
#define LCD_BLK_On LCD_BLK_SET
#define LCD_BLK_Off LCD_BLK_CLR
#define LCD_RS_SET HAL_GPIO_WritePin(LCD_PORT, colour::pins::kDataCommand, GPIO_PIN_SET)    // data
#define LCD_RS_CLR HAL_GPIO_WritePin(LCD_PORT, colour::pins::kDataCommand, GPIO_PIN_RESET)  // command
#define LCD_CS_SET HAL_GPIO_WritePin(LCD_PORT, colour::pins::kSelect, GPIO_PIN_SET)  // panel released, font ROM selected
#define LCD_CS_CLR HAL_GPIO_WritePin(LCD_PORT, colour::pins::kSelect, GPIO_PIN_RESET)  // panel selected
#define LCD_SCL_SET HAL_GPIO_WritePin(LCD_PORT, colour::pins::kClock, GPIO_PIN_SET)
#define LCD_SCL_CLR HAL_GPIO_WritePin(LCD_PORT, colour::pins::kClock, GPIO_PIN_RESET)
// The reset macros name PB14, which is SPI2's receive line once the bus is up.
#define LCD_RST_Set HAL_GPIO_WritePin(LCD_PORT, colour::pins::kReset, GPIO_PIN_SET)
#define LCD_RST_Clr HAL_GPIO_WritePin(LCD_PORT, colour::pins::kReset, GPIO_PIN_RESET)
#define LCD_SDA_SET HAL_GPIO_WritePin(LCD_PORT, colour::pins::kData, GPIO_PIN_SET)
#define LCD_SDA_CLR HAL_GPIO_WritePin(LCD_PORT, colour::pins::kData, GPIO_PIN_RESET)

#define USE_HORIZONTAL 0
#define LCD_DIR_Mode 0
#define LCD_Delay_us delay_us
#define LCD_Delay_ms delay_ms

// ---- named colours (RGB565) ------------------------------------------------------------
#define WHITE 0xFFFF
#define BLACK 0x0000
#define BLUE 0x001F
#define BRED 0xF81F
#define GRED 0xFFE0
#define GBLUE 0x07FF
#define RED 0xF800
#define MAGENTA 0xF81F
#define GREEN 0x07E0
#define CYAN 0x7FFF
#define YELLOW 0xFFE0
#define BROWN 0xBC40
#define BRRED 0xFC07
#define GRAY 0x8430
#define DARKBLUE 0x01CF
#define LIGHTBLUE 0x7D7C
#define GRAYBLUE 0x5458
#define LIGHTGREEN 0x841F
#define LGRAY 0xC618
#define GRAY0 0xEF7D
#define GRAY1 0x8410
#define GRAY2 0x4208
#define LGRAYBLUE 0xA651
#define LBBLUE 0x2B12

// The vendor's two web addresses shown on the banner, the menu and the text screen.
#define LCD_WEB_ADDRESS_1 "www.tarvik-lcd.example"
#define LCD_WEB_ADDRESS_2 "shop.tarvik-lcd.example"

typedef struct {
  u16 width;    // drawable width in the current orientation
  u16 height;   // drawable height
  u16 id;       // never read from the panel
  u8 dir;       // 0 after orientations 0 and 1, 1 after 2 and 3
  u16 wramcmd;  // memory write
  u16 setxcmd;  // column address
  u16 setycmd;  // row address
} _lcd_dev;

extern "C" {
extern _lcd_dev lcddev;
extern u16 POINT_COLOR;
extern u16 BACK_COLOR;
extern uint16_t D_Color;
extern uint16_t B_Color;

// ---- frames, bring-up, geometry ------------------------------------------------------------
void LCD_GPIO_Init(void);
void LCD_HardwareRest(void);
void LCD_SoftRest(void);
void LCD_WR_REG(u16 regval);
void LCD_WR_DATA8(u8 data);
void LCD_WR_DATA16(u16 data);
void LCD_WriteReg(u16 LCD_Reg, u16 LCD_RegValue);
void LCD_WriteRAM_Prepare(void);
void LCD_Init(void);
void LCD_Display_Dir(u8 dir);
void LCD_Scan_Dir(u8 dir);
void LCD_Set_Window(u16 sx, u16 sy, u16 width, u16 height);
void LCD_SetCursor(u16 Xpos, u16 Ypos);
void LCD_Clear(u16 color);

// ---- drawing ------------------------------------------------------------------------------
void LCD_Fill(u16 sx, u16 sy, u16 ex, u16 ey, u16 color);
void LCD_Fast_DrawPoint(u16 x, u16 y, u16 color);
void LCD_DrawLine(u16 x1, u16 y1, u16 x2, u16 y2, u16 Color);
void LCD_DrawRectangle(u16 x1, u16 y1, u16 x2, u16 y2, u16 Color);
void LCD_Draw_Circle(u16 x0, u16 y0, u8 r, u16 Color);
void LCD_ShowChar(u16 x, u16 y, u8 num, u8 size, u16 color, u8 mode);

// ---- demo screens ---------------------------------------------------------------------------
void DisplayButtonUp(u16 x1, u16 y1, u16 x2, u16 y2);
void Color_Test(void);
void Draw_Test(void);
void Font_Test(void);
}
