#include "systick.h"

namespace vboard {
using namespace systick;

// Zeros happen at first_zero_ + k * (load_ + 1); with LOAD = 0 the counter
// stays at 0 after the first one and raises nothing more.
std::uint64_t SysTick::zeros_up_to(std::uint64_t count) const {
  if (!zero_pending_ || count < first_zero_) return 0;
  if (load_ == 0) return 1;
  return (count - first_zero_) / (static_cast<std::uint64_t>(load_) + 1) + 1;
}

std::uint32_t SysTick::value_outside_memo(std::uint64_t count) const {
  if (!(ctrl_ & kEnable)) return frozen_val_;
  if (!zero_pending_) return 0;
  if (count < first_zero_) {
    // Before the first zero: counting down from the anchor value, or (anchor
    // value 0) reloading on the first clock.
    const std::uint64_t e = count - anchor_;
    if (anchor_val_ > 0) return static_cast<std::uint32_t>(anchor_val_ - e);
    return e == 0 ? 0 : static_cast<std::uint32_t>(load_ - (e - 1));
  }
  if (load_ == 0) return 0;
  const std::uint64_t m = (count - first_zero_) % (static_cast<std::uint64_t>(load_) + 1);
  memo_count_ = count;
  memo_val_ = m == 0 ? 0 : static_cast<std::uint32_t>(load_ + 1 - m);
  return memo_val_;
}

void SysTick::reanchor() {
  memo_val_ = 0;
  if (!(ctrl_ & kEnable)) return;
  anchor_ = count_at(ctx_.now);
  seen_ = anchor_;
  if (anchor_val_ > 0) {
    first_zero_ = anchor_ + anchor_val_;
    zero_pending_ = true;
  } else if (load_ > 0) {
    first_zero_ = anchor_ + 1 + load_;
    zero_pending_ = true;
  } else {
    zero_pending_ = false;
  }
  ctx_.events_moved();
}

Ticks SysTick::next_event() const {
  if (!(ctrl_ & kEnable) || !(ctrl_ & kTickInt) || !zero_pending_) return kNever;
  std::uint64_t next;
  if (seen_ < first_zero_) {
    next = first_zero_;
  } else {
    if (load_ == 0) return kNever;
    const std::uint64_t p = static_cast<std::uint64_t>(load_) + 1;
    next = first_zero_ + ((seen_ - first_zero_) / p + 1) * p;
  }
  const std::uint64_t cycles = (ctrl_ & kClkSource) ? next : next * 8;
  return ctx_.cpu.tick_of(cycles);
}

Ticks SysTick::tick_of_count(std::uint64_t count) const {
  return ctx_.cpu.tick_of((ctrl_ & kClkSource) ? count : count * 8);
}

// The value rises at first_zero_ + 1 + j * (LOAD + 1); from an anchor value
// of 0 the first rise is the clock right after the anchor.
std::uint64_t SysTick::next_rise_after(std::uint64_t count) const {
  if (!(ctrl_ & kEnable) || !zero_pending_ || load_ == 0) return kNoRise;
  const std::uint64_t p = static_cast<std::uint64_t>(load_) + 1;
  const std::uint64_t first = first_zero_ + 1 - (anchor_val_ == 0 ? p : 0);
  if (count < first) return first;
  return first + ((count - first) / p + 1) * p;
}

bool SysTick::advance(Ticks now) {
  if (!(ctrl_ & kEnable)) return false;
  const std::uint64_t c = count_at(now);
  if (c <= seen_) return false;
  const std::uint64_t n = zeros_up_to(c) - zeros_up_to(seen_);
  seen_ = c;
  if (n == 0) return false;
  countflag_ = true;
  return ctrl_ & kTickInt;
}

std::uint32_t SysTick::read_other(std::uint32_t off, bool side_effects) {
  switch (off) {
    case kCtrl: {
      advance(ctx_.now);
      const std::uint32_t v = ctrl_ | (countflag_ ? kCountFlag : 0);
      if (side_effects) countflag_ = false;
      return v;
    }
    case kLoad: return load_;
    case kCalib: return 0x40000000;  // no exact 10 ms value (SKEW), reference present
    default: return 0;
  }
}

void SysTick::write(std::uint32_t off, std::uint32_t value, std::uint32_t mask) {
  // Bring flags up to date and freeze the current value before changing anything.
  advance(ctx_.now);
  const std::uint32_t current = value_at(count_at(ctx_.now));
  switch (off) {
    case kCtrl: {
      const std::uint32_t n = merge(ctrl_, value, mask) & 7;
      ctrl_ = n;
      memo_val_ = 0;
      frozen_val_ = current;
      anchor_val_ = current;
      if (!(n & kEnable)) break;
      reanchor();
      break;
    }
    case kLoad:
      load_ = merge(load_, value, mask) & 0xFFFFFF;
      anchor_val_ = current;
      frozen_val_ = current;
      reanchor();
      break;
    case kVal:
      // Any write clears the counter and COUNTFLAG; the next clock reloads.
      countflag_ = false;
      anchor_val_ = 0;
      frozen_val_ = 0;
      reanchor();
      break;
    default: break;
  }
  ctx_.events_moved();
}

}  // namespace vboard
