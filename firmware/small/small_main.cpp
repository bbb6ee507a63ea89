// The small module's show, repeated for ever: minipanel (128x128) and
// slimpanel (128x160) differ only in the show they link.
#include "Lcd_Driver.h"
#include "delay.h"
#include "key.h"
#include "led.h"
#include "show.h"
#include "sys.h"
#include "usart.h"

int main(void) {
  Cache_Enable();
  HAL_Init();
  Stm32_Clock_Init(160, 5, 2, 4);
  delay_init(400);
  uart_init(115200);
  LED_Init();
  KEY_Init();
  Lcd_Init();
  Lcd_Clear(GRAY0);
  while (1) {
    Test_Demo();
    HAL_GPIO_TogglePin(GPIOA, GPIO_PIN_1);
    delay_ms(1000);
  }
}
