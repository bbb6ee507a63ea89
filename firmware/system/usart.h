// The serial console on USART1 (PA9 transmit, PA10 receive): interrupt-driven
// reception of one line ended by carriage return and line feed, and the
// character output behind printf.
#pragma once

#include <cstdio>

#include "sys.h"

#define USART_REC_LEN 200  // bytes of USART_RX_BUF
#define RXBUFFERSIZE 1     // bytes of each armed reception

extern "C" {

extern UART_HandleTypeDef UART1_Handler;
extern u8 aRxBuffer[RXBUFFERSIZE];
// Bit 15: line complete; bit 14: carriage return seen; bits 13..0: bytes stored.
extern u16 USART_RX_STA;
extern u8 USART_RX_BUF[USART_REC_LEN];

void uart_init(u32 bound);
void USART1_IRQHandler(void);
int fputc(int ch, FILE* f);
}
