// The 128x128 module's show.
#include "TFT_demo.h"

#include "delay.h"
#include "pictures.h"
#include "show_screens.h"

namespace {

// The picture tables hold each pixel low byte first; the wire wants it high byte first.
u16 table_pixel(const unsigned char* p, unsigned n) { return static_cast<u16>(p[2 * n] + 256 * p[2 * n + 1]); }

}  // namespace

extern "C" {

u8 Num[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

void Redraw_Mainmenu(void) {
  Lcd_Clear(GRAY0);
  Gui_DrawFont_GBK16(8, 0, BLUE, GRAY0, gbk("STM32电子技术"));
  Gui_DrawFont_GBK16(16, 20, RED, GRAY0, gbk("液晶测试程序"));
  small::show::menu_buttons();
  delay_ms(1500);
}

void Color_Test(void) { small::show::colour_screen(500); }

void Num_Test(void) { small::show::digit_screen(Num, 5); }

void Font_Test(void) {
  static constexpr small::show::TextLine kLines[5] = {
      {8, 8, BLACK, "STM32电子技术"},
      {16, 28, GREEN, "专注液晶批发"},
      {16, 48, RED, "全程技术支持"},
      {0, 68, BLUE, " Tel:1234567890"},
      {0, 88, RED, " lcd.example.com"},
  };
  small::show::text_screen(kLines);
}

// A 40x40 picture tiled three by three from the top-left corner.
void showimage(const unsigned char* p) {
  // The tiles cover 120 of the 128 columns and rows, so this white stays visible as a strip of 8
  // pixels at the right and bottom.
  Lcd_Clear(WHITE);
  for (u16 k = 0; k < 3; ++k) {
    for (u16 j = 0; j < 3; ++j) {
      // Both ends are inclusive, hence + 39: the third tile spans 80 to 119. The call ends with
      // the memory-write command, so pixel data can follow at once.
      Lcd_SetRegion(static_cast<u16>(40 * j), static_cast<u16>(40 * k), static_cast<u16>(40 * j + 39),
                    static_cast<u16>(40 * k + 39));
      for (unsigned n = 0; n < 40 * 40; ++n) LCD_WriteData_16Bit(table_pixel(p, n));
    }
  }
}

// p must hold 32768 bytes, two for each of the 16384 pixels that fill the window exactly once.
void Fullscreen_showimage(const unsigned char* p) {
  Lcd_Clear(WHITE);
  Lcd_SetRegion(0, 0, 127, 127);
  for (unsigned n = 0; n < 128 * 128; ++n) LCD_WriteData_16Bit(table_pixel(p, n));
}

// The picture functions return without waiting, so each is held by the delay after it; the other
// screens wait inside their own functions.
void Test_Demo(void) {
  Redraw_Mainmenu();
  Color_Test();
  Num_Test();
  Font_Test();
  showimage(gImage_qq);
  delay_ms(1500);
  Fullscreen_showimage(gImage_XHR128);
  delay_ms(1500);
  Fullscreen_showimage(gImage_XNH128);
  delay_ms(1500);
  Fullscreen_showimage(gImage_ATM128);
  delay_ms(1500);
}

}  // extern "C"
