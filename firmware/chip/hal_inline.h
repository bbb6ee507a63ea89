// The bodies of the two operations on the hot path of every drawing call:
// a pin write and the SPI exchange. gpio.cpp and spi.cpp export them under
// their HAL names. In the board build hal.h also gives each HAL name an
// inline-only definition here (gnu_inline: used for inlining, never emitted
// itself), so that callers fold the operation in while its one exported
// definition stays. On the host they stay plain calls, which the tests'
// stand-ins replace.
#pragma once

#include <type_traits>

#include "reg.h"
#include "registers/regs.h"

namespace chip {

inline void gpio_write_pin(GPIO_TypeDef* port, uint16_t pins, GPIO_PinState state) {
  const uint32_t bits = state != GPIO_PIN_RESET ? pins : static_cast<uint32_t>(pins) << 16;
  write32(reinterpret_cast<Addr>(port) + reg::GPIO_BSRR, bits);
}

// The SPI exchange's rare paths, in spi.cpp.
bool spi_start_transfer(Addr base);
bool spi_rx_within(Addr base, uint32_t timeout_ms);

// A byte at 50 MHz takes 160 ns, a few status reads: the spin covers it
// with room to spare, and no tick is read on the way.
inline constexpr unsigned kSpiRxSpin = 64;

[[gnu::always_inline]] inline bool spi_rx_within_spin(Addr base) {
  for (unsigned n = 0; n < kSpiRxSpin; ++n)
    if ((read32(base + (reg::offset::SPI2_SR)) & SPI_SR_RXP) != 0) return true;
  return false;
}

// The exchange's common case: the byte into TXDR, SR read until RXP for at
// most kSpiRxSpin reads, and then the byte received from RXDR. False, with
// RXDR not read, when RXP did not come in the spin.
#if defined(CHIP_BOARD)
[[gnu::always_inline]] inline bool spi_exchange_within_spin(Addr base, uint8_t tx, uint8_t& rx) {
  write8(base + reg::offset::SPI2_TXDR, tx);
  if (!spi_rx_within_spin(base)) return false;
  rx = read8(base + reg::offset::SPI2_RXDR);
  return true;
}
#else
// In the host build the virtual board makes the three steps in one call,
// each access at its cost and with its effects, as the loop makes them.
bool spi_exchange_spin(Addr base, uint8_t tx, uint8_t& rx, unsigned spin);
inline bool spi_exchange_within_spin(Addr base, uint8_t tx, uint8_t& rx) {
  return spi_exchange_spin(base, tx, rx, kSpiRxSpin);
}
#endif

// One byte at a time: queue it, then take the byte received in the same
// clocks. RXP means the frame's last clock edge has passed, so a caller may
// raise its chip select as soon as this returns. The wait gives up after
// Timeout ms unless that is HAL_MAX_DELAY.
//
// The unit runs one endless transfer (TSIZE 0): once started, the master
// clocks out each byte as soon as it is queued and stops when the FIFO is
// empty, so an exchange of one byte needs no set-up of its own, and with
// one byte in flight at most the FIFO always has room for the next. The
// common case is therefore three accesses: TXDR, SR until RXP, RXDR. Only
// when RXP does not come within a short spin (a slow bit rate, or a
// transfer that a bit-rate change ended) is the transfer checked, and only
// then is the tick read for the time-out.
[[gnu::always_inline]] inline HAL_StatusTypeDef spi_transmit_receive(SPI_HandleTypeDef* hspi, uint8_t* tx, uint8_t* rx, uint16_t size,
                                              uint32_t timeout) {
  if (hspi == nullptr) return HAL_ERROR;
  if (hspi->State != HAL_SPI_STATE_READY) return HAL_BUSY;
  if (tx == nullptr || rx == nullptr || size == 0) return HAL_ERROR;
  hspi->State = HAL_SPI_STATE_BUSY_TX_RX;
  const Addr base = reinterpret_cast<Addr>(hspi->Instance);
  if (!hspi->TransferStarted) {
    spi_start_transfer(base);
    hspi->TransferStarted = 1;
  }
  constexpr Addr kTxdr = reg::offset::SPI2_TXDR, kRxdr = reg::offset::SPI2_RXDR;
  HAL_StatusTypeDef status = HAL_OK;
  for (uint16_t i = 0; i < size; ++i) {
    uint8_t received;
    if (!spi_exchange_within_spin(base, tx[i], received)) [[unlikely]] {
      if (spi_start_transfer(base)) write8(base + kTxdr, tx[i]);  // the restart flushed it
      if (!spi_rx_within(base, timeout)) {
        status = HAL_TIMEOUT;
        break;
      }
      received = read8(base + kRxdr);
    }
    rx[i] = received;
  }
  hspi->State = HAL_SPI_STATE_READY;
  return status;
}

// A frame that is only written, on a bus whose devices are picked by chip
// selects on GPIO: the `select` pin low, the `mode` pin to `level` (a
// device's command/data line), the bytes exchanged one at a time as
// HAL_SPI_TransmitReceive exchanges them (what comes back is dropped),
// then `select` high again. The bytes are arguments, so that on the board
// the frame is the very sequence of pin writes and exchanges written out.
template <typename... Bytes>
concept FrameBytes = sizeof...(Bytes) > 0 && (std::is_same_v<Bytes, uint8_t> && ...);

#if defined(CHIP_BOARD)
[[gnu::always_inline]] inline void spi_exchange_dropped(SPI_HandleTypeDef* hspi, uint8_t tx_data, uint32_t timeout) {
  uint8_t tx = tx_data;
  uint8_t rx = 0;
  spi_transmit_receive(hspi, &tx, &rx, 1, timeout);
}

template <typename... Bytes>
  requires FrameBytes<Bytes...>
[[gnu::always_inline]] inline void spi_write_frame(SPI_HandleTypeDef* hspi, uint32_t timeout, GPIO_TypeDef* port,
                                                   uint16_t select, uint16_t mode, GPIO_PinState level,
                                                   Bytes... bytes) {
  gpio_write_pin(port, select, GPIO_PIN_RESET);
  gpio_write_pin(port, mode, level);
  (spi_exchange_dropped(hspi, bytes, timeout), ...);
  gpio_write_pin(port, select, GPIO_PIN_SET);
}
#else
// In the host build the virtual board makes as many of the frame's steps
// as it can in one call, each with its cost and effects: the two pin
// writes, the exchanges, the release (bus_access.cpp). It says how many it
// made, from the first on; the rest go through the ordinary calls. It is
// asked only while the handle is ready with its transfer running, so that
// an exchange it makes is one that HAL_SPI_TransmitReceive would have
// finished in its spin.
unsigned spi_write_frame_steps(Addr spi, Addr port, uint16_t select, uint16_t mode, GPIO_PinState level,
                               const uint8_t* tx, unsigned size, unsigned spin);

template <typename... Bytes>
  requires FrameBytes<Bytes...>
inline void spi_write_frame(SPI_HandleTypeDef* hspi, uint32_t timeout, GPIO_TypeDef* port, uint16_t select,
                            uint16_t mode, GPIO_PinState level, Bytes... bytes) {
  constexpr unsigned kSize = sizeof...(Bytes);
  const uint8_t tx[kSize] = {bytes...};
  unsigned done = 0;
  if (hspi != nullptr && hspi->State == HAL_SPI_STATE_READY && hspi->TransferStarted)
    done = spi_write_frame_steps(reinterpret_cast<Addr>(hspi->Instance), reinterpret_cast<Addr>(port), select, mode,
                                 level, tx, kSize, kSpiRxSpin);
  if (done < 1) HAL_GPIO_WritePin(port, select, GPIO_PIN_RESET);
  if (done < 2) HAL_GPIO_WritePin(port, mode, level);
  for (unsigned i = done > 2 ? done - 2 : 0; i < kSize; ++i) {
    uint8_t byte = tx[i];
    uint8_t received = 0;
    HAL_SPI_TransmitReceive(hspi, &byte, &received, 1, timeout);
  }
  if (done < kSize + 3) HAL_GPIO_WritePin(port, select, GPIO_PIN_SET);
}
#endif

}  // namespace chip

#if defined(CHIP_BOARD) && !defined(CHIP_HAL_EXPORTS)
extern "C" {
extern inline __attribute__((gnu_inline)) void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin,
                                                                 GPIO_PinState PinState) {
  chip::gpio_write_pin(GPIOx, GPIO_Pin, PinState);
}
extern inline __attribute__((gnu_inline)) HAL_StatusTypeDef HAL_SPI_TransmitReceive(SPI_HandleTypeDef* hspi,
                                                                                    uint8_t* pTxData,
                                                                                    uint8_t* pRxData, uint16_t Size,
                                                                                    uint32_t Timeout) {
  return chip::spi_transmit_receive(hspi, pTxData, pRxData, Size, Timeout);
}
}  // extern "C"
#endif
