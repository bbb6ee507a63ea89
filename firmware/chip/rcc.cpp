// Reset and clock control: oscillators, PLL1, the bus dividers, the flash
// wait states that go with them, peripheral clock enables.
#include "clocks.h"
#include "hal.h"

using namespace chip;

namespace {

// Start-up budgets, in milliseconds of the tick.
constexpr uint32_t kOscillatorTimeoutMs = 100;
// Used twice in configure_pll1: once for the ready flag to fall after PLL1 is stopped, once for it
// to rise after PLL1 is started.
constexpr uint32_t kPllTimeoutMs = 2;
constexpr uint32_t kSwitchTimeoutMs = 5000;

// Waits until the bits of `mask` in the register read `want`, or times out.
HAL_StatusTypeDef wait_bits(Addr address, uint32_t mask, uint32_t want, uint32_t timeout_ms) {
  // The budget is counted in HAL_GetTick() units, so the tick has to be running before any clock
  // set-up that waits here.
  const uint32_t start = HAL_GetTick();
  while ((read32(address) & mask) != want) {
    if (timed_out(start, timeout_ms)) return HAL_TIMEOUT;
  }
  return HAL_OK;
}

// The ready flag is awaited in both directions: it must rise after switching on and fall after
// switching off, so on HAL_OK the oscillator has really reached the requested state.
HAL_StatusTypeDef switch_oscillator(uint32_t on_bit, uint32_t ready_bit, bool on) {
  if (on) {
    set_bits(reg::RCC_CR, on_bit);
  } else {
    clear_bits(reg::RCC_CR, on_bit);
  }
  return wait_bits(reg::RCC_CR, ready_bit, on ? ready_bit : 0, kOscillatorTimeoutMs);
}

// The same code order (0 HSI, 1 CSI, 2 HSE) serves the PLLSRC and SWS fields and the SYSCLKSource
// setting, so one function decodes all three. HSIDIV is a power-of-two exponent, hence the shift:
// a field of 1 halves the HSI. Any other code counts as no clock, 0 Hz.
uint32_t source_hz(uint32_t source_code) {
  switch (source_code) {
    case 0: return kHsiHz >> field_of(RCC_CR_HSIDIV, read32(reg::RCC_CR));
    case 1: return kCsiHz;
    case 2: return kHseHz;
    default: return 0;
  }
}

// Works out the P output from the registers as they stand, without checking that PLL1 is on or
// locked. N is scaled by 8192 so that the 13-bit fraction adds as an integer: an 8 MHz source with
// M 1, N 100, P 2 and no fraction gives 8 000 000 * 819 200 / (8192 * 2) = 400 000 000. The
// product needs 64 bits.
uint32_t pll1_p_hz() {
  const uint32_t cksel = read32(reg::RCC_PLLCKSELR);
  const uint32_t m = field_of(RCC_PLLCKSELR_DIVM1, cksel);
  if (m == 0) return 0;  // prescaler off: no reference
  const uint32_t divr = read32(reg::RCC_PLL1DIVR);
  const uint64_t n = field_of(RCC_PLL1DIVR_DIVN1, divr) + 1;
  const uint64_t p = field_of(RCC_PLL1DIVR_DIVP1, divr) + 1;
  uint64_t frac = 0;
  // FRACN may hold a value while the fraction is disabled, so it counts only when the enable bit
  // is set.
  if (read32(reg::RCC_PLLCFGR) & RCC_PLLCFGR_PLL1FRACEN) {
    frac = field_of(RCC_PLL1FRACR_FRACN1, read32(reg::RCC_PLL1FRACR));
  }
  const uint64_t ref = source_hz(field_of(RCC_PLLCKSELR_PLLSRC, cksel));
  return static_cast<uint32_t>(ref * (n * 8192 + frac) / (m * 8192ULL * p));
}

bool valid_pll(const RCC_PLLInitTypeDef& pll) {
  // P may be 1 or an even number up to 128; 3, for example, is refused.
  const bool p_ok = pll.PLLP == 1 || (pll.PLLP >= 2 && pll.PLLP <= 128 && pll.PLLP % 2 == 0);
  return pll.PLLM >= 1 && pll.PLLM <= 63 && pll.PLLN >= 4 && pll.PLLN <= 512 && p_ok && pll.PLLQ >= 1 &&
         pll.PLLQ <= 128 && pll.PLLR >= 1 && pll.PLLR <= 128 && pll.PLLSource <= RCC_PLLSOURCE_HSE &&
         pll.PLLFRACN <= 0x1FFF;
}

// HAL_RCC_OscConfig calls this last. The order is fixed: stop PLL1, wait until it is down, write
// source, dividers and fraction, then start it and wait for lock. The values are checked only
// after the stop, so a HAL_ERROR for a bad divider leaves PLL1 off.
HAL_StatusTypeDef configure_pll1(const RCC_PLLInitTypeDef& pll) {
  if (pll.PLLState == RCC_PLL_NONE) return HAL_OK;
  // PLL1 cannot be changed while it drives the system clock.
  if (field_of(RCC_CFGR_SWS, read32(reg::RCC_CFGR)) == RCC_SYSCLKSOURCE_PLLCLK) return HAL_ERROR;
  clear_bits(reg::RCC_CR, RCC_CR_PLL1ON);
  if (wait_bits(reg::RCC_CR, RCC_CR_PLL1RDY, 0, kPllTimeoutMs) != HAL_OK) return HAL_TIMEOUT;
  if (pll.PLLState != RCC_PLL_ON) return HAL_OK;
  if (!valid_pll(pll)) return HAL_ERROR;

  modify(reg::RCC_PLLCKSELR, RCC_PLLCKSELR_PLLSRC | RCC_PLLCKSELR_DIVM1,
         field_value(RCC_PLLCKSELR_PLLSRC, pll.PLLSource) | field_value(RCC_PLLCKSELR_DIVM1, pll.PLLM));
  // Dividers are stored minus one.
  write32(reg::RCC_PLL1DIVR, field_value(RCC_PLL1DIVR_DIVN1, pll.PLLN - 1) |
                                 field_value(RCC_PLL1DIVR_DIVP1, pll.PLLP - 1) |
                                 field_value(RCC_PLL1DIVR_DIVQ1, pll.PLLQ - 1) |
                                 field_value(RCC_PLL1DIVR_DIVR1, pll.PLLR - 1));
  // The chip latches FRACN when the enable bit goes from 0 to 1, so the bit is cleared here and
  // set again below, after the new fraction is written. A fraction of zero leaves it off.
  clear_bits(reg::RCC_PLLCFGR, RCC_PLLCFGR_PLL1FRACEN);
  write32(reg::RCC_PLL1FRACR, field_value(RCC_PLL1FRACR_FRACN1, pll.PLLFRACN));
  // PLLRGE and PLLVCOSEL carry their register encodings for PLL1.
  modify(reg::RCC_PLLCFGR, RCC_PLLCFGR_PLL1RGE | RCC_PLLCFGR_PLL1VCOSEL,
         (pll.PLLRGE & RCC_PLLCFGR_PLL1RGE) | (pll.PLLVCOSEL & RCC_PLLCFGR_PLL1VCOSEL) |
             (pll.PLLFRACN != 0 ? RCC_PLLCFGR_PLL1FRACEN : 0) | RCC_PLLCFGR_DIVP1EN | RCC_PLLCFGR_DIVQ1EN |
             RCC_PLLCFGR_DIVR1EN);
  set_bits(reg::RCC_CR, RCC_CR_PLL1ON);
  return wait_bits(reg::RCC_CR, RCC_CR_PLL1RDY, RCC_CR_PLL1RDY, kPllTimeoutMs);
}

// Flash wait-state signal delay for an AXI clock at voltage scale 1.
uint32_t wrhighfreq_for(uint32_t axi_hz) {
  // Subtracting 1 Hz before dividing makes each limit inclusive: 70 000 000 gives 69 and delay 0,
  // while 70 000 001 gives 70 and delay 1. Zero is handled apart because the subtraction would
  // wrap.
  const uint32_t mhz = axi_hz == 0 ? 0 : (axi_hz - 1) / 1'000'000;
  if (mhz < 70) return 0;
  if (mhz < 185) return 1;
  return 2;
}

// Wait states an AXI clock needs at the lowest voltage scale (VOS3), which
// is enough at every scale.
uint32_t latency_needed(uint32_t axi_hz) {
  // Rounded as in wrhighfreq_for: 64 MHz gives 63, so 1 wait state, and 200 MHz gives 199, so 4.
  const uint32_t mhz = axi_hz == 0 ? 0 : (axi_hz - 1) / 1'000'000;
  if (mhz < 45) return 0;
  if (mhz < 90) return 1;
  if (mhz < 135) return 2;
  if (mhz < 180) return 3;
  return 4;
}

HAL_StatusTypeDef set_flash_latency(uint32_t latency, uint32_t axi_hz) {
  modify(reg::FLASH_ACR, FLASH_ACR_LATENCY | FLASH_ACR_WRHIGHFREQ,
         field_value(FLASH_ACR_LATENCY, latency) | field_value(FLASH_ACR_WRHIGHFREQ, wrhighfreq_for(axi_hz)));
  // The new latency must be in force before the clock changes.
  return field_of(FLASH_ACR_LATENCY, read32(reg::FLASH_ACR)) == latency ? HAL_OK : HAL_ERROR;
}

// The default stands for the PLL code, so the caller must refuse codes above
// RCC_SYSCLKSOURCE_PLLCLK first.
uint32_t ready_bit_of(uint32_t sysclk_source) {
  switch (sysclk_source) {
    case RCC_SYSCLKSOURCE_HSI: return RCC_CR_HSIRDY;
    case RCC_SYSCLKSOURCE_CSI: return RCC_CR_CSIRDY;
    case RCC_SYSCLKSOURCE_HSE: return RCC_CR_HSERDY;
    default: return RCC_CR_PLL1RDY;
  }
}

}  // namespace

