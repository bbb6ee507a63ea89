// The menu of the colour show and the round of test screens behind it.
// Compiled with -fexec-charset=GBK: the labels are stored as GBK.
#include "demo_menu.h"

#include "../fontrom/GBK_LibDrive.h"
#include "Text.h"
#include "delay.h"
#include "lcd.h"
#include "picshow.h"

namespace {

struct MenuItem {
  u16 top;  // the button spans x 16..224 and 24 rows from here
  const char* label;
};

constexpr MenuItem kItems[] = {
    {64, "1: 颜色填充测试"},
    {104, "2: 文字显示测试"},
    {144, "3: 图片显示测试"},
};
static_assert(sizeof kItems / sizeof kItems[0] == 3, "three menu buttons");

}  // namespace

extern "C" void Demo_Menu(void) {
  LCD_Clear(GRAY0);
  Draw_Font24B(16, 4, MAGENTA, "Tarvik-青岚创新");
  Draw_Font24B(48, 32, MAGENTA, "液晶屏测试");
  for (const MenuItem& item : kItems) {
    DisplayButtonUp(16, item.top, 224, static_cast<u16>(item.top + 24));
    Draw_Font16B(48, static_cast<u16>(item.top + 4), BLUE, item.label);  // 32 right of the edge, 4 below the top
  }
  Draw_Font16B(16, 180, RED, "F: " LCD_WEB_ADDRESS_1);
  Draw_Font16B(16, 196, RED, "F: " LCD_WEB_ADDRESS_2);
  delay_ms(2000);

  Color_Test();
  Font_Test();
  GBK_LibFont_Test();
  Show_Picture();
}
