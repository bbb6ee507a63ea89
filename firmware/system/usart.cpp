#include "usart.h"

extern "C" {

UART_HandleTypeDef UART1_Handler;
u8 aRxBuffer[RXBUFFERSIZE];
u16 USART_RX_STA = 0;
u8 USART_RX_BUF[USART_REC_LEN];

void uart_init(u32 bound) {
  UART1_Handler.Instance = USART1;
  UART1_Handler.Init.BaudRate = bound;
  UART1_Handler.Init.WordLength = UART_WORDLENGTH_8B;
  UART1_Handler.Init.StopBits = UART_STOPBITS_1;
  UART1_Handler.Init.Parity = UART_PARITY_NONE;
  UART1_Handler.Init.HwFlowCtl = UART_HWCONTROL_NONE;
  UART1_Handler.Init.Mode = UART_MODE_TX_RX;
  (void)HAL_UART_Init(&UART1_Handler);
  (void)HAL_UART_Receive_IT(&UART1_Handler, aRxBuffer, RXBUFFERSIZE);
}

void HAL_UART_MspInit(UART_HandleTypeDef* huart) {
  if (huart->Instance != USART1) return;
  RCC_EnableAHB4(RCC_AHB4ENR_GPIOAEN);
  RCC_EnableAPB2(RCC_APB2ENR_USART1EN);
  GPIO_InitTypeDef pins{};
  pins.Pin = GPIO_PIN_9 | GPIO_PIN_10;
  pins.Mode = GPIO_MODE_AF_PP;
  pins.Pull = GPIO_PULLUP;
  pins.Speed = GPIO_SPEED_FREQ_HIGH;
  pins.Alternate = GPIO_AF7_USART1;
  HAL_GPIO_Init(GPIOA, &pins);
  HAL_NVIC_EnableIRQ(USART1_IRQn);
  HAL_NVIC_SetPriority(USART1_IRQn, 3, 3);
}

// The line receiver, one byte at a time in the USART1 interrupt.
void HAL_UART_RxCpltCallback(UART_HandleTypeDef* huart) {
  if (huart->Instance != USART1) return;
  const u8 c = aRxBuffer[0];
  u16 s = USART_RX_STA;
  if (s & 0x8000) return;  // a complete line waits for its consumer: drop c
  if (s & 0x4000) {
    // After a carriage return only a line feed completes the line (state
    // "complete", length kept); anything else discards it, together with c.
    USART_RX_STA = c == 0x0A ? static_cast<u16>(0x8000 | (s & 0x3FFF)) : 0;
    return;
  }
  if (c == 0x0D) {
    USART_RX_STA = static_cast<u16>(s | 0x4000);
    return;
  }
  USART_RX_BUF[s & 0x3FFF] = c;
  ++s;
  // Too long for the buffer: start again at index 0.
  USART_RX_STA = s > USART_REC_LEN - 1 ? 0 : s;
}

void USART1_IRQHandler(void) {
  constexpr u32 maxDelay = 0x1FFFF;
  HAL_UART_IRQHandler(&UART1_Handler);

  u32 timeout = 0;
  while (HAL_UART_GetState(&UART1_Handler) != HAL_UART_STATE_READY) {
    if (++timeout > maxDelay) break;
  }
  timeout = 0;
  while (HAL_UART_Receive_IT(&UART1_Handler, aRxBuffer, RXBUFFERSIZE) != HAL_OK) {
    if (++timeout > maxDelay) break;
  }
}

// Polled output: each character waits until the previous frame has left the line.
int fputc(int ch, FILE* f) {
  (void)f;
  while ((chip::read32(chip::reg::USART1_ISR) & USART_ISR_TC) == 0) {
  }
  chip::write32(chip::reg::USART1_TDR, static_cast<u8>(ch));
  return ch;
}

}  // extern "C"
