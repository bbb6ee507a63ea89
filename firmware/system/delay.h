// Busy-wait delays that count SysTick counts; valid in any context.
#pragma once

#include "sys.h"

extern "C" {
void delay_init(u16 SYSCLK);
void delay_us(u32 nus);
void delay_ms(u16 nms);
}
