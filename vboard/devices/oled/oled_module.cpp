/*
 * Joins one display module to the board. The decoder watches port B and calls back with select,
 * byte and reset events, which this code passes to the controller, the trace and its own counters,
 * while the glass reads the controller by reference. A reset acts at the falling edge and may be
 * undone at the rising one if the pulse was too short.
 */
#include "oled_module.h"

#include <cstdio>

namespace vboard::oled {

// board, outputs and profile are kept by reference and must outlive the module.
OledModule::OledModule(BoardIo& board, Outputs& outputs, const ModuleProfile& profile)
    : board_(board),
      outputs_(outputs),
      profile_(profile),
      controller_(profile.kind, [&board](std::string_view kind, std::string_view detail) { board.diagnostic(kind, detail); }),
      glass_(controller_, profile.layout),
      decoder_(SerialPins{kSelect, kClock, kData, kDataCommand, kReset}, *this, &board) {
  // Taken from the pin because a line that is already low produces no falling edge to report it.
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
  // Command parameters count as commands here, since they too arrive with DC low.
  ++(byte.dc ? data_ : commands_);
  controller_.receive(byte.dc, byte.value);
  outputs_.trace().frame_byte("oled", byte.dc ? 'D' : 'C', byte.value, byte.end);
}

void OledModule::serial_select(bool selected, Ticks) {
  if (!selected) outputs_.trace().end_frame("oled");
}

void OledModule::serial_reset(bool level, Ticks t) {
  in_reset_ = !level;
  if (!level) {
    reset_fell_ = t;
    // The copy must be taken before reset() wipes the registers. It cannot go stale, as
    // serial_byte() passes nothing on while the line is low.
    if (profile_.reset_min_ns > 0) before_reset_ = controller_;
    controller_.reset();
  } else if (before_reset_) {
    const double low_ns = ticks_as_ns(t - reset_fell_);
    // With a 3000 ns minimum, 2999 ns is undone and exactly 3000 ns counts as a reset. The
    // restored copy includes any command still waiting for parameters.
    if (low_ns < profile_.reset_min_ns) {
      controller_ = *before_reset_;
      char detail[160];
      std::snprintf(detail, sizeof detail, "RES# low for %.1f ns, under the %.0f ns minimum: not taken as a reset",
                    low_ns, profile_.reset_min_ns);
      board_.diagnostic("oled: reset pulse too short", detail);
    }
    before_reset_.reset();
  }
  outputs_.link_activity(t);
}

std::string OledModule::timing_summary() const {
  return link_timing_summary("oled", decoder_.timing(), profile_.name, profile_.limits);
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
