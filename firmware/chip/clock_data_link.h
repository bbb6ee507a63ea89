// A write-only serial link bit-banged on two pins of one port, clock and
// data, most significant bit first. The port write that drops the clock
// also puts the bit on the data line, so the bit is set up for the whole
// low phase before the rising edge that samples it and held for the whole
// high phase after; a bit is two port writes, each paced by the cycle
// counter (EdgePacer).
#pragma once

#include <cstdint>

#include "cycle_counter.h"
#include "port_pin.h"
#include "reg.h"
#include "registers/regs.h"

namespace chip {

template <PortPin Clock, PortPin Data>
class ClockDataLink {
  static_assert(Clock.port == Data.port, "clock and data must move in one port write");

 public:
  // Sends `byte` with every clock phase at least `phase` cycles long.
  // Interrupts stay masked for the eight bits, so that none can come
  // between a counter read and the pin write it times; they are taken once
  // the byte is out.
  [[gnu::always_inline]] void send(std::uint8_t byte, std::uint32_t phase) {
#if defined(CHIP_BOARD)
    const std::uint32_t interrupts = mask_interrupts();
    EdgePacer pacer = pacer_;  // kept in registers across the pin writes
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      const std::uint32_t fall = (byte & 0x80) ? kFallWithOne : kFallWithZero;
      pacer.write_after(phase, kBsrr,
                        fall);  // after the high phase: the previous bit's hold
      pacer.write_after(phase, kBsrr,
                        kRise);  // after the low phase: this bit's set-up; sampled here
      byte = static_cast<std::uint8_t>(byte << 1);
    }
    pacer_ = pacer;
    restore_interrupts(interrupts);
#else
    // The same sixteen writes, made by the board in one call that masks
    // interrupts around them as above.
    pacer_.write_byte_after(phase, kBsrr, byte, kFallWithOne, kFallWithZero, kRise);
#endif
  }

 private:
  static constexpr Addr kBsrr = reg::GPIO_BSRR + Clock.port;
  static constexpr std::uint32_t kFallWithOne = Clock.reset_word() | Data.set_word();
  static constexpr std::uint32_t kFallWithZero = Clock.reset_word() | Data.reset_word();
  static constexpr std::uint32_t kRise = Clock.set_word();

  EdgePacer pacer_;  // paces every clock edge of the link, from byte to byte
};

}  // namespace chip
