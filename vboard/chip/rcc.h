// RCC: oscillators, PLL1, the system clock switch, bus prescalers, kernel
// clock selections and peripheral clock enables. Derives every clock the
// other models use from what the firmware programmed.
#pragma once

#include <array>
#include <cstdint>

#include "context.h"

namespace vboard {

namespace rcc {
inline constexpr std::uint32_t CR = 0x000, CFGR = 0x010, D1CFGR = 0x018, D2CFGR = 0x01C,
                               D3CFGR = 0x020, PLLCKSELR = 0x028, PLLCFGR = 0x02C,
                               PLL1DIVR = 0x030, PLL1FRACR = 0x034, D2CCIP1R = 0x050,
                               D2CCIP2R = 0x054, AHB4ENR = 0x0E0, APB1LENR = 0x0E8,
                               APB2ENR = 0x0F0, APB4ENR = 0x0F4;
inline constexpr std::uint64_t kHsiHz = 64'000'000, kCsiHz = 4'000'000, kHseHz = 25'000'000,
                               kLseHz = 32'768;
}  // namespace rcc

// Divider of an HPRE / D1CPRE code (4 bits): 0xxx /1, then 2,4,8,16,64,128,256,512.
unsigned hpre_divider(std::uint32_t code);
// Divider of a DxPPRE code (3 bits): 0xx /1, then 2,4,8,16.
unsigned ppre_divider(std::uint32_t code);

struct Pll1Dividers {
  unsigned n, p, q, r;
  bool p_allowed;  // P is 1 or even
};
// PLL1DIVR fields are stored minus one.
Pll1Dividers decode_pll1divr(std::uint32_t divr);

class Rcc {
 public:
  explicit Rcc(Context& ctx);
  std::uint32_t read(std::uint32_t off) const;
  void write(std::uint32_t off, std::uint32_t value, std::uint32_t mask);
  Ticks next_event() const;  // a clock switch waiting for its source
  void advance(Ticks now);

  bool hse_ready() const;
  bool csi_ready() const;
  bool pll1_ready() const;
  std::uint32_t reg(std::uint32_t off) const { return regs_[off / 4]; }

 private:
  std::uint32_t cr() const;
  bool source_ready(std::uint32_t sw) const;
  bool pll1_off() const;
  void try_switch();
  void update_clocks();
  // The registers with rules of their own; each takes the merged value.
  void write_cr(std::uint32_t v);
  void write_cfgr(std::uint32_t v);
  void write_pllckselr(std::uint32_t v);
  void write_pllcfgr(std::uint32_t v);
  void write_pll1divr(std::uint32_t v);

  Context& ctx_;
  std::array<std::uint32_t, 256> regs_{};
  std::uint32_t sws_ = 0;  // clock actually driving the system
  Ticks processed_ = 0;  // ready times up to here have been taken into account
  Ticks hsi_ready_at_ = 0, csi_ready_at_ = 0, hse_ready_at_ = kNever, pll1_ready_at_ = kNever,
        pll2_ready_at_ = kNever, pll3_ready_at_ = kNever;
};

}  // namespace vboard
