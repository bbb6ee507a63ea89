// PWR (supply configuration, voltage scaling), FLASH access control and
// the SYSCFG I/O compensation cell: the units the clock set-up waits on.
#pragma once

#include <array>
#include <cstdint>

#include "context.h"

namespace vboard {

class Rcc;

class Pwr {
 public:
  explicit Pwr(Context& ctx) : ctx_(ctx) {}
  std::uint32_t read(std::uint32_t off) const;
  void write(std::uint32_t off, std::uint32_t value, std::uint32_t mask);
  // Voltage scale in force: 1 (fastest) .. 3 (reset).
  int vos() const;
  // When VOSRDY returns, while it is still to come: a poll on it is then
  // idle polling up to an event like any other.
  Ticks next_event() const { return vos_ready_at_ > ctx_.now ? vos_ready_at_ : kNever; }

 private:
  Context& ctx_;
  std::array<std::uint32_t, 256> regs_{};
  std::uint32_t cr3_ = 0x00000006;
  bool cr3_locked_ = false;
  bool supply_valid_ = false;
  std::uint32_t vos_field_ = 1;  // D3CR.VOS: 01 = scale 3
  Ticks vos_ready_at_ = 0;
};

class Flash {
 public:
  std::uint32_t read(std::uint32_t off) const { return off == 0 || off == 0x100 ? acr_ : regs_[off / 4]; }
  void write(std::uint32_t off, std::uint32_t value, std::uint32_t mask);
  unsigned latency() const { return acr_ & 0xF; }

 private:
  std::uint32_t acr_ = 0x37;
  std::array<std::uint32_t, 256> regs_{};
};

// Wait states the flash needs at an AXI clock and voltage scale (0 when
// the clock is beyond every row of the table).
unsigned flash_wait_states_needed(std::uint64_t axi_hz, int vos);

class Syscfg {
 public:
  Syscfg(Context& ctx, const Rcc& rcc) : ctx_(ctx), rcc_(rcc) {}
  std::uint32_t read(std::uint32_t off) const;
  void write(std::uint32_t off, std::uint32_t value, std::uint32_t mask);
  // When the compensation cell's time is up, while it is still to come.
  Ticks next_event() const { return ready_at_ != kNever && ready_at_ > ctx_.now ? ready_at_ : kNever; }

 private:
  Context& ctx_;
  const Rcc& rcc_;
  std::array<std::uint32_t, 256> regs_{};
  Ticks ready_at_ = kNever;
};

}  // namespace vboard
