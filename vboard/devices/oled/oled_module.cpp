#include "oled_module.h"

#include <cstdio>

namespace vboard::oled {

OledModule::OledModule(BoardIo& board, Outputs& outputs, const ModuleProfile& profile)
    : outputs_(outputs),
      profile_(profile),
      controller_(profile.kind, [&board](std::string_view kind, std::string_view detail) { board.diagnostic(kind, detail); }),
      glass_(controller_, profile.wiring),
      decoder_(SerialPins{kSelect, kClock, kData, kDataCommand, kReset}, *this, &board) {
  in_reset_ = !board.pin_level(kReset);
  board.observe_port(Port::B, &decoder_);
  outputs_.add_glass(&glass_);
  outputs_.set_vcd_pins({kDataCommand, kSelect, kClock, kReset, kData});
  outputs_.add_summary([this] { return timing_summary(); });
  outputs_.add_summary([this] { return traffic_summary(); });
}

OledModule::~OledModule() = default;

void OledModule::serial_byte(const SerialByte& byte) {
  outputs_.link_activity(byte.end);
  if (in_reset_) {  // the interface is held in reset: nothing is latched
    ++ignored_in_reset_;
    return;
  }
  ++(byte.dc ? data_ : commands_);
  controller_.write(byte.value, byte.dc);
  outputs_.trace().frame_byte("oled", byte.dc ? 'D' : 'C', byte.value, byte.end);
}

void OledModule::serial_select(bool selected, Ticks) {
  if (!selected) outputs_.trace().end_frame("oled");
}

void OledModule::serial_reset(bool level, Ticks t) {
  in_reset_ = !level;
  if (!level) controller_.reset();
  outputs_.link_activity(t);
}

namespace {
double to_ns(Ticks t) { return static_cast<double>(t) * 1e9 / static_cast<double>(kTicksPerSecond); }
}  // namespace

std::string OledModule::timing_summary() const {
  const SerialTiming& tm = decoder_.timing();
  const LinkLimits& lim = profile_.limits;
  char line[480];
  if (!tm.min_clock_high || !tm.min_clock_low || !tm.min_setup) {
    std::snprintf(line, sizeof line, "oled link: %llu bytes, no complete clock cycle seen",
                  static_cast<unsigned long long>(tm.bytes));
    return line;
  }
  const double high = to_ns(*tm.min_clock_high), low = to_ns(*tm.min_clock_low), setup = to_ns(*tm.min_setup);
  const double cycle = high + low;  // no cycle is shorter than the shortest high plus the shortest low
  const bool within = high >= lim.clock_high_ns && low >= lim.clock_low_ns && setup >= lim.setup_ns &&
                      cycle >= lim.cycle_ns && tm.setup_violations == 0;
  char limits[200];
  if (lim.clock_high_ns > 0)
    std::snprintf(limits, sizeof limits, "high %.0f, low %.0f, set-up %.0f, cycle %.0f ns (%s)", lim.clock_high_ns,
                  lim.clock_low_ns, lim.setup_ns, lim.cycle_ns, lim.source);
  else
    std::snprintf(limits, sizeof limits, "cycle %.0f ns (%s)", lim.cycle_ns, lim.source);
  std::snprintf(line, sizeof line,
                "oled link: %llu bytes; clock high >= %.1f ns, low >= %.1f ns (cycle >= %.1f ns, at most %.2f MHz), "
                "data set-up >= %.1f ns; %s minimum %s: %s; %llu set-up violations, %llu partial bytes",
                static_cast<unsigned long long>(tm.bytes), high, low, cycle, 1e3 / cycle, setup, profile_.name, limits,
                within ? "within" : "FASTER than the controller allows",
                static_cast<unsigned long long>(tm.setup_violations),
                static_cast<unsigned long long>(tm.partial_bytes));
  return line;
}

std::string OledModule::traffic_summary() const {
  char line[320];
  std::snprintf(line, sizeof line,
                "oled controller (%s): %llu command and %llu data bytes, %llu data bytes past the last column "
                "dropped, %llu bytes ignored during reset",
                profile_.name, static_cast<unsigned long long>(commands_), static_cast<unsigned long long>(data_),
                static_cast<unsigned long long>(controller_.dropped_data()),
                static_cast<unsigned long long>(ignored_in_reset_));
  return line;
}

}  // namespace vboard::oled
