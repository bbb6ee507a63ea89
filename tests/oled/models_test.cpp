// The two OLED controller models and their glass, fed hand-made byte
// sequences (what the serial front end latches), independent of the driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oled_controller.h"
#include "oled_glass.h"

using vboard::oled::ControllerKind;
using vboard::oled::GlassLayout;
using vboard::oled::kSh1106Module;
using vboard::oled::kSsd1306Module;
using vboard::oled::OledController;
using vboard::oled::OledGlass;

namespace {

// The modules' start-up commands, written out from the module documentation.
const std::vector<std::uint8_t> kStartup = {0xAE, 0x00, 0x10, 0x40, 0x81, 0xCF, 0xA1, 0xC8, 0xA6, 0xA8,
                                            0x3F, 0xD3, 0x00, 0xD5, 0x80, 0xD9, 0xF1, 0xDA, 0x12, 0xDB,
                                            0x40, 0x20, 0x02, 0x8D, 0x14, 0xA4, 0xA6, 0xAF, 0xAF};

struct Bench {
  explicit Bench(ControllerKind kind)
      : controller(kind, [this](std::string_view k, std::string_view) { diagnostics.emplace_back(k); }),
        glass(controller, kind == ControllerKind::Ssd1306 ? kSsd1306Module : kSh1106Module) {}

  void commands(const std::vector<std::uint8_t>& bytes) {
    for (auto b : bytes) controller.receive(false, b);
  }
  void data(const std::vector<std::uint8_t>& bytes) {
    for (auto b : bytes) controller.receive(true, b);
  }
  // Page mode: page, high nibble, low nibble.
  void at(int page, int column) {
    commands({static_cast<std::uint8_t>(0xB0 + page), static_cast<std::uint8_t>(0x10 | (column >> 4)),
              static_cast<std::uint8_t>(column & 0x0F)});
  }
  void clear_memory() {
    for (int p = 0; p < 8; ++p) {
      at(p, 0);
      data(std::vector<std::uint8_t>(static_cast<std::size_t>(controller.columns()), 0x00));
    }
  }
  std::vector<std::pair<int, int>> lit_pixels() const {
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 128; ++x)
        if (glass.lit(x, y)) lit.emplace_back(x, y);
    return lit;
  }

  std::vector<std::string> diagnostics;
  OledController controller;
  OledGlass glass;
};

using Pixels = std::vector<std::pair<int, int>>;

struct ModuleCase {
  ControllerKind kind;
  int glass_column0_memory;  // memory column the module shows at glass column 0
};

class OledModule : public testing::TestWithParam<ModuleCase> {};

// With the start-up sequence, memory column "0 + offset", page 0 bit 0 is the
// top-left pixel and column "127 + offset", page 7 bit 7 the bottom-right.
TEST_P(OledModule, StartupShowsMemoryUprightFromTheModuleOffset) {
  Bench b(GetParam().kind);
  b.commands(kStartup);
  b.clear_memory();
  const int first = GetParam().glass_column0_memory;
  b.at(0, first);
  b.data({0x01, 0x00, 0x02});  // (0,0) and (2,1)
  b.at(7, first + 127);
  b.data({0x80});  // (127,63)
  EXPECT_EQ(b.lit_pixels(), (Pixels{{0, 0}, {2, 1}, {127, 63}}));
}

// 128 data bytes from the first visible column fill one page row of the glass.
TEST_P(OledModule, OneHundredTwentyEightBytesFillAPage) {
  Bench b(GetParam().kind);
  b.commands(kStartup);
  b.clear_memory();
  b.at(3, GetParam().glass_column0_memory);
  b.data(std::vector<std::uint8_t>(128, 0x01));
  Pixels row;
  for (int x = 0; x < 128; ++x) row.emplace_back(x, 24);
  EXPECT_EQ(b.lit_pixels(), row);
}

// C8 -> C0 flips what is on the glass at once; A5 lights all, A7 inverts,
// AE darkens; a hardware reset keeps memory but turns the display off.
TEST_P(OledModule, DisplayModesActOnContentAlreadyWritten) {
  Bench b(GetParam().kind);
  b.commands(kStartup);
  b.clear_memory();
  b.at(0, GetParam().glass_column0_memory + 5);
  b.data({0x01});
  b.commands({0xC0});
  EXPECT_EQ(b.lit_pixels(), (Pixels{{5, 63}}));
  b.commands({0xC8, 0xA7});
  EXPECT_EQ(b.lit_pixels().size(), 128u * 64 - 1);
  EXPECT_FALSE(b.glass.lit(5, 0));
  b.commands({0xA6, 0xA5});
  EXPECT_EQ(b.lit_pixels().size(), 128u * 64);
  b.commands({0xA4, 0xAE});
  EXPECT_TRUE(b.lit_pixels().empty());
  b.commands({0xAF});
  b.controller.reset();
  EXPECT_TRUE(b.lit_pixels().empty());
  b.commands(kStartup);
  EXPECT_EQ(b.lit_pixels(), (Pixels{{5, 0}}));  // memory survived the reset
}

