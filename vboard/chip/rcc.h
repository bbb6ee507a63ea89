// RCC: oscillators, PLL1, the system clock switch, bus prescalers, kernel
// clock selections and peripheral clock enables. Derives every clock the
// other models use from what the firmware programmed.
#pragma once

#include <array>
#include <cstdint>

#include "context.h"
#include "registers/regs.h"

namespace vboard {

namespace rcc {
// Register offsets, from the chip layer's one register list.
namespace offset = chip::reg::offset;
inline constexpr std::uint32_t CR = offset::RCC_CR, CFGR = offset::RCC_CFGR, D1CFGR = offset::RCC_D1CFGR,
                               D2CFGR = offset::RCC_D2CFGR, D3CFGR = offset::RCC_D3CFGR,
                               PLLCKSELR = offset::RCC_PLLCKSELR, PLLCFGR = offset::RCC_PLLCFGR,
                               PLL1DIVR = offset::RCC_PLL1DIVR, PLL1FRACR = offset::RCC_PLL1FRACR,
                               D2CCIP1R = offset::RCC_D2CCIP1R, D2CCIP2R = offset::RCC_D2CCIP2R,
                               AHB4ENR = offset::RCC_AHB4ENR, APB1LENR = offset::RCC_APB1LENR,
                               APB2ENR = offset::RCC_APB2ENR, APB4ENR = offset::RCC_APB4ENR;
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
