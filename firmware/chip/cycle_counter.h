// The processor's cycle counter (DWT CYCCNT) and the pacing of bit-banged
// links by it: a line is held for a number of processor cycles worked out
// from a controller's minimum time and the programmed CPU clock
// (SystemCoreClock), whatever a port access happens to cost.
#pragma once

#include <cstdint>

#include "reg.h"
#include "regs.h"

namespace chip {

// Powers the trace block (DEMCR.TRCENA), lifts the Cortex-M7's software lock
// on the DWT and starts CYCCNT counting. SystemInit calls it at start-up.
void cycle_counter_enable();

inline std::uint32_t cycle_count() { return read32(reg::DWT_CYCCNT); }

// Whole processor cycles lasting at least `ns` nanoseconds at `cpu_hz`, with
// `margin_percent` added. The clock is rounded up to whole MHz and the
// cycles up to whole ones, so the time is never short; two 32-bit divisions
// by constants, cheap enough to work out for every byte.
constexpr std::uint32_t cycles_for_ns(std::uint32_t ns, std::uint32_t cpu_hz, std::uint32_t margin_percent) {
  const std::uint32_t mhz = (cpu_hz + 999'999U) / 1'000'000U;
  return (ns * (100U + margin_percent) * mhz + 99'999U) / 100'000U;
}
static_assert(cycles_for_ns(33, 400'000'000, 0) == 14);   // 13.2 cycles, rounded up
static_assert(cycles_for_ns(50, 400'000'000, 10) == 22);  // 55 ns
static_assert(cycles_for_ns(100, 64'000'000, 0) == 7);    // 6.4 cycles at the reset clock
static_assert(cycles_for_ns(250, 480'000'000, 10) == 132);

// Paces a bit-banged link by its clock edges: every pin change of the link
// waits for a number of cycles after the last clock edge, and clock edges
// move that mark.
//
// A clock edge is timed from the count read just before its pin write, so
// what the write costs (the same for every edge) drops out of the phase.
// An interrupt taken between that read and the write would delay the edge
// and shorten the phase after it. The first read of the next wait sees
// that: the write and the code up to that read then took longer than the
// quickest such stretch seen, and the phase counts from the latest moment
// the edge can have gone out.
class EdgePacer {
 public:
  // Waits until `cycles` have passed since the last clock edge.
  [[gnu::always_inline]] void wait(std::uint32_t cycles) {
    std::uint32_t now = cycle_count();
    if (clock_edge_pending_) {
      clock_edge_pending_ = false;
      const std::uint32_t took = now - waited_;
      if (took < write_cycles_) write_cycles_ = took;
      edge_ = waited_ + (took - write_cycles_);
    }
    while (now - edge_ < cycles) now = cycle_count();
    waited_ = now;
  }
  // Right after a clock pin write that followed wait().
  [[gnu::always_inline]] void clock_edge_sent() { clock_edge_pending_ = true; }

 private:
  std::uint32_t edge_ = 0;    // count just before the last clock edge's pin write
  std::uint32_t waited_ = 0;  // count at which the last wait ended
  std::uint32_t write_cycles_ = ~0U;  // the quickest write-to-next-wait seen: an uninterrupted one
  bool clock_edge_pending_ = false;
};

}  // namespace chip
