/*
 * Clocks ports C and E before making PE3 and PC5 pulled-up inputs through one reused descriptor.
 */
#include "key.h"

extern "C" void KEY_Init(void) {
  RCC_EnableAHB4(RCC_AHB4ENR_GPIOCEN);
  RCC_EnableAHB4(RCC_AHB4ENR_GPIOEEN);
  GPIO_InitTypeDef pin{};
  pin.Mode = GPIO_MODE_INPUT;
  pin.Pull = GPIO_PULLUP;
  pin.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
  pin.Pin = GPIO_PIN_3;
  HAL_GPIO_Init(GPIOE, &pin);
  pin.Pin = GPIO_PIN_5;
  HAL_GPIO_Init(GPIOC, &pin);
}
