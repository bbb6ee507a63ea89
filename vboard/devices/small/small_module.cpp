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
  board_.observe_port(Port::B, &decoder_);
  outputs_.add_glass(&glass_);
  outputs_.set_vcd_pins({kBacklight, kRs, kCs, kScl, kRst, kSda});
  outputs_.add_summary([this] { return timing_summary(); });
}

SmallModule::~SmallModule() = default;

void SmallModule::serial_byte(const SerialByte& byte) {
  controller_.receive(byte.dc, byte.value);
  outputs_.trace().frame_byte("tft", byte.dc ? 'D' : 'C', byte.value, byte.end);
  outputs_.link_activity(byte.end);
}

void SmallModule::serial_select(bool selected, Ticks) {
  if (!selected) outputs_.trace().end_frame("tft");
}

void SmallModule::serial_reset(bool level, Ticks t) {
  if (!level) controller_.hardware_reset();
  outputs_.link_activity(t);
}

std::string SmallModule::timing_summary() const {
  const SerialTiming& tm = decoder_.timing();
  char line[320];
  if (!tm.min_clock_high || !tm.min_clock_low) {
    std::snprintf(line, sizeof line, "tft link: no clock seen");
    return line;
  }
  const double high = static_cast<double>(ticks_to_ns(*tm.min_clock_high));
  const double low = static_cast<double>(ticks_to_ns(*tm.min_clock_low));
  const double setup = tm.min_setup ? static_cast<double>(ticks_to_ns(*tm.min_setup)) : 0.0;
  const double cycle = high + low;
  std::snprintf(line, sizeof line,
                "tft link: %llu bytes, shortest SCL high %.1f ns, low %.1f ns (cycle %.1f ns), SDA set-up %.1f ns; "
                "ST7735S write cycle >= %.0f ns: %s; %llu set-up violations; %llu pixels written, %llu outside memory",
                static_cast<unsigned long long>(tm.bytes), high, low, cycle, setup, kMinWriteCycleNs,
                cycle >= kMinWriteCycleNs ? "within" : "faster than the datasheet allows",
                static_cast<unsigned long long>(tm.setup_violations),
                static_cast<unsigned long long>(controller_.pixels_written()),
                static_cast<unsigned long long>(controller_.dropped_writes()));
  return line;
}

}  // namespace vboard::small
