// Register addresses and bit fields of the units the programs use, named
// after the reference manual (peripheral_register, peripheral_register_field).
// Every value here is checked against the chip's SVD description by
// tests/chip/register_map_test.cpp.
//
// Addresses are chip::Addr constants in namespace chip::reg; bit masks are
// macros with the manual's names (SPI_CR1_SPE, USART_ISR_TC, ...), as the
// programs use them.
#pragma once

#include "reg.h"

namespace chip::reg {

// SPI2 (base 0x40003800)
inline constexpr Addr SPI2_CR1 = 0x40003800 + 0x00;
inline constexpr Addr SPI2_CFG1 = 0x40003800 + 0x08;

// USART1 (base 0x40011000)
inline constexpr Addr USART1_ISR = 0x40011000 + 0x1C;
inline constexpr Addr USART1_TDR = 0x40011000 + 0x28;

}  // namespace chip::reg

#define SPI_CR1_SPE (1U << 0)
#define SPI_CFG1_MBR (7U << 28)
#define USART_ISR_TC (1U << 6)
