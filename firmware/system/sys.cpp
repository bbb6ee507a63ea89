// Board bring-up: caches and the 400 MHz clock tree.
#include "sys.h"

using namespace chip;

extern "C" {

void Cache_Enable(void) {
  SCB_EnableICache();
  SCB_EnableDCache();
  // Every cached write goes through to memory at once.
  set_bits(reg::SCB_CACR, SCB_CACR_FORCEWT);
}

// Stops here when the platform refuses a clock setting: there is no console yet.
[[noreturn]] static void clock_failure() {
  for (;;) (void)read32(reg::RCC_CR);
}

void Stm32_Clock_Init(u32 plln, u32 pllm, u32 pllp, u32 pllq) {
  // Supply configuration first; then voltage scale 1 for 400 MHz.
  clear_bits(reg::PWR_CR3, PWR_CR3_SCUEN);
  modify(reg::PWR_D3CR, PWR_D3CR_VOS, field_value(PWR_D3CR_VOS, 3));
  (void)read32(reg::PWR_D3CR);
  while ((read32(reg::PWR_D3CR) & PWR_D3CR_VOSRDY) == 0) {
  }

  RCC_OscInitTypeDef osc{};
  osc.OscillatorType = RCC_OSCILLATORTYPE_HSE;
  osc.HSEState = RCC_HSE_ON;
  osc.HSIState = RCC_HSI_OFF;
  osc.CSIState = RCC_CSI_OFF;
  osc.PLL.PLLState = RCC_PLL_ON;
  osc.PLL.PLLSource = RCC_PLLSOURCE_HSE;
  osc.PLL.PLLM = pllm;
  osc.PLL.PLLN = plln;
  osc.PLL.PLLP = pllp;
  osc.PLL.PLLQ = pllq;
  osc.PLL.PLLR = 2;  // the R output is unused; 2 keeps it within its range
  osc.PLL.PLLRGE = RCC_PLL1VCIRANGE_2;
  osc.PLL.PLLVCOSEL = RCC_PLL1VCOWIDE;
  osc.PLL.PLLFRACN = 0;
  if (HAL_RCC_OscConfig(&osc) != HAL_OK) clock_failure();

  RCC_ClkInitTypeDef clk{};
  clk.ClockType = RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_D1PCLK1 | RCC_CLOCKTYPE_PCLK1 |
                  RCC_CLOCKTYPE_PCLK2 | RCC_CLOCKTYPE_D3PCLK1;
  clk.SYSCLKSource = RCC_SYSCLKSOURCE_PLLCLK;
  clk.SYSCLKDivider = RCC_SYSCLK_DIV1;
  clk.AHBCLKDivider = RCC_HCLK_DIV2;
  clk.APB3CLKDivider = RCC_APB3_DIV2;
  clk.APB1CLKDivider = RCC_APB1_DIV2;
  clk.APB2CLKDivider = RCC_APB2_DIV2;
  clk.APB4CLKDivider = RCC_APB4_DIV4;
  if (HAL_RCC_ClockConfig(&clk, FLASH_LATENCY_2) != HAL_OK) clock_failure();

  // The I/O compensation cell needs CSI and the SYSCFG clock.
  set_bits(reg::RCC_CR, RCC_CR_CSION);
  set_bits(reg::RCC_APB4ENR, RCC_APB4ENR_SYSCFGEN);
  (void)read32(reg::RCC_APB4ENR);
  HAL_EnableCompensationCell();
}

}  // extern "C"
