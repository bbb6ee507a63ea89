// The colour module on the virtual board for the wire tests: the real SPI2
// and GPIO models, the ST7789V model and the font ROM behind the module's
// bus, and the frame trace as the runner writes it, parsed back.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "colour_bus.h"
#include "font_rom.h"
#include "st7789v.h"
#include "trace_writer.h"
#include "vboard/outputs.h"
#include "vboard/virtual_board.h"

namespace board_test {

struct TraceLine {
  std::uint64_t t_ns = 0;
  std::string link;
  char kind = 0;
  std::vector<std::uint8_t> sent, received;
  std::string text;  // the line as written
};

class RecordingOutputs : public vboard::Outputs {
 public:
  void add_glass(const vboard::Glass*) override {}
  void link_activity(vboard::Ticks) override {}
  vboard::FrameTrace& trace() override { return *writer_; }
  void set_vcd_pins(std::vector<vboard::Pin>) override {}
  void add_summary(std::function<std::string()>) override {}

  // The lines written since the last call.
  std::vector<TraceLine> take_lines();

 private:
  std::ostringstream text_;
  std::unique_ptr<vboard::TraceWriter> writer_ = std::make_unique<vboard::TraceWriter>(text_, vboard::TimeWindow{});
};

class ColourBoard {
 public:
  ColourBoard();
  ~ColourBoard();
  // The programs' prologue and LCD_Init: clocks, delays, bus, panel.
  void bring_up();
  const std::vector<std::uint8_t>& image() const { return image_; }

  vboard::Board board;
  RecordingOutputs outputs;
  vboard::colour::St7789v panel;
  std::unique_ptr<vboard::FontRom> rom;
  std::unique_ptr<vboard::colour::ColourBus> bus;

 private:
  std::vector<std::uint8_t> image_;
};

}  // namespace board_test
