/*
 * Keeps the processor core's exception state and answers the registers of its private peripheral
 * region. Pending, active, enabled and line states are indexed by exception number, interrupt i
 * being 16 + i. Register writes and interrupt lines pend exceptions; next_to_take chooses one that
 * may preempt, enter puts it on the stack of running handlers and leave takes it off. The dirty_
 * flag ties these together: a change that could make an exception takeable must set it, or
 * next_to_take goes on answering 0 without searching.
 */
#include "core.h"

#include <algorithm>

#include "vboard/virtual_board.h"

namespace vboard {
namespace {
// Offsets from the start of the system control space, 0xE000E000.
constexpr std::uint32_t kIctr = 0x004, kIser = 0x100, kIcer = 0x180, kIspr = 0x200,
                        kIcpr = 0x280, kIabr = 0x300, kIpr = 0x400, kCpuid = 0xD00,
                        kIcsr = 0xD04, kVtor = 0xD08, kAircr = 0xD0C, kScr = 0xD10,
                        kCcr = 0xD14, kShpr1 = 0xD18, kShcsr = 0xD24, kClidr = 0xD78,
                        kCtr = 0xD7C, kCcsidr = 0xD80, kCsselr = 0xD84, kCpacr = 0xD88,
                        kStir = 0xF00, kIciallu = 0xF50, kDcisw = 0xF60, kCacr = 0xF9C;
constexpr std::uint32_t kCcrDc = 1U << 16, kCcrIc = 1U << 17;
// The fields hold sets - 1 from bit 13, ways - 1 from bit 3 and log2(words per line) - 2 in bits 0
// to 2: here 127, 3 and 1. The DCISW decoding in write_scb relies on the same geometry.
constexpr std::uint32_t kDcacheCcsidr = 0x000FE019;  // 128 sets, 4 ways, 32-byte lines
constexpr std::uint32_t kIcacheCcsidr = 0x001FE009;  // 256 sets, 2 ways, 32-byte lines
constexpr std::uint32_t kMpuCtrl = 0xD94;
constexpr std::uint32_t kCfsr = 0xD28, kHfsr = 0xD2C, kMmfar = 0xD34, kBfar = 0xD38;
constexpr std::uint32_t kCfsrMmarValid = 1U << 7, kCfsrBfarValid = 1U << 15;
constexpr int kSysTick = 15, kPendSv = 14, kNmi = 2;
}  // namespace

CoreUnit::CoreUnit(Context& ctx) : ctx_(ctx) {}

// Interrupts follow their enable bits. Of the system exceptions, NMI, HardFault, SVCall, PendSV
// and SysTick count as enabled; a pending bit on another one is passed over by best_pending.
bool CoreUnit::enabled(int n) const {
  if (n >= 16) return irq_enabled_[n];
  return n == kNmi || n == 11 || n == kPendSv || n == kSysTick || n == 3;
}

// Reset, NMI and HardFault have fixed negative priorities, ahead of whatever the priority bytes
// hold. Lower numbers are more urgent.
int CoreUnit::raw_priority(int n) const {
  if (n == 1) return -3;
  if (n == kNmi) return -2;
  if (n == 3) return -1;
  return prio_[n];
}

// The part of the priority that decides preemption; the subpriority bits are cleared. With
// prigroup_ 4 the mask is 0xE0, so 0x70 and 0x60 both give 0x60 and neither preempts the other.
// With 7 the mask is 0 and all configurable priorities are equal.
int CoreUnit::priority_of(int n) const {
  const int p = raw_priority(n);
  if (p < 0) return p;
  return p & static_cast<int>((0xFFU << (prigroup_ + 1)) & 0xFF);
}

// Takes the minimum over the whole stack, not just the innermost handler, because a priority may
// be rewritten while its handler is active.
int CoreUnit::execution_priority() const {
  int best = kThreadPriority;
  for (int n : stack_) best = std::min(best, priority_of(n));
  return best;
}

// Compares full priorities, subpriority included, so of 0x70 and 0x60 in one group 0x60 goes
// first. The strict comparison over ascending numbers gives a tie to the lower number. Returns 0
// when no enabled exception is pending.
int CoreUnit::best_pending() const {
  int best = 0, best_p = 1000;
  // Only the pending ones, in the order of their numbers (a few of some 160).
  for (std::size_t i = pending_._Find_first(); i < pending_.size(); i = pending_._Find_next(i)) {
    const int n = static_cast<int>(i);
    if (n == 0 || !enabled(n)) continue;
    const int p = raw_priority(n);
    if (p < best_p) {
      best = n;
      best_p = p;
    }
  }
  return best;
}

void CoreUnit::pend(int n) {
  if (!pending_[n]) {
    pending_[n] = true;
    dirty_ = true;
  }
}

// A falling line does not withdraw what is already pending. The stored level is used again by
// leave and by writes to ICPR.
void CoreUnit::set_line(int irq, bool level) {
  const int n = 16 + irq;
  line_[n] = level;
  // A level interrupt pends while its line is high, except while it runs.
  if (level && !active_[n]) pend(n);
}

// Returns the exception to enter now, or 0. Equal priority never preempts: with mask_priority
// 0x50, a pending 0x50 waits and a 0x40 is taken if no running handler is as urgent. When only the
// mask stands in the way dirty_ stays set, since opening the mask does not pass through this
// class.
int CoreUnit::next_to_take(int mask_priority) {
  if (!dirty_) return 0;
  const int n = best_pending();
  const int p = n ? priority_of(n) : 0;
  if (n == 0 || p >= execution_priority()) {
    dirty_ = false;  // asked again once something is pended or returns
    return 0;
  }
  if (p >= mask_priority) return 0;  // masked: asked again until the mask opens
  dirty_ = false;
  return n;
}

// Status bits accumulate until software clears them; an address register is replaced only when the
// new fault marks its address valid.
void CoreUnit::record_fault(const FaultStatus& s) {
  cfsr_ |= s.cfsr;
  hfsr_ |= s.hfsr;
  if (s.cfsr & kCfsrMmarValid) mmfar_ = s.mmfar;
  if (s.cfsr & kCfsrBfarValid) bfar_ = s.bfar;
}

void CoreUnit::enter(int n) {
  // Cleared on entry, so that a new pend during the handler is remembered and runs it once more.
  pending_[n] = false;
  active_[n] = true;
  stack_.push_back(n);
  deepest_ = std::max(deepest_, nesting());
  dirty_ = true;
}

void CoreUnit::leave(int n) {
  active_[n] = false;
  if (!stack_.empty() && stack_.back() == n) stack_.pop_back();
  // A line still high pends its interrupt again, so a handler that did not quiet its source is run
  // again.
  if (n >= 16 && line_[n]) pending_[n] = true;
  dirty_ = true;
}

std::uint32_t CoreUnit::icsr() const {
  std::uint32_t v = static_cast<std::uint32_t>(active_exception()) & 0x1FF;
  if (stack_.size() <= 1) v |= 1U << 11;  // RETTOBASE
  v |= (static_cast<std::uint32_t>(best_pending()) & 0x1FF) << 12;
  bool irq_pending = false;
  // Counts disabled interrupts too, unlike the best_pending number above, which can therefore be 0
  // while bit 22 is set.
  for (int n = 16; n < kExceptionCount && !irq_pending; ++n) irq_pending = pending_[n];
  if (irq_pending) v |= 1U << 22;
  if (pending_[kSysTick]) v |= 1U << 26;
  if (pending_[kPendSv]) v |= 1U << 28;
  if (pending_[kNmi]) v |= 1U << 31;
  return v;
}

std::uint32_t CoreUnit::read(std::uint32_t off) const {
  // Gathers one 32-interrupt word: word 1, bit 3 is exception 51, interrupt 35. Positions beyond
  // the last exception read as 0.
  const auto bits32 = [](const std::bitset<kExceptionCount>& b, std::uint32_t word) {
    std::uint32_t v = 0;
    for (int i = 0; i < 32; ++i) {
      const int n = 16 + static_cast<int>(word) * 32 + i;
      if (n < kExceptionCount && b[n]) v |= 1U << i;
    }
    return v;
  };
  if (off >= kIser && off < kIser + 0x20) return bits32(irq_enabled_, (off - kIser) / 4);
  if (off >= kIcer && off < kIcer + 0x20) return bits32(irq_enabled_, (off - kIcer) / 4);
  if (off >= kIspr && off < kIspr + 0x20) return bits32(pending_, (off - kIspr) / 4);
  if (off >= kIcpr && off < kIcpr + 0x20) return bits32(pending_, (off - kIcpr) / 4);
  if (off >= kIabr && off < kIabr + 0x20) return bits32(active_, (off - kIabr) / 4);
  if (off >= kIpr && off < kIpr + 0xF0) {
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
      const std::uint32_t irq = off - kIpr + i;
      if (irq < kIrqCount) v |= static_cast<std::uint32_t>(prio_[16 + irq]) << (8 * i);
    }
    return v;
  }
  if (off >= kShpr1 && off < kShpr1 + 12) {
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
      // The bytes start at exception 4, so offset 0xD20 covers 12 to 15, with PendSV in bits 16 to
      // 23 and SysTick in bits 24 to 31.
      const std::uint32_t n = 4 + (off - kShpr1) + i;
      v |= static_cast<std::uint32_t>(prio_[n]) << (8 * i);
    }
    return v;
  }
  switch (off) {
    case kIctr: return 4;  // 5 groups of 32 lines
    case kCpuid: return 0x411FC271;
    case kIcsr: return icsr();
    case kVtor: return vtor_;
    // The key half reads back as 0xFA05, not the 0x05FA a write needs, so a read-modify-write must
    // put in the key.
    case kAircr: return 0xFA050000 | (prigroup_ << 8);
    case kScr: return scr_;
    case kCcr: return ccr_;
    case kShcsr: return shcsr_;
    case kCfsr: return cfsr_;
    case kHfsr: return hfsr_;
    case kMmfar: return mmfar_;
    case kBfar: return bfar_;
    case kClidr: return 0x09000003;
    case kCtr: return 0x8303C003;
    case kCcsidr: return (csselr_ & 1) ? kIcacheCcsidr : kDcacheCcsidr;
    case kCsselr: return csselr_;
    case kCpacr: return cpacr_;
    case kCacr: return cacr_;
    case kStir: return 0;
    default:
      if (off >= kIciallu && off <= 0xF78) return 0;  // maintenance operations are write-only
      return plain_[off / 4];
  }
}

