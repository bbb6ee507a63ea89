// Board support: integer aliases, caches and the clock tree.
#pragma once

#include <cstdint>

#include "hal.h"

#define SYSTEM_SUPPORT_OS 0

typedef uint32_t u32;
typedef uint16_t u16;
typedef uint8_t u8;
typedef int32_t s32;
typedef int16_t s16;
typedef int8_t s8;
typedef volatile uint32_t vu32;
typedef volatile uint16_t vu16;
typedef volatile uint8_t vu8;

extern "C" {
void Cache_Enable(void);
void Stm32_Clock_Init(u32 plln, u32 pllm, u32 pllp, u32 pllq);
}
