// The colour panel show (tallpanel on the 240x320 glass, squarepanel on the
// 240x240 one): the glass and the first banner line come from the variant
// record the build names (lcd_variant.h).
// Chinese literals are stored GBK-encoded (compiled with -fexec-charset=GBK).
#include "Text.h"
#include "delay.h"
#include "lcd.h"
#include "led.h"
#include "sys.h"
#include "usart.h"
#include "GBK_LibDrive.h"
#include "demo_menu.h"
#include "lcd_variant.h"

int main(void) {
  Cache_Enable();
  HAL_Init();
  Stm32_Clock_Init(160, 5, 2, 4);  // 400 MHz from the 25 MHz crystal
  delay_init(400);
  uart_init(115200);
  LED_Init();
  LCD_Init();  // ends on a white screen; brings up the bus the font ROM shares
  GBK_Lib_Init();  // identifies the font ROM and shows what it read
  LCD_Clear(WHITE);
  Draw_Font16B(16, 20, RED, colour::kVariant.banner);
  Draw_Font16B(16, 40, BLUE, "    云杉技术论坛       ");
  Draw_Font16B(16, 60, BLUE, "  " LCD_WEB_ADDRESS_1 "    ");
  delay_ms(500);
  for (;;) {
    Demo_Menu();
    HAL_GPIO_TogglePin(GPIOA, GPIO_PIN_1);
    delay_ms(200);
  }
}
