/*
 * Enables GPIOA's clock first, then makes PA1 a push-pull output and sets it high.
 */
#include "led.h"

extern "C" void LED_Init(void) {
  RCC_EnableAHB4(RCC_AHB4ENR_GPIOAEN);
  GPIO_InitTypeDef pin{};
  pin.Pin = GPIO_PIN_1;
  pin.Mode = GPIO_MODE_OUTPUT_PP;
  pin.Pull = GPIO_PULLUP;
  pin.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
  HAL_GPIO_Init(GPIOA, &pin);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_1, GPIO_PIN_SET);
}
