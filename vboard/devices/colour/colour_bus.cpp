#include "colour_bus.h"

namespace vboard::colour {

ColourBus::ColourBus(BoardIo& board, Outputs& outputs, St7789v& panel, SpiDevice* rom, PortObserver* rom_select)
    : outputs_(outputs), panel_(panel), rom_(rom), rom_select_(rom_select),
      port_levels_(static_cast<std::uint16_t>((board.pin_level(kPanelSelect) ? kPanelSelect.mask() : 0) |
                                              (board.pin_level(kDataCommand) ? kDataCommand.mask() : 0))) {}

bool ColourBus::spi_exchange(std::uint8_t mosi, std::uint8_t& miso, Ticks t) {
  if (!(port_levels_ & kPanelSelect.mask())) {
    // The panel is write-only: nothing drives MISO, which idles high.
    const bool data = port_levels_ & kDataCommand.mask();
    panel_.receive(data, mosi);
    ++panel_bytes_;
    miso = 0xFF;
    FrameTrace& trace = outputs_.trace();
    if (!trace.drops_everything()) {
      trace.frame_byte("lcd", data ? 'D' : 'C', mosi, t);
      lcd_traced_ = true;
    }
    outputs_.link_activity(t);
    return true;
  }
  // PB12 high: the font ROM's time (also the dummy byte of the bus set-up).
  std::uint8_t received = 0xFF;
  if (rom_ == nullptr || !rom_->spi_exchange(mosi, received, t)) received = 0xFF;
  miso = received;
  ++rom_bytes_;
  outputs_.trace().rom_byte(mosi, received, t);
  rom_traced_ = true;
  return true;
}

void ColourBus::spi_write_run(const std::uint8_t* mosi, const Ticks* times, unsigned count) {
  if (count == 0) return;
  if (port_levels_ & kPanelSelect.mask()) {
    SpiDevice::spi_write_run(mosi, times, count);  // the font ROM's bytes, one by one
    return;
  }
  const bool data = port_levels_ & kDataCommand.mask();
  FrameTrace& trace = outputs_.trace();
  if (trace.drops_everything()) {
    for (unsigned i = 0; i < count; ++i) panel_.receive(data, mosi[i]);
  } else {
    for (unsigned i = 0; i < count; ++i) {
      panel_.receive(data, mosi[i]);
      trace.frame_byte("lcd", data ? 'D' : 'C', mosi[i], times[i]);
    }
    lcd_traced_ = true;
  }
  panel_bytes_ += count;
  outputs_.link_activity(times[count - 1]);
}

void ColourBus::spi_write_frame(const SpiFramePins& pins, std::uint16_t watched, const std::uint8_t* mosi,
                                const Ticks* times, unsigned count) {
  // As the port and the bus would hand them over: two writes, the bytes,
  // the release.
  std::uint16_t before = pins.before;
  for (unsigned i = 0; i < 2; ++i) {
    if ((before ^ pins.levels[i]) & watched) pins_moved(pins.port, before, pins.levels[i], pins.at[i]);
    before = pins.levels[i];
  }
  ColourBus::spi_write_run(mosi, times, count);
  if ((before ^ pins.levels[2]) & watched) pins_moved(pins.port, before, pins.levels[2], pins.at[2]);
}

void ColourBus::select_moved(std::uint16_t before, std::uint16_t after, Ticks t) {
  const std::uint16_t select = kPanelSelect.mask();
  if (rom_select_) rom_select_->on_port_change(Port::B, before, after, t);
  // A select edge ends the frame of the side that was selected, if that
  // side has one: most pixels' edges then need no call to the trace.
  bool& traced = (after & select) ? lcd_traced_ : rom_traced_;
  if (!traced) return;
  traced = false;
  outputs_.trace().end_frame((after & select) ? "lcd" : "rom");
}

}  // namespace vboard::colour
