// The ST7735S model on its own, fed hand-made byte sequences. Expected
// cells are written out from the datasheet's address tables, not computed
// with the model's formulas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "st7735s.h"

namespace {

using vboard::Image;
using vboard::Rgb;
using vboard::small::GlassLayout;
using vboard::small::kGlass128x128;
using vboard::small::kGlass128x160;
using vboard::small::St7735s;
using vboard::small::St7735sGlass;

struct Byte {
  bool data;
  std::uint8_t v;
};
Byte C(std::uint8_t v) { return {false, v}; }
Byte D(std::uint8_t v) { return {true, v}; }

class Model : public ::testing::Test {
 protected:
  void send(std::initializer_list<Byte> bytes) {
    for (Byte b : bytes) ctl.receive(b.data, b.v);
  }
  void window(int xs, int xe, int ys, int ye) {
    send({C(0x2A), D(0), D(static_cast<std::uint8_t>(xs)), D(0), D(static_cast<std::uint8_t>(xe)), C(0x2B), D(0),
          D(static_cast<std::uint8_t>(ys)), D(0), D(static_cast<std::uint8_t>(ye))});
  }
  void pixel(std::uint16_t c) { send({D(static_cast<std::uint8_t>(c >> 8)), D(static_cast<std::uint8_t>(c))}); }
  void awake(std::uint8_t madctl = 0x00) { send({C(0x11), C(0x36), D(madctl), C(0x3A), D(0x05), C(0x29)}); }

