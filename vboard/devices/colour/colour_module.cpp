#include "colour_module.h"

#include <string>

#include "font_rom.h"

namespace vboard::colour {

namespace {

class ColourModule : public Module {
 public:
  ColourModule(BoardIo& board, Outputs& outputs, GlassLayout layout, std::string name)
      : glass_(panel_, layout),
        name_(std::move(name)),
        // The ROM is reached through the bus router, never straight from SPI2,
        // so that every byte has exactly one taker and is traced once; the
        // router hands it the select's edges too (one observer of PB12
        // instead of two on every frame).
        rom_(attach_font_rom(board, outputs, false)) {
    panel_.set_diagnostic([&board](std::string_view kind, std::string_view detail) { board.diagnostic(kind, detail); });
    bus_ = std::make_unique<ColourBus>(board, outputs, panel_, rom_.get(), rom_.get());
    board.attach_spi2(bus_.get());
    board.observe_port(Port::B, bus_.get());
    outputs.add_glass(&glass_);
    outputs.set_vcd_pins({kBacklight, kDataCommand, kPanelSelect, Pin{Port::B, 13}, Pin{Port::B, 14}, Pin{Port::B, 15}});
    outputs.add_summary([this] {
      return name_ + " panel: " + std::to_string(bus_->panel_bytes()) + " bytes, " +
             std::to_string(panel_.pixels_written()) + " pixels written, " + std::to_string(panel_.dropped_writes()) +
             " writes outside frame memory dropped; " + std::to_string(bus_->rom_bytes()) + " bytes with PB12 high";
    });
  }

 private:
  St7789v panel_;
  PanelGlass glass_;
  std::string name_;
  std::unique_ptr<FontRom> rom_;
  std::unique_ptr<ColourBus> bus_;
};

}  // namespace

std::unique_ptr<Module> wire_colour_module(BoardIo& board, Outputs& outputs, GlassLayout glass, const char* name) {
  return std::make_unique<ColourModule>(board, outputs, glass, name);
}

}  // namespace vboard::colour
