// The H7 SPI as a full-duplex master: one endless transfer (TSIZE 0) started
// by CSTART, with byte-wide access to the FIFO windows.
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

  // The unit runs one endless transfer (TSIZE 0): once started, the master
  // clocks out each byte as soon as it is queued and stops when the FIFO is
  // empty, so an exchange of one byte needs no set-up of its own. Clearing
  // SPE (a bit-rate change, a new HAL_SPI_Init) ends that transfer, and the
  // next exchange starts another. TSIZE only changes while the unit is off.
  const uint32_t cr1 = read32(base + kCr1);
  if ((cr1 & (SPI_CR1_SPE | SPI_CR1_CSTART)) != (SPI_CR1_SPE | SPI_CR1_CSTART)) {
    const uint32_t off = cr1 & ~(SPI_CR1_SPE | SPI_CR1_CSTART);
    if ((cr1 & SPI_CR1_SPE) != 0) write32(base + kCr1, off);
    write32(base + kCr2, 0);
    write32(base + kIfcr, kAllFlagClears);
    write32(base + kCr1, off | SPI_CR1_SPE);
    write32(base + kCr1, off | SPI_CR1_SPE | SPI_CR1_CSTART);
  }

  // One byte at a time: queue it, then take the byte received in the same
  // clocks. RXP means the frame's last clock edge has passed, so a caller may
  // raise its chip select as soon as this returns. Each wait gives up after
  // Timeout ms unless that is HAL_MAX_DELAY.
  HAL_StatusTypeDef status = HAL_OK;
  for (uint16_t i = 0; i < Size && status == HAL_OK; ++i) {
    uint32_t wanted = SPI_SR_TXP;
    for (;;) {
      const uint32_t sr = read32(base + kSr);
      if ((sr & wanted) != 0) {
        if (wanted == SPI_SR_RXP) break;
        write8(base + kTxdr, pTxData[i]);
        wanted = SPI_SR_RXP;
        continue;
      }
      if (Timeout != HAL_MAX_DELAY && timed_out(start, Timeout)) {
        status = HAL_TIMEOUT;
        break;
      }
    }
    if (status == HAL_OK) pRxData[i] = read8(base + kRxdr);
  }
  hspi->State = HAL_SPI_STATE_READY;
  return status;
}

}  // extern "C"
