/*
 * Joins the port B decoder to the controller model and the run's outputs. Pin edges reach
 * decoder_, which calls back into the serial_ methods here; the bytes change controller_, whose
 * state glass_ reads when it draws.
 */
#include "small_module.h"

#include <cstdio>
#include <string>

namespace vboard::small {

SmallModule::SmallModule(BoardIo& board, Outputs& outputs, const GlassLayout& layout)
    : board_(board),
      outputs_(outputs),
      controller_([&board](std::string_view kind, std::string_view detail) { board.diagnostic(kind, detail); }),
      glass_(controller_, layout, [&board] { return board.pin_level(kBacklight); }),
      decoder_(SerialPins{kCs, kScl, kSda, kRs, kRst}, *this, &board) {
  // The board and outputs now hold pointers into this object and lambdas over it, so it must stay
  // at this address while they use them.
  board_.observe_port(Port::B, &decoder_);
  outputs_.add_glass(&glass_);
  outputs_.set_vcd_pins({kBacklight, kRs, kCs, kScl, kRst, kSda});
  outputs_.add_summary([this] { return timing_summary(); });
  outputs_.add_summary([this] { return traffic_summary(); });
}

SmallModule::~SmallModule() = default;

void SmallModule::serial_byte(const SerialByte& byte) {
  controller_.receive(byte.dc, byte.value);
  outputs_.trace().frame_byte("tft", byte.dc ? 'D' : 'C', byte.value, byte.end);
  outputs_.link_activity(byte.end);
}

void SmallModule::serial_select(bool selected, Ticks) {
  // Only the rising select edge closes the trace frame.
  if (!selected) outputs_.trace().end_frame("tft");
}

void SmallModule::serial_reset(bool level, Ticks t) {
  // The falling edge resets the controller; the release counts only as link activity.
  if (!level) controller_.reset();
  outputs_.link_activity(t);
}

std::string SmallModule::timing_summary() const {
  return link_timing_summary("tft", decoder_.timing(), "ST7735S", kLinkLimits);
}

std::string SmallModule::traffic_summary() const {
  char line[200];
  // Two 20-digit counts and 58 characters of text need 99 bytes with the terminator, so the line
  // is never cut.
  std::snprintf(line, sizeof line, "tft controller (ST7735S): %llu pixels written, %llu outside memory",
                static_cast<unsigned long long>(controller_.pixels_written()),
                static_cast<unsigned long long>(controller_.dropped_writes()));
  return line;
}

}  // namespace vboard::small
