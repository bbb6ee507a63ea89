// SPI2's operations of the chip-layer stand-in, in a file of their own so
// that only the drivers that use the bus link them (HAL_SPI_Init calls the
// driver's own HAL_SPI_MspInit).
#include "fake_chip.h"

using fake_chip::board;

extern "C" {

HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef* clk) {
  board().periph_clk = *clk;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_SPI_Init(SPI_HandleTypeDef* hspi) {
  board().spi_init = hspi->Init;
  HAL_SPI_MspInit(hspi);
  return HAL_OK;
}

HAL_StatusTypeDef HAL_SPI_TransmitReceive(SPI_HandleTypeDef*, uint8_t* tx, uint8_t* rx, uint16_t size,
                                          uint32_t timeout) {
  auto& chip = board();
  if (size != 1 || timeout != 1000) ++chip.unexpected_exchanges;
  *rx = chip.exchange(*tx);
  return HAL_OK;
}

}  // extern "C"

// The stand-in makes no frame in one call: every pin write and exchange
// reaches the functions above.
unsigned chip::spi_write_frame_steps(Addr, Addr, uint16_t, uint16_t, GPIO_PinState, const uint8_t*, unsigned,
                                     unsigned) {
  return 0;
}
