// The shared-bus router: which device takes each byte, and the frames the
// trace receives, driven by hand-made pin levels and bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour_bus.h"

namespace {

using namespace vboard;

struct FakeBoard : BoardIo {
  std::uint16_t port_b = 0;
  PortObserver* observer = nullptr;
  Ticks now() const override { return 0; }
  bool pin_level(Pin p) const override { return p.port == Port::B && (port_b & p.mask()); }
  void drive_input(Pin, bool) override {}
  void observe_port(Port, PortObserver* o) override { observer = o; }
  void attach_spi2(SpiDevice*) override {}
  void diagnostic(std::string_view, std::string_view) override {}
  void set(Pin p, bool level) {
    const std::uint16_t before = port_b;
    port_b = level ? (port_b | p.mask()) : (port_b & ~p.mask());
    if (observer) observer->on_port_change(Port::B, before, port_b, 0);
  }
};

// Records the trace calls as text: "lcd C 2a", "rom ff>5a", "end lcd".
struct FakeTrace : FrameTrace {
  std::vector<std::string> log;
  void frame_byte(std::string_view link, char kind, std::uint8_t sent, Ticks) override {
    char b[16];
    std::snprintf(b, sizeof b, " %c %02x", kind, sent);
    log.push_back(std::string(link) + b);
  }
  void rom_byte(std::uint8_t sent, std::uint8_t received, Ticks) override {
    char b[16];
    std::snprintf(b, sizeof b, "rom %02x>%02x", sent, received);
    log.push_back(b);
  }
  void end_frame(std::string_view link) override { log.push_back("end " + std::string(link)); }
};

struct FakeOutputs : Outputs {
  FakeTrace t;
  int activity = 0;
  void add_glass(const Glass*) override {}
  void link_activity(Ticks) override { ++activity; }
  FrameTrace& trace() override { return t; }
  void set_vcd_pins(std::vector<Pin>) override {}
  void add_summary(std::function<std::string()>) override {}
};

// A ROM that answers each byte with its complement and counts what it took.
struct EchoRom : SpiDevice {
  int taken = 0;
  bool spi_exchange(std::uint8_t mosi, std::uint8_t& miso, Ticks) override {
    ++taken;
    miso = static_cast<std::uint8_t>(~mosi);
    return true;
  }
};

constexpr Pin kCs{Port::B, 12}, kDc{Port::B, 1};

TEST(ColourBus, PanelTakesBytesOnlyWhileSelectedAndTheRomOnlyWhileNot) {
  FakeBoard board;
  FakeOutputs out;
  colour::St7789v panel;
  EchoRom rom;
  colour::ColourBus bus(board, out, panel, &rom);
  board.observe_port(Port::B, &bus);
  board.set(kCs, true);
  out.t.log.clear();
  std::uint8_t miso = 0;

  EXPECT_TRUE(bus.spi_exchange(0xFF, miso, 0));  // the bus set-up's dummy byte: a ROM exchange
  EXPECT_EQ(miso, 0x00);

  board.set(kCs, false);  // panel frame: 3Ah as a command, then 05h as data
  bus.spi_exchange(0x3A, miso, 0);
  board.set(kDc, true);
  bus.spi_exchange(0x05, miso, 0);
  board.set(kCs, true);
  bus.spi_exchange(0x03, miso, 0);  // a ROM read command while PB12 is high
  EXPECT_EQ(miso, 0xFC);
  board.set(kCs, false);

  EXPECT_EQ(panel.colmod(), 0x05);  // 03h never reached the panel
  EXPECT_EQ(rom.taken, 2);
  EXPECT_EQ(out.activity, 2);
  EXPECT_EQ(out.t.log, (std::vector<std::string>{"rom ff>00", "end rom", "lcd C 3a", "lcd D 05", "end lcd",
                                                  "rom 03>fc", "end rom"}));

  // Select pulses with no bytes in them end no frame; the next bytes still
  // start one and their edge ends it.
  out.t.log.clear();
  board.set(kCs, true);
  board.set(kCs, false);
  board.set(kCs, true);
  EXPECT_TRUE(out.t.log.empty());
  board.set(kCs, false);
  bus.spi_exchange(0x2C, miso, 0);
  board.set(kCs, true);
  bus.spi_exchange(0x0B, miso, 0);
  board.set(kCs, false);
  EXPECT_EQ(out.t.log, (std::vector<std::string>{"lcd D 2c", "end lcd", "rom 0b>f4", "end rom"}));
}

TEST(ColourBus, ChipSelectPausesInsideAPixelKeepIt) {
  FakeBoard board;
  FakeOutputs out;
  colour::St7789v panel;
  colour::ColourBus bus(board, out, panel, nullptr);
  board.observe_port(Port::B, &bus);
  std::uint8_t miso = 0;
  auto frame = [&](bool data, std::initializer_list<std::uint8_t> bytes) {
    board.set(kCs, false);
    board.set(kDc, data);
    for (auto b : bytes) bus.spi_exchange(b, miso, 0);
    board.set(kCs, true);
  };
  frame(false, {0x3A});
  frame(true, {0x05});
  frame(false, {0x2A});
  frame(true, {0x00, 0x07, 0x00, 0x07});
  frame(false, {0x2B});
  frame(true, {0x00, 0x09, 0x00, 0x09});
  frame(false, {0x2C});
  frame(true, {0xAB});  // each byte of the pixel in a frame of its own
  frame(true, {0xCD});
  EXPECT_EQ(panel.pixel(7, 9), 0xABCD);

  std::uint8_t rom_miso = 0;
  bus.spi_exchange(0x00, rom_miso, 0);  // no ROM fitted: the line reads high
  EXPECT_EQ(rom_miso, 0xFF);
}

// The ROM's side when it does not watch PB12 itself: the bus hands it the
// select's changes, and only those.
struct SelectLog : PortObserver {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> changes;
  void on_port_change(Port, std::uint16_t before, std::uint16_t after, Ticks) override {
    changes.emplace_back(before, after);
  }
};

TEST(ColourBus, HandsTheRomItsSelectsAndTakesAFrameWholeAsItsBytes) {
  FakeBoard board;
  FakeOutputs out;
  colour::St7789v panel;
  SelectLog rom_select;
  colour::ColourBus bus(board, out, panel, nullptr, &rom_select);
  board.observe_port(Port::B, &bus);
  board.set(kCs, true);
  board.set(kDc, true);  // not the select: not handed over
  board.set(kCs, false);
  board.set(kCs, true);
  const std::uint16_t cs = kCs.mask(), dc = kDc.mask();
  using Change = std::pair<std::uint16_t, std::uint16_t>;
  EXPECT_EQ(rom_select.changes, (std::vector<Change>{{0, cs}, {cs | dc, dc}, {dc, cs | dc}}));

  // A frame's bytes in one call leave the panel and the trace as the bytes
  // one by one do; the quiet timer is restarted once.
  colour::St7789v by_bytes;
  FakeOutputs out_bytes;
  colour::ColourBus bytes_bus(board, out_bytes, by_bytes, nullptr);
  struct Frame {
    bool data;
    unsigned size;
    std::uint8_t bytes[4];
  };
  const Frame frames[] = {{false, 1, {0x3A}}, {true, 1, {0x05}},  // 16-bit colour
                          {false, 1, {0x2A}}, {true, 4, {0x00, 0x03, 0x00, 0x04}},
                          {false, 1, {0x2C}}, {true, 2, {0x12, 0x34}}};
  const Ticks times[] = {10, 20, 30, 40};
  out.t.log.clear();
  out.activity = 0;
  for (const Frame& f : frames) {
    board.observer = &bus;
    board.set(kCs, false);
    board.set(kDc, f.data);
    bus.spi_write_run(f.bytes, times, f.size);
    board.set(kCs, true);
    board.observer = &bytes_bus;
    board.set(kCs, false);
    board.set(kDc, f.data);
    for (unsigned i = 0; i < f.size; ++i) {
      std::uint8_t miso = 0;
      bytes_bus.spi_exchange(f.bytes[i], miso, times[i]);
    }
    board.set(kCs, true);
  }
  EXPECT_EQ(panel.pixel(3, 0), 0x1234);
  EXPECT_EQ(by_bytes.pixel(3, 0), 0x1234);
  EXPECT_EQ(out.t.log, out_bytes.t.log);
  EXPECT_EQ(out.activity, 6);
  EXPECT_EQ(out_bytes.activity, 10);
  EXPECT_EQ(bus.panel_bytes(), bytes_bus.panel_bytes());

  // The same frames with their pin writes in the call: the ROM gets the
  // same select edges and the trace the same frames.
  colour::St7789v framed_panel, pinned_panel;
  FakeOutputs framed_out, pinned_out;
  SelectLog framed_select, pinned_select;
  colour::ColourBus framed(board, framed_out, framed_panel, nullptr, &framed_select);
  colour::ColourBus pinned(board, pinned_out, pinned_panel, nullptr, &pinned_select);
  ASSERT_EQ(framed.frame_observer(), &framed);
  board.observer = &pinned;
  board.set(kDc, false);
  for (const Frame& f : frames) {
    SpiFramePins pins{Port::B, board.port_b, {}, {1, 2, 50}};
    board.set(kCs, false);
    pins.levels[0] = board.port_b;
    board.set(kDc, f.data);
    pins.levels[1] = board.port_b;
    pinned.spi_write_run(f.bytes, times, f.size);
    board.set(kCs, true);
    pins.levels[2] = board.port_b;
    framed.spi_write_frame(pins, cs | dc, f.bytes, times, f.size);
  }
  EXPECT_EQ(framed_panel.pixel(3, 0), 0x1234);
  EXPECT_EQ(framed_out.t.log, pinned_out.t.log);
  EXPECT_EQ(framed_select.changes, pinned_select.changes);
  EXPECT_EQ(framed_select.changes.size(), 2 * std::size(frames));
}

}  // namespace
