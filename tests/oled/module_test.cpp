// The two mono modules as the board sees them: hand-made pin sequences on
// port B go through the shared serial decoder into the controller model; the
// tests read the glass, the trace lines, the VCD pins and the timing line.
// The pin sequences are written here, not produced by the driver, so that a
// driver fault and a model fault cannot hide each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oled_module.h"

namespace {

using namespace vboard;
using vboard::oled::ModuleProfile;
using vboard::oled::OledModule;

class FakeBoard final : public BoardIo {
 public:
  Ticks now() const override { return t; }
  bool pin_level(Pin p) const override { return p.port == Port::B && (levels & p.mask()); }
  void drive_input(Pin, bool) override {}
  void observe_port(Port port, PortObserver* o) override {
    if (port == Port::B) observer = o;
  }
  void attach_spi2(SpiDevice*) override {}
  void diagnostic(std::string_view kind, std::string_view) override { diagnostics.emplace_back(kind); }

  PortObserver* observer = nullptr;
  std::uint16_t levels = 0;
  Ticks t = 0;
  std::vector<std::string> diagnostics;
};

class FakeOutputs final : public Outputs, public FrameTrace {
 public:
  void add_glass(const Glass* g) override { glass = g; }
  void link_activity(Ticks) override { ++activity; }
  FrameTrace& trace() override { return *this; }
  void set_vcd_pins(std::vector<Pin> pins) override { vcd_pins = std::move(pins); }
  void add_summary(std::function<std::string()> line) override { summaries.push_back(std::move(line)); }
  void frame_byte(std::string_view link, char kind, std::uint8_t, Ticks) override {
    frames += std::string(link) + kind + ' ';
  }
  void rom_byte(std::uint8_t, std::uint8_t, Ticks) override {}
  void end_frame(std::string_view link) override { frames += std::string(link) + "| "; }

  const Glass* glass = nullptr;
  int activity = 0;
  std::vector<Pin> vcd_pins;
  std::vector<std::function<std::string()>> summaries;
  std::string frames;
};

constexpr std::uint16_t kCs = 1u << 12, kClk = 1u << 13, kRst = 1u << 14, kDin = 1u << 15, kDc = 1u << 1;

// Drives port B by hand: one change of levels every `step_ns`.
class Wire {
 public:
  Wire(FakeBoard& board, double step_ns) : board_(board), step_(ns_to_ticks(static_cast<std::uint64_t>(step_ns))) {}
  void set(std::uint16_t mask, bool level) {
    const std::uint16_t before = board_.levels;
    board_.levels = level ? static_cast<std::uint16_t>(before | mask) : static_cast<std::uint16_t>(before & ~mask);
    board_.t += step_;
    if (board_.observer) board_.observer->on_port_change(Port::B, before, board_.levels, board_.t);
  }
  // Clock idling low (mode 0), unlike the driver's: the controller only cares for rising edges.
  void frame(const std::vector<std::uint8_t>& bytes, bool dc) {
    set(kClk, false);
    set(kDc, dc);
    set(kCs, false);
    for (auto b : bytes)
      for (int bit = 7; bit >= 0; --bit) {
        set(kDin, (b >> bit) & 1);
        set(kClk, true);
        set(kClk, false);
      }
    set(kCs, true);
  }
  void reset_pulse() {
    set(kRst, false);
    set(kRst, true);
  }

