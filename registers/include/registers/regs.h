// Register addresses and bit fields of the units the programs use, named
// after the reference manual (peripheral_register, peripheral_register_field).
// Every value here is checked against the chip's SVD description by
// tests/chip/register_map_test.cpp, through the tables of regs_table.h.
//
// Addresses are chip::Addr constants in namespace chip::reg; bit masks are
// macros with the manual's names (SPI_CR1_SPE, USART_ISR_TC, ...), as the
// programs use them. A multi-bit field is a mask too: chip::field_value()
// and chip::field_of() place and extract values.
#pragma once

#include <bit>

#include "registers/address.h"

// X(unit, base address) for every unit whose registers we use; a GPIO port
// is named by its letter in the register lists below, so that the GPIOx
// instance macros of hal.h cannot expand.
#define CHIP_PERIPHERAL_UNITS(X) \
  X(RCC, 0x58024400)             \
  X(PWR, 0x58024800)             \
  X(FLASH, 0x52002000)           \
  X(SYSCFG, 0x58000400)          \
  X(GPIOA, 0x58020000)           \
  X(GPIOB, 0x58020400)           \
  X(GPIOC, 0x58020800)           \
  X(GPIOD, 0x58020C00)           \
  X(GPIOE, 0x58021000)           \
  X(USART1, 0x40011000)          \
  X(TIM3, 0x40000400)            \
  X(SPI2, 0x40003800)

// The Cortex-M7 core's units in its system control space (not in the SVD).
#define CHIP_CORE_UNITS(X) \
  X(SysTick, 0xE000E010)   \
  X(NVIC, 0xE000E100)      \
  X(SCB, 0xE000ED00)       \
  X(CoreDebug, 0xE000EDF0) \
  X(DWT, 0xE0001000)

