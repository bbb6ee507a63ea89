// The 128x160 module's show: menu with a countdown, colours, digits, text,
// the picture and the circle screen.
#include "GUI_show.h"

#include "delay.h"
#include "pictures.h"
#include "show_screens.h"

extern "C" {

void Mainmenu(void) {
  const u8 Num[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  Lcd_Clear(GRAY0);
  Gui_DrawFont_GBK16(2, 2, BLUE, GRAY0, gbk("lcd.example.com"));
  Gui_DrawFont_GBK16(32, 20, BLUE, GRAY0, gbk("液晶测试"));
  small::show::menu_buttons();
  // Counting down 5 to 0; the digit runs four columns past the glass.
  for (int i = 5; i > 0; --i) {
    Gui_DrawFont_Num32(100, 125, RED, GRAY0, Num[i]);
    delay_ms(1000);
  }
  Gui_DrawFont_Num32(100, 125, RED, GRAY0, Num[0]);
}

void Color_Test(void) { small::show::colour_screen(200); }

void Num_Test(void) {
  const u8 Num[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  small::show::digit_screen(Num, 0);
  delay_ms(2000);
}

void Font_Test(void) {
  static constexpr small::show::TextLine kLines[5] = {
      {16, 16, BLACK, "云杉技术论坛"},
      {32, 36, BLACK, "中文测试"},
      {16, 52, BLUE, "专注液晶批发"},
      {16, 70, RED, "全程技术支持"},
      {16, 100, GREEN, "example.com"},
  };
  small::show::text_screen(kLines);
}

// No window is opened for the picture: the clear before it filled the whole
// glass, so the controller's write position is back at the top-left corner
// and the picture's bytes continue that memory write.
void show_pic(void) {
  Lcd_Clear(GRAY0);
  Gui_DrawFont_GBK16(16, 10, BLUE, GRAY0, gbk("图片显示测试"));
  delay_ms(1000);
  Lcd_Clear(GRAY0);
  for (unsigned n = 0; n < sizeof(gImage_123); ++n) Lcd_WriteData(gImage_123[n]);
}

void show_Circle(void) {
  Lcd_Clear(GRAY0);
  Gui_DrawFont_GBK16(8, 10, BLUE, GRAY0, gbk("Circle显示测试"));
  delay_ms(1000);
  Lcd_Clear(GRAY0);
  // A frame two pixels wide around the glass.
  Gui_DrawLine(0, 0, 127, 0, RED);
  Gui_DrawLine(0, 1, 127, 1, RED);
  Gui_DrawLine(127, 0, 127, 159, RED);
  Gui_DrawLine(126, 0, 126, 159, RED);
  Gui_DrawLine(0, 159, 127, 159, RED);
  Gui_DrawLine(0, 158, 127, 158, RED);
  Gui_DrawLine(0, 0, 0, 159, RED);
  Gui_DrawLine(1, 0, 1, 159, RED);
  Gui_Circle(64, 64, 50, RED);
  Gui_Circle(64, 64, 40, GREEN);
  Gui_Circle(64, 64, 30, BLUE);
  // A bar three pixels high across the circles.
  Gui_DrawLine(10, 79, 110, 79, BLACK);
  Gui_DrawLine(10, 80, 110, 80, BLACK);
  Gui_DrawLine(10, 81, 110, 81, BLACK);
}

void Test_Demo(void) {
  Mainmenu();
  Color_Test();
  Num_Test();
  Font_Test();
  show_pic();
  delay_ms(1200);
  show_Circle();
  delay_ms(2000);
}

}  // extern "C"
