// The module wiring at pin level: hand-made port-B sequences through the
// shared serial decoder into the controller, and what the runner is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "small_module.h"

namespace {

using namespace vboard;
using small::SmallModule;

constexpr std::uint16_t kBl = 1u << 0, kRs = 1u << 1, kCs = 1u << 12, kScl = 1u << 13, kRst = 1u << 14,
                        kSda = 1u << 15;

struct FakeBoard final : BoardIo {
  Ticks t = 0;
  std::uint16_t portb = 0;
  PortObserver* observer = nullptr;
  std::vector<std::string> diagnostics;
  Ticks now() const override { return t; }
  bool pin_level(Pin p) const override { return p.port == Port::B && (portb & p.mask()); }
  void drive_input(Pin, bool) override {}
  void observe_port(Port port, PortObserver* o) override {
    if (port == Port::B) observer = o;
  }
  void attach_spi2(SpiDevice*) override {}
  void diagnostic(std::string_view kind, std::string_view) override { diagnostics.emplace_back(kind); }
  // One port write; every write takes 20 ns.
  void write(std::uint16_t level) {
    const std::uint16_t before = portb;
    portb = level;
    t += ns_to_ticks(20);
    if (observer && before != level) observer->on_port_change(Port::B, before, level, t);
  }
  void set(std::uint16_t pins, bool high) { write(high ? (portb | pins) : (portb & ~pins)); }
};

struct FakeOutputs final : Outputs, FrameTrace {
  std::vector<const Glass*> glasses;
  std::vector<Pin> vcd;
  std::vector<std::string> lines;  // "C 2a", "D 00 02", ... as the trace would print them
  bool open = false;
  std::vector<std::function<std::string()>> summaries;
  void add_glass(const Glass* g) override { glasses.push_back(g); }
  void link_activity(Ticks) override {}
  FrameTrace& trace() override { return *this; }
  void set_vcd_pins(std::vector<Pin> pins) override { vcd = std::move(pins); }
  void add_summary(std::function<std::string()> line) override { summaries.push_back(std::move(line)); }
  void frame_byte(std::string_view link, char kind, std::uint8_t sent, Ticks) override {
    EXPECT_EQ(link, "tft");
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02x", sent);
    if (!open || lines.back()[0] != kind) lines.emplace_back(1, kind);
    open = true;
    lines.back() += hex;
  }
  void rom_byte(std::uint8_t, std::uint8_t, Ticks) override { ADD_FAILURE() << "no ROM on this module"; }
  void end_frame(std::string_view link) override {
    EXPECT_EQ(link, "tft");
    open = false;
  }
};

class Pins : public ::testing::Test {
 protected:
  void SetUp() override { board.write(kBl | kRs | kCs | kScl | kRst | kSda); }
  // Eight bits, most significant first, clock idling high (mode 3) or low (mode 0).
  void bits(std::uint8_t v, bool idle_high = true, int count = 8) {
    for (int i = 0; i < count; ++i) {
      board.set(kSda, v & (0x80 >> i));
      if (idle_high) {
        board.set(kScl, false);
        board.set(kScl, true);
      } else {
        board.set(kScl, true);
        board.set(kScl, false);
      }
    }
  }
  void frame(bool data, std::initializer_list<std::uint8_t> bytes, bool idle_high = true) {
    board.set(kCs, false);
    board.set(kRs, data);
    for (std::uint8_t b : bytes) bits(b, idle_high);
    board.set(kCs, true);
  }
  void window(int c, int r) {
    frame(false, {0x2A});
    for (int v : {0, c, 0, c}) frame(true, {static_cast<std::uint8_t>(v)});
    frame(false, {0x2B});
    for (int v : {0, r, 0, r}) frame(true, {static_cast<std::uint8_t>(v)});
    frame(false, {0x2C});
  }
  void wake() {
    frame(false, {0x11});
    frame(false, {0x3A});
    frame(true, {0x05});
    frame(false, {0x29});
  }

