// Register accesses of the tests, through the firmware's own accessor.
#pragma once

#include <cstdint>

#include "reg.h"
#include "vboard/virtual_board.h"

namespace test_regs {
// No board is passed in: the access reaches the Board the test has constructed, and costs it time
// and one counted access.
inline std::uint32_t r32(std::uint32_t a) { return chip::read32(a); }
inline void w32(std::uint32_t a, std::uint32_t v) { chip::write32(a, v); }
inline void w8(std::uint32_t a, std::uint8_t v) { chip::write8(a, v); }
inline std::uint8_t r8(std::uint32_t a) { return chip::read8(a); }

constexpr std::uint32_t RCC = 0x58024400, PWR = 0x58024800, FLASH_ACR = 0x52002000;
constexpr std::uint32_t RCC_CR = RCC + 0x00, RCC_CFGR = RCC + 0x10, RCC_D1CFGR = RCC + 0x18,
                        RCC_D2CFGR = RCC + 0x1C, RCC_D3CFGR = RCC + 0x20, RCC_PLLCKSELR = RCC + 0x28,
                        RCC_PLLCFGR = RCC + 0x2C, RCC_PLL1DIVR = RCC + 0x30, RCC_AHB4ENR = RCC + 0xE0,
                        RCC_APB1LENR = RCC + 0xE8, RCC_APB2ENR = RCC + 0xF0, RCC_APB4ENR = RCC + 0xF4;
constexpr std::uint32_t PWR_CR3 = PWR + 0x0C, PWR_CSR1 = PWR + 0x04, PWR_D3CR = PWR + 0x18;
constexpr std::uint32_t SYST_CSR = 0xE000E010, SYST_RVR = 0xE000E014, SYST_CVR = 0xE000E018;

// Bounded, so a flag that never comes up ends in false after limit tries instead of hanging the
// test.
template <typename F>
inline bool poll(F ready, int limit = 1'000'000) {
  for (int i = 0; i < limit; ++i)
    if (ready()) return true;
  return false;
}

// The register sequence of the board's clock set-up: 25 MHz HSE, PLL1
// M/N/P/Q, CPU 400 MHz, AHB /2, APB /2 /2 /2 /4, flash 2 wait states.
inline void program_clock_tree(unsigned n = 160, unsigned m = 5, unsigned p = 2, unsigned q = 4) {
  w32(PWR_CR3, r32(PWR_CR3) & ~4U);
  w32(PWR_D3CR, 0xC000);
  poll([] { return r32(PWR_D3CR) & (1U << 13); });
  w32(RCC_CR, r32(RCC_CR) | (1U << 16));
  poll([] { return r32(RCC_CR) & (1U << 17); });
  w32(RCC_PLLCKSELR, 0x02020002 | (m << 4));
  w32(RCC_PLLCFGR, 0x01FF0008);
  // Each field holds its divider less one: n = 160 is stored as 159, p = 2 as 1. With m = 5, 25
  // MHz / 5 * 160 / 2 gives 400 MHz.
  w32(RCC_PLL1DIVR, (n - 1) | ((p - 1) << 9) | ((q - 1) << 16) | (1U << 24));
  // Switched on only after its dividers are written, since the hardware takes them only while the
  // PLL is off.
  w32(RCC_CR, r32(RCC_CR) | (1U << 24));
  poll([] { return r32(RCC_CR) & (1U << 25); });
  // Wait states and bus dividers go in before the switch to the PLL, so neither flash nor buses
  // are overclocked.
  w32(FLASH_ACR, 0x22);
  w32(RCC_D1CFGR, 0x48);
  w32(RCC_D2CFGR, 0x440);
  w32(RCC_D3CFGR, 0x50);
  w32(RCC_CFGR, 3);
  poll([] { return ((r32(RCC_CFGR) >> 3) & 7) == 3; });
}

// Plain writes, not read-modify-write: enable bits set earlier in these four registers are lost.
inline void enable_clocks() {
  w32(RCC_AHB4ENR, 0x1F);
  w32(RCC_APB1LENR, (1U << 1) | (1U << 14));
  w32(RCC_APB2ENR, 1U << 4);
  w32(RCC_APB4ENR, 1U << 1);
}

}  // namespace test_regs
