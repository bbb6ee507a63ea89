// Cortex-M7 core operations: reset-time set-up, caches, NVIC, system reset.
#include "cycle_counter.h"
#include "hal.h"

using namespace chip;

namespace {

// The CoreSight software lock of the Cortex-M7's DWT: writes are ignored
// until this key is written to DWT_LAR.
constexpr uint32_t kDwtUnlockKey = 0xC5ACCE55U;

void wait_for(Addr address, uint32_t mask, uint32_t want) {
  for (uint32_t tries = 0; tries < 1'000'000 && (read32(address) & mask) != want; ++tries) {
  }
}

}  // namespace

extern "C" {

uint32_t SystemCoreClock = 64'000'000;

// Runs before static data is set up: touches registers only, no globals.
void SystemInit(void) {
  // Full access to the floating-point unit (CP10, CP11) before any FP instruction.
  set_bits(reg::SCB_CPACR, SCB_CPACR_CP10 | SCB_CPACR_CP11);
  dsb();
  isb();

  // Back to the 64 MHz internal oscillator, undivided, before anything else
  // changes. After a reset this is already so; the waits (bounded: there is
  // no tick yet) matter only when the tree was running.
  set_bits(reg::RCC_CR, RCC_CR_HSION);
  wait_for(reg::RCC_CR, RCC_CR_HSIRDY, RCC_CR_HSIRDY);
  write32(reg::RCC_CFGR, 0);
  wait_for(reg::RCC_CFGR, RCC_CFGR_SWS, 0);
  clear_bits(reg::RCC_CR, RCC_CR_HSEON | RCC_CR_HSECSSON | RCC_CR_CSION | RCC_CR_PLL1ON | RCC_CR_PLL2ON |
                              RCC_CR_PLL3ON);
  wait_for(reg::RCC_CR, RCC_CR_PLL1RDY | RCC_CR_HSERDY, 0);  // PLL registers are locked while it runs
  clear_bits(reg::RCC_CR, RCC_CR_HSEBYP | RCC_CR_HSIDIV);  // only once HSE is off
  write32(reg::RCC_D1CFGR, 0);
  write32(reg::RCC_D2CFGR, 0);
  write32(reg::RCC_D3CFGR, 0);
  // PLL registers at their reset values: source HSI, M = 32, N = 129, P = Q = R = 2.
  write32(reg::RCC_PLLCKSELR, 0x02020200);
  write32(reg::RCC_PLLCFGR, 0x01FF0000);
  write32(reg::RCC_PLL1DIVR, 0x01010280);
  write32(reg::RCC_PLL1FRACR, 0);
  write32(reg::RCC_CIER, 0);  // no clock interrupts

  write32(reg::SCB_VTOR, 0x08000000);
  dsb();

  // The bit-banged links hold their lines by the cycle counter.
  cycle_counter_enable();
}

void SCB_EnableICache(void) {
  dsb();
  isb();
  write32(reg::SCB_ICIALLU, 0);
  dsb();
  isb();
  set_bits(reg::SCB_CCR, SCB_CCR_IC);
  dsb();
  isb();
}

void SCB_EnableDCache(void) {
  write32(reg::SCB_CSSELR, 0);  // level 1 data cache
  dsb();
  const uint32_t ccsidr = read32(reg::SCB_CCSIDR);
  const uint32_t sets = field_of(SCB_CCSIDR_NUMSETS, ccsidr);
  const uint32_t ways = field_of(SCB_CCSIDR_ASSOCIATIVITY, ccsidr);
  // Invalidate every line by set and way, highest first; the shifts are those of
  // the 32-byte lines and four ways of this core.
  for (uint32_t set = sets + 1; set-- > 0;) {
    for (uint32_t way = ways + 1; way-- > 0;) {
      write32(reg::SCB_DCISW, (set << 5) | (way << 30));
    }
  }
  dsb();
  set_bits(reg::SCB_CCR, SCB_CCR_DC);
  dsb();
  isb();
}

void NVIC_SystemReset(void) {
  dsb();
  const uint32_t keep = read32(reg::SCB_AIRCR) & SCB_AIRCR_PRIGROUP;
  write32(reg::SCB_AIRCR, (0x05FAU << 16) | keep | SCB_AIRCR_SYSRESETREQ);
  dsb();
  for (;;) {
    // The reset takes a few cycles to reach the core.
    (void)read32(reg::SCB_AIRCR);
  }
}

void HAL_NVIC_SetPriorityGrouping(uint32_t PriorityGroup) {
  const uint32_t other = read32(reg::SCB_AIRCR) & ~(SCB_AIRCR_VECTKEY | SCB_AIRCR_PRIGROUP);
  write32(reg::SCB_AIRCR, (0x05FAU << 16) | other | field_value(SCB_AIRCR_PRIGROUP, PriorityGroup));
}

void HAL_NVIC_SetPriority(IRQn_Type IRQn, uint32_t PreemptPriority, uint32_t SubPriority) {
  // Four priority bits, held in the top of each priority byte; the grouping
  // decides how many of them are pre-emption bits.
  constexpr uint32_t kPrioBits = 4;
  const uint32_t group = field_of(SCB_AIRCR_PRIGROUP, read32(reg::SCB_AIRCR));
  const uint32_t preempt_bits = (7 - group) > kPrioBits ? kPrioBits : 7 - group;
  const uint32_t sub_bits = (group + kPrioBits) < 7 ? 0 : group + kPrioBits - 7;
  const uint32_t encoded = ((PreemptPriority & ((1U << preempt_bits) - 1)) << sub_bits) |
                           (SubPriority & ((1U << sub_bits) - 1));
  const auto byte = static_cast<uint8_t>(encoded << (8 - kPrioBits));
  if (IRQn >= 0) {
    write8(reg::NVIC_IPR(static_cast<unsigned>(IRQn)), byte);
  } else {
    write8(reg::SCB_SHPR_BYTE(static_cast<unsigned>(IRQn + 16)), byte);
  }
}

void HAL_NVIC_EnableIRQ(IRQn_Type IRQn) {
  if (IRQn < 0) return;
  const auto n = static_cast<unsigned>(IRQn);
  write32(reg::NVIC_ISER(n), 1U << (n & 31));
}

void HAL_NVIC_DisableIRQ(IRQn_Type IRQn) {
  if (IRQn < 0) return;
  const auto n = static_cast<unsigned>(IRQn);
  write32(reg::NVIC_ICER(n), 1U << (n & 31));
  dsb();
  isb();
}

}  // extern "C"

namespace chip {

void cycle_counter_enable() {
  set_bits(reg::CoreDebug_DEMCR, CoreDebug_DEMCR_TRCENA);
  write32(reg::DWT_LAR, kDwtUnlockKey);
  set_bits(reg::DWT_CTRL, DWT_CTRL_CYCCNTENA);
}

}  // namespace chip
