/*
 * Models an up-counting timer without ticking it: the count is worked out on demand from an
 * anchor, a known count at a known time. next_event() gives the time of the coming overflow, and
 * advance() carries out the overflows due, reloads the active prescaler and limit, and moves the
 * anchor. Register writes first advance to the present, then re-anchor if they affect the running
 * count. The interrupt line follows from the flag and its enable bit.
 */
#include "timer.h"

namespace vboard {
namespace {
constexpr std::uint32_t kCr1 = 0x00, kDier = 0x0C, kSr = 0x10, kEgr = 0x14, kCnt = 0x24,
                        kPsc = 0x28, kArr = 0x2C;
constexpr std::uint32_t kCen = 1, kUdis = 2, kUrs = 4, kOpm = 8, kArpe = 0x80;
constexpr std::uint32_t kUif = 1;
}  // namespace

std::uint64_t Timer::counts_since_anchor(Ticks t) const {
  // Counter clocks = timer clocks / (PSC + 1).
  return periods_in(t - anchor_t_, hz_) / (static_cast<std::uint64_t>(psc_active_) + 1);
}

std::uint32_t Timer::cnt_at(Ticks t) const {
  if (!counting()) return stopped_cnt_;
  const std::uint64_t period = static_cast<std::uint64_t>(arr_active_) + 1;
  const std::uint64_t c = anchor_cnt_ + counts_since_anchor(t);
  // With ARR 99 and an anchor count of 65520, the wrap is 16 clocks away, so 20 clocks later the
  // count is (20 - 16) % 100 = 4.
  if (anchor_cnt_ > arr_active_) {
    // CNT above ARR counts up to 0xFFFF and wraps before meeting ARR.
    const std::uint64_t to_wrap = 0x10000 - anchor_cnt_;
    const std::uint64_t e = counts_since_anchor(t);
    if (e < to_wrap) return static_cast<std::uint32_t>(anchor_cnt_ + e);
    return static_cast<std::uint32_t>((e - to_wrap) % period);
  }
  return static_cast<std::uint32_t>(c % period);
}

void Timer::anchor(Ticks t, std::uint32_t cnt) {
  anchor_t_ = t;
  anchor_cnt_ = cnt;
  // Kept equal to the anchor so that cnt_at() gives the same count whether the timer runs or has
  // just been stopped.
  stopped_cnt_ = cnt;
  ctx_.events_moved();
}

Ticks Timer::next_event() const {
  if (!counting()) return kNever;
  // Counter clocks from the anchor until CNT passes ARR back to 0.
  const std::uint64_t to_update = anchor_cnt_ > arr_active_ ? 0x10000 - anchor_cnt_
                                                             : static_cast<std::uint64_t>(arr_active_) + 1 - anchor_cnt_;
  // PSC 63 and ARR 999 from count 0 give 1000 * 64 = 64000 timer clocks, which is 1 ms at 64 MHz.
  const std::uint64_t timer_clocks = to_update * (static_cast<std::uint64_t>(psc_active_) + 1);
  const Ticks d = ticks_for(timer_clocks, hz_);
  return d == kNever ? kNever : anchor_t_ + d;
}

void Timer::update_event(bool from_ug) {
  psc_active_ = psc_;
  arr_active_ = arr_;
  // With URS set, a software update reloads the shadows without raising UIF; an overflow raises it
  // either way.
  if (!from_ug || !(cr1_ & kUrs)) sr_ |= kUif;
}

void Timer::advance(Ticks now) {
  bool changed = false;
  for (Ticks t = next_event(); t <= now; t = next_event()) {
    // Overflow: CNT back to 0, shadows loaded, UIF set (unless UDIS).
    if (!(cr1_ & kUdis)) update_event(false);
    anchor(t, 0);
    if (cr1_ & kOpm) {
      cr1_ &= ~kCen;
      stopped_cnt_ = 0;
    }
    changed = true;
    // Later periods are all alike: skip to the last one due.
    if (counting() && psc_active_ == psc_ && arr_active_ == arr_) {
      const Ticks period = next_event() - anchor_t_;
      if (period != 0 && now - anchor_t_ >= period) {
        // With the anchor at 5000, a period of 1000 and now at 8500, skip is 3 and the anchor
        // lands on 8000. UIF needs no repeat, as the first overflow has dealt with it.
        const std::uint64_t skip = (now - anchor_t_) / period;
        anchor(anchor_t_ + skip * period, 0);
      }
    }
  }
  if (changed) update_line();
}

void Timer::clock_changing(Ticks now) {
  advance(now);
  // Fixes the count at the old rate; clock_changed() must come after, or the elapsed time would be
  // converted with the new one.
  const std::uint32_t cnt = cnt_at(now);
  anchor(now, cnt);
}

void Timer::clock_changed(Ticks) {
  hz_ = ctx_.clocks.tim_apb1;
  ctx_.events_moved();
}

void Timer::update_line() { ctx_.irq_line(kIrq, (dier_ & 1) && (sr_ & kUif)); }

std::uint32_t Timer::read(std::uint32_t off) {
  switch (off) {
    case kCr1: return cr1_;
    case kDier: return dier_;
    case kSr: return sr_;
    case kEgr: return 0;
    case kCnt: return cnt_at(ctx_.now);
    case kPsc: return psc_;
    case kArr: return arr_;
    default: return other_[off / 4];
  }
}

void Timer::write(std::uint32_t off, std::uint32_t value, std::uint32_t mask) {
  const Ticks now = ctx_.now;
  advance(now);
  switch (off) {
    case kCr1: {
      const std::uint32_t n = merge(cr1_, value, mask) & 0xF9F;
      // Sampled before CR1 changes, because cnt_at() depends on the enable bit.
      const std::uint32_t cnt = cnt_at(now);
      cr1_ = n;
      anchor(now, cnt);
      break;
    }
    case kDier: dier_ = merge(dier_, value, mask) & 0x5F5F; break;
    case kSr: {
      // Flags are cleared by writing 0; writing 1 leaves them as they are.
      const std::uint32_t v = value | ~mask;
      sr_ &= v;
      break;
    }
    case kEgr:
      if ((value & mask) & 1) {  // UG: counter and prescaler restart
        if (!(cr1_ & kUdis)) update_event(true);
        anchor(now, 0);
      }
      break;
    case kCnt: anchor(now, merge(cnt_at(now), value, mask) & 0xFFFF); break;
    case kPsc: psc_ = merge(psc_, value, mask) & 0xFFFF; break;  // loaded at the next update
    case kArr: {
      // Taken under the old limit, since cnt_at() reduces by it. A lower ARR may leave the count
      // above the limit, which then runs to 0xFFFF first.
      const std::uint32_t cnt = cnt_at(now);
      arr_ = merge(arr_, value, mask) & 0xFFFF;
      if (!(cr1_ & kArpe)) arr_active_ = arr_;
      anchor(now, cnt);
      break;
    }
    default: other_[off / 4] = merge(other_[off / 4], value, mask); break;
  }
  update_line();
}

}  // namespace vboard