namespace chip {

// Serves both D1CPRE and HPRE, which share one encoding. Code 8 divides by 2, 11 by 16 and 12 by
// 64. The code must not exceed 15, the end of the table.
uint32_t ahb_divider(uint32_t code) {
  if (code < 8) return 1;
  static constexpr uint32_t kShift[8] = {1, 2, 3, 4, 6, 7, 8, 9};  // no /32
  return 1U << kShift[code - 8];
}

// Codes 0 to 3 do not divide; 4 gives 2, 5 gives 4 and 7 gives 16.
uint32_t apb_divider(uint32_t code) { return code < 4 ? 1 : 1U << (code - 3); }

// Reads SWS, the source in use, rather than SW, the source requested.
uint32_t sysclk_hz() {
  const uint32_t sws = field_of(RCC_CFGR_SWS, read32(reg::RCC_CFGR));
  return sws == RCC_SYSCLKSOURCE_PLLCLK ? pll1_p_hz() : source_hz(sws);
}

uint32_t cpu_hz() { return sysclk_hz() / ahb_divider(field_of(RCC_D1CFGR_D1CPRE, read32(reg::RCC_D1CFGR))); }

uint32_t hclk_hz() { return cpu_hz() / ahb_divider(field_of(RCC_D1CFGR_HPRE, read32(reg::RCC_D1CFGR))); }

// The clocks form a chain, each derived from the one before: a 400 MHz system clock with D1CPRE 0,
// HPRE 8 and D2PPRE2 4 gives 400, 200 and then 100 MHz here.
uint32_t pclk2_hz() { return hclk_hz() / apb_divider(field_of(RCC_D2CFGR_D2PPRE2, read32(reg::RCC_D2CFGR))); }

}  // namespace chip