void CoreUnit::write(std::uint32_t off, std::uint32_t value, std::uint32_t mask) {
  if (!write_nvic(off, value, mask)) write_scb(off, value, mask);
}

// The NVIC's set/clear bit arrays and the priority bytes (IPR and SHPR);
// false for any other offset.
bool CoreUnit::write_nvic(std::uint32_t off, std::uint32_t value, std::uint32_t mask) {
  // Bytes outside the access become zeros, which leave set and clear registers unchanged.
  const std::uint32_t v = value & mask;
  const auto for_bits = [&](std::uint32_t base, auto fn) {
    const std::uint32_t word = (off - base) / 4;
    for (int i = 0; i < 32; ++i) {
      const int n = 16 + static_cast<int>(word) * 32 + i;
      if ((v & (1U << i)) && n < kExceptionCount) fn(n);
    }
  };
  if (off >= kIser && off < kIser + 0x20) {
    for_bits(kIser, [&](int n) { irq_enabled_[n] = true; });
    dirty_ = true;
    return true;
  }
  if (off >= kIcer && off < kIcer + 0x20) {
    for_bits(kIcer, [&](int n) { irq_enabled_[n] = false; });
    return true;
  }
  if (off >= kIspr && off < kIspr + 0x20) {
    for_bits(kIspr, [&](int n) { pend(n); });
    return true;
  }
  if (off >= kIcpr && off < kIcpr + 0x20) {
    for_bits(kIcpr, [&](int n) {
      // The bit is cleared first so that pend sees a change and sets dirty_; a line still high
      // cannot be cleared away.
      pending_[n] = false;
      if (line_[n] && !active_[n]) pend(n);
    });
    return true;
  }
  if (off >= kIabr && off < kIabr + 0x20) return true;  // read-only
  const auto write_bytes = [&](std::uint32_t first_exception, std::uint32_t limit) {
    for (std::uint32_t i = 0; i < 4; ++i) {
      // Skips bytes the access did not touch. A byte store of 0xF5 to 0xD22 arrives with mask
      // 0x00FF0000, so only exception 14 changes, to 0xF0.
      if (!((mask >> (8 * i)) & 0xFF)) continue;
      const std::uint32_t n = first_exception + i;
      // Four priority bits are implemented: the low nibble reads as 0.
      if (n < limit) prio_[n] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xF0);
    }
    dirty_ = true;
  };
  if (off >= kIpr && off < kIpr + 0xF0) {
    write_bytes(16 + (off - kIpr), kExceptionCount);
    return true;
  }
  if (off >= kShpr1 && off < kShpr1 + 12) {
    write_bytes(4 + (off - kShpr1), 16);
    return true;
  }
  return false;
}

