/*
 * Keeps the cycle count as a base value plus the cycles run since a reference point, so that it
 * can be stopped, restarted or overwritten without ticking; rebase() moves both whenever a setting
 * changes.
 */
#include "dwt.h"

namespace vboard {

template <typename Change>
void Dwt::rebase(Change change) {
  // Must come before change(), while the old settings still apply. Writing 5 over a count of 100
  // leaves base_ at 5.
  base_ = cyccnt();
  change();
  base_cycles_ = ctx_.cpu.cycles_at(ctx_.now);
}

std::uint32_t Dwt::read_other(std::uint32_t off) const {
  switch (off) {
    case dwt::kCtrl: return ctrl_;
    case dwt::kLsr: return locked_ ? 0x3 : 0x1;  // lock implemented (and set)
    default: return 0;
  }
}

void Dwt::write(std::uint32_t off, std::uint32_t value, std::uint32_t mask) {
  if (off == dwt::kLar) {
    locked_ = (value & mask) != dwt::kUnlockKey;
    return;
  }
  if (locked_) {
    ctx_.diagnostic("dwt", "written while the software lock is set (write DWT_LAR first; ignored)");
    return;
  }
  switch (off) {
    case dwt::kCtrl:
      rebase([&] { ctrl_ = merge(ctrl_, value, mask & dwt::kCyccntEna); });
      break;
    case dwt::kCyccnt:
      rebase([&] { base_ = merge(base_, value, mask); });
      break;
    default: break;
  }
}

void Dwt::set_trace_enabled(bool on) {
  if (on != trace_enabled_) rebase([&] { trace_enabled_ = on; });
}

}  // namespace vboard
