// USART in asynchronous mode: set-up, and interrupt-driven reception of a
// given number of bytes. Transmission is polled by its users.
#include "clocks.h"
#include "hal.h"

using namespace chip;

namespace {

Addr uart_base(const UART_HandleTypeDef* huart) { return reinterpret_cast<Addr>(huart->Instance); }
constexpr Addr kCr1 = reg::offset::USART1_CR1;
constexpr Addr kCr2 = reg::offset::USART1_CR2;
constexpr Addr kCr3 = reg::offset::USART1_CR3;
constexpr Addr kBrr = reg::offset::USART1_BRR;
constexpr Addr kIsr = reg::offset::USART1_ISR;
constexpr Addr kIcr = reg::offset::USART1_ICR;
constexpr Addr kRdr = reg::offset::USART1_RDR;
constexpr Addr kPresc = reg::offset::USART1_PRESC;

constexpr uint32_t kErrorFlags = USART_ISR_PE | USART_ISR_FE | USART_ISR_NE | USART_ISR_ORE;

// Kernel clock divisors of the PRESC codes 0..11.
constexpr uint16_t kPrescDivider[12] = {1, 2, 4, 6, 8, 10, 12, 16, 32, 64, 128, 256};

// Bit-rate register value for the kernel clock, rounded to the nearest divisor.
uint32_t brr_for(uint32_t kernel_hz, uint32_t baud, bool over8) {
  if (over8) {
    const uint32_t div = static_cast<uint32_t>((2ULL * kernel_hz + baud / 2) / baud);
    return (div & 0xFFF0U) | ((div & 0xFU) >> 1);
  }
  return static_cast<uint32_t>((static_cast<uint64_t>(kernel_hz) + baud / 2) / baud) & USART_BRR_BRR;
}

void stop_reception(UART_HandleTypeDef* huart) {
  const Addr base = uart_base(huart);
  clear_bits(base + kCr1, USART_CR1_RXNEIE | USART_CR1_PEIE);
  clear_bits(base + kCr3, USART_CR3_EIE);
  huart->RxState = HAL_UART_STATE_READY;
}

}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef* huart) {
  if (huart == nullptr || huart->Instance == nullptr) return HAL_ERROR;
  const UART_InitTypeDef& init = huart->Init;
  if (init.BaudRate == 0 || init.Prescaler >= 12) return HAL_ERROR;
  if (huart->gState == HAL_UART_STATE_RESET) {
    huart->Lock = HAL_UNLOCKED;
    HAL_UART_MspInit(huart);
  }
  huart->gState = HAL_UART_STATE_BUSY;
  const Addr base = uart_base(huart);
  clear_bits(base + kCr1, USART_CR1_UE);

  // The Init fields carry their register encodings.
  modify(base + kCr1,
         USART_CR1_M0 | USART_CR1_M1 | USART_CR1_PCE | USART_CR1_PS | USART_CR1_TE | USART_CR1_RE |
             USART_CR1_OVER8 | USART_CR1_FIFOEN,
         init.WordLength | init.Parity | init.Mode | init.OverSampling | init.FIFOMode);
  modify(base + kCr2, USART_CR2_STOP, init.StopBits & USART_CR2_STOP);
  modify(base + kCr3, USART_CR3_RTSE | USART_CR3_CTSE | USART_CR3_ONEBIT, init.HwFlowCtl | init.OneBitSampling);
  write32(base + kPresc, init.Prescaler);
  // USART1 and USART6 run from the APB2 clock (their reset kernel selection).
  const uint32_t kernel_hz = pclk2_hz() / kPrescDivider[init.Prescaler];
  write32(base + kBrr, brr_for(kernel_hz, init.BaudRate, (init.OverSampling & USART_CR1_OVER8) != 0));

  set_bits(base + kCr1, USART_CR1_UE);
  huart->ErrorCode = HAL_UART_ERROR_NONE;
  huart->gState = HAL_UART_STATE_READY;
  huart->RxState = HAL_UART_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_UART_Receive_IT(UART_HandleTypeDef* huart, uint8_t* pData, uint16_t Size) {
  if (huart == nullptr) return HAL_ERROR;
  if (huart->RxState != HAL_UART_STATE_READY) return HAL_BUSY;
  if (pData == nullptr || Size == 0) return HAL_ERROR;
  huart->pRxBuffPtr = pData;
  huart->RxXferSize = Size;
  huart->RxXferCount = Size;
  huart->ErrorCode = HAL_UART_ERROR_NONE;
  huart->RxState = HAL_UART_STATE_BUSY_RX;
  const Addr base = uart_base(huart);
  set_bits(base + kCr3, USART_CR3_EIE);
  set_bits(base + kCr1, (huart->Init.Parity != UART_PARITY_NONE ? USART_CR1_PEIE : 0) | USART_CR1_RXNEIE);
  return HAL_OK;
}

void HAL_UART_IRQHandler(UART_HandleTypeDef* huart) {
  const Addr base = uart_base(huart);
  const uint32_t isr = read32(base + kIsr);
  const uint32_t errors = isr & kErrorFlags;
  if (errors != 0) {
    // ICR clear bits sit at the same positions as the ISR flags.
    write32(base + kIcr, errors);
    uint32_t code = huart->ErrorCode;
    if (errors & USART_ISR_PE) code |= HAL_UART_ERROR_PE;
    if (errors & USART_ISR_FE) code |= HAL_UART_ERROR_FE;
    if (errors & USART_ISR_NE) code |= HAL_UART_ERROR_NE;
    if (errors & USART_ISR_ORE) code |= HAL_UART_ERROR_ORE;
    huart->ErrorCode = code;
  }

  if ((isr & USART_ISR_RXNE) != 0) {
    const auto byte = static_cast<uint8_t>(read32(base + kRdr) & 0xFFU);
    if (huart->RxState == HAL_UART_STATE_BUSY_RX) {
      *huart->pRxBuffPtr++ = byte;
      huart->RxXferCount = static_cast<uint16_t>(huart->RxXferCount - 1);
      if (huart->RxXferCount == 0) {
        stop_reception(huart);
        HAL_UART_RxCpltCallback(huart);
        return;
      }
    }
  }

  // An overrun lost a byte: the reception armed for a whole block cannot
  // complete as asked, so it ends here (the byte held was delivered above).
  if ((errors & USART_ISR_ORE) != 0 && huart->RxState == HAL_UART_STATE_BUSY_RX) stop_reception(huart);
}

HAL_UART_StateTypeDef HAL_UART_GetState(UART_HandleTypeDef* huart) {
  return static_cast<HAL_UART_StateTypeDef>(huart->gState | huart->RxState);
}

}  // extern "C"