// A parameter byte is never taken as a command: CF after 81 is a contrast
// value (on the 132-column chip CF alone would reverse the COM scan).
TEST_P(OledModule, ParametersAreNotCommands) {
  Bench b(GetParam().kind);
  b.commands({0xC0, 0x81, 0xCF, 0xA8, 0xAF, 0xD3, 0xA5});
  EXPECT_FALSE(b.controller.com_reversed());
  EXPECT_FALSE(b.controller.display_on());
  EXPECT_FALSE(b.controller.entire_display_on());
  EXPECT_EQ(b.controller.contrast(), 0xCF);
  EXPECT_EQ(b.controller.multiplex(), 0x30);  // AF & 0x3F = 47 -> 48 rows
  EXPECT_TRUE(b.diagnostics.empty());
}

// Power-on memory is not blank, so a program that forgets to clear shows it.
TEST_P(OledModule, PowerOnMemoryIsNotBlank) {
  Bench b(GetParam().kind);
  b.commands(kStartup);
  EXPECT_GT(b.lit_pixels().size(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Modules, OledModule,
                         testing::Values(ModuleCase{ControllerKind::Ssd1306, 0}, ModuleCase{ControllerKind::Sh1106, 2}),
                         [](const auto& info) {
                           return info.param.kind == ControllerKind::Ssd1306 ? std::string("Ssd1306")
                                                                             : std::string("Sh1106");
                         });

// SSD1306: the segment remap only changes where later bytes are stored.
TEST(Ssd1306, SegmentRemapAppliesToLaterWritesOnly) {
  Bench b(ControllerKind::Ssd1306);
  b.commands(kStartup);
  b.clear_memory();
  b.commands({0xA0});
  b.at(0, 0);
  b.data({0x01});  // segment 0: the right edge of the glass
  b.commands({0xA1});
  EXPECT_EQ(b.lit_pixels(), (Pixels{{127, 0}}));
  b.at(0, 0);
  b.data({0x02});
  EXPECT_EQ(b.lit_pixels(), (Pixels{{127, 0}, {0, 1}}));
}

// SSD1306: without 8D 14 the module has no panel supply and stays dark.
TEST(Ssd1306, StaysDarkWithoutChargePump) {
  Bench b(ControllerKind::Ssd1306);
  std::vector<std::uint8_t> startup = kStartup;
  startup.erase(startup.begin() + 23, startup.begin() + 25);  // 8D 14
  b.commands(startup);
  EXPECT_TRUE(b.lit_pixels().empty());
  b.commands({0x8D, 0x14});
  EXPECT_FALSE(b.lit_pixels().empty());
}

// SSD1306: high column nibbles stop at 17h; in horizontal mode data runs on
// to the next page.
TEST(Ssd1306, HorizontalAddressingRunsOntoTheNextPage) {
  Bench b(ControllerKind::Ssd1306);
  b.commands(kStartup);
  b.clear_memory();
  b.commands({0x20, 0x00, 0x21, 126, 127, 0x22, 2, 3});
  b.data({0x01, 0x01, 0x01});
  EXPECT_EQ(b.controller.page(), 3);
  EXPECT_EQ(b.lit_pixels(), (Pixels{{126, 16}, {127, 16}, {126, 24}}));
}

// SH1106: 20h and 8Dh are not its commands; their parameters then act as
// column nibbles (02h low = 2, 14h high = 4), so the pointer ends at 0x42.
TEST(Sh1106, StartupLeavesTheColumnNibblesOfTheStrayParameters) {
  Bench b(ControllerKind::Sh1106);
  b.commands(kStartup);
  EXPECT_EQ(b.controller.column(), 0x42);
  EXPECT_EQ(b.diagnostics, (std::vector<std::string>{"oled: unknown command", "oled: unknown command"}));
  EXPECT_TRUE(b.glass.powered());  // lit without any DC-DC command
}

// SH1106: the column counter stops after column 131; later bytes are
// dropped, the page does not change and the drop is reported.
TEST(Sh1106, WritesStopAtColumn131) {
  Bench b(ControllerKind::Sh1106);
  b.commands(kStartup);
  b.clear_memory();
  b.at(4, 130);
  b.data({0xFF, 0xFF, 0xFF});
  EXPECT_EQ(b.controller.cell(4, 130), 0xFF);
  EXPECT_EQ(b.controller.cell(4, 131), 0xFF);
  EXPECT_EQ(b.controller.cell(5, 0), 0x00);
  EXPECT_EQ(b.controller.cell(4, 0), 0x00);
  EXPECT_EQ(b.controller.page(), 4);
  EXPECT_EQ(b.controller.dropped_data(), 1u);
  EXPECT_EQ(b.diagnostics.back(), "oled: data past column 131");
  // Columns 130 and 131 are outside the glass.
  EXPECT_TRUE(b.lit_pixels().empty());
}

}  // namespace
