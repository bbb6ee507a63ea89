// SPI2: the bus shared by the colour panel (PB12 low) and the font ROM (PB12 high).
#pragma once

#include "sys.h"

// The colour module's pins, all on port B, named here once for the bus, the
// panel driver and the font ROM driver.
#define LCD_PORT GPIOB
namespace colour::pins {
inline constexpr uint16_t kBacklight = GPIO_PIN_0;
inline constexpr uint16_t kDataCommand = GPIO_PIN_1;  // low: command, high: data
inline constexpr uint16_t kSelect = GPIO_PIN_12;      // low: panel, high: font ROM
inline constexpr uint16_t kClock = GPIO_PIN_13;       // SPI2 SCK
inline constexpr uint16_t kReset = GPIO_PIN_14;       // SPI2 MISO once the bus is up
inline constexpr uint16_t kData = GPIO_PIN_15;        // SPI2 MOSI
}  // namespace colour::pins

extern "C" {
extern SPI_HandleTypeDef SPI2_Handler;

void SPI2_Init(void);
u8 SPI2_ReadWriteByte(u8 TxData);
// SPI_BaudRatePrescaler is a prescaler code already placed in bits 30..28 of CFG1.
void SPI2_SetSpeed(u32 SPI_BaudRatePrescaler);
void HAL_SPI_MspInit(SPI_HandleTypeDef* hspi);
}

// One byte each way through the platform's exchange, with its 1000 ms
// time-out (kSpi2TimeoutMs). Its status is not looked at: a failed exchange is passed over
// and the next frame goes out as usual. spi.cpp exports it as
// SPI2_ReadWriteByte; on the board the panel's and the font ROM's frame
// writers also get an inline-only definition (gnu_inline, never emitted
// itself) so that the exchange folds into them.
inline constexpr u32 kSpi2TimeoutMs = 1000;

[[gnu::always_inline]] inline u8 spi2_exchange(u8 tx_data) {
  u8 tx = tx_data;
  u8 rx = 0;
  HAL_SPI_TransmitReceive(&SPI2_Handler, &tx, &rx, 1, kSpi2TimeoutMs);
  return rx;
}

#if defined(CHIP_BOARD) && !defined(COLOUR_SPI_EXPORTS)
extern "C" inline __attribute__((gnu_inline)) u8 SPI2_ReadWriteByte(u8 TxData) { return spi2_exchange(TxData); }
#endif
