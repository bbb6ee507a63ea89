// One small ST7735S module on the board: the controller behind the shared
// pin-level serial decoder on port B, its glass, and what the runner shows
// of the link (trace lines "tft", the six pins for --vcd, a timing summary).
#pragma once

#include <memory>

#include "link_timing.h"
#include "serial_decoder.h"
#include "st7735s.h"
#include "vboard/outputs.h"

namespace vboard::small {

// The module's pins: SDA PB15, SCL PB13, CS PB12, RST PB14, RS PB1, backlight PB0.
inline constexpr Pin kSda{Port::B, 15}, kScl{Port::B, 13}, kCs{Port::B, 12}, kRst{Port::B, 14}, kRs{Port::B, 1},
                     kBacklight{Port::B, 0};

// The ST7735S datasheet's serial write cycle; its clock high and low times
// are not among the project's notes.
inline constexpr LinkLimits kLinkLimits{0, 0, 0, 0, 66, "datasheet write cycle"};

class SmallModule final : public Module, private SerialSink {
 public:
  SmallModule(BoardIo& board, Outputs& outputs, const GlassLayout& layout);
  ~SmallModule() override;

  const St7735s& controller() const { return controller_; }
  const St7735sGlass& glass() const { return glass_; }
  // "tft link: ..." — the shortest clock and set-up times seen beside the datasheet's cycle.
  std::string timing_summary() const;
  // "tft controller: ..." — pixels written and dropped.
  std::string traffic_summary() const;

 private:
  void serial_byte(const SerialByte& byte) override;
  void serial_select(bool selected, Ticks t) override;
  void serial_reset(bool level, Ticks t) override;

  BoardIo& board_;
  Outputs& outputs_;
  St7735s controller_;
  St7735sGlass glass_;
  SerialDecoder decoder_;
};

}  // namespace vboard::small