  std::vector<std::string> diags;
  St7735s ctl{[this](std::string_view kind, std::string_view) { diags.emplace_back(kind); }};
};

TEST_F(Model, WindowStepsRowByRowAndWrapsToItsStart) {
  awake();
  window(10, 13, 20, 22);  // 4 x 3
  send({C(0x2C)});
  for (std::uint16_t n = 1; n <= 13; ++n) pixel(n);
  EXPECT_EQ(ctl.rgb565(10, 20), 13);  // pixel 13 came back to (XS, YS)
  EXPECT_EQ(ctl.rgb565(11, 20), 2);
  EXPECT_EQ(ctl.rgb565(13, 20), 4);
  EXPECT_EQ(ctl.rgb565(10, 21), 5);  // pixel 5 starts row 2
  EXPECT_EQ(ctl.rgb565(13, 22), 12);
  EXPECT_EQ(ctl.pixels_written(), 13u);
  EXPECT_EQ(std::count(diags.begin(), diags.end(), "st7735s memory write past its window"), 1);
}

TEST_F(Model, CommandCutShortKeepsTheParametersItDidNotSend) {
  struct Case {
    int sent;  // parameter bytes of the second CASET
    int first_col;
    int last_col;  // where the row wraps
  };
  // The full window is columns 4..7; the second CASET would set 6..9.
  const Case cases[] = {{0, 4, 7}, {1, 4, 7}, {2, 6, 7}, {3, 6, 7}, {4, 6, 9}};
  for (const Case& c : cases) {
    awake();
    window(4, 7, 0, 3);
    const std::uint8_t params[] = {0, 6, 0, 9};
    send({C(0x2A)});
    for (int i = 0; i < c.sent; ++i) send({D(params[i])});
    send({C(0x2B), D(0), D(1), D(0), D(3), C(0x2C)});
    const int width = c.last_col - c.first_col + 1;
    for (int n = 0; n <= width; ++n) pixel(static_cast<std::uint16_t>(0x100 + c.sent * 16 + n));
    EXPECT_EQ(ctl.rgb565(c.first_col, 1), 0x100 + c.sent * 16) << c.sent;
    EXPECT_EQ(ctl.rgb565(c.last_col, 1), 0x100 + c.sent * 16 + width - 1) << c.sent;
    EXPECT_EQ(ctl.rgb565(c.first_col, 2), 0x100 + c.sent * 16 + width) << c.sent;
  }
}

TEST_F(Model, StartPastEndIsDiagnosedAndTheCounterRunsOnDroppingOutsideMemory) {
  awake();
  window(0, 0, 0, 0);
  send({C(0x2A), D(0), D(130), C(0x2C)});  // XS 130 > kept XE 0
  EXPECT_EQ(std::count(diags.begin(), diags.end(), "st7735s window start past its end"), 1);
  pixel(0x1111);  // column 130
  pixel(0x2222);  // column 131
  pixel(0x3333);  // column 132: outside memory, dropped
  EXPECT_EQ(ctl.rgb565(130, 0), 0x1111);
  EXPECT_EQ(ctl.rgb565(131, 0), 0x2222);
  EXPECT_EQ(ctl.dropped_writes(), 1u);
}

TEST_F(Model, MemoryAccessBitsSteerWritesAsTheAddressTableSays) {
  struct Case {
    std::uint8_t madctl;
    int col0, row0, col1, row1;  // physical cells of the first two pixels of a window at (0,0)
  };
  const Case cases[] = {
      {0x00, 0, 0, 1, 0},     {0x80, 0, 161, 1, 161}, {0x40, 131, 0, 130, 0}, {0xC0, 131, 161, 130, 161},
      {0x20, 0, 0, 0, 1},     {0xA0, 0, 161, 0, 160}, {0x60, 131, 0, 131, 1}, {0xE0, 131, 161, 131, 160},
  };
  for (const Case& c : cases) {
    awake(c.madctl);
    window(0, 1, 0, 1);
    send({C(0x2C)});
    pixel(0xA001);
    pixel(0xA002);
    EXPECT_EQ(ctl.rgb565(c.col0, c.row0), 0xA001) << std::hex << int(c.madctl);
    EXPECT_EQ(ctl.rgb565(c.col1, c.row1), 0xA002) << std::hex << int(c.madctl);
  }
}

TEST_F(Model, PixelBytesAssembleHighFirstAndAHalfPixelIsDroppedByACommand) {
  awake();
  window(0, 3, 0, 0);
  send({C(0x2C), D(0xF8), D(0x00), D(0x12), C(0x00), C(0x2C), D(0x00), D(0x1F)});
  EXPECT_EQ(ctl.rgb565(0, 0), 0x001F);  // the new RAMWR started again at (XS, YS)
  EXPECT_EQ(ctl.pixels_written(), 2u);
  EXPECT_EQ(std::count(diags.begin(), diags.end(), "st7735s half pixel dropped"), 1);
}

TEST_F(Model, EighteenBitPixelsUntilColmodSaysSixteen) {
  send({C(0x11), C(0x29)});
  window(0, 1, 0, 0);
  send({C(0x2C), D(0xFC), D(0x00), D(0x84), D(0x00)});
  EXPECT_EQ(ctl.cell(0, 0), (St7735s::Cell{63, 0, 33}));
  EXPECT_EQ(ctl.pixels_written(), 1u);
}

TEST_F(Model, TestCommandsSurplusBytesAndUnknownCommandsChangeNothing) {
  awake(0x48);
  window(3, 5, 7, 9);
  send({C(0xF0), D(0x01), C(0xF6), D(0x00), C(0x36), D(0x88), D(0x00), C(0x3A), D(0x05), D(0x06), C(0x77), D(0x2C),
        C(0xB4), D(0x07), D(0x2C)});
  EXPECT_EQ(ctl.madctl(), 0x88);
  EXPECT_EQ(ctl.colmod(), 0x05);
  EXPECT_EQ(ctl.pixels_written(), 0u);
  EXPECT_EQ(std::count(diags.begin(), diags.end(), "st7735s unknown command"), 1);  // 77h only
  send({C(0x2C)});
  pixel(0x4321);
  EXPECT_EQ(ctl.rgb565(3, 161 - 7), 0x4321);  // the window survived; 88h mirrors the rows only
}

TEST_F(Model, HardwareResetKeepsMemoryAndDarkensTheGlassUntilWokenAgain) {
  awake();
  window(2, 2, 31, 31);
  send({C(0x2C)});
  pixel(0xF800);
  St7735sGlass glass(ctl, kGlass128x128);
  ctl.reset();
  EXPECT_TRUE(ctl.sleeping());
  EXPECT_FALSE(ctl.display_on());
  EXPECT_EQ(ctl.madctl(), 0x00);
  EXPECT_EQ(ctl.colmod(), 0x06);
  EXPECT_EQ(ctl.rgb565(2, 31), 0xF800);
  EXPECT_EQ(glass.pixel(127, 127), (Rgb{255, 255, 255}));  // blank while asleep
  send({C(0x11), C(0x29)});
  EXPECT_EQ(glass.pixel(127, 127), (Rgb{0, 0, 255}));  // memory red on a BGR glass with the RGB bit 0
}

TEST_F(Model, EachModuleShowsItsCornersUprightAndInItsColours) {
  struct Case {
    const char* name;
    GlassLayout layout;
    std::uint8_t madctl;
    int column_offset, row_offset;
  };
  const Case cases[] = {{"128x128", kGlass128x128, 0xC8, 2, 3}, {"128x160", kGlass128x160, 0xC0, 2, 1}};
  for (const Case& c : cases) {
    St7735s fresh;
    St7735sGlass glass(fresh, c.layout);
    for (Byte b : {C(0x11), C(0x36), D(c.madctl), C(0x3A), D(0x05), C(0x29)}) fresh.receive(b.data, b.v);
    const auto put = [&](int x, int y, std::uint16_t colour) {
      const auto cx = static_cast<std::uint8_t>(x + c.column_offset), ry = static_cast<std::uint8_t>(y + c.row_offset);
      for (Byte b : {C(0x2A), D(0), D(cx), D(0), D(cx), C(0x2B), D(0), D(ry), D(0), D(ry), C(0x2C),
                     D(static_cast<std::uint8_t>(colour >> 8)), D(static_cast<std::uint8_t>(colour))})
        fresh.receive(b.data, b.v);
    };
    const int w = c.layout.width, h = c.layout.height;
    put(0, 0, 0xF800);
    put(w - 1, 0, 0x07E0);
    put(0, h - 1, 0x001F);
    EXPECT_EQ(glass.pixel(0, 0), (Rgb{255, 0, 0})) << c.name;
    EXPECT_EQ(glass.pixel(w - 1, 0), (Rgb{0, 255, 0})) << c.name;
    EXPECT_EQ(glass.pixel(0, h - 1), (Rgb{0, 0, 255})) << c.name;
    // Changing MADCTL afterwards moves nothing; its colour-order bit recolours what is shown.
    for (Byte b : {C(0x36), D(static_cast<std::uint8_t>(c.madctl ^ 0xC8))}) fresh.receive(b.data, b.v);
    EXPECT_EQ(glass.pixel(0, 0), (Rgb{0, 0, 255})) << c.name;
  }
}

// The whole glass at once shows what each of its pixels shows, in every
// state that changes the picture, drawn into the same picture each time
// (first one of another size).
TEST(ModelGlass, RenderDrawsEveryPixelAsItShows) {
  for (const GlassLayout& layout : {kGlass128x128, kGlass128x160}) {
    St7735s ctl;  // power-on memory: a different colour at almost every cell
    bool backlight = true;
    St7735sGlass glass(ctl, layout, [&] { return backlight; });
    Image picture(3, 5);
    const auto expect_render = [&](const char* state) {
      glass.render(picture);
      ASSERT_EQ(picture.width, layout.width) << state;
      ASSERT_EQ(picture.height, layout.height) << state;
      for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x)
          ASSERT_EQ(picture.at(x, y), glass.pixel(x, y)) << state << " at " << x << "," << y;
    };
    expect_render("asleep");
    for (const Byte b : {C(0x11), C(0x29)}) ctl.receive(b.data, b.v);
    expect_render("awake");
    for (const Byte b : {C(0x36), D(0x08)}) ctl.receive(b.data, b.v);
    expect_render("the other colour order");
    ctl.receive(false, 0x21);
    expect_render("inverted");
    backlight = false;
    expect_render("backlight off");
    backlight = true;
    ctl.receive(false, 0x28);
    expect_render("display off");
  }
}

}  // namespace

