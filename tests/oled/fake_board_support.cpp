// The board support the demo calls before it draws: nothing to do here.
#include "delay.h"
#include "led.h"
#include "sys.h"
#include "usart.h"

extern "C" {
void Cache_Enable(void) {}
HAL_StatusTypeDef HAL_Init(void) { return HAL_OK; }
void Stm32_Clock_Init(u32, u32, u32, u32) {}
void uart_init(u32) {}
void LED_Init(void) {}
}
