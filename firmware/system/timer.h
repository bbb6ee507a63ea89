// TIM3 as a periodic interrupt that toggles the status LED.
#pragma once

#include "sys.h"

extern "C" {
extern TIM_HandleTypeDef TIM3_Handler;
void TIM3_Init(u16 arr, u16 psc);
void TIM3_IRQHandler(void);
}
