// The processor's cycle counter (DWT CYCCNT) and the pacing of bit-banged
// links by it: a line is held for a number of processor cycles worked out
// from a controller's minimum time and the programmed CPU clock
// (SystemCoreClock), whatever a port access happens to cost.
#pragma once

#include <cstdint>

#include "reg.h"
#include "registers/regs.h"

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

// Paces the pin writes of a bit-banged link: each write goes out once a
// number of cycles has passed since the one before, counted from the count
// read just before each write. The code from that read to the write is the
// same few instructions for every write (on the board one fixed sequence),
// so the time it takes drops out of the time between two writes; when the time
// has already passed the write goes out at the first look.
//
// That holds only if nothing runs between the last counter read and the
// write: the link's code keeps interrupts masked (chip::mask_interrupts)
// while it sends a byte. Between bytes interrupts are taken as usual; one taken
// after a write only makes the time to the next write longer.
class EdgePacer {
 public:
  // Writes `word` to the register at `addr` once `cycles` have passed since
  // the last write through this pacer.
  [[gnu::always_inline]] void write_after(std::uint32_t cycles, Addr addr, std::uint32_t word) {
#if defined(CHIP_BOARD)
    // In one block, so that the compiler puts nothing between the read
    // that ends the wait and the store. The branch after the store ends
    // the straight run of code there, so that the store is timed the same
    // whatever the compiler places after it, also on a processor model
    // that charges a straight run's instructions when it enters it.
    std::uint32_t now, elapsed;
    __asm volatile(
        "1: ldr %[now], [%[cyccnt]]\n\t"
        "sub %[elapsed], %[now], %[last]\n\t"
        "cmp %[elapsed], %[cycles]\n\t"
        "bcc 1b\n\t"
        "str %[word], [%[addr]]\n\t"
        "b 2f\n"
        "2:"
        : [now] "=&r"(now), [elapsed] "=&r"(elapsed)
        : [cyccnt] "r"(reg::DWT_CYCCNT), [last] "r"(last_), [cycles] "r"(cycles), [word] "r"(word),
          [addr] "r"(addr)
        : "cc", "memory");
#else
    const std::uint32_t now = wait_cycles_since(last_, cycles);
    write32(addr, word);
#endif
    last_ = now;
  }

#if !defined(CHIP_BOARD)
  // The host build's way to a link byte's sixteen paced writes: the board
  // makes them in one call, each as write_after would (reg.h).
  void write_byte_after(std::uint32_t cycles, Addr addr, std::uint8_t byte, std::uint32_t one, std::uint32_t zero,
                        std::uint32_t rise) {
    last_ = paced_byte_writes(addr, byte, one, zero, rise, cycles, last_);
  }
#endif

 private:
  std::uint32_t last_ = 0;  // count read just before the last write
};

}  // namespace chip
