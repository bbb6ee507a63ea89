// Busy-wait delays counted in SysTick counts. They only read the counter, so
// the 1 ms tick keeps running and they work in any context.
#include "delay.h"

#include "systick_wait.h"

namespace {
u32 fac_us = 0;  // SysTick counts per microsecond
}

extern "C" {

void delay_init(u16 SYSCLK) {
  HAL_SYSTICK_CLKSourceConfig(SYSTICK_CLKSOURCE_HCLK);
  fac_us = SYSCLK;
}

void delay_us(u32 nus) {
  const u32 reload = chip::read32(chip::reg::SysTick_LOAD);
  const u32 ticks = nus * fac_us;  // 32-bit product: large delays wrap
  const u32 told = chip::read32(chip::reg::SysTick_VAL);
  chip::systick_wait_counts(reload, told, ticks);
}

void delay_ms(u16 nms) {
  for (u16 i = 0; i < nms; ++i) delay_us(1000);
}

}  // extern "C"
