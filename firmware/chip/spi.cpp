// The H7 SPI as a full-duplex master: a transfer of a known number of frames
// (TSIZE), started by CSTART, with byte-wide access to the FIFO windows.
#include "clocks.h"
#include "hal.h"

using namespace chip;

namespace {

Addr spi_base(const SPI_HandleTypeDef* hspi) { return reinterpret_cast<Addr>(hspi->Instance); }
constexpr Addr kCr1 = reg::SPI2_CR1 - SPI2_BASE;
constexpr Addr kCr2 = reg::SPI2_CR2 - SPI2_BASE;
constexpr Addr kCfg1 = reg::SPI2_CFG1 - SPI2_BASE;
constexpr Addr kCfg2 = reg::SPI2_CFG2 - SPI2_BASE;
constexpr Addr kSr = reg::SPI2_SR - SPI2_BASE;
constexpr Addr kIfcr = reg::SPI2_IFCR - SPI2_BASE;
constexpr Addr kTxdr = reg::SPI2_TXDR - SPI2_BASE;
constexpr Addr kRxdr = reg::SPI2_RXDR - SPI2_BASE;

// Every event flag the transfer may leave behind (EOT ... SUSP).
constexpr uint32_t kAllFlagClears = 0x00000FF8U;

}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_SPI_Init(SPI_HandleTypeDef* hspi) {
  if (hspi == nullptr || hspi->Instance == nullptr) return HAL_ERROR;
  if (hspi->State == HAL_SPI_STATE_RESET) {
    hspi->Lock = HAL_UNLOCKED;
    HAL_SPI_MspInit(hspi);
  }
  hspi->State = HAL_SPI_STATE_BUSY;
  const Addr base = spi_base(hspi);
  const SPI_InitTypeDef& init = hspi->Init;
  // Configuration registers are locked while the unit is enabled.
  clear_bits(base + kCr1, SPI_CR1_SPE);

  // The Init fields carry their CFG1 / CFG2 / CR1 encodings.
  write32(base + kCfg1, (init.BaudRatePrescaler & SPI_CFG1_MBR) | (init.DataSize & SPI_CFG1_DSIZE) |
                            (init.FifoThreshold & SPI_CFG1_FTHLV) |
                            (init.CRCCalculation != SPI_CRCCALCULATION_DISABLE ? SPI_CFG1_CRCEN : 0) |
                            field_value(SPI_CFG1_CRCSIZE, 7));  // CRC size kept at its reset 8 bits
  write32(base + kCfg2, init.Mode | init.Direction | init.CLKPolarity | init.CLKPhase | init.NSS | init.FirstBit |
                            init.TIMode | init.NSSPMode | init.NSSPolarity | init.MasterKeepIOState | init.IOSwap |
                            init.MasterSSIdleness | init.MasterInterDataIdleness);
  // With software slave management a master must see its own select inactive,
  // or it takes itself for deselected (mode fault).
  const bool soft_master = (init.NSS & SPI_CFG2_SSM) != 0 && (init.Mode & SPI_CFG2_MASTER) != 0;
  write32(base + kCr1, (soft_master ? SPI_CR1_SSI : 0) | (init.MasterReceiverAutoSusp & SPI_CR1_MASRX));

  hspi->ErrorCode = 0;
  hspi->State = HAL_SPI_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_SPI_TransmitReceive(SPI_HandleTypeDef* hspi, uint8_t* pTxData, uint8_t* pRxData,
                                          uint16_t Size, uint32_t Timeout) {
  if (hspi == nullptr) return HAL_ERROR;
  if (hspi->State != HAL_SPI_STATE_READY) return HAL_BUSY;
  if (pTxData == nullptr || pRxData == nullptr || Size == 0) return HAL_ERROR;
  hspi->State = HAL_SPI_STATE_BUSY_TX_RX;
  const Addr base = spi_base(hspi);
  const uint32_t start = HAL_GetTick();
  // CR1 is read once and every later write derived from it: no further
  // read-modify-write on the path of each byte.
  const uint32_t cr1_now = read32(base + kCr1);
  const uint32_t cr1 = cr1_now & ~(SPI_CR1_SPE | SPI_CR1_CSTART);
  // TSIZE can only change while the unit is disabled; a caller may have left
  // it enabled (the bus set-up sets SPE before its first exchange).
  if ((cr1_now & SPI_CR1_SPE) != 0) write32(base + kCr1, cr1);
  modify(base + kCr2, SPI_CR2_TSIZE, Size);
  write32(base + kCr1, cr1 | SPI_CR1_SPE);
  // Queue the first frame, then start: the master clocks out what the FIFO holds.
  const uint8_t* const tx_end = pTxData + Size;
  const uint8_t* const rx_end = pRxData + Size;
  write8(base + kTxdr, *pTxData++);
  write32(base + kCr1, cr1 | SPI_CR1_SPE | SPI_CR1_CSTART);

  // Receive every frame, then see the end of the transfer; each wait gives up
  // after Timeout ms unless that is HAL_MAX_DELAY.
  HAL_StatusTypeDef status = HAL_OK;
  for (;;) {
    const uint32_t sr = read32(base + kSr);
    if (pRxData == rx_end) {
      if (sr & SPI_SR_EOT) break;
    } else {
      if (pTxData != tx_end && (sr & SPI_SR_TXP) != 0) write8(base + kTxdr, *pTxData++);
      if ((sr & SPI_SR_RXP) != 0) {
        *pRxData++ = read8(base + kRxdr);
        continue;
      }
    }
    if (Timeout != HAL_MAX_DELAY && timed_out(start, Timeout)) {
      status = HAL_TIMEOUT;
      break;
    }
  }

  // Close the transfer: clear its flags and disable, which also resets the
  // state machine for the next one (SSI and the rest of CR1 stay).
  write32(base + kIfcr, kAllFlagClears);
  write32(base + kCr1, cr1);
  hspi->State = HAL_SPI_STATE_READY;
  return status;
}

}  // extern "C"