// The system control block, the cache maintenance operations and the rest
// of the private peripheral region.
void CoreUnit::write_scb(std::uint32_t off, std::uint32_t value, std::uint32_t mask) {
  const std::uint32_t v = value & mask;
  switch (off) {
    case kIcsr:
      if (v & (1U << 26)) pend(kSysTick);
      // Clearing comes after setting, so a write with both bits leaves the exception not pending.
      if (v & (1U << 25)) pending_[kSysTick] = false;
      if (v & (1U << 28)) pend(kPendSv);
      if (v & (1U << 27)) pending_[kPendSv] = false;
      if (v & (1U << 31)) pend(kNmi);
      return;
    case kVtor: vtor_ = merge(vtor_, value, mask) & 0xFFFFFF80; return;
    case kAircr: {
      // Both upper byte lanes must be written with the key, so a halfword store to the low half
      // changes nothing.
      if ((mask & 0xFFFF0000) != 0xFFFF0000 || (value >> 16) != 0x05FA) {
        ctx_.diagnostic("scb", "AIRCR written without VECTKEY (ignored)");
        return;
      }
      prigroup_ = (value >> 8) & 7;
      dirty_ = true;
      // The exception leaves through the register write, so the store that asks for a reset does
      // not return to its caller.
      if (value & (1U << 2)) throw ResetRequested{};
      return;
    }
    case kScr: scr_ = merge(scr_, value, mask) & 0x16; return;
    case kCcr: {
      const std::uint32_t n = merge(ccr_, value, mask) & 0x7031B;
      // Checked only when the enable bit goes from 0 to 1; the diagnostic does not stop the cache
      // bit from being set.
      if ((n & kCcrIc) && !(ccr_ & kCcrIc) && !icache_invalidated_)
        ctx_.diagnostic("scb", "I-cache enabled without invalidating it first");
      if ((n & kCcrDc) && !(ccr_ & kCcrDc) && !dcache_lines_invalidated_.all())
        ctx_.diagnostic("scb", "D-cache enabled without invalidating every set and way");
      ccr_ = n;
      return;
    }
    case kShcsr: shcsr_ = merge(shcsr_, value, mask); return;
    case kCfsr: cfsr_ &= ~v; return;  // write one to clear
    case kHfsr: hfsr_ &= ~v; return;
    case kMmfar: mmfar_ = merge(mmfar_, value, mask); return;
    case kBfar: bfar_ = merge(bfar_, value, mask); return;
    case kCsselr: csselr_ = merge(csselr_, value, mask) & 0xF; return;
    case kCpacr: cpacr_ = merge(cpacr_, value, mask) & 0x00F00000; return;
    case kCacr: cacr_ = merge(cacr_, value, mask) & 0x7; return;
    case kMpuCtrl:
      // No program sets up the MPU; the default memory map's rules hold.
      if (v & 1) ctx_.diagnostic("mpu", "MPU enabled: its regions are not modelled (default memory map in force)");
      plain_[off / 4] = merge(plain_[off / 4], value, mask);
      return;
    case kStir: {
      const std::uint32_t irq = v & 0x1FF;
      if (irq < kIrqCount) pend(16 + static_cast<int>(irq));
      return;
    }
    case kIciallu: icache_invalidated_ = true; return;
    case kDcisw: {
      // Set in bits 5 to 11, way in bits 30 and 31: 0x80000060 is way 2, set 3, entry 259. Each of
      // the 512 entries must be marked before the D-cache is enabled, or CCR reports it.
      const std::uint32_t set = (v >> 5) & 0x7F, way = v >> 30;
      dcache_lines_invalidated_[way * 128 + set] = true;
      return;
    }
    case kCpuid: case kClidr: case kCtr: case kCcsidr: return;  // read-only
    default:
      if (off >= kIciallu && off <= 0xF78) return;  // other maintenance operations
      // Other registers are plain storage that read returns unchanged.
      plain_[off / 4] = merge(plain_[off / 4], value, mask);
      return;
  }
}

}  // namespace vboard
