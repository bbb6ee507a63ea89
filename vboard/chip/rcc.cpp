/*
 * Models the clock controller: it stores the registers, works out status bits from the simulated
 * time and publishes the resulting clocks through the context. Switching on an oscillator or PLL
 * only records when it will be ready. next_event() gives the next of the ready times it tracks,
 * and advance() then redoes the clocks and completes a switch that was waiting. Register writes
 * that can alter a clock lead to update_clocks(), which derives the whole tree afresh. PLL1's
 * source, prescaler and dividers are held while it is on, and attempts to change them are
 * reported.
 */
#include "rcc.h"

#include <algorithm>

#include "costs.h"

namespace vboard {
namespace {

constexpr std::uint32_t kHsiOn = 1U << 0, kHsiRdy = 1U << 2, kHsiDivF = 1U << 5,
                        kCsiOn = 1U << 7, kCsiRdy = 1U << 8, kHsi48On = 1U << 12,
                        kHsi48Rdy = 1U << 13, kD1CkRdy = 1U << 14, kD2CkRdy = 1U << 15,
                        kHseOn = 1U << 16, kHseRdy = 1U << 17, kPll1On = 1U << 24,
                        kPll1Rdy = 1U << 25, kPll2On = 1U << 26, kPll2Rdy = 1U << 27,
                        kPll3On = 1U << 28, kPll3Rdy = 1U << 29;
// Bits of CR the firmware may write (the rest are status).
constexpr std::uint32_t kCrWritable = 0x1 | 0x2 | 0x18 | 0x80 | 0x200 | 0x1000 | 0x10000 |
                                      0x40000 | 0x80000 | kPll1On | kPll2On | kPll3On;

}  // namespace

// Codes 0 to 7 do not divide. The table has no 32: code 11 gives 16 and code 12 gives 64.
unsigned hpre_divider(std::uint32_t code) {
  static constexpr unsigned kDiv[8] = {2, 4, 8, 16, 64, 128, 256, 512};
  code &= 0xF;
  return code < 8 ? 1 : kDiv[code - 8];
}

// Codes 0 to 3 do not divide; 4 gives 2 and 7 gives 16.
unsigned ppre_divider(std::uint32_t code) {
  code &= 0x7;
  return code < 4 ? 1 : 1U << (code - 3);
}

// Each field holds its divider minus one. The reset value 0x01010280 decodes to N = 129 and P = Q
// = R = 2.
Pll1Dividers decode_pll1divr(std::uint32_t divr) {
  Pll1Dividers d{};
  d.n = (divr & 0x1FF) + 1;
  d.p = ((divr >> 9) & 0x7F) + 1;
  d.q = ((divr >> 16) & 0x7F) + 1;
  d.r = ((divr >> 24) & 0x7F) + 1;
  d.p_allowed = d.p == 1 || d.p % 2 == 0;
  return d;
}

Rcc::Rcc(Context& ctx) : ctx_(ctx) {
  regs_[rcc::CR / 4] = kHsiOn | 0x2 | kCsiOn;  // reset: HSION, HSIKERON, CSION
  regs_[rcc::PLLCKSELR / 4] = 0x02020200;
  regs_[rcc::PLLCFGR / 4] = 0x01FF0000;
  regs_[rcc::PLL1DIVR / 4] = 0x01010280;
  regs_[0x038 / 4] = 0x01010280;  // PLL2DIVR
  regs_[0x040 / 4] = 0x01010280;  // PLL3DIVR
  update_clocks();
}

bool Rcc::hse_ready() const { return (regs_[0] & kHseOn) && ctx_.now >= hse_ready_at_; }
bool Rcc::csi_ready() const { return (regs_[0] & kCsiOn) && ctx_.now >= csi_ready_at_; }
bool Rcc::pll1_ready() const { return (regs_[0] & kPll1On) && ctx_.now >= pll1_ready_at_; }

// Ready flags are built on each call and never taken from the stored word, so they turn on as time
// passes without any write.
std::uint32_t Rcc::cr() const {
  std::uint32_t v = regs_[0] & kCrWritable;
  const Ticks now = ctx_.now;
  if ((v & kHsiOn) && now >= hsi_ready_at_) v |= kHsiRdy | kHsiDivF;
  if (csi_ready()) v |= kCsiRdy;
  if (v & kHsi48On) v |= kHsi48Rdy;
  if (hse_ready()) v |= kHseRdy;
  if (pll1_ready()) v |= kPll1Rdy;
  if ((v & kPll2On) && now >= pll2_ready_at_) v |= kPll2Rdy;
  if ((v & kPll3On) && now >= pll3_ready_at_) v |= kPll3Rdy;
  return v | kD1CkRdy | kD2CkRdy;
}

std::uint32_t Rcc::read(std::uint32_t off) const {
  switch (off) {
    case rcc::CR: return cr();
    // Bits 3 to 5 report the source actually in use, which differs from the requested one in bits
    // 0 to 2 while a switch waits.
    case rcc::CFGR: return (regs_[off / 4] & ~0x38U) | (sws_ << 3);
    default: return regs_[off / 4];
  }
}

bool Rcc::pll1_off() const { return !(regs_[0] & kPll1On) && !pll1_ready(); }

bool Rcc::source_ready(std::uint32_t sw) const {
  const std::uint32_t c = cr();
  switch (sw) {
    case 0: return c & kHsiRdy;
    case 1: return c & kCsiRdy;
    case 2: return c & kHseRdy;
    // A locked PLL1 is not enough: its P output, the one that feeds the system clock, must be
    // enabled too.
    case 3: return (c & kPll1Rdy) && (regs_[rcc::PLLCFGR / 4] & (1U << 16));
    default: return false;
  }
}

void Rcc::try_switch() {
  const std::uint32_t sw = regs_[rcc::CFGR / 4] & 7;
  // If the source is not ready the request simply stays in CFGR, and advance() tries it again at
  // the next ready time.
  if (sw != sws_ && source_ready(sw)) {
    sws_ = sw;
    update_clocks();
  }
}

// The next moment an oscillator or PLL becomes ready: the clocks derived
// from it start then, and a switch waiting for it completes.
Ticks Rcc::next_event() const {
  Ticks next = kNever;
  // Times up to processed_ have been dealt with, so each is reported once. A source that is off
  // holds kNever, which fails t < next.
  for (Ticks t : {hsi_ready_at_, csi_ready_at_, hse_ready_at_, pll1_ready_at_})
    if (t > processed_ && t < next) next = t;
  return next;
}

void Rcc::advance(Ticks now) {
  // cr() goes by ctx_.now and not by this argument, so the context's time must already have
  // reached it when this is called.
  processed_ = now;
  update_clocks();
  try_switch();
}

void Rcc::write(std::uint32_t off, std::uint32_t value, std::uint32_t mask) {
  std::uint32_t& r = regs_[off / 4];
  // Merged with the stored word first, so the handlers below see a full register even after a byte
  // or halfword write.
  const std::uint32_t v = merge(r, value, mask);
  switch (off) {
    case rcc::CR: write_cr(v); return;
    case rcc::CFGR: write_cfgr(v); return;
    case rcc::PLLCKSELR: write_pllckselr(v); return;
    case rcc::PLLCFGR: write_pllcfgr(v); return;
    case rcc::PLL1DIVR: write_pll1divr(v); return;
    // The kernel-clock and prescaler registers: only their defined bits.
    case rcc::PLL1FRACR: r = v & 0xFFF8; break;
    case rcc::D1CFGR: r = v & 0xF7F; break;
    case rcc::D2CFGR: r = v & 0x770; break;
    case rcc::D3CFGR: r = v & 0x70; break;
    case rcc::D2CCIP1R:
    case rcc::D2CCIP2R: r = v; break;
    default: r = v; return;  // enable and reset registers: no clock changes
  }
  update_clocks();
}

void Rcc::write_cr(std::uint32_t v) {
  std::uint32_t& r = regs_[rcc::CR / 4];
  const Ticks now = ctx_.now;
  std::uint32_t n = v & kCrWritable;
  const std::uint32_t old = r;
  // The oscillator or PLL that drives the system cannot be switched off.
  std::uint32_t in_use = sws_ == 0 ? kHsiOn : sws_ == 1 ? kCsiOn : sws_ == 2 ? kHseOn : kPll1On;
  // With PLL1 fed by HSE driving the system, both the PLL1 and HSE enable bits must stay set.
  if (sws_ == 3) {  // and the oscillator that feeds PLL1
    static constexpr std::uint32_t kSourceOn[4] = {kHsiOn, kCsiOn, kHseOn, 0};
    in_use |= kSourceOn[regs_[rcc::PLLCKSELR / 4] & 3];
  }
  if ((n & in_use) != in_use) {
    ctx_.diagnostic("rcc", "the clock source driving the system cannot be switched off");
    // The bits are forced back on, while the rest of the write still takes effect.
    n |= in_use;
  }
  // Only a 0 to 1 change starts a start-up time; writing CR again with the bit still set must not
  // delay a source that is already running.
  const auto rose = [&](std::uint32_t bit) { return (n & bit) && !(old & bit); };
  if (rose(kHsiOn)) hsi_ready_at_ = now + costs::kHsiStartup;
  if (rose(kCsiOn)) csi_ready_at_ = now + costs::kCsiStartup;
  if (rose(kHseOn)) hse_ready_at_ = now + costs::kHseStartup;
  r = n;
  const auto pll_source_ready_at = [&]() -> Ticks {
    switch (regs_[rcc::PLLCKSELR / 4] & 3) {
      case 0: return (n & kHsiOn) ? hsi_ready_at_ : kNever;
      case 1: return (n & kCsiOn) ? csi_ready_at_ : kNever;
      case 2: return (n & kHseOn) ? hse_ready_at_ : kNever;
      default: return kNever;
    }
  };
  const auto lock_at = [&] {
    const Ticks src = pll_source_ready_at();
    // Locking starts once the source runs. HSE and PLL1 switched on together give 100 + 20 = 120
    // us; with HSE already running it is 20 us.
    return src == kNever ? kNever : std::max(now, src) + costs::kPllLock;
  };
  if (rose(kPll1On)) {
    pll1_ready_at_ = lock_at();
    if (pll1_ready_at_ == kNever) ctx_.diagnostic("rcc", "PLL1 switched on with its source off");
    if (((regs_[rcc::PLLCKSELR / 4] >> 4) & 0x3F) == 0)
      ctx_.diagnostic("rcc", "PLL1 switched on with DIVM1 = 0 (prescaler off)");
  }
  if (rose(kPll2On)) pll2_ready_at_ = lock_at();
  if (rose(kPll3On)) pll3_ready_at_ = lock_at();
  // Clearing the time keeps next_event() from announcing a source that has been switched off.
  if (!(n & kPll1On)) pll1_ready_at_ = kNever;
  if (!(n & kHseOn)) hse_ready_at_ = kNever;
  ctx_.events_moved();
  update_clocks();
}

void Rcc::write_cfgr(std::uint32_t v) {
  std::uint32_t& r = regs_[rcc::CFGR / 4];
  const std::uint32_t sw = v & 7;
  if (sw > 3) {
    ctx_.diagnostic("rcc", "CFGR.SW written with a reserved code");
    // The old selection is kept, but the other bits of the write are accepted.
    r = (v & ~7U) | (r & 7);
  } else {
    r = v & ~0x38U;
  }
  // Tried at once, because the source may already be ready; otherwise the switch is left to
  // advance().
  try_switch();
  ctx_.events_moved();
  // Needed even without a switch, since bit 15 of this register changes the timer clocks.
  update_clocks();
}

void Rcc::write_pllckselr(std::uint32_t v) {
  std::uint32_t& r = regs_[rcc::PLLCKSELR / 4];
  // The source selection is shared by the three PLLs, so any of them being on holds it; DIVM1
  // below depends on PLL1 alone.
  const bool all_off = pll1_off() && !(regs_[0] & (kPll2On | kPll3On));
  std::uint32_t n = v;
  if (!all_off && (n & 3) != (r & 3)) {
    ctx_.diagnostic("rcc", "PLLSRC written while a PLL is on (ignored)");
    // Only the held field falls back to its old value, so other fields in the same write still
    // change.
    n = (n & ~3U) | (r & 3);
  }
  if (!pll1_off() && ((n ^ r) & 0x3F0)) {
    ctx_.diagnostic("rcc", "DIVM1 written while PLL1 is on (ignored)");
    n = (n & ~0x3F0U) | (r & 0x3F0);
  }
  r = n & 0x03F3F3F3;
  update_clocks();
}

void Rcc::write_pllcfgr(std::uint32_t v) {
  std::uint32_t& r = regs_[rcc::PLLCFGR / 4];
  // The fields held while PLL1 is on: bits 0 to 3 and the output enables in bits 16 to 18.
  constexpr std::uint32_t kPll1Bits = 0xF | (7U << 16);
  std::uint32_t n = v;
  if (!pll1_off() && ((n ^ r) & kPll1Bits)) {
    ctx_.diagnostic("rcc", "PLL1 configuration written while PLL1 is on (ignored)");
    n = (n & ~kPll1Bits) | (r & kPll1Bits);
  }
  r = n & 0x01FF0FFF;
  update_clocks();
}

void Rcc::write_pll1divr(std::uint32_t v) {
  std::uint32_t& r = regs_[rcc::PLL1DIVR / 4];
  // Unlike the two registers above, a refused write here is dropped whole, because every field
  // belongs to PLL1.
  if (!pll1_off()) {
    if (v != r) ctx_.diagnostic("rcc", "PLL1DIVR written while PLL1 is on (ignored)");
    return;
  }
  const Pll1Dividers d = decode_pll1divr(v);
  // A P field of 2 means a divider of 3 and is refused; a field of 0 means 1, the one odd divider
  // allowed.
  if (!d.p_allowed) {
    ctx_.diagnostic("rcc", "PLL1DIVR with an odd P divider (ignored)");
    return;
  }
  if (d.n < 4) {
    ctx_.diagnostic("rcc", "PLL1DIVR with N below 4 (ignored)");
    return;
  }
  r = v & 0x7F7FFFFF;
  update_clocks();
}

void Rcc::update_clocks() {
  Clocks c;
  const std::uint32_t crv = cr();
  // Bits 3 and 4 of CR halve HSI up to three times.
  const std::uint64_t hsi = rcc::kHsiHz >> ((regs_[0] >> 3) & 3);
  // PLL1
  std::uint64_t src = 0;
  switch (regs_[rcc::PLLCKSELR / 4] & 3) {
    case 0: src = (crv & kHsiRdy) ? hsi : 0; break;
    case 1: src = (crv & kCsiRdy) ? rcc::kCsiHz : 0; break;
    case 2: src = (crv & kHseRdy) ? rcc::kHseHz : 0; break;
    default: src = 0;
  }
  // The PLL outputs count from the programmed dividers; they run only once locked.
  const unsigned m = (regs_[rcc::PLLCKSELR / 4] >> 4) & 0x3F;
  const Pll1Dividers d = decode_pll1divr(regs_[rcc::PLL1DIVR / 4]);
  const std::uint32_t cfg = regs_[rcc::PLLCFGR / 4];
  // Without lock, source or prescaler the outputs keep the value they have in a fresh Clocks; the
  // test on m also prevents a division by zero.
  if ((crv & kPll1Rdy) && m != 0 && src != 0) {
    // The fraction has 13 bits, so a field of 4096 adds 0.5 to N.
    const double frac = (cfg & 1) ? ((regs_[rcc::PLL1FRACR / 4] >> 3) & 0x1FFF) / 8192.0 : 0.0;
    const double vco = static_cast<double>(src) / m * (d.n + frac);
    // A disabled output counts as 0 Hz. Adding 0.5 rounds to the nearest hertz: an 8 MHz source
    // with M = 1, N = 100 and P = 2 gives 400 MHz.
    c.pll1_p = (cfg & (1U << 16)) ? static_cast<std::uint64_t>(vco / d.p + 0.5) : 0;
    c.pll1_q = (cfg & (1U << 17)) ? static_cast<std::uint64_t>(vco / d.q + 0.5) : 0;
    c.pll1_r = (cfg & (1U << 18)) ? static_cast<std::uint64_t>(vco / d.r + 0.5) : 0;
  }
  switch (sws_) {
    case 0: c.sys = hsi; break;
    case 1: c.sys = rcc::kCsiHz; break;
    case 2: c.sys = rcc::kHseHz; break;
    default: c.sys = c.pll1_p; break;
  }
  const std::uint32_t d1 = regs_[rcc::D1CFGR / 4], d2 = regs_[rcc::D2CFGR / 4],
                      d3 = regs_[rcc::D3CFGR / 4];
  // Each clock divides the one before it, so the order matters: 400 MHz with a bus divider of 2
  // gives hclk 200 MHz, and an APB divider of 2 then gives 100 MHz.
  c.cpu = c.sys / hpre_divider(d1 >> 8);
  c.hclk = c.cpu / hpre_divider(d1);
  c.apb3 = c.hclk / ppre_divider(d1 >> 4);
  const unsigned ppre1 = ppre_divider(d2 >> 4), ppre2 = ppre_divider(d2 >> 8);
  c.apb1 = c.hclk / ppre1;
  c.apb2 = c.hclk / ppre2;
  c.apb4 = c.hclk / ppre_divider(d3 >> 4);
  const bool timpre = regs_[rcc::CFGR / 4] & (1U << 15);
  const auto timer_clock = [&](unsigned ppre, std::uint64_t pclk) {
    // With hclk at 200 MHz and an APB divider of 4, timers get 2 x 50 = 100 MHz, or 4 x 50 = 200
    // MHz when TIMPRE is set.
    if (!timpre) return ppre == 1 ? pclk : 2 * pclk;
    return ppre <= 2 ? c.hclk : 4 * pclk;
  };
  c.tim_apb1 = timer_clock(ppre1, c.apb1);
  c.tim_apb2 = timer_clock(ppre2, c.apb2);
  switch ((regs_[rcc::D2CCIP1R / 4] >> 12) & 7) {
    case 0: c.spi123 = c.pll1_q; break;
    case 4: c.spi123 = hsi; break;  // per_ck, HSI after reset
    default: c.spi123 = 0; break;   // PLL2/PLL3/I2S_CKIN are not modelled
  }
  switch ((regs_[rcc::D2CCIP2R / 4] >> 3) & 7) {
    case 0: c.usart16 = c.apb2; break;
    case 3: c.usart16 = hsi; break;
    case 4: c.usart16 = rcc::kCsiHz; break;
    case 5: c.usart16 = rcc::kLseHz; break;
    default: c.usart16 = 0; break;
  }
  if (c.sys == 0) ctx_.diagnostic("rcc", "system clock stopped");
  // Published only on a real change, so rewriting a register with the same value does not disturb
  // the users of the clocks.
  if (!(c == ctx_.clocks)) ctx_.set_clocks(c);
}

}  // namespace vboard
