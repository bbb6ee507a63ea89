/*
 * Formats the decoder's measured times as one line of text and judges them against the
 * controller's limits. Figures that may be absent are built as separate fragments, left empty when
 * there is nothing to say, and joined in the last print.
 */
#include "link_timing.h"

#include <cstdio>

namespace vboard {

std::string link_timing_summary(std::string_view link, const SerialTiming& tm, std::string_view controller,
                                const LinkLimits& lim) {
  // A string_view need not end in a null character, which %s requires, hence the copies.
  const std::string name(link), who(controller);
  char line[640];
  // All three are dereferenced below. Hold is not required, as data may never have moved after a
  // sampled bit.
  if (!tm.min_clock_high || !tm.min_clock_low || !tm.min_setup) {
    std::snprintf(line, sizeof line, "%s link: %llu bytes, no complete clock cycle seen", name.c_str(),
                  static_cast<unsigned long long>(tm.bytes));
    return line;
  }
  const double high = ticks_as_ns(*tm.min_clock_high), low = ticks_as_ns(*tm.min_clock_low),
               setup = ticks_as_ns(*tm.min_setup);
  const double hold = tm.min_hold ? ticks_as_ns(*tm.min_hold) : 0;
  const double cycle = high + low;  // no cycle is shorter than the shortest high plus the shortest low
  // Reaching a limit exactly passes, and a limit of 0 passes whatever was measured. Violations are
  // tested separately because a data change on the clock edge records a set-up of 0, which a zero
  // limit would accept.
  const bool within = high >= lim.clock_high_ns && low >= lim.clock_low_ns && setup >= lim.setup_ns &&
                      (!tm.min_hold || hold >= lim.hold_ns) && cycle >= lim.cycle_ns && tm.setup_violations == 0;
  char limits[200];
  // A zero clock-high limit marks a controller for which only the cycle figure is printed.
  if (lim.clock_high_ns > 0)
    std::snprintf(limits, sizeof limits, "high %.0f, low %.0f, set-up %.0f, hold %.0f, cycle %.0f ns (%s)",
                  lim.clock_high_ns, lim.clock_low_ns, lim.setup_ns, lim.hold_ns, lim.cycle_ns, lim.source);
  else
    std::snprintf(limits, sizeof limits, "cycle %.0f ns (%s)", lim.cycle_ns, lim.source);
  // The median cycle within bytes, as a share of the fastest rate allowed.
  char median[96] = "";
  // The test for zero guards the division. With a 100 ns limit, a 200 ns median prints as 50 %,
  // and a value over 100 % means faster than allowed.
  if (const auto m = tm.median_cycle(); m && *m > 0)
    std::snprintf(median, sizeof median, "; median cycle %.1f ns (%.0f %% of the fastest)", ticks_as_ns(*m),
                  100.0 * lim.cycle_ns / ticks_as_ns(*m));
  char hold_text[48] = "";
  if (tm.min_hold) std::snprintf(hold_text, sizeof hold_text, ", hold >= %.1f ns", hold);
  std::snprintf(line, sizeof line,
                "%s link: %llu bytes; clock high >= %.1f ns, low >= %.1f ns (cycle >= %.1f ns, at most %.2f MHz), "
                "data set-up >= %.1f ns%s%s; %s minimum %s: %s; %llu set-up violations, %llu partial bytes",
                name.c_str(), static_cast<unsigned long long>(tm.bytes), high, low, cycle, 1e3 / cycle, setup,
                hold_text, median, who.c_str(), limits, within ? "within" : "FASTER than the controller allows",
                static_cast<unsigned long long>(tm.setup_violations),
                static_cast<unsigned long long>(tm.partial_bytes));
  return line;
}

}  // namespace vboard
