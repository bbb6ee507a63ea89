// The processor's own units in the system control space: the NVIC, the
// system control block (vector table offset, reset request, priorities of
// the system exceptions, cache control and maintenance) and the exception
// state the board uses to take interrupts.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "address_map.h"
#include "context.h"
#include "vboard/virtual_board.h"
#include "vectors.h"

namespace vboard {

inline constexpr int kExceptionCount = 1 + static_cast<int>(kVectorHandlers);  // 0 = thread, 1 = Reset ... 165 = IRQ 149
inline constexpr int kIrqCount = 150;
inline constexpr int kThreadPriority = 256;

class CoreUnit {
 public:
  explicit CoreUnit(Context& ctx);
  // Offsets within 0xE000E000..0xE000EFFF (SysTick excluded).
  std::uint32_t read(std::uint32_t off) const;
  void write(std::uint32_t off, std::uint32_t value, std::uint32_t mask);

  void pend(int exception);
  void set_line(int irq, bool level);
  // The exception to take now (pre-empting what runs and below
  // mask_priority, the processor's PRIMASK/BASEPRI), or 0.
  int next_to_take(int mask_priority);
  void enter(int exception);
  void leave(int exception);
  int active_exception() const { return stack_.empty() ? 0 : stack_.back(); }
  int nesting() const { return static_cast<int>(stack_.size()); }
  bool maybe_pending() const { return dirty_; }

  // For tests and the summary.
  int priority_of(int exception) const;  // group priority (lower pre-empts)
  bool pending(int exception) const { return pending_[exception]; }
  int deepest_nesting() const { return deepest_; }
  int execution_priority() const;
  int group_mask() const { return static_cast<int>((0xFFU << (prigroup_ + 1)) & 0xFF); }
  void record_fault(const FaultStatus& status);

 private:
  bool write_nvic(std::uint32_t off, std::uint32_t value, std::uint32_t mask);
  void write_scb(std::uint32_t off, std::uint32_t value, std::uint32_t mask);
  int raw_priority(int exception) const;
  bool enabled(int exception) const;
  std::uint32_t icsr() const;
  int best_pending() const;

  Context& ctx_;
  std::bitset<kExceptionCount> pending_, active_, irq_enabled_, line_;
  std::array<std::uint8_t, kExceptionCount> prio_{};  // IPR bytes (IRQs) and SHPR bytes
  std::vector<int> stack_;
  int deepest_ = 0;
  bool dirty_ = false;
  std::uint32_t prigroup_ = 0;
  std::uint32_t cfsr_ = 0, hfsr_ = 0, mmfar_ = 0, bfar_ = 0;
  std::uint32_t vtor_ = kBootAddress, scr_ = 0, ccr_ = 0x200, shcsr_ = 0, cpacr_ = 0, csselr_ = 0, cacr_ = 0;
  std::array<std::uint32_t, 1024> plain_{};
  bool icache_invalidated_ = false;
  std::bitset<512> dcache_lines_invalidated_;  // 128 sets x 4 ways
};

}  // namespace vboard
