// The wait of the busy-wait delays: SysTick's value read over and over,
// the counts since the last reading added up, until they reach a number.
// In the host build the virtual board runs the loop (reg.h).
#pragma once

#include <cstdint>

#include "reg.h"
#include "registers/regs.h"

namespace chip {

#if defined(CHIP_BOARD)
// From the reading `told`, until `counts` counts have passed. `reload` is
// LOAD as read before the first reading.
[[gnu::always_inline]] inline void systick_wait_counts(std::uint32_t reload, std::uint32_t told,
                                                       std::uint32_t counts) {
  // 64 bits: a target within one reading of 2^32 counts would otherwise
  // overflow the sum and wait another 2^32 counts (10.7 s) each time.
  std::uint64_t tcnt = 0;
  for (;;) {
    const std::uint32_t tnow = read32(reg::SysTick_VAL);
    if (tnow == told) continue;
    // Counts since the last reading; a wrap adds reload - tnow + told, one
    // count short of the full period.
    tcnt += tnow < told ? told - tnow : reload - tnow + told;
    told = tnow;
    if (tcnt >= counts) return;
  }
}
#endif

}  // namespace chip
