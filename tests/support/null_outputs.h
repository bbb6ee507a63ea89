// Outputs that take everything a module wiring reports and keep nothing:
// for measuring the models' own cost.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vboard/outputs.h"

namespace testing_board {

struct NullOutputs final : vboard::Outputs, vboard::FrameTrace {
  void add_glass(const vboard::Glass*) override {}
  void link_activity(vboard::Ticks) override {}
  FrameTrace& trace() override { return *this; }
  void set_vcd_pins(std::vector<vboard::Pin>) override {}
  void add_summary(std::function<std::string()>) override {}
  void frame_byte(std::string_view, char, std::uint8_t, vboard::Ticks) override {}
  void rom_byte(std::uint8_t, std::uint8_t, vboard::Ticks) override {}
  void end_frame(std::string_view) override {}
};

}  // namespace testing_board