extern "C" {

HAL_StatusTypeDef HAL_RCC_OscConfig(RCC_OscInitTypeDef* RCC_OscInitStruct) {
  if (RCC_OscInitStruct == nullptr) return HAL_ERROR;
  const RCC_OscInitTypeDef& osc = *RCC_OscInitStruct;
  const uint32_t active = field_of(RCC_CFGR_SWS, read32(reg::RCC_CFGR));
  HAL_StatusTypeDef status = HAL_OK;
  if (osc.OscillatorType & RCC_OSCILLATORTYPE_HSE) {
    // The oscillator that SWS names as the system clock must not be stopped; the request is
    // refused before its enable bit is touched.
    if (active == RCC_SYSCLKSOURCE_HSE && osc.HSEState == RCC_HSE_OFF) return HAL_ERROR;
    status = switch_oscillator(RCC_CR_HSEON, RCC_CR_HSERDY, osc.HSEState == RCC_HSE_ON);
    if (status != HAL_OK) return status;
  }
  if (osc.OscillatorType & RCC_OSCILLATORTYPE_HSI) {
    if (active == RCC_SYSCLKSOURCE_HSI && osc.HSIState == RCC_HSI_OFF) return HAL_ERROR;
    status = switch_oscillator(RCC_CR_HSION, RCC_CR_HSIRDY, osc.HSIState != RCC_HSI_OFF);
    if (status != HAL_OK) return status;
  }
  if (osc.OscillatorType & RCC_OSCILLATORTYPE_CSI) {
    if (active == RCC_SYSCLKSOURCE_CSI && osc.CSIState == RCC_CSI_OFF) return HAL_ERROR;
    status = switch_oscillator(RCC_CR_CSION, RCC_CR_CSIRDY, osc.CSIState != RCC_CSI_OFF);
    if (status != HAL_OK) return status;
  }
  // PLL1 comes last because its source may be an oscillator started just above.
  return configure_pll1(osc.PLL);
}

HAL_StatusTypeDef HAL_RCC_ClockConfig(RCC_ClkInitTypeDef* RCC_ClkInitStruct, uint32_t FLatency) {
  if (RCC_ClkInitStruct == nullptr || FLatency > 7) return HAL_ERROR;
  const RCC_ClkInitTypeDef& clk = *RCC_ClkInitStruct;
  const uint32_t type = clk.ClockType;

  // The AXI clock the new settings give, for the flash signal delay.
  uint32_t d1cfgr = read32(reg::RCC_D1CFGR);
  // Only the fields selected in ClockType change; the others keep their present value. The
  // settings are already in register position, so they are masked and not shifted.
  if (type & RCC_CLOCKTYPE_SYSCLK) d1cfgr = (d1cfgr & ~RCC_D1CFGR_D1CPRE) | (clk.SYSCLKDivider & RCC_D1CFGR_D1CPRE);
  if (type & RCC_CLOCKTYPE_HCLK) d1cfgr = (d1cfgr & ~RCC_D1CFGR_HPRE) | (clk.AHBCLKDivider & RCC_D1CFGR_HPRE);
  if (type & RCC_CLOCKTYPE_D1PCLK1) d1cfgr = (d1cfgr & ~RCC_D1CFGR_D1PPRE) | (clk.APB3CLKDivider & RCC_D1CFGR_D1PPRE);
  uint32_t new_sysclk = sysclk_hz();
  if (type & RCC_CLOCKTYPE_SYSCLK) {
    // The PLL frequency is read from its registers, so HAL_RCC_OscConfig must have set PLL1 up
    // before this call.
    new_sysclk = clk.SYSCLKSource == RCC_SYSCLKSOURCE_PLLCLK ? pll1_p_hz() : source_hz(clk.SYSCLKSource);
  }
  const uint32_t new_axi = new_sysclk / ahb_divider(field_of(RCC_D1CFGR_D1CPRE, d1cfgr)) /
                           ahb_divider(field_of(RCC_D1CFGR_HPRE, d1cfgr));

  // The new wait states go in before the switch whenever they also suit the
  // clock running now (always so when raising the clock); otherwise only once
  // the clock has come down.
  const uint32_t old_axi = hclk_hz();
  // From 64 MHz, which needs 1 wait state, a request for 4 goes in first. Coming down from 200
  // MHz, which needs 4, a request for 1 has to wait.
  const bool latency_first = FLatency >= latency_needed(old_axi);
  // Both the old and the new clock run under this setting, so the signal delay is chosen for the
  // faster one.
  if (latency_first && set_flash_latency(FLatency, old_axi > new_axi ? old_axi : new_axi) != HAL_OK) {
    return HAL_ERROR;
  }

  // Every divider before the switch, so that no bus ever runs above its limit.
  write32(reg::RCC_D1CFGR, d1cfgr);
  if (type & (RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2)) {
    uint32_t d2cfgr = read32(reg::RCC_D2CFGR);
    if (type & RCC_CLOCKTYPE_PCLK1) d2cfgr = (d2cfgr & ~RCC_D2CFGR_D2PPRE1) | (clk.APB1CLKDivider & RCC_D2CFGR_D2PPRE1);
    if (type & RCC_CLOCKTYPE_PCLK2) d2cfgr = (d2cfgr & ~RCC_D2CFGR_D2PPRE2) | (clk.APB2CLKDivider & RCC_D2CFGR_D2PPRE2);
    write32(reg::RCC_D2CFGR, d2cfgr);
  }
  if (type & RCC_CLOCKTYPE_D3PCLK1) {
    modify(reg::RCC_D3CFGR, RCC_D3CFGR_D3PPRE, clk.APB4CLKDivider & RCC_D3CFGR_D3PPRE);
  }

  if (type & RCC_CLOCKTYPE_SYSCLK) {
    if (clk.SYSCLKSource > RCC_SYSCLKSOURCE_PLLCLK) return HAL_ERROR;
    // The switch is requested only once the source reports ready. A refusal here comes after the
    // dividers have been written.
    if ((read32(reg::RCC_CR) & ready_bit_of(clk.SYSCLKSource)) == 0) return HAL_ERROR;
    modify(reg::RCC_CFGR, RCC_CFGR_SW, field_value(RCC_CFGR_SW, clk.SYSCLKSource));
    if (wait_bits(reg::RCC_CFGR, RCC_CFGR_SWS, field_value(RCC_CFGR_SWS, clk.SYSCLKSource), kSwitchTimeoutMs) !=
        HAL_OK) {
      return HAL_TIMEOUT;
    }
  }

  if (!latency_first && set_flash_latency(FLatency, new_axi) != HAL_OK) return HAL_ERROR;

  // Read back from the registers now in force, and updated before the tick is started again for
  // the new clock at its existing priority.
  SystemCoreClock = cpu_hz();
  tick_start(tick_priority());
  return HAL_OK;
}

HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef* PeriphClkInit) {
  if (PeriphClkInit == nullptr) return HAL_ERROR;
  if (PeriphClkInit->PeriphClockSelection & RCC_PERIPHCLK_SPI123) {
    // Checked before any register is written, so a refused selection changes nothing.
    if (PeriphClkInit->Spi123ClockSelection > 4) return HAL_ERROR;
    if (PeriphClkInit->Spi123ClockSelection == RCC_SPI123CLKSOURCE_PLL) {
      // The kernel clock is PLL1's Q output: make sure it is enabled.
      if ((read32(reg::RCC_PLLCFGR) & RCC_PLLCFGR_DIVQ1EN) == 0) set_bits(reg::RCC_PLLCFGR, RCC_PLLCFGR_DIVQ1EN);
    }
    modify(reg::RCC_D2CCIP1R, RCC_D2CCIP1R_SPI123SEL,
           field_value(RCC_D2CCIP1R_SPI123SEL, PeriphClkInit->Spi123ClockSelection));
  }
  return HAL_OK;
}

// The register belongs to SYSCFG, so its clock must be on first, through
// RCC_EnableAPB4(RCC_APB4ENR_SYSCFGEN).
void HAL_EnableCompensationCell(void) { set_bits(reg::SYSCFG_CCCSR, SYSCFG_CCCSR_EN); }

// The mask may combine several enable bits, and clocks that are already on stay on.
void RCC_EnableAHB4(uint32_t mask) {
  set_bits(reg::RCC_AHB4ENR, mask);
  (void)read32(reg::RCC_AHB4ENR);
}

void RCC_EnableAPB1L(uint32_t mask) {
  set_bits(reg::RCC_APB1LENR, mask);
  (void)read32(reg::RCC_APB1LENR);
}

void RCC_EnableAPB2(uint32_t mask) {
  set_bits(reg::RCC_APB2ENR, mask);
  (void)read32(reg::RCC_APB2ENR);
}

void RCC_EnableAPB4(uint32_t mask) {
  set_bits(reg::RCC_APB4ENR, mask);
  (void)read32(reg::RCC_APB4ENR);
}

}  // extern "C"