namespace {
// Parameter counts as the controller's command tables give them: a count
// off either way is diagnosed; commands of other controllers are unknown
// to this one and their bytes are not held against any count.
TEST(ModelParameters, WrongCountsAreDiagnosedAndOtherControllersCommandsIgnored) {
  struct Case {
    const char* name;
    std::vector<Byte> bytes;
    std::vector<std::string> details;  // "kind: detail", in order
  };
  const Case cases[] = {
      {"right counts", {C(0xB1), D(1), D(0x2C), D(0x2D), C(0x36), D(0xC8), C(0x11), C(0x29)}, {}},
      {"one short", {C(0xB1), D(1), D(0x2C), C(0x11)},
       {"st7735s parameter count: b1 ended after 2 of its 3 parameters"}},
      {"a cursor move", {C(0x2A), D(0), D(5), C(0x2C)},
       {"st7735s parameter count: 2a ended after 2 of its 4 parameters"}},
      {"one too many", {C(0x3A), D(5), D(5), D(5), C(0x29)},
       {"st7735s parameter count: 3a takes 1 parameters; the ones after are ignored"}},
      {"a parameter to a command without", {C(0x11), D(0)},
       {"st7735s parameter count: 11 takes 0 parameters; the ones after are ignored"}},
      {"other controllers' commands", {C(0xEC), D(0x0C), C(0xB7), D(0x35), C(0xF2), D(0x00), C(0x29)},
       {"st7735s unknown command: ec", "st7735s unknown command: b7", "st7735s unknown command: f2"}},
      {"data after reset, before any command", {D(1), D(2)}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    St7735s ctl{[&](std::string_view kind, std::string_view detail) {
      seen.push_back(std::string(kind) + ": " + std::string(detail));
    }};
    for (Byte b : c.bytes) ctl.receive(b.data, b.v);
    EXPECT_EQ(seen, c.details) << c.name;
  }
  // The unknown commands changed nothing: display on, 18-bit, MADCTL 00h.
  St7735s ctl;
  for (Byte b : {C(0xEC), D(0x0C), C(0xF2), D(0x05), C(0x29)}) ctl.receive(b.data, b.v);
  EXPECT_TRUE(ctl.display_on());
  EXPECT_EQ(ctl.colmod(), 0x06);
  EXPECT_EQ(ctl.madctl(), 0x00);
}
}  // namespace