// X(unit, register, offset from the unit's base) for every memory-mapped
// register we use. Each line becomes chip::reg::unit_register (the address)
// and chip::reg::offset::unit_register.
#define CHIP_GPIO_PORT_REGISTERS(X, letter) \
  X(GPIO##letter, MODER, 0x00)              \
  X(GPIO##letter, OTYPER, 0x04)             \
  X(GPIO##letter, OSPEEDR, 0x08)            \
  X(GPIO##letter, PUPDR, 0x0C)              \
  X(GPIO##letter, IDR, 0x10)                \
  X(GPIO##letter, ODR, 0x14)                \
  X(GPIO##letter, BSRR, 0x18)               \
  X(GPIO##letter, AFRL, 0x20)               \
  X(GPIO##letter, AFRH, 0x24)

// A row's unit must also be in CHIP_PERIPHERAL_UNITS, since the address is built from BASE_unit;
// without it the row does not compile. The list is expanded below with different macros for X, so
// one row serves them all: X(USART1, BRR, 0x0C) yields the offset 0x0C and the address 0x4001100C.
#define CHIP_PERIPHERAL_REGISTERS(X) \
  X(RCC, CR, 0x000)                  \
  X(RCC, CFGR, 0x010)                \
  X(RCC, D1CFGR, 0x018)              \
  X(RCC, D2CFGR, 0x01C)              \
  X(RCC, D3CFGR, 0x020)              \
  X(RCC, PLLCKSELR, 0x028)           \
  X(RCC, PLLCFGR, 0x02C)             \
  X(RCC, PLL1DIVR, 0x030)            \
  X(RCC, PLL1FRACR, 0x034)           \
  X(RCC, D2CCIP1R, 0x050)            \
  X(RCC, D2CCIP2R, 0x054)            \
  X(RCC, CIER, 0x060)                \
  X(RCC, AHB4ENR, 0x0E0)             \
  X(RCC, APB1LENR, 0x0E8)            \
  X(RCC, APB2ENR, 0x0F0)             \
  X(RCC, APB4ENR, 0x0F4)             \
  X(PWR, CSR1, 0x04)                 \
  X(PWR, CR3, 0x0C)                  \
  X(PWR, D3CR, 0x18)                 \
  X(FLASH, ACR, 0x000)               \
  X(SYSCFG, CCCSR, 0x020)            \
  CHIP_GPIO_PORT_REGISTERS(X, A)     \
  CHIP_GPIO_PORT_REGISTERS(X, B)     \
  CHIP_GPIO_PORT_REGISTERS(X, C)     \
  CHIP_GPIO_PORT_REGISTERS(X, D)     \
  CHIP_GPIO_PORT_REGISTERS(X, E)     \
  X(USART1, CR1, 0x00)               \
  X(USART1, CR2, 0x04)               \
  X(USART1, CR3, 0x08)               \
  X(USART1, BRR, 0x0C)               \
  X(USART1, ISR, 0x1C)               \
  X(USART1, ICR, 0x20)               \
  X(USART1, RDR, 0x24)               \
  X(USART1, TDR, 0x28)               \
  X(USART1, PRESC, 0x2C)             \
  X(TIM3, CR1, 0x00)                 \
  X(TIM3, DIER, 0x0C)                \
  X(TIM3, SR, 0x10)                  \
  X(TIM3, EGR, 0x14)                 \
  X(TIM3, CNT, 0x24)                 \
  X(TIM3, PSC, 0x28)                 \
  X(TIM3, ARR, 0x2C)                 \
  X(SPI2, CR1, 0x00)                 \
  X(SPI2, CR2, 0x04)                 \
  X(SPI2, CFG1, 0x08)                \
  X(SPI2, CFG2, 0x0C)                \
  X(SPI2, IER, 0x10)                 \
  X(SPI2, SR, 0x14)                  \
  X(SPI2, IFCR, 0x18)                \
  X(SPI2, TXDR, 0x20)                \
  X(SPI2, RXDR, 0x30)

// Rows work as in the peripheral list, with bases from CHIP_CORE_UNITS. The NVIC rows give just
// the start of each bank; NVIC_ISER(), NVIC_ICER() and NVIC_IPR() step on from there.
#define CHIP_CORE_REGISTERS(X) \
  X(SysTick, CTRL, 0x00)       \
  X(SysTick, LOAD, 0x04)       \
  X(SysTick, VAL, 0x08)        \
  X(SysTick, CALIB, 0x0C)      \
  X(NVIC, ISER0, 0x000)        \
  X(NVIC, ICER0, 0x080)        \
  X(NVIC, ISPR0, 0x100)        \
  X(NVIC, ICPR0, 0x180)        \
  X(NVIC, IPR0, 0x300)         \
  X(SCB, CPUID, 0x000)         \
  X(SCB, ICSR, 0x004)          \
  X(SCB, VTOR, 0x008)          \
  X(SCB, AIRCR, 0x00C)         \
  X(SCB, CCR, 0x014)           \
  X(SCB, SHPR1, 0x018)         \
  X(SCB, SHPR2, 0x01C)         \
  X(SCB, SHPR3, 0x020)         \
  X(SCB, SHCSR, 0x024)         \
  X(SCB, CCSIDR, 0x080)        \
  X(SCB, CSSELR, 0x084)        \
  X(SCB, CPACR, 0x088)         \
  X(SCB, ICIALLU, 0x250)       \
  X(SCB, DCISW, 0x260)         \
  X(SCB, CACR, 0x29C)          \
  X(CoreDebug, DEMCR, 0x00C)   \
  X(DWT, CTRL, 0x000)          \
  X(DWT, CYCCNT, 0x004)        \
  X(DWT, LAR, 0xFB0)

namespace chip::reg {

// BASE_unit: the unit's base address.
#define CHIP_DEFINE_BASE(unit, address) inline constexpr Addr BASE_##unit = address;
// The bases come first because the register addresses below are sums that refer to them.
CHIP_PERIPHERAL_UNITS(CHIP_DEFINE_BASE)
CHIP_CORE_UNITS(CHIP_DEFINE_BASE)
#undef CHIP_DEFINE_BASE

namespace offset {
#define CHIP_DEFINE_OFFSET(unit, name, off) inline constexpr Addr unit##_##name = off;
// The nested namespace lets an offset share its name with the address: offset::GPIOB_ODR is 0x14,
// GPIOB_ODR is 0x58020414.
CHIP_PERIPHERAL_REGISTERS(CHIP_DEFINE_OFFSET)
CHIP_CORE_REGISTERS(CHIP_DEFINE_OFFSET)
#undef CHIP_DEFINE_OFFSET
}  // namespace offset

#define CHIP_DEFINE_REGISTER(unit, name, off) inline constexpr Addr unit##_##name = BASE_##unit + (off);
CHIP_PERIPHERAL_REGISTERS(CHIP_DEFINE_REGISTER)
CHIP_CORE_REGISTERS(CHIP_DEFINE_REGISTER)
#undef CHIP_DEFINE_REGISTER

// The NVIC's banks are arrays of words (one bit per line) and of bytes
// (one priority per line).
inline constexpr Addr NVIC_ISER(unsigned irq) { return NVIC_ISER0 + 4 * (irq >> 5); }
inline constexpr Addr NVIC_ICER(unsigned irq) { return NVIC_ICER0 + 4 * (irq >> 5); }
inline constexpr Addr NVIC_IPR(unsigned irq) { return NVIC_IPR0 + irq; }
// Priority byte of system exception `exception` (4..15) in SHPR1..3.
inline constexpr Addr SCB_SHPR_BYTE(unsigned exception) { return SCB_SHPR1 + (exception - 4); }

// GPIO registers as offsets from a port's base (the same for every port).
inline constexpr Addr GPIO_MODER = offset::GPIOA_MODER;
inline constexpr Addr GPIO_OTYPER = offset::GPIOA_OTYPER;
inline constexpr Addr GPIO_OSPEEDR = offset::GPIOA_OSPEEDR;
inline constexpr Addr GPIO_PUPDR = offset::GPIOA_PUPDR;
inline constexpr Addr GPIO_IDR = offset::GPIOA_IDR;
inline constexpr Addr GPIO_ODR = offset::GPIOA_ODR;
// The low half sets pins and the high half resets them; zero bits change nothing. One write can
// therefore move several pins at once, with no read-modify-write of ODR that an interrupt could
// split.
inline constexpr Addr GPIO_BSRR = offset::GPIOA_BSRR;
inline constexpr Addr GPIO_AFRL = offset::GPIOA_AFRL;
// Four bits per pin, with pins 0 to 7 in AFRL and 8 to 15 here, so pin 13 has bits 20 to 23.
inline constexpr Addr GPIO_AFRH = offset::GPIOA_AFRH;

}  // namespace chip::reg

namespace chip {

// A field given as its mask: the value v placed in it, and the value read from it.
constexpr std::uint32_t field_value(std::uint32_t mask, std::uint32_t v) {
  // The mask's lowest set bit gives the shift, so the mask must be contiguous and not zero: for
  // zero the shift would be 32, which is undefined. RCC_PLLCKSELR_DIVM1 with v = 5 gives 0x50.
  // Bits of v that do not fit are dropped silently: 64 in that six-bit field becomes 0.
  return (v << std::countr_zero(mask)) & mask;
}
constexpr std::uint32_t field_of(std::uint32_t mask, std::uint32_t word) {
  // Masking before the shift removes the neighbouring fields: 0x50 read through
  // RCC_PLLCKSELR_DIVM1 gives 5 again.
  return (word & mask) >> std::countr_zero(mask);
}

}  // namespace chip

// ---- RCC ------------------------------------------------------------------
#define RCC_CR_HSION (1U << 0)
#define RCC_CR_HSIRDY (1U << 2)
#define RCC_CR_HSIDIV (3U << 3)
#define RCC_CR_CSION (1U << 7)
#define RCC_CR_CSIRDY (1U << 8)
#define RCC_CR_HSEON (1U << 16)
#define RCC_CR_HSERDY (1U << 17)
#define RCC_CR_HSEBYP (1U << 18)
#define RCC_CR_HSECSSON (1U << 19)
#define RCC_CR_PLL1ON (1U << 24)
// Set by the hardware once the PLL has locked; wait for it before choosing the PLL as system
// clock. The PLL's dividers may be changed only while it is off.
#define RCC_CR_PLL1RDY (1U << 25)
#define RCC_CR_PLL2ON (1U << 26)
#define RCC_CR_PLL3ON (1U << 28)
#define RCC_CFGR_SW (7U << 0)
// The clock actually in use, in the same codes as SW but three bits higher. Compare the two
// through chip::field_of(): code 3 reads here as 0x18.
#define RCC_CFGR_SWS (7U << 3)
#define RCC_D1CFGR_HPRE (0xFU << 0)
#define RCC_D1CFGR_D1PPRE (7U << 4)
#define RCC_D1CFGR_D1CPRE (0xFU << 8)
#define RCC_D2CFGR_D2PPRE1 (7U << 4)
#define RCC_D2CFGR_D2PPRE2 (7U << 8)
#define RCC_D3CFGR_D3PPRE (7U << 4)
#define RCC_PLLCKSELR_PLLSRC (3U << 0)
#define RCC_PLLCKSELR_DIVM1 (0x3FU << 4)
#define RCC_PLLCFGR_PLL1FRACEN (1U << 0)
#define RCC_PLLCFGR_PLL1VCOSEL (1U << 1)
#define RCC_PLLCFGR_PLL1RGE (3U << 2)
#define RCC_PLLCFGR_DIVP1EN (1U << 16)
#define RCC_PLLCFGR_DIVQ1EN (1U << 17)
#define RCC_PLLCFGR_DIVR1EN (1U << 18)
// The PLL1DIVR fields hold the factor minus one: a multiplier of 160 is stored as 159, a divider
// of 2 as 1. DIVM1 in PLLCKSELR holds its divider as it is.
#define RCC_PLL1DIVR_DIVN1 (0x1FFU << 0)
#define RCC_PLL1DIVR_DIVP1 (0x7FU << 9)
#define RCC_PLL1DIVR_DIVQ1 (0x7FU << 16)
#define RCC_PLL1DIVR_DIVR1 (0x7FU << 24)
#define RCC_PLL1FRACR_FRACN1 (0x1FFFU << 3)
#define RCC_D2CCIP1R_SPI123SEL (7U << 12)
#define RCC_D2CCIP2R_USART16SEL (7U << 3)

// ---- PWR, FLASH, SYSCFG ---------------------------------------------------------
#define PWR_CR3_SCUEN (1U << 2)
#define PWR_CSR1_ACTVOSRDY (1U << 13)
#define PWR_D3CR_VOSRDY (1U << 13)
#define PWR_D3CR_VOS (3U << 14)
// Wait states must go up before the bus clock is raised, and come down only after it is lowered,
// or the flash is read too fast.
#define FLASH_ACR_LATENCY (0xFU << 0)
#define FLASH_ACR_WRHIGHFREQ (3U << 4)
#define SYSCFG_CCCSR_EN (1U << 0)
#define SYSCFG_CCCSR_READY (1U << 8)

// ---- USART ------------------------------------------------------------------------
#define USART_CR1_UE (1U << 0)
#define USART_CR1_RE (1U << 2)
#define USART_CR1_TE (1U << 3)
#define USART_CR1_RXNEIE (1U << 5)
#define USART_CR1_PEIE (1U << 8)
#define USART_CR1_PS (1U << 9)
#define USART_CR1_PCE (1U << 10)
// Word length is split between M0 here and M1 at bit 28. The parity bit counts as part of the
// word, so eight data bits with parity need the nine-bit setting, M0 = 1 and M1 = 0.
#define USART_CR1_M0 (1U << 12)
#define USART_CR1_OVER8 (1U << 15)
#define USART_CR1_M1 (1U << 28)
#define USART_CR1_FIFOEN (1U << 29)
#define USART_CR2_STOP (3U << 12)
#define USART_CR3_EIE (1U << 0)
#define USART_CR3_RTSE (1U << 8)
#define USART_CR3_CTSE (1U << 9)
#define USART_CR3_ONEBIT (1U << 11)
#define USART_BRR_BRR (0xFFFFU << 0)
#define USART_ISR_PE (1U << 0)
#define USART_ISR_FE (1U << 1)
#define USART_ISR_NE (1U << 2)
#define USART_ISR_ORE (1U << 3)
#define USART_ISR_RXNE (1U << 5)
#define USART_ISR_TC (1U << 6)
// TXE says that the next byte can be written, while TC says that the last one has left the line;
// wait for TC before switching the transmitter off.
#define USART_ISR_TXE (1U << 7)
#define USART_ICR_PECF (1U << 0)
#define USART_ICR_FECF (1U << 1)
#define USART_ICR_NCF (1U << 2)
// The ICR bits sit where their ISR flags do and clear them by writing 1. An overrun left set keeps
// the interrupt pending while RXNEIE is on, even after the data was read.
#define USART_ICR_ORECF (1U << 3)
// Nine bits wide: with parity on, the received parity bit arrives above the data and has to be
// masked off.
#define USART_RDR_RDR (0x1FFU << 0)
#define USART_PRESC_PRESCALER (0xFU << 0)

// ---- TIM ----------------------------------------------------------------------------
#define TIM_CR1_CEN (1U << 0)
#define TIM_CR1_URS (1U << 2)
#define TIM_CR1_DIR (1U << 4)
#define TIM_CR1_CMS (3U << 5)
#define TIM_CR1_ARPE (1U << 7)
#define TIM_CR1_CKD (3U << 8)
#define TIM_DIER_UIE (1U << 0)
// Cleared by writing 0, unlike the USART's flags, and writing 1 has no effect.
#define TIM_SR_UIF (1U << 0)
// Forces an update, which loads a new prescaler at once instead of at the next overflow. It also
// sets UIF unless URS is set.
#define TIM_EGR_UG (1U << 0)
#define TIM_CNT_CNT (0xFFFFU << 0)
// PSC and ARR both count from zero: the clock is divided by PSC + 1 and the period is ARR + 1
// counts.
#define TIM_PSC_PSC (0xFFFFU << 0)
#define TIM_ARR_ARR (0xFFFFU << 0)

// ---- SPI ------------------------------------------------------------------------------
#define SPI_CR1_SPE (1U << 0)
#define SPI_CR1_MASRX (1U << 8)
#define SPI_CR1_CSTART (1U << 9)
// With software select (SSM) this bit stands in for the select pin; a master needs it high, or it
// sees a mode fault.
#define SPI_CR1_SSI (1U << 12)
// Zero means a transfer without a set end, which stays open between exchanges.
#define SPI_CR2_TSIZE (0xFFFFU << 0)
#define SPI_CFG1_DSIZE (0x1FU << 0)
#define SPI_CFG1_FTHLV (0xFU << 5)
#define SPI_CFG1_CRCSIZE (0x1FU << 16)
#define SPI_CFG1_CRCEN (1U << 22)
// Divides the kernel clock by 2 to the power of MBR + 1, so 1 means a quarter. DSIZE and CRCSIZE
// hold the number of bits minus one, 7 for a byte.
#define SPI_CFG1_MBR (7U << 28)
#define SPI_CFG2_COMM (3U << 17)
#define SPI_CFG2_MASTER (1U << 22)
#define SPI_CFG2_CPHA (1U << 24)
#define SPI_CFG2_CPOL (1U << 25)
#define SPI_CFG2_SSM (1U << 26)
// Keeps the unit's pins driven while SPE is off, so that the clock line does not float when the
// unit is set up again.
#define SPI_CFG2_AFCNTR (1U << 31)
#define SPI_SR_RXP (1U << 0)
#define SPI_SR_TXP (1U << 1)
#define SPI_SR_EOT (1U << 3)
#define SPI_SR_TXTF (1U << 4)
#define SPI_SR_OVR (1U << 6)
#define SPI_SR_MODF (1U << 9)
#define SPI_SR_TXC (1U << 12)
#define SPI_IFCR_EOTC (1U << 3)
#define SPI_IFCR_TXTFC (1U << 4)
#define SPI_IFCR_OVRC (1U << 6)
#define SPI_IFCR_MODFC (1U << 9)
#define SPI_IFCR_SUSPC (1U << 11)

// ---- Cortex-M7 core ---------------------------------------------------------------------
#define SysTick_CTRL_ENABLE (1U << 0)
#define SysTick_CTRL_TICKINT (1U << 1)
#define SysTick_CTRL_CLKSOURCE (1U << 2)
// Reading CTRL clears this flag, so a polling loop must use the value it read and not read again.
#define SysTick_CTRL_COUNTFLAG (1U << 16)
// Only 24 bits, and the period is the value plus one: 1 ms at 64 MHz needs 63999.
#define SysTick_LOAD_RELOAD (0xFFFFFFU << 0)
#define SysTick_VAL_CURRENT (0xFFFFFFU << 0)
#define SCB_AIRCR_SYSRESETREQ (1U << 2)
#define SCB_AIRCR_PRIGROUP (7U << 8)
// A write to AIRCR without the right key here is ignored. The key does not read back as written,
// so a read-modify-write has to replace this field.
#define SCB_AIRCR_VECTKEY (0xFFFFU << 16)
#define SCB_CCR_DC (1U << 16)
#define SCB_CCR_IC (1U << 17)
#define SCB_CCSIDR_LINESIZE (7U << 0)
#define SCB_CCSIDR_ASSOCIATIVITY (0x3FFU << 3)
// Sets and ways are stored minus one, so a loop over the cache counts from the field's value down
// to zero inclusive. The fields describe the cache that CSSELR selects.
#define SCB_CCSIDR_NUMSETS (0x7FFFU << 13)
#define SCB_CPACR_CP10 (3U << 20)
// CP10 and CP11 together control the floating-point unit and must be given the same value.
#define SCB_CPACR_CP11 (3U << 22)
#define SCB_CACR_FORCEWT (1U << 2)
// Has to be set before the DWT's cycle counter is used, since it enables that unit.
#define CoreDebug_DEMCR_TRCENA (1U << 24)
#define DWT_CTRL_CYCCNTENA (1U << 0)
