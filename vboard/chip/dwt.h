// The data watchpoint and trace unit's cycle counter (DWT at 0xE0001000):
// CYCCNT counts processor cycles while DEMCR.TRCENA and DWT_CTRL.CYCCNTENA
// are both set. The Cortex-M7 implements the CoreSight software lock: writes
// are ignored until DWT_LAR has been written with its key.
#pragma once

#include <cstdint>

#include "context.h"

namespace vboard {

namespace dwt {
inline constexpr std::uint32_t kCtrl = 0x000, kCyccnt = 0x004, kLar = 0xFB0, kLsr = 0xFB4;
inline constexpr std::uint32_t kCyccntEna = 1U << 0;
inline constexpr std::uint32_t kCyccntAddress = 0xE0001000 + kCyccnt;
inline constexpr std::uint32_t kUnlockKey = 0xC5ACCE55;
// Four comparators, no trace packets, cycle counter present (NOCYCCNT = 0).
inline constexpr std::uint32_t kCtrlReset = 0x40000000;
}  // namespace dwt

class Dwt {
 public:
  explicit Dwt(Context& ctx) : ctx_(ctx) {}
  // The paced links read CYCCNT between most of their pin writes: that read
  // stays inline in the bus's access path.
  [[gnu::always_inline]] std::uint32_t read(std::uint32_t off) const {
    return off == dwt::kCyccnt ? cyccnt() : read_other(off);
  }
  void write(std::uint32_t off, std::uint32_t value, std::uint32_t mask);
  // DEMCR.TRCENA, which lives in the core's debug block, powers the unit.
  void set_trace_enabled(bool on);

  bool counting() const { return trace_enabled_ && (ctrl_ & dwt::kCyccntEna); }
  // CYCCNT when the processor's cycles reach `cycles`, while counting.
  std::uint32_t count_at(std::uint64_t cycles) const {
    return base_ + static_cast<std::uint32_t>(cycles - base_cycles_);
  }

 private:
  [[gnu::always_inline]] std::uint32_t cyccnt() const {
    if (!counting()) return base_;
    return base_ + static_cast<std::uint32_t>(ctx_.cpu.cycles_at(ctx_.now) - base_cycles_);
  }
  [[gnu::noinline]] std::uint32_t read_other(std::uint32_t off) const;
  // Freezes the count at its current value and restarts it from there under
  // the settings that follow.
  template <typename Change>
  void rebase(Change change);

  Context& ctx_;
  std::uint32_t ctrl_ = dwt::kCtrlReset;
  bool locked_ = true;
  bool trace_enabled_ = false;
  // While counting: CYCCNT = base_ + cycles since base_cycles_ (mod 2^32).
  std::uint32_t base_ = 0;
  std::uint64_t base_cycles_ = 0;
};

}  // namespace vboard
