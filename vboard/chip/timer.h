// TIM3 as an up-counting 16-bit timer with buffered prescaler, optionally
// buffered auto-reload, update events, UIF and the update interrupt.
#pragma once

#include <cstdint>

#include "context.h"

namespace vboard {

class Timer {
 public:
  static constexpr int kIrq = 29;
  explicit Timer(Context& ctx) : ctx_(ctx) {}
  std::uint32_t read(std::uint32_t off);
  void write(std::uint32_t off, std::uint32_t value, std::uint32_t mask);
  Ticks next_event() const;
  void advance(Ticks now);
  // The timer clock changed: counting so far used the old one.
  void clock_changing(Ticks now);
  void clock_changed(Ticks now);

 private:
  bool counting() const { return (cr1_ & 1) && arr_active_ != 0 && hz_ != 0; }
  std::uint64_t counts_since_anchor(Ticks t) const;  // counter clocks
  std::uint32_t cnt_at(Ticks t) const;
  void anchor(Ticks t, std::uint32_t cnt);
  void update_event(bool from_ug);
  void update_line();

  Context& ctx_;
  std::uint32_t cr1_ = 0, dier_ = 0, sr_ = 0, psc_ = 0, arr_ = 0xFFFF;
  std::uint32_t psc_active_ = 0, arr_active_ = 0xFFFF;
  std::uint64_t hz_ = 64'000'000;  // timer kernel clock
  // Counting: CNT was anchor_cnt_ at anchor_t_ with the prescaler counter at 0.
  Ticks anchor_t_ = 0;
  std::uint32_t anchor_cnt_ = 0;
  std::uint32_t stopped_cnt_ = 0;  // CNT while not counting
  std::uint32_t other_[256] = {};
};

}  // namespace vboard
