// The controller model fed hand-made byte sequences; expected cells come
// from the datasheet's rules written out by hand.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "panel_glass.h"
#include "st7789v.h"

namespace {

using vboard::Rgb;
using vboard::colour::St7789v;

struct Model {
  St7789v panel{1234};
  std::map<std::string, int> diagnostics;
  Model() {
    panel.set_diagnostic([this](std::string_view kind, std::string_view) { ++diagnostics[std::string(kind)]; });
  }
  void cmd(std::uint8_t c, std::initializer_list<std::uint8_t> params = {}) {
    panel.receive(false, c);
    for (auto p : params) panel.receive(true, p);
  }
  void data(std::initializer_list<std::uint8_t> bytes) {
    for (auto b : bytes) panel.receive(true, b);
  }
  void pixels(int n, std::uint16_t first = 1) {
    for (int i = 0; i < n; ++i) {
      const auto v = static_cast<std::uint16_t>(first + i);
      panel.receive(true, static_cast<std::uint8_t>(v >> 8));
      panel.receive(true, static_cast<std::uint8_t>(v));
    }
  }
  void window(int xs, int xe, int ys, int ye) {
    cmd(0x2A, {std::uint8_t(xs >> 8), std::uint8_t(xs), std::uint8_t(xe >> 8), std::uint8_t(xe)});
    cmd(0x2B, {std::uint8_t(ys >> 8), std::uint8_t(ys), std::uint8_t(ye >> 8), std::uint8_t(ye)});
  }
  void ready16() {
    cmd(0x3A, {0x05});
    cmd(0x11);
    cmd(0x29);
    cmd(0x21);
  }
};

TEST(St7789vModel, PartialAddressSetsKeepTheParametersNotSent) {
  // Window columns 2..5, rows 1..3; then CASET with k of the bytes 00 03 00 04.
  struct Case {
    int k;
    int xs, xe;
  } cases[] = {{0, 2, 5}, {1, 2, 5}, {2, 3, 5}, {3, 3, 5}, {4, 3, 4}};
  for (auto c : cases) {
    SCOPED_TRACE(c.k);
    Model m;
    m.ready16();
    m.window(2, 5, 1, 3);
    const std::uint8_t bytes[] = {0x00, 0x03, 0x00, 0x04};
    m.cmd(0x2A);
    for (int i = 0; i < c.k; ++i) m.data({bytes[i]});
    m.cmd(0x2C);
    // One row and one pixel more: the row wraps at the kept (or new) end.
    const int per_row = c.xe - c.xs + 1;
    m.pixels(per_row + 1, 0x100);
    EXPECT_EQ(m.panel.pixel(c.xs, 1), 0x100);
    EXPECT_EQ(m.panel.pixel(c.xe, 1), 0x100 + per_row - 1);
    EXPECT_EQ(m.panel.pixel(c.xs, 2), 0x100 + per_row);
  }
}

TEST(St7789vModel, MemoryWriteStepsThroughTheWindowAndWrapsToItsStart) {
  Model m;
  m.ready16();
  m.window(10, 13, 20, 22);  // 4 x 3
  m.cmd(0x2C);
  m.pixels(12, 1);
  EXPECT_EQ(m.panel.pixel(10, 20), 1);
  EXPECT_EQ(m.panel.pixel(13, 20), 4);
  EXPECT_EQ(m.panel.pixel(10, 21), 5);  // pixel 5 starts the second row
  EXPECT_EQ(m.panel.pixel(13, 22), 12);
  EXPECT_EQ(m.diagnostics.count("st7789v window overrun"), 0u);  // exactly full is no overrun
  m.pixels(1, 13);
  EXPECT_EQ(m.panel.pixel(10, 20), 13);  // pixel 13 is back at (XS, YS)
  EXPECT_EQ(m.diagnostics["st7789v window overrun"], 1);
}

TEST(St7789vModel, MadctlMapsTheCountersOntoPhysicalMemory) {
  // MADCTL -> physical (column, row) of pixels 0 and 1 of a full window.
  struct Case {
    std::uint8_t madctl;
    int c0, r0, c1, r1;
  } cases[] = {
      {0x00, 0, 0, 1, 0},       {0x80, 0, 319, 1, 319},   {0x40, 239, 0, 238, 0},   {0xC0, 239, 319, 238, 319},
      {0x20, 0, 0, 0, 1},       {0xA0, 0, 319, 0, 318},   {0x60, 239, 0, 239, 1},   {0xE0, 239, 319, 239, 318},
  };
  for (auto c : cases) {
    SCOPED_TRACE(int(c.madctl));
    Model m;
    m.ready16();
    m.cmd(0x36, {c.madctl});
    const bool mv = c.madctl & 0x20;
    m.window(0, mv ? 319 : 239, 0, mv ? 239 : 319);
    m.cmd(0x2C);
    m.pixels(2, 0xA000);
    EXPECT_EQ(m.panel.pixel(c.c0, c.r0), 0xA000);
    EXPECT_EQ(m.panel.pixel(c.c1, c.r1), 0xA001);
  }
}

TEST(St7789vModel, MadctlMovesNothingStoredButItsColourOrderBitRecolours) {
  Model m;
  m.ready16();
  m.window(0, 0, 0, 0);
  m.cmd(0x2C, {0xF8, 0x00});  // red
  m.cmd(0x36, {0xC0});
  EXPECT_EQ(m.panel.pixel(0, 0), 0xF800);
  vboard::colour::PanelGlass glass(m.panel, vboard::colour::kTallGlass);
  vboard::Image img;
  glass.render(img);
  EXPECT_EQ(img.at(0, 0), (Rgb{255, 0, 0}));
  m.cmd(0x36, {0x08});  // BGR panel order
  glass.render(img);
  EXPECT_EQ(img.at(0, 0), (Rgb{0, 0, 255}));
  // LCMCTRL's XBGR bit cleared (0Ch instead of 2Ch) flips the order back.
  m.cmd(0xC0, {0x0C});
  glass.render(img);
  EXPECT_EQ(img.at(0, 0), (Rgb{255, 0, 0}));
}

TEST(St7789vModel, PixelsAreAssembledFromCompleteByteGroupsOnly) {
  Model m;
  m.ready16();
  m.window(0, 3, 0, 0);
  m.cmd(0x2C, {0x12});        // half a pixel ...
  m.cmd(0x2C, {0x07, 0xE0});  // ... dropped by the next command
  EXPECT_EQ(m.panel.pixel(0, 0), 0x07E0);

  // After reset the format is 18 bits until COLMOD: three bytes per pixel, value in bits 7..2.
  Model fresh;
  fresh.window(0, 3, 0, 0);
  fresh.cmd(0x2C, {0xFC, 0x00, 0x00, 0x00, 0xFC, 0x00});
  EXPECT_EQ(fresh.panel.colmod(), 0x66);
  EXPECT_EQ(fresh.panel.pixel(0, 0), 0xF800);
  EXPECT_EQ(fresh.panel.pixel(1, 0), 0x07E0);

  // 12 bits: two pixels in three bytes.
  Model twelve;
  twelve.cmd(0x3A, {0x03});
  twelve.window(0, 3, 0, 0);
  twelve.cmd(0x2C, {0xF0, 0x00, 0xF0});
  EXPECT_EQ(twelve.panel.pixel(0, 0), 0xF800);
  EXPECT_EQ(twelve.panel.pixel(1, 0), 0x07E0);
}

TEST(St7789vModel, WritesOutsideMemoryAreDroppedAndCountedAndTheCounterRunsOn) {
  Model m;
  m.ready16();
  m.window(238, 241, 5, 5);
  m.cmd(0x2C);
  m.pixels(4, 1);
  EXPECT_EQ(m.panel.pixel(238, 5), 1);
  EXPECT_EQ(m.panel.pixel(239, 5), 2);
  EXPECT_EQ(m.panel.dropped_writes(), 2u);
  EXPECT_EQ(m.diagnostics["st7789v write outside memory"], 2);

  // XS > XE: the 9-bit column runs 238..511, wraps, and meets XE = 1.
  Model r;
  r.ready16();
  r.window(238, 1, 0, 0);
  r.cmd(0x2C);
  EXPECT_EQ(r.diagnostics["st7789v window end before start"], 1);
  r.pixels(2 + 272 + 2 + 1, 1);
  EXPECT_EQ(r.panel.pixel(238, 0), 277);  // the 277th pixel is back at XS
  EXPECT_EQ(r.panel.pixel(239, 0), 2);
  EXPECT_EQ(r.panel.pixel(0, 0), 275);
  EXPECT_EQ(r.panel.pixel(1, 0), 276);
  EXPECT_EQ(r.panel.dropped_writes(), 272u);
}

TEST(St7789vModel, SoftwareResetKeepsMemoryMadctlAndColmodAndDarkensTheGlass) {
  Model m;
  m.ready16();
  m.cmd(0x36, {0x60});
  m.window(1, 1, 1, 1);
  m.cmd(0x2C, {0x12, 0x34});
  const std::uint16_t stored = m.panel.pixel(239 - 1, 1);  // MX + MV: column 239 - r, row c
  EXPECT_EQ(stored, 0x1234);
  m.cmd(0x01);
  EXPECT_EQ(m.panel.pixel(238, 1), 0x1234);
  EXPECT_EQ(m.panel.madctl(), 0x60);
  EXPECT_EQ(m.panel.colmod(), 0x05);
  EXPECT_TRUE(m.panel.sleeping());
  EXPECT_FALSE(m.panel.display_on());
  EXPECT_EQ(m.panel.xe(), 319);  // full window, CASET along the long side with MV
  EXPECT_EQ(m.panel.ye(), 239);

  vboard::colour::PanelGlass glass(m.panel, vboard::colour::kTallGlass);
  vboard::Image img;
  glass.render(img);
  EXPECT_EQ(img.at(0, 0), (Rgb{0, 0, 0}));
  m.cmd(0x11);
  glass.render(img);
  EXPECT_EQ(img.at(0, 0), (Rgb{0, 0, 0}));  // still dark until DISPON
  m.cmd(0x29);
  glass.render(img);
  EXPECT_NE(img.pixels, vboard::Image(240, 320).pixels);
}

// The reset line: unlike SWRESET, MADCTL and COLMOD go back to their reset
// values too; memory stays, and a command cut off by the reset is forgotten.
TEST(St7789vModel, HardwareResetKeepsMemoryOnlyAndForgetsTheOpenCommand) {
  Model m;
  m.ready16();
  m.cmd(0x36, {0x60});
  m.window(1, 1, 1, 1);
  m.cmd(0x2C, {0x12, 0x34});
  m.cmd(0x2A, {0x00});  // CASET cut short by the reset
  m.panel.reset();
  EXPECT_EQ(m.panel.pixel(238, 1), 0x1234);
  EXPECT_EQ(m.panel.madctl(), 0x00);
  EXPECT_EQ(m.panel.colmod(), 0x66);
  EXPECT_TRUE(m.panel.sleeping());
  EXPECT_FALSE(m.panel.display_on());
  EXPECT_FALSE(m.panel.inversion_on());
  EXPECT_EQ(m.panel.xs(), 0);
  EXPECT_EQ(m.panel.xe(), 239);
  EXPECT_EQ(m.panel.ye(), 319);
  m.data({0x05});  // no command open: the byte is ignored, not taken as CASET's
  EXPECT_EQ(m.panel.xs(), 0);
}

TEST(St7789vModel, UnknownCommandsAndSurplusParametersChangeNothing) {
  Model m;
  m.ready16();
  m.window(3, 4, 5, 6);
  m.cmd(0x36, {0x00, 0xC0});              // the second byte is beyond MADCTL's one parameter
  m.cmd(0xF0, {0x2A, 0x00, 0x09});        // unknown: a NOP, its bytes ignored
  m.cmd(0x2A, {0x00, 0x03, 0x00, 0x04, 0x00, 0x09});
  EXPECT_EQ(m.panel.madctl(), 0x00);
  EXPECT_EQ(m.panel.xs(), 3);
  EXPECT_EQ(m.panel.xe(), 4);
  EXPECT_EQ(m.panel.ys(), 5);
  EXPECT_EQ(m.diagnostics["st7789v unknown command"], 1);
}

TEST(St7789vModel, GlassShowsSentValuesUnderInversionAndTheSquareGlassTheTopRows) {
  Model m;
  m.ready16();
  m.window(0, 239, 0, 319);
  m.cmd(0x2C);
  for (int i = 0; i < 240 * 320; ++i) m.data({0x00, 0x1F});  // blue
  m.window(0, 0, 239, 240);
  m.cmd(0x2C, {0xF8, 0x00, 0x07, 0xE0});  // (0,239) red, (0,240) green

  vboard::colour::PanelGlass square(m.panel, vboard::colour::kSquareGlass);
  vboard::Image img;
  square.render(img);
  ASSERT_EQ(img.width, 240);
  ASSERT_EQ(img.height, 240);
  EXPECT_EQ(img.at(0, 239), (Rgb{255, 0, 0}));
  EXPECT_EQ(img.at(5, 5), (Rgb{0, 0, 255}));

  vboard::colour::PanelGlass tall(m.panel, vboard::colour::kTallGlass);
  tall.render(img);
  EXPECT_EQ(img.height, 320);
  EXPECT_EQ(img.at(0, 240), (Rgb{0, 255, 0}));
  m.cmd(0x20);  // INVOFF: the IPS glass shows the complement
  tall.render(img);
  EXPECT_EQ(img.at(5, 5), (Rgb{255, 255, 0}));
}

TEST(St7789vModel, PowerOnMemoryIsAReproduciblePattern) {
  St7789v a(7), b(7), c(8);
  int same = 0, differs = 0;
  for (int i = 0; i < 100; ++i) {
    same += a.pixel(i, i) == b.pixel(i, i);
    differs += a.pixel(i, i) != c.pixel(i, i);
  }
  EXPECT_EQ(same, 100);
  EXPECT_GT(differs, 90);
}

}  // namespace
