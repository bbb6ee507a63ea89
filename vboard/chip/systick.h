// SysTick: a 24-bit down-counter of processor cycles (or of the external
// reference, processor clock / 8, when CLKSOURCE = 0). Evaluated lazily from
// an anchor, so polling it costs nothing but the arithmetic.
#pragma once

#include <cstdint>

#include "context.h"

namespace vboard {

namespace systick {
inline constexpr std::uint32_t kEnable = 1, kTickInt = 2, kClkSource = 4, kCountFlag = 1U << 16;
inline constexpr std::uint32_t kCtrl = 0x0, kLoad = 0x4, kVal = 0x8, kCalib = 0xC;
}  // namespace systick

class SysTick {
 public:
  explicit SysTick(Context& ctx) : ctx_(ctx) {}
  [[gnu::always_inline]] std::uint32_t read(std::uint32_t off, bool side_effects) {
    if (off == systick::kVal) return val_at(ctx_.now);
    return read_other(off, side_effects);
  }
  // VAL as a read at tick `t` sees it, with nothing due before `t`.
  [[gnu::always_inline]] std::uint32_t val_at(Ticks t) const { return value_at(count_at(t)); }
  // VAL as reads at rising ticks from `from` on see it, while nothing of
  // the counter's set-up changes (the board's every-poll wait, up to the
  // next event): val_at(), with the branches that cannot change as the
  // count rises taken once. Past the first zero, at a power-of-two clock,
  // a reading is the remembered period's value less the counts since.
  class RisingReads {
   public:
    RisingReads(const SysTick& s, Ticks from)
        : s_(s),
          steady_((s.ctrl_ & systick::kEnable) && s.zero_pending_ && s.load_ != 0 && s.ctx_.cpu.shift() >= 0 &&
                  s.count_at(from) >= s.first_zero_),
          base_cycles_(s.ctx_.cpu.base_cycles()),
          base_tick_(s.ctx_.cpu.base_tick()),
          shift_(s.ctx_.cpu.shift()),
          count_shift_((s.ctrl_ & systick::kClkSource) ? 0 : 3) {}
    std::uint32_t at(Ticks t) const {
      if (!steady_) return s_.val_at(t);
      const std::uint64_t n = (base_cycles_ + ((t - base_tick_) >> shift_)) >> count_shift_;
      if (n - s_.memo_count_ < s_.memo_val_) return static_cast<std::uint32_t>(s_.memo_val_ - (n - s_.memo_count_));
      return s_.value_at(n);
    }

   private:
    const SysTick& s_;
    bool steady_;
    std::uint64_t base_cycles_;
    Ticks base_tick_;
    int shift_, count_shift_;
  };
  void write(std::uint32_t off, std::uint32_t value, std::uint32_t mask);
  Ticks next_event() const;
  // Brings COUNTFLAG and the exception request up to `now`; returns true
  // when the counter reached 0 with TICKINT set.
  bool advance(Ticks now);

  // For the board's declared waits, which work out when a poll of VAL
  // would first see something new: counter clocks since power-on at `t`,
  // the first tick at which that count reaches `count`, and the first
  // count after `count` at which the value rises to the reload (kNoRise
  // when it never does: stopped, or LOAD 0). Below that count the value
  // falls by one a clock.
  static constexpr std::uint64_t kNoRise = ~std::uint64_t{0};
  [[gnu::always_inline]] std::uint64_t count_at(Ticks t) const;
  Ticks tick_of_count(std::uint64_t count) const;
  std::uint64_t next_rise_after(std::uint64_t count) const;

 private:
  std::uint32_t read_other(std::uint32_t off, bool side_effects);
  std::uint32_t value_at(std::uint64_t count) const;
  std::uint32_t value_outside_memo(std::uint64_t count) const;
  std::uint64_t zeros_up_to(std::uint64_t count) const;
  void reanchor();

  Context& ctx_;
  std::uint32_t ctrl_ = 0;  // ENABLE, TICKINT, CLKSOURCE (COUNTFLAG kept apart)
  std::uint32_t load_ = 0;
  bool countflag_ = false;
  // While enabled: the counter held anchor_val_ at count anchor_.
  std::uint64_t anchor_ = 0;
  std::uint32_t anchor_val_ = 0;
  std::uint64_t first_zero_ = 0;  // count of the first 1 -> 0 step after the anchor
  bool zero_pending_ = false;     // first_zero_ is meaningful
  std::uint64_t seen_ = 0;        // count up to which zeros have been taken into account
  std::uint32_t frozen_val_ = 0;  // value while disabled
  // The last value computed, so that polling within one period needs no
  // division: it holds for counts memo_count_ .. memo_count_ + memo_val_ - 1
  // (memo_val_ 0: nothing remembered).
  mutable std::uint64_t memo_count_ = 0;
  mutable std::uint32_t memo_val_ = 0;
};

// Polling VAL is the busy-wait delays' loop: these two stay inline.
inline std::uint64_t SysTick::count_at(Ticks t) const {
  const std::uint64_t c = ctx_.cpu.cycles_at(t);
  return (ctrl_ & systick::kClkSource) ? c : c / 8;
}

inline std::uint32_t SysTick::value_at(std::uint64_t count) const {
  // A value is remembered only while the settings it came from hold (every
  // write forgets it), and counts only grow: within its period it is the
  // answer, with one comparison (a count before memo_count_ wraps the
  // difference).
  if (count - memo_count_ < memo_val_) [[likely]]
    return static_cast<std::uint32_t>(memo_val_ - (count - memo_count_));
  return value_outside_memo(count);
}

}  // namespace vboard
