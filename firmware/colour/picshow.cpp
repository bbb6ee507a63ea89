// The picture screen: a caption, then the picture streamed straight from
// flash, one data frame per byte. Compiled with -fexec-charset=GBK.
//
// Also delivered alone as the object module picshow: it leaves the panel
// driver, the text routine, the delay, lcddev and the picture table to the
// program it is linked into, so it uses nothing else.
#include "picshow.h"

#include "Picture.h"
#include "Text.h"
#include "delay.h"
#include "lcd.h"

extern "C" void Show_Picture(void) {
  LCD_Clear(WHITE);
  Draw_Font16B(24, 16, BLUE, "3: 图片显示测试");
  delay_ms(1000);
  LCD_Clear(WHITE);
  LCD_Set_Window(0, 0, lcddev.width, lcddev.height);
  LCD_WriteRAM_Prepare();
  // The table is read in storage order whatever the row length: upright
  // only while the panel is 240 pixels wide. The bounds come from lcddev;
  // the stream also stops at the end of the table, should a panel ever
  // report more pixels than the picture holds.
  u32 k = 0;
  for (u32 i = 0; i < lcddev.height; i++) {
    for (u32 j = 0; j < lcddev.width; j++) {
      if (k + 1 >= sizeof gImage_Quillon) break;
      const u16 picH = gImage_Quillon[k];
      const u16 picL = gImage_Quillon[k + 1];
      k += 2;
      LCD_WR_DATA8(static_cast<u8>(picH));
      LCD_WR_DATA8(static_cast<u8>(picL));
    }
  }
  delay_ms(2000);
}
