// One mono OLED module on the board: its controller behind the shared
// pin-level serial decoder on port B, its glass, and what the runner shows
// of the link (trace lines "oled", the five pins for --vcd, a timing line).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "oled_controller.h"
#include "oled_glass.h"
#include "link_timing.h"
#include "serial_decoder.h"
#include "vboard/outputs.h"

namespace vboard::oled {

// The module's pins: D0 (clock) PB13, D1 (data) PB15, RES PB14, DC PB1, CS PB12.
inline constexpr Pin kClock{Port::B, 13}, kData{Port::B, 15}, kReset{Port::B, 14}, kDataCommand{Port::B, 1},
                     kSelect{Port::B, 12};

struct ModuleProfile {
  const char* name;  // for the summary
  ControllerKind kind;
  GlassLayout layout;
  LinkLimits limits;
  // Shortest RES# low pulse the datasheet guarantees a reset for; 0 where
  // no figure is known (every pulse resets).
  double reset_min_ns = 0;
};

// 128-column controller: the datasheet's 4-wire serial figures, and RES#
// low for at least 3 us (SSD1306 datasheet, Table 13-1; source [S14] of
// the display-controller notes). The datasheet says nothing of shorter
// pulses; the model takes one as a glitch that resets nothing (the bytes
// sent during it are still lost) and says so: a reset that a real panel
// may or may not take is a fault in the firmware either way.
inline constexpr ModuleProfile kMonoSmall{"SSD1306-like 128-column", ControllerKind::Ssd1306, kSsd1306Module,
                                          {20, 20, 15, 15, 100, "datasheet"}, 3000};
// 132-column controller: only a 2 MHz clock limit quoted from its datasheet
// by a driver is known (not read at the source).
inline constexpr ModuleProfile kMonoLarge{"SH1106-like 132-column", ControllerKind::Sh1106, kSh1106Module,
                                          {0, 0, 0, 0, 500, "quoted 2 MHz clock, unverified"}};

class OledModule final : public Module, private SerialSink {
 public:
  OledModule(BoardIo& board, Outputs& outputs, const ModuleProfile& profile);
  ~OledModule() override;

  const OledController& controller() const { return controller_; }
  const OledGlass& glass() const { return glass_; }
  std::uint64_t bytes_ignored_in_reset() const { return ignored_in_reset_; }
  // "oled link: ..." — the shortest clock and set-up times seen beside the controller's minimum.
  std::string timing_summary() const;
  // "oled controller: ..." — bytes, commands, data, drops.
  std::string traffic_summary() const;

 private:
  void serial_byte(const SerialByte& byte) override;
  void serial_select(bool selected, Ticks t) override;
  void serial_reset(bool level, Ticks t) override;

  BoardIo& board_;
  Outputs& outputs_;
  const ModuleProfile& profile_;
  OledController controller_;
  // The controller as it was when RES# fell, while the pulse may still
  // turn out too short to count.
  std::optional<OledController> before_reset_;
  Ticks reset_fell_ = 0;
  OledGlass glass_;
  SerialDecoder decoder_;
  bool in_reset_ = false;
  std::uint64_t commands_ = 0, data_ = 0, ignored_in_reset_ = 0;
};

}  // namespace vboard::oled