 private:
  FakeBoard& board_;
  Ticks step_;
};

const std::vector<std::uint8_t> kStartup = {0xAE, 0x00, 0x10, 0x40, 0x81, 0xCF, 0xA1, 0xC8, 0xA6, 0xA8,
                                            0x3F, 0xD3, 0x00, 0xD5, 0x80, 0xD9, 0xF1, 0xDA, 0x12, 0xDB,
                                            0x40, 0x20, 0x02, 0x8D, 0x14, 0xA4, 0xA6, 0xAF, 0xAF};

struct ModuleCase {
  const ModuleProfile* profile;
  int first_column;  // memory column under glass column 0
  const char* name;
};

class OledModulePins : public testing::TestWithParam<ModuleCase> {
 protected:
  void SetUp() override { board.levels = kCs | kClk | kRst | kDin | kDc; }
  FakeBoard board;
  FakeOutputs outputs;
};

TEST_P(OledModulePins, PinSequenceReachesTheGlassAndTheTrace) {
  OledModule module(board, outputs, *GetParam().profile);
  ASSERT_NE(board.observer, nullptr);
  ASSERT_EQ(outputs.glass, &module.glass());
  Wire wire(board, 100);
  wire.reset_pulse();
  wire.frame(kStartup, false);
  const int column = GetParam().first_column + 3;
  wire.frame({0xB2, static_cast<std::uint8_t>(0x10 | (column >> 4)), static_cast<std::uint8_t>(column & 0x0F)}, false);
  wire.frame({0x81}, true);

  Image image;
  outputs.glass->render(image);
  int lit = 0;
  for (const Rgb& p : image.pixels) lit += p != Rgb{};
  EXPECT_TRUE(module.glass().lit(3, 16));
  EXPECT_TRUE(module.glass().lit(3, 23));
  EXPECT_GT(lit, 2) << "memory is not cleared at power-on";
  EXPECT_EQ(outputs.glass->readable_scale(), 4);

  std::string want;
  for (std::size_t i = 0; i < kStartup.size(); ++i) want += "oledC ";
  want += "oled| oledC oledC oledC oled| oledD oled| ";
  EXPECT_EQ(outputs.frames, want);
  EXPECT_GT(outputs.activity, 0);
  EXPECT_EQ(outputs.vcd_pins, (std::vector<Pin>{{Port::B, 1}, {Port::B, 12}, {Port::B, 13}, {Port::B, 14}, {Port::B, 15}}));
}

// While RES is held low the controller latches nothing; the pulse itself
// returns it to its reset state (display off).
TEST_P(OledModulePins, NothingIsLatchedWhileResetIsLow) {
  OledModule module(board, outputs, *GetParam().profile);
  Wire wire(board, 100);
  wire.frame(kStartup, false);
  ASSERT_TRUE(module.controller().display_on());
  wire.set(kRst, false);
  EXPECT_FALSE(module.controller().display_on());
  wire.frame({0xAF, 0xA5}, false);
  EXPECT_FALSE(module.controller().display_on());
  EXPECT_FALSE(module.controller().entire_display_on());
  EXPECT_EQ(module.bytes_ignored_in_reset(), 2u);
  wire.set(kRst, true);
  wire.frame({0xAF}, false);
  EXPECT_TRUE(module.controller().display_on());
}

// The timing line gives the shortest times seen and holds them against the
// controller's limits.
TEST_P(OledModulePins, TimingLineComparesWithTheControllerMinimum) {
  const struct {
    double step_ns;
    const char* figures;
    bool within;
  } cases[] = {{300, "clock high >= 300.0 ns, low >= 600.0 ns", true},  // low spans data + clock edge
               {15, "clock high >= 15.0 ns, low >= 30.0 ns", false}};   // 22 MHz: past both limits
  for (const auto& c : cases) {
    FakeBoard b;
    b.levels = kCs | kClk | kRst | kDin | kDc;
    FakeOutputs out;
    OledModule module(b, out, *GetParam().profile);
    Wire wire(b, c.step_ns);
    wire.frame({0xA5, 0x5A}, false);
    ASSERT_EQ(out.summaries.size(), 2u);
    const std::string line = out.summaries[0]();
    EXPECT_NE(line.find(c.figures), std::string::npos) << line;
    EXPECT_EQ(line.find("within") != std::string::npos, c.within) << line;
    EXPECT_NE(out.summaries[1]().find("2 command and 0 data bytes"), std::string::npos) << out.summaries[1]();
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, OledModulePins,
                         testing::Values(ModuleCase{&oled::kMonoLarge, 2, "monolarge"},
                                         ModuleCase{&oled::kMonoSmall, 0, "monosmall"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {
// RES# must be low for 3 us: a shorter pulse is a glitch that resets
// nothing (and is diagnosed), 3 us and more reset the controller.
TEST(OledResetPulse, ShorterThanTheMinimumResetsNothing) {
  const struct {
    double low_ns;
    bool reset;
  } cases[] = {{2900, false}, {3000, true}, {100, false}, {200'000'000, true}};
  for (const auto& c : cases) {
    FakeBoard board;
    board.levels = kCs | kClk | kRst | kDin | kDc;
    FakeOutputs outputs;
    OledModule module(board, outputs, oled::kMonoSmall);
    Wire(board, 100).frame(kStartup, false);
    ASSERT_TRUE(module.controller().display_on());
    Wire(board, c.low_ns).reset_pulse();
    EXPECT_EQ(module.controller().display_on(), !c.reset) << c.low_ns;
    const bool diagnosed = std::count(board.diagnostics.begin(), board.diagnostics.end(), "oled: reset pulse too short");
    EXPECT_EQ(diagnosed, !c.reset) << c.low_ns;
  }
}
}  // namespace
