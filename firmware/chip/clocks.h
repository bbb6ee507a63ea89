// What the chip layer's operations share among themselves: the clock tree as
// the RCC registers program it, and the tick set-up. Not for drivers.
#pragma once

#include <cstdint>

namespace chip {

inline constexpr std::uint32_t kHseHz = 25'000'000;  // the board's external oscillator
inline constexpr std::uint32_t kHsiHz = 64'000'000;
inline constexpr std::uint32_t kCsiHz = 4'000'000;

// Frequencies derived from the registers as they are now.
std::uint32_t sysclk_hz();  // the selected system clock (before D1CPRE)
std::uint32_t cpu_hz();     // sysclk / D1CPRE
std::uint32_t hclk_hz();    // cpu / HPRE
std::uint32_t pclk2_hz();   // hclk / D2PPRE2

// Divider of an AHB prescaler code (HPRE, D1CPRE) and of an APB one (DxPPRE).
std::uint32_t ahb_divider(std::uint32_t code);
std::uint32_t apb_divider(std::uint32_t code);

// Programs SysTick for a 1 ms period at SystemCoreClock with the given
// priority and remembers the priority for later re-arming.
void tick_start(std::uint32_t priority);
std::uint32_t tick_priority();

// True once `timeout_ms` whole ticks have passed since `start`.
bool timed_out(std::uint32_t start, std::uint32_t timeout_ms);

}  // namespace chip
