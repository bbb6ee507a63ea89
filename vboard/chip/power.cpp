/*
 * Models the supply, voltage scale, flash latency and compensation cell registers that clock
 * set-up code works through. Readiness is not kept as a stored bit: a write records the time at
 * which the unit will be ready, and read() compares that with the simulated time. Such writes also
 * call events_moved(), since next_event() then has a new answer. The wait-state lookup is a plain
 * function that touches none of these registers.
 */
#include "power.h"

#include "costs.h"
#include "rcc.h"

namespace vboard {
namespace {
constexpr std::uint32_t kCr3 = 0x0C, kCsr1 = 0x04, kD3cr = 0x18;
constexpr std::uint32_t kVosRdy = 1U << 13;
}  // namespace

int Pwr::vos() const {
  // The field counts the other way round from the scale: code 3 is scale 1, code 1 is scale 3.
  switch (vos_field_) {
    case 3: return 1;
    case 2: return 2;
    default: return 3;
  }
}

std::uint32_t Pwr::read(std::uint32_t off) const {
  const bool vos_ready = ctx_.now >= vos_ready_at_;
  switch (off) {
    case kCr3: return cr3_;
    case kCsr1: {
      // ACTVOS follows the requested scale once the regulator has settled.
      std::uint32_t v = 0;
      if (supply_valid_ && vos_ready) v |= kVosRdy;
      // Until the regulator settles this shows code 1, the reset scale, whatever was requested.
      v |= (vos_ready ? vos_field_ : 1U) << 14;
      return v;
    }
    case kD3cr: return (vos_field_ << 14) | (vos_ready ? kVosRdy : 0);
    default: return regs_[off / 4];
  }
}

void Pwr::write(std::uint32_t off, std::uint32_t value, std::uint32_t mask) {
  switch (off) {
    case kCr3: {
      const std::uint32_t v = merge(cr3_, value, mask);
      // Only a write that reaches the low byte concerns the supply. The first one locks it, valid
      // or not; a later one is reported only if it would change the byte.
      if (mask & 0xFF) {
        if (cr3_locked_) {
          if ((v & 0xFF) != (cr3_ & 0xFF))
            ctx_.diagnostic("pwr", "CR3 supply configuration written twice (locked after the first write)");
        } else {
          cr3_locked_ = true;
          // Exactly one of LDO and bypass must supply the core.
          const bool ldo = v & 2, bypass = v & 1;
          // A low byte of 2 (LDO alone) is valid; 3 (both) and 0 (neither) are not.
          supply_valid_ = ldo != bypass;
          if (!supply_valid_) ctx_.diagnostic("pwr", "CR3 written with an invalid supply configuration");
          cr3_ = (cr3_ & ~0xFFU) | (v & 0x07);
        }
      }
      // These upper bits stay writable after the lock.
      cr3_ = (cr3_ & 0xFF) | (v & 0x03000300);
      return;
    }
    case kD3cr: {
      const std::uint32_t v = merge(vos_field_ << 14, value, mask);
      const std::uint32_t vos = (v >> 14) & 3;
      if (vos == 0) {
        ctx_.diagnostic("pwr", "D3CR.VOS written with the reserved code 0");
        return;
      }
      if (!cr3_locked_) ctx_.diagnostic("pwr", "voltage scale changed before the supply configuration");
      // Writing the scale already requested does not restart the settling time.
      if (vos != vos_field_) {
        vos_field_ = vos;
        vos_ready_at_ = ctx_.now + costs::kVosSettle;
        ctx_.events_moved();
      }
      return;
    }
    case kCsr1: return;  // read-only
    default: regs_[off / 4] = merge(regs_[off / 4], value, mask); return;
  }
}

unsigned flash_wait_states_needed(std::uint64_t axi_hz, int vos) {
  // Upper AXI clock bound (MHz) of each wait-state count, per voltage scale;
  // the bound is compared with (clock - 1) / 1 MHz, so 200 MHz counts as 199.
  static constexpr unsigned kVos1[] = {70, 140, 210, 225};
  static constexpr unsigned kVos2[] = {55, 110, 165, 225};
  static constexpr unsigned kVos3[] = {45, 90, 135, 180, 225};
  // At 200 MHz the result is 2 wait states at scale 1, 3 at scale 2 and 4 at scale 3.
  const std::uint64_t mhz = axi_hz == 0 ? 0 : (axi_hz - 1) / 1'000'000;
  const unsigned* table = vos == 1 ? kVos1 : vos == 2 ? kVos2 : kVos3;
  const unsigned rows = vos == 3 ? 5 : 4;
  for (unsigned ws = 0; ws < rows; ++ws)
    if (mhz < table[ws]) return ws;
  return rows;
}

void Flash::write(std::uint32_t off, std::uint32_t value, std::uint32_t mask) {
  // Both offsets reach the same register, so a write through one is read back through the other.
  if (off == 0 || off == 0x100) {
    acr_ = merge(acr_, value, mask) & 0x3F;
    return;
  }
  regs_[off / 4] = merge(regs_[off / 4], value, mask);
}

std::uint32_t Syscfg::read(std::uint32_t off) const {
  if (off == 0x20) {
    std::uint32_t v = regs_[off / 4] & 0x10003;
    if ((v & 1) && rcc_.csi_ready() && ctx_.now >= ready_at_) v |= 1U << 8;
    return v;
  }
  return regs_[off / 4];
}

void Syscfg::write(std::uint32_t off, std::uint32_t value, std::uint32_t mask) {
  std::uint32_t& r = regs_[off / 4];
  const std::uint32_t v = merge(r, value, mask);
  if (off == 0x20) {
    // The cell becomes ready a while after EN, and only while CSI runs.
    if ((v & 1) && !(r & 1)) ready_at_ = ctx_.now + costs::kCompensationCell;
    // Switching the cell off also withdraws its pending event.
    if (!(v & 1)) ready_at_ = kNever;
    ctx_.events_moved();
    // The ready flag is masked out here because read() works it out.
    r = v & 0x10003;
    return;
  }
  if (off == 0x24) return;  // CCVR is read-only
  r = v;
}

}  // namespace vboard
