// SPI2 bring-up and single-byte exchanges, mode 3, MSB first, software chip selects.
#define COLOUR_SPI_EXPORTS  // the exported SPI2_ReadWriteByte (spi.h)
#include "spi.h"

#include "reg.h"
#include "registers/regs.h"

SPI_HandleTypeDef SPI2_Handler;

void SPI2_Init(void) {
  SPI2_Handler.Instance = SPI2;
  SPI2_Handler.Init.Mode = SPI_MODE_MASTER;
  SPI2_Handler.Init.Direction = SPI_DIRECTION_2LINES;
  SPI2_Handler.Init.DataSize = SPI_DATASIZE_8BIT;
  SPI2_Handler.Init.CLKPolarity = SPI_POLARITY_HIGH;  // clock idles high
  SPI2_Handler.Init.CLKPhase = SPI_PHASE_2EDGE;       // data taken on the rising edge
  SPI2_Handler.Init.NSS = SPI_NSS_SOFT;               // selects are plain GPIO lines
  SPI2_Handler.Init.BaudRatePrescaler = SPI_BAUDRATEPRESCALER_256;
  SPI2_Handler.Init.FirstBit = SPI_FIRSTBIT_MSB;
  SPI2_Handler.Init.TIMode = SPI_TIMODE_DISABLE;
  SPI2_Handler.Init.CRCCalculation = SPI_CRCCALCULATION_DISABLE;
  SPI2_Handler.Init.CRCPolynomial = 7;
  SPI2_Handler.Init.NSSPMode = SPI_NSS_PULSE_DISABLE;
  // Keep driving the pins while the unit is disabled between transfers, so
  // the clock stays high and the panel sees no stray edge.
  SPI2_Handler.Init.MasterKeepIOState = SPI_MASTER_KEEP_IO_STATE_ENABLE;
  HAL_SPI_Init(&SPI2_Handler);

  chip::set_bits(chip::reg::SPI2_CR1, SPI_CR1_SPE);
  SPI2_ReadWriteByte(0xFF);  // one dummy exchange; PB12 is high, so nobody on the panel side listens
}

void SPI2_SetSpeed(u32 SPI_BaudRatePrescaler) {
  // The divider may only change while the unit is disabled.
  chip::clear_bits(chip::reg::SPI2_CR1, SPI_CR1_SPE);
  chip::clear_bits(chip::reg::SPI2_CFG1, SPI_CFG1_MBR);
  chip::set_bits(chip::reg::SPI2_CFG1, SPI_BaudRatePrescaler);
  chip::set_bits(chip::reg::SPI2_CR1, SPI_CR1_SPE);
}

u8 SPI2_ReadWriteByte(u8 TxData) { return spi2_exchange(TxData); }

void HAL_SPI_MspInit(SPI_HandleTypeDef* hspi) {
  (void)hspi;  // only SPI2 exists on these boards
  RCC_EnableAHB4(RCC_AHB4ENR_GPIOBEN);
  RCC_EnableAPB1L(RCC_APB1LENR_SPI2EN);

  RCC_PeriphCLKInitTypeDef clk{};
  clk.PeriphClockSelection = RCC_PERIPHCLK_SPI123;
  clk.Spi123ClockSelection = RCC_SPI123CLKSOURCE_PLL;  // PLL1 Q, 200 MHz
  HAL_RCCEx_PeriphCLKConfig(&clk);

  GPIO_InitTypeDef pins{};
  pins.Pin = colour::pins::kClock | colour::pins::kReset | colour::pins::kData;  // SCK, MISO, MOSI
  pins.Mode = GPIO_MODE_AF_PP;
  pins.Pull = GPIO_PULLUP;
  pins.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
  pins.Alternate = GPIO_AF5_SPI2;
  HAL_GPIO_Init(LCD_PORT, &pins);
}
