// The timing line of a bit-banged display link: the shortest clock high,
// clock low, data set-up and hold times the decoder saw, held against the
// controller's serial-interface minimums, and the median clock cycle
// against the shortest cycle allowed.
#pragma once

#include <string>
#include <string_view>

#include "serial_decoder.h"

namespace vboard {

// Serial-interface minimum times of a controller; 0 where nothing is known.
struct LinkLimits {
  double clock_high_ns, clock_low_ns, setup_ns, hold_ns, cycle_ns;
  const char* source;  // where the figures come from
};

// Ticks as nanoseconds, with the fraction (a tick is 0.3125 ns).
inline double ticks_as_ns(Ticks t) { return static_cast<double>(t) * 1e9 / static_cast<double>(kTicksPerSecond); }

// "<link> link: N bytes; clock high >= ... ns, ...; <controller> minimum ...: within|FASTER ...; ..."
std::string link_timing_summary(std::string_view link, const SerialTiming& timing, std::string_view controller,
                                const LinkLimits& limits);

}  // namespace vboard
