/*
 * Drives PA1 low, reports the fault, then resets; the polled delays need no interrupt.
 */
#include "mpu.h"

#include <cstdio>

#include "delay.h"

extern "C" void MemManage_Handler(void) {
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_1, GPIO_PIN_RESET);
  printf("Mem Access Error!!\r\n");
  delay_ms(1000);
  printf("Soft Reseting...\r\n");
  delay_ms(1000);
  NVIC_SystemReset();
}
