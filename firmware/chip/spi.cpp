// The H7 SPI as a full-duplex master: one endless transfer (TSIZE 0) started
// by CSTART, with byte-wide access to the FIFO windows.
#define CHIP_HAL_EXPORTS  // the exported definitions of the hot path (hal_inline.h)
#include "clocks.h"
#include "hal.h"

using namespace chip;

namespace {

Addr spi_base(const SPI_HandleTypeDef* hspi) { return reinterpret_cast<Addr>(hspi->Instance); }
constexpr Addr kCr1 = reg::offset::SPI2_CR1;
constexpr Addr kCr2 = reg::offset::SPI2_CR2;
constexpr Addr kCfg1 = reg::offset::SPI2_CFG1;
constexpr Addr kCfg2 = reg::offset::SPI2_CFG2;
constexpr Addr kSr = reg::offset::SPI2_SR;
constexpr Addr kIfcr = reg::offset::SPI2_IFCR;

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
  hspi->TransferStarted = 0;
  hspi->State = HAL_SPI_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_SPI_TransmitReceive(SPI_HandleTypeDef* hspi, uint8_t* pTxData, uint8_t* pRxData,
                                          uint16_t Size, uint32_t Timeout) {
  return spi_transmit_receive(hspi, pTxData, pRxData, Size, Timeout);
}

}  // extern "C"

namespace chip {

// Starts the endless transfer unless it runs. Clearing SPE (a bit-rate
// change, a new HAL_SPI_Init) ends it, and a unit enabled again is not
// started; TSIZE only changes while the unit is off. Says whether the FIFOs
// were flushed on the way (the unit was turned off and on).
bool spi_start_transfer(Addr base) {
  const uint32_t cr1 = read32(base + kCr1);
  if ((cr1 & (SPI_CR1_SPE | SPI_CR1_CSTART)) == (SPI_CR1_SPE | SPI_CR1_CSTART)) return false;
  if ((cr1 & SPI_CR1_SPE) != 0 && (read32(base + kCr2) & SPI_CR2_TSIZE) == 0) {
    // Enabled with no size: starting it sends what is queued.
    write32(base + kIfcr, kAllFlagClears);
    write32(base + kCr1, cr1 | SPI_CR1_CSTART);
    return false;
  }
  const uint32_t off = cr1 & ~(SPI_CR1_SPE | SPI_CR1_CSTART);
  if ((cr1 & SPI_CR1_SPE) != 0) write32(base + kCr1, off);
  write32(base + kCr2, 0);
  write32(base + kIfcr, kAllFlagClears);
  write32(base + kCr1, off | SPI_CR1_SPE);
  write32(base + kCr1, off | SPI_CR1_SPE | SPI_CR1_CSTART);
  return true;
}

bool spi_rx_within(Addr base, uint32_t timeout_ms) {
  const uint32_t start = HAL_GetTick();
  for (;;) {
    if ((read32(base + kSr) & SPI_SR_RXP) != 0) return true;
    if (timeout_ms != HAL_MAX_DELAY && timed_out(start, timeout_ms)) return false;
  }
}

}  // namespace chip
