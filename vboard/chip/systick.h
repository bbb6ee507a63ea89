// SysTick: a 24-bit down-counter of processor cycles (or of the external
// reference, processor clock / 8, when CLKSOURCE = 0). Evaluated lazily from
// an anchor, so polling it costs nothing but the arithmetic.
#pragma once

#include <cstdint>

#include "context.h"

namespace vboard {

class SysTick {
 public:
  explicit SysTick(Context& ctx) : ctx_(ctx) {}
  std::uint32_t read(std::uint32_t off, bool side_effects);
  void write(std::uint32_t off, std::uint32_t value, std::uint32_t mask);
  Ticks next_event() const;
  // Brings COUNTFLAG and the exception request up to `now`; returns true
  // when the counter reached 0 with TICKINT set.
  bool advance(Ticks now);

 private:
  std::uint64_t count_at(Ticks t) const;  // counter clocks since power-on
  std::uint32_t value_at(std::uint64_t count) const;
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
  // The last value computed, so that polling within one period needs no division.
  mutable std::uint64_t memo_count_ = 0;
  mutable std::uint32_t memo_val_ = 0;
  mutable bool memo_valid_ = false;
};

}  // namespace vboard