  FakeBoard board;
  FakeOutputs outputs;
  SmallModule module{board, outputs, small::kGlass128x160};
};

TEST_F(Pins, RegistersGlassSixVcdPinsAndATimingLine) {
  ASSERT_EQ(outputs.glasses.size(), 1u);
  EXPECT_EQ(outputs.glasses[0]->width(), 128);
  EXPECT_EQ(outputs.glasses[0]->height(), 160);
  EXPECT_GT(outputs.glasses[0]->readable_scale(), 1);
  const std::vector<Pin> six = {{Port::B, 0}, {Port::B, 1}, {Port::B, 12}, {Port::B, 13}, {Port::B, 14}, {Port::B, 15}};
  EXPECT_TRUE(outputs.vcd == six);
  wake();
  ASSERT_EQ(outputs.summaries.size(), 2u);
  const std::string line = outputs.summaries[0]();
  // 20 ns a write: the clock is low for one write, high for two (SDA moves in between).
  EXPECT_NE(line.find("clock high >= 40.0 ns, low >= 20.0 ns (cycle >= 60.0 ns"), std::string::npos) << line;
  EXPECT_NE(line.find("cycle 66 ns (datasheet write cycle): FASTER than the controller allows"), std::string::npos)
      << line;
  EXPECT_NE(outputs.summaries[1]().find("0 pixels written, 0 outside memory"), std::string::npos)
      << outputs.summaries[1]();
}

TEST_F(Pins, BothClockPhasesDecodeToTheSameFramesAndPixel) {
  for (bool idle_high : {true, false}) {
    outputs.lines.clear();
    board.set(kScl, idle_high);
    frame(false, {0x11}, idle_high);
    frame(false, {0x3A}, idle_high);
    frame(true, {0x05}, idle_high);
    frame(false, {0x29}, idle_high);
    frame(false, {0x2C}, idle_high);
    frame(true, {0xF8, 0x00}, idle_high);
    EXPECT_EQ(outputs.lines, (std::vector<std::string>{"C 11", "C 3a", "D 05", "C 29", "C 2c", "D f8 00"}))
        << idle_high;
    EXPECT_EQ(module.controller().rgb565(0, 0), 0xF800) << idle_high;
  }
}

TEST_F(Pins, ChipSelectPausesBetweenBytesKeepThePixelAndABreakMidByteDropsOnlyThatByte) {
  wake();
  window(5, 6);
  frame(true, {0x12});
  frame(true, {0x34});  // the second byte of the pixel in its own chip-select period
  EXPECT_EQ(module.controller().rgb565(5, 6), 0x1234);

  window(7, 6);
  board.set(kCs, false);
  board.set(kRs, true);
  bits(0xAB, true, 5);  // five bits, then the chip select goes away
  board.set(kCs, true);
  frame(true, {0x56});
  frame(true, {0x78});
  EXPECT_EQ(module.controller().rgb565(7, 6), 0x5678);
}

TEST_F(Pins, DataCommandLevelCountsAtTheEighthEdge) {
  wake();
  window(1, 1);
  board.set(kCs, false);
  board.set(kRs, true);
  bits(0x9A);
  board.set(kRs, false);  // after the 8th edge: the byte stays data
  board.set(kRs, true);
  bits(0xBC, true, 7);
  board.set(kRs, false);  // before the 8th edge: this byte is a command
  bits(0x00, true, 1);
  board.set(kCs, true);
  EXPECT_EQ(module.controller().pixels_written(), 0u);  // 9A was cut off by the command
  EXPECT_EQ(module.controller().commands(), 7u);        // 11, 3A, 29, 2A, 2B, 2C and BC
}

TEST_F(Pins, ResetLineResetsTheController) {
  wake();
  EXPECT_FALSE(module.controller().sleeping());
  board.set(kRst, false);
  board.set(kRst, true);
  EXPECT_TRUE(module.controller().sleeping());
  EXPECT_EQ(module.controller().colmod(), 0x06);
}

}  // namespace
