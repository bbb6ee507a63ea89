// The menu buttons and the colour, digit and text screens of the small-panel shows.
#include "show_screens.h"

#include "delay.h"

namespace small::show {

// Expects a screen already cleared to GRAY0, the background its labels are painted with. Each
// label starts two rows below its outline's top edge.
void menu_buttons() {
  DisplayButtonUp(15, 38, 113, 58);
  Gui_DrawFont_GBK16(16, 40, GREEN, GRAY0, gbk("颜色填充测试"));
  DisplayButtonUp(15, 68, 113, 88);
  Gui_DrawFont_GBK16(16, 70, BLUE, GRAY0, gbk("文字显示测试"));
  DisplayButtonUp(15, 98, 113, 118);
  Gui_DrawFont_GBK16(16, 100, RED, GRAY0, gbk("图片显示测试"));
}

// Waits step_ms six times, after the caption and after each fill: 500 gives 3 s plus drawing time.
void colour_screen(u16 step_ms) {
  Lcd_Clear(GRAY0);
  Gui_DrawFont_GBK16(20, 10, BLUE, GRAY0, gbk("Color Test"));
  delay_ms(step_ms);
  for (u16 colour : {WHITE, BLACK, RED, GREEN, BLUE}) {
    Lcd_Clear(colour);
    delay_ms(step_ms);
  }
}

void digit_screen(const u8 (&num)[10], u16 row_shift) {
  Lcd_Clear(GRAY0);
  Gui_DrawFont_GBK16(16, 20, RED, GRAY0, gbk("Num Test"));
  delay_ms(1000);
  Lcd_Clear(GRAY0);
  for (u16 i = 0; i < 10; ++i) {
    // Three digits to a row: i = 7 lands at x = 40, y = 64 + row_shift.
    Gui_DrawFont_Num32(static_cast<u16>(40 * (i % 3)), static_cast<u16>(32 * (i / 3) + row_shift), RED, GRAY0,
                       num[i]);
    // The last digit gets the same short wait, so holding the full grid is left to the caller.
    delay_ms(100);
  }
}

void text_screen(const TextLine (&lines)[5]) {
  Lcd_Clear(GRAY0);
  Gui_DrawFont_GBK16(16, 10, BLUE, GRAY0, gbk("文字显示测试"));
  delay_ms(1000);
  Lcd_Clear(GRAY0);
  for (const TextLine& line : lines) Gui_DrawFont_GBK16(line.x, line.y, line.color, GRAY0, gbk(line.text));
  delay_ms(1800);
}

}  // namespace small::show
