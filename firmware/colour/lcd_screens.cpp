// The demo screens of the colour panel: bevelled buttons, colour fills,
// the drawing screen and the embedded-font text screen. Sizes come from
// lcddev, so both panels run the same screens.
//
// The Chinese texts are stored GBK-encoded (this file is compiled with
// -fexec-charset=GBK).
#include "Text.h"
#include "lcd.h"

void DisplayButtonUp(u16 x1, u16 y1, u16 x2, u16 y2) {
  LCD_DrawLine(x1, y1, x2, y1, WHITE);  // top edge
  LCD_DrawLine(x1, y1, x1, y2, WHITE);  // left edge
  LCD_DrawLine(static_cast<u16>(x1 + 1), static_cast<u16>(y2 - 1), x2, static_cast<u16>(y2 - 1), GRAY1);
  LCD_DrawLine(x1, y2, x2, y2, GRAY2);
  LCD_DrawLine(static_cast<u16>(x2 - 1), static_cast<u16>(y1 + 1), static_cast<u16>(x2 - 1), y2, GRAY1);
  LCD_DrawLine(x2, y1, x2, y2, GRAY2);
}

void Draw_Test(void) {
  LCD_Clear(WHITE);
  LCD_DrawLine(20, 64, 220, 128, RED);
  LCD_DrawLine(20, 128, 220, 64, RED);
  LCD_DrawRectangle(20, 64, 220, 128, BLUE);
  // Three concentric circles around the rectangle's centre.
  LCD_Draw_Circle(120, 96, 81, MAGENTA);
  LCD_Draw_Circle(120, 96, 80, MAGENTA);
  LCD_Draw_Circle(120, 96, 79, MAGENTA);
  delay_ms(2000);
}

void Color_Test(void) {
  const u16 w = lcddev.width;
  const u16 h = lcddev.height;
  const auto less = [](u16 v, u16 d) { return static_cast<u16>(v - d); };
  LCD_Clear(GRAY0);
  Draw_Font16B(24, 16, BLUE, "1: 颜色填充测试");  // overdrawn by the first fill at once
  LCD_Fill(5, 5, less(w, 5), less(h, 5), RED);
  LCD_Fill(20, 20, less(w, 20), less(h, 20), YELLOW);
  LCD_Fill(50, 50, less(w, 50), less(h, 50), BLUE);
  LCD_Fill(80, 100, less(w, 80), less(h, 80), MAGENTA);
  delay_ms(2000);

  LCD_Clear(WHITE);
  Draw_Test();

  delay_ms(300);
  static constexpr u16 kColours[] = {BLACK, RED, YELLOW, GREEN, BLUE};
  for (u16 c : kColours) {
    LCD_Clear(c);
    delay_ms(300);
  }
}

void Font_Test(void) {
  LCD_Clear(GRAY0);
  Draw_Font16B(24, 16, BLUE, "2: 文字显示测试");
  delay_ms(1000);

  LCD_Clear(GRAY0);
  Draw_Font24B(16, 4, BLACK, "Tarvik-青岚创新");
  Draw_Font24B(48, 32, BLACK, "液晶屏测试");
  Draw_Font16B(24, 80, BLACK, "云杉技术论坛");
  Draw_Font16B(24, 96, GREEN, "中文测试");
  Draw_Font16B(24, 112, BLUE, "专注液晶批发");
  Draw_Font16B(24, 128, RED, "全程技术支持");
  Draw_Font16B(16, 144, BLUE, "F: " LCD_WEB_ADDRESS_1);
  Draw_Font16B(16, 160, BLUE, "F: " LCD_WEB_ADDRESS_2);
  Draw_Font16B(16, 176, RED, "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz");
  delay_ms(3000);
  LCD_Clear(GRAY0);
}
