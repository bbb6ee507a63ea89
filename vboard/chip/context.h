// What every peripheral model sees of the board around it: virtual time,
// the clock tree as the RCC model derives it, interrupt lines and the
// diagnostics channel. The board (board.cpp) implements it.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "vboard/board.h"

namespace vboard {

inline constexpr Ticks kNever = std::numeric_limits<Ticks>::max();

// Frequencies in Hz of the clocks the models use, derived from the
// programmed tree (0 = clock not running).
struct Clocks {
  std::uint64_t sys = 64'000'000;
  std::uint64_t cpu = 64'000'000;
  std::uint64_t hclk = 64'000'000;
  std::uint64_t apb1 = 64'000'000;
  std::uint64_t apb2 = 64'000'000;
  std::uint64_t apb3 = 64'000'000;
  std::uint64_t apb4 = 64'000'000;
  std::uint64_t tim_apb1 = 64'000'000;  // TIM2..7, 12..14
  std::uint64_t tim_apb2 = 64'000'000;
  std::uint64_t pll1_p = 0, pll1_q = 0, pll1_r = 0;
  std::uint64_t spi123 = 0;             // SPI1/2/3 kernel clock
  std::uint64_t usart16 = 64'000'000;   // USART1/6 kernel clock
  friend bool operator==(const Clocks&, const Clocks&) = default;
};

// Ticks that n periods of a clock of hz last, rounded up (kNever when the clock stops).
inline Ticks ticks_for(std::uint64_t n, std::uint64_t hz) {
  if (hz == 0) return kNever;
  if (n <= 0xFFFFFFFFULL) return (n * kTicksPerSecond + hz - 1) / hz;  // fits in 64 bits
  const unsigned __int128 num = static_cast<unsigned __int128>(n) * kTicksPerSecond;
  return static_cast<Ticks>((num + hz - 1) / hz);
}

// Whole periods of a clock of hz that fit in `ticks`.
inline std::uint64_t periods_in(Ticks ticks, std::uint64_t hz) {
  if (hz != 0 && ticks <= ~std::uint64_t{0} / hz) return ticks * hz / kTicksPerSecond;
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(ticks) * hz / kTicksPerSecond);
}

// Processor cycles as a function of virtual time, continuous across changes
// of the processor clock.
class CycleClock {
 public:
  // SysTick and CYCCNT reads come here: the usual clocks' shift stays
  // inline in them, the rest does not.
  [[gnu::always_inline]] std::uint64_t cycles_at(Ticks t) const {
    if (cycle_shift_ >= 0) [[likely]] return base_cycles_ + ((t - base_t_) >> cycle_shift_);
    return cycles_at_other_clock(t);
  }
  [[gnu::noinline]] std::uint64_t cycles_at_other_clock(Ticks t) const {
    // Every clock of the usual tree is a whole number of ticks: divide by
    // that rather than going through 128-bit arithmetic on each read.
    if (ticks_per_cycle_) return base_cycles_ + (t - base_t_) / ticks_per_cycle_;
    return base_cycles_ + periods_in(t - base_t_, hz_);
  }
  // First tick at which cycles_at() reaches c. The paced links ask for
  // it before every pin write: the usual clocks' shift stays inline.
  [[gnu::always_inline]] Ticks tick_of(std::uint64_t c) const {
    if (c <= base_cycles_) return base_t_;
    if (cycle_shift_ >= 0) [[likely]] return base_t_ + ((c - base_cycles_) << cycle_shift_);
    return tick_of_other_clock(c);
  }
  [[gnu::noinline]] Ticks tick_of_other_clock(std::uint64_t c) const {
    const Ticks d = ticks_for(c - base_cycles_, hz_);
    return d == kNever ? kNever : base_t_ + d;
  }
  // Ticks that n cycles last from any point: whole ticks at the usual clocks.
  // The emulated core asks for both of these at every register access: the
  // usual clocks' shift stays inline there, the rest does not.
  [[gnu::always_inline]] Ticks ticks_for_cycles(std::uint64_t n) const {
    if (cycle_shift_ >= 0) [[likely]] return n << cycle_shift_;
    return ticks_for_cycles_other_clock(n);
  }
  [[gnu::noinline]] Ticks ticks_for_cycles_other_clock(std::uint64_t n) const {
    if (ticks_per_cycle_) return n * ticks_per_cycle_;
    return ticks_for(n, hz_);
  }
  // Whole cycles in a span of ticks.
  [[gnu::always_inline]] std::uint64_t cycles_in(Ticks d) const {
    if (cycle_shift_ >= 0) [[likely]] return d >> cycle_shift_;
    return cycles_in_other_clock(d);
  }
  [[gnu::noinline]] std::uint64_t cycles_in_other_clock(Ticks d) const {
    if (ticks_per_cycle_) return d / ticks_per_cycle_;
    return periods_in(d, hz_);
  }
  void set_hz(std::uint64_t hz, Ticks now) {
    base_cycles_ = cycles_at(now);
    base_t_ = now;
    hz_ = hz;
    ticks_per_cycle_ = hz != 0 && kTicksPerSecond % hz == 0 ? kTicksPerSecond / hz : 0;
    cycle_shift_ = ticks_per_cycle_ && (ticks_per_cycle_ & (ticks_per_cycle_ - 1)) == 0
                       ? __builtin_ctzll(ticks_per_cycle_) : -1;
  }
  std::uint64_t hz() const { return hz_; }
  // cycles_at(t) = base_cycles() + ((t - base_tick()) >> shift()) for t at
  // or after base_tick(), while shift() >= 0 (a power-of-two clock).
  int shift() const { return cycle_shift_; }
  std::uint64_t base_cycles() const { return base_cycles_; }
  Ticks base_tick() const { return base_t_; }

 private:
  std::uint64_t base_cycles_ = 0;
  Ticks base_t_ = 0;
  std::uint64_t hz_ = 64'000'000;
  std::uint64_t ticks_per_cycle_ = kTicksPerSecond / 64'000'000;
  int cycle_shift_ = -1;  // log2 of ticks_per_cycle_ when it is a power of two (8 at 400 MHz)
};

class Context {
 public:
  virtual ~Context() = default;
  Ticks now = 0;
  Clocks clocks;
  CycleClock cpu;
  // Set when a model's next event may have moved; the board then asks again.
  bool events_dirty = true;
  // The board looks at its models' events when `now` reaches this: their
  // earliest event, or 0 once one of them may have moved, so that an access
  // with nothing due costs one comparison.
  Ticks look_at = 0;
  void events_moved() {
    events_dirty = true;
    look_at = 0;
  }

  virtual void diagnostic(std::string_view kind, std::string_view detail) = 0;
  virtual void irq_line(int irq, bool level) = 0;
  virtual void set_clocks(const Clocks& c) = 0;
};

// Writes come with a byte-lane mask (a 16-bit store to offset 2 is value << 16,
// mask 0xFFFF0000) so that a model sees exactly the bytes the access touched.
inline std::uint32_t merge(std::uint32_t old, std::uint32_t value, std::uint32_t mask) {
  return (old & ~mask) | (value & mask);
}

}  // namespace vboard
