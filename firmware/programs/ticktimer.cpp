// The status LED toggled by TIM3 every 500 ms and by the main loop every 200 ms.
#include "delay.h"
#include "led.h"
#include "sys.h"
#include "timer.h"
#include "usart.h"

int main(void) {
  Cache_Enable();
  HAL_Init();
  Stm32_Clock_Init(160, 5, 2, 4);
  delay_init(400);
  uart_init(115200);
  LED_Init();
  TIM3_Init(4999, 19999);
  for (;;) {
    HAL_GPIO_TogglePin(GPIOA, GPIO_PIN_1);
    delay_ms(200);
  }
}
