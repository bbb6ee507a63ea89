// The 1 ms time base: SysTick counts processor cycles and interrupts once a
// millisecond; its handler advances the count that time-outs are measured in.
#include "clocks.h"
#include "hal.h"

namespace {
volatile uint32_t tick_ms = 0;
uint32_t tick_irq_priority = 15;
}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_Init(void) {
  HAL_NVIC_SetPriorityGrouping(NVIC_PRIORITYGROUP_4);
  chip::tick_start(15);
  HAL_MspInit();
  return HAL_OK;
}

void HAL_IncTick(void) { tick_ms = tick_ms + 1; }

uint32_t HAL_GetTick(void) { return tick_ms; }

void HAL_Delay(uint32_t Delay) {
  const uint32_t start = HAL_GetTick();
  // One tick more than asked, so that the wait is never shorter than Delay ms.
  const uint32_t wait = Delay < HAL_MAX_DELAY ? Delay + 1 : Delay;
  while (HAL_GetTick() - start < wait) {
    // The tick interrupt moves the count; reading SysTick lets time pass on the
    // virtual board exactly as a register poll does on the chip.
    (void)chip::read32(chip::reg::SysTick_VAL);
  }
}

void HAL_SYSTICK_CLKSourceConfig(uint32_t CLKSource) {
  if (CLKSource == SYSTICK_CLKSOURCE_HCLK) {
    chip::set_bits(chip::reg::SysTick_CTRL, SysTick_CTRL_CLKSOURCE);
  } else {
    chip::clear_bits(chip::reg::SysTick_CTRL, SysTick_CTRL_CLKSOURCE);
  }
}

}  // extern "C"

namespace chip {

void tick_start(std::uint32_t priority) {
  tick_irq_priority = priority;
  write32(reg::SysTick_LOAD, SystemCoreClock / 1000 - 1);
  HAL_NVIC_SetPriority(SysTick_IRQn, priority, 0);
  write32(reg::SysTick_VAL, 0);
  write32(reg::SysTick_CTRL, SysTick_CTRL_CLKSOURCE | SysTick_CTRL_TICKINT | SysTick_CTRL_ENABLE);
}

std::uint32_t tick_priority() { return tick_irq_priority; }

bool timed_out(std::uint32_t start, std::uint32_t timeout_ms) {
  return HAL_GetTick() - start > timeout_ms;
}

}  // namespace chip
