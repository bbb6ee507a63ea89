// The colour module's side of SPI2: PB12 low selects the panel controller
// (PB1 tells command from data), PB12 high selects the font ROM. Every
// exchanged byte goes to exactly one of them, and the frame trace gets
// `lcd` frames (one PB12-low period, split where PB1 changes) and `rom`
// frames (the bytes exchanged while PB12 is high, with what came back).
#pragma once

#include "st7789v.h"
#include "vboard/board.h"
#include "vboard/outputs.h"

namespace vboard::colour {

inline constexpr Pin kPanelSelect{Port::B, 12};  // low: panel, high: font ROM
inline constexpr Pin kDataCommand{Port::B, 1};   // low: command byte
inline constexpr Pin kBacklight{Port::B, 0};

class ColourBus : public SpiDevice, public PortObserver {
 public:
  // `rom` may be null (no ROM on the module yet): its bytes then read FFh.
  // `rom_select`, if given, is the ROM's side when it does not watch the
  // select line itself: the bus hands it each change of PB12 first.
  ColourBus(BoardIo& board, Outputs& outputs, St7789v& panel, SpiDevice* rom, PortObserver* rom_select = nullptr);

  bool spi_exchange(std::uint8_t mosi, std::uint8_t& miso, Ticks t) override;
  // The panel's frames come whole: their bytes go to the panel and the
  // trace as spi_exchange hands them over, the quiet timer restarted once
  // from the last (a restart per byte ends in the same place).
  bool takes_spi_runs() const override { return true; }
  void spi_write_run(const std::uint8_t* mosi, const Ticks* times, unsigned count) override;
  void on_port_change(Port port, std::uint16_t before, std::uint16_t after, Ticks t) override {
    pins_moved(port, before, after, t);
  }
  // A panel frame's pin writes come with its bytes.
  PortObserver* frame_observer() override { return this; }
  void spi_write_frame(const SpiFramePins& pins, std::uint16_t watched, const std::uint8_t* mosi,
                       const Ticks* times, unsigned count) override;
  std::uint16_t watched_pins(Port port) const override {
    return port == kPanelSelect.port ? kPanelSelect.mask() | kDataCommand.mask() : 0;
  }

  std::uint64_t panel_bytes() const { return panel_bytes_; }
  std::uint64_t rom_bytes() const { return rom_bytes_; }

 private:
  Outputs& outputs_;
  St7789v& panel_;
  SpiDevice* rom_;
  PortObserver* rom_select_;
  // What a change of port B's select or data/command level does.
  void pins_moved(Port port, std::uint16_t before, std::uint16_t after, Ticks t) {
    if (port != Port::B) return;
    port_levels_ = after;
    const std::uint16_t select = kPanelSelect.mask();
    if ((before & select) != (after & select)) select_moved(before, after, t);
  }
  void select_moved(std::uint16_t before, std::uint16_t after, Ticks t);
  std::uint64_t panel_bytes_ = 0;
  std::uint64_t rom_bytes_ = 0;
  // Port B's levels as of its last change of select or data/command, so
  // that a byte needs no question to the board for them.
  std::uint16_t port_levels_ = 0;
  // Whether the trace has been given bytes of each side since that side's
  // last select edge: a frame to end at the next one.
  bool lcd_traced_ = false;
  bool rom_traced_ = false;
};

}  // namespace vboard::colour
