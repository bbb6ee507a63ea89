// Stand-in for the port-B pins and the delays, for driver tests without
// the virtual board: every pin write is recorded with a virtual time (one
// write costs one step), every delay moves that time on and can be watched.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace small_test {

// Port-B pins of the link.
inline constexpr std::uint16_t kBlk = 1u << 0, kRs = 1u << 1, kCs = 1u << 12, kScl = 1u << 13, kRst = 1u << 14,
                               kSda = 1u << 15;

struct PinWrite {
  std::uint16_t before;
  std::uint16_t after;
  std::uint64_t t_ns;
};

struct FakePort {
  std::uint16_t level = 0;     // port-B output levels
  std::uint64_t now_ns = 0;    // virtual time
  bool record = false;         // keep every write in `writes`
  std::vector<PinWrite> writes;
  std::uint32_t gpio_init_pins = 0;  // pin mask of the last GPIO set-up on port B
  std::uint32_t gpio_init_mode = 0, gpio_init_pull = 0, gpio_init_speed = 0;
  bool portb_clock = false;
  std::uint64_t toggles_pa1 = 0;
  std::function<void(const PinWrite&)> on_write;        // every port-B write
  std::function<void(unsigned ms)> on_delay;           // called before a delay passes

  static FakePort& get();
  void reset();  // levels low, time 0, no listeners
};

}  // namespace small_test
