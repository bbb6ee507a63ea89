// The mono demo's screens on the module it is built for: the driver's bytes
// (through the chip-layer stand-in) go into the controller model, and the tests
// read the glass. The 132-column build runs on the SH1106-like model, the
// 128-column build on the SSD1306-like one.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bmp.h"
#include "fake_chip.h"
#include "fixture_tables.h"
#include "oled_controller.h"
#include "oled_glass.h"
#include "oledfont.h"
#include "sys.h"
#include "test_pictures.h"


// Both column variants run these tests; the suite names carry the variant.
#define OLED_CAT2(a, b) a##b
#define OLED_CAT(a, b) OLED_CAT2(a, b)
#define OledDemo OLED_CAT(OledDemoColumns, OLED_TEST_COLUMNS)

extern "C" u8 T;
int oled_demo_main(void);  // the demo's main, renamed for the test

namespace {

using namespace vboard::oled;
using Bytes = std::vector<std::uint8_t>;

#if OLED_TEST_COLUMNS == 132
constexpr bool kWide = true;
#else
constexpr bool kWide = false;
#endif

struct StopDemo {};

// Runs the demo from power-on until its `stop_at`-th delay begins, with the
// module's controller and glass fed from the pins.
class DemoRun {
 public:
  DemoRun()
      : controller_(kWide ? ControllerKind::Sh1106 : ControllerKind::Ssd1306),
        glass_(controller_, kWide ? kSh1106Module : kSsd1306Module) {}

  void run_until_delay(int stop_at) {
    auto& port = fake_chip::board();
    port.restart();
    port.record = false;
    int delays = 0;
    port.on_byte = [this](const fake_chip::LinkByte& b) { controller_.receive(b.data, b.value); };
    port.on_reset_pin = [this](bool level) {
      if (!level) controller_.reset();
    };
    port.on_delay = [&delays, stop_at](std::uint32_t) {
      if (++delays == stop_at) throw StopDemo{};
    };
    EXPECT_THROW(oled_demo_main(), StopDemo);
    port.on_byte = nullptr;
    port.on_reset_pin = nullptr;
    port.on_delay = nullptr;
  }

  // The 8 rows of page `page` at glass column x, as one byte (bit 0 on top).
  std::uint8_t glass_byte(int x, int page) const {
    std::uint8_t b = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (glass_.lit(x, page * 8 + bit)) b = static_cast<std::uint8_t>(b | (1u << bit));
    return b;
  }
  Bytes glass_bytes(int x, int page, int count) const {
    Bytes v;
    for (int i = 0; i < count; ++i) v.push_back(glass_byte(x + i, page));
    return v;
  }
  // Where an item drawn at column x appears on this module's glass.
  static int shown_at(int x) { return kWide ? x : (x | 1); }

  // The columns of an 8x16 cell drawn at x that the glass shows (a cell
  // moved right at the last column loses its last byte off the glass).
  void expect_char(int x, int page, char c, bool upper_only = false) const {
    const auto code = static_cast<std::uint8_t>(c);
    const int at = shown_at(x);
    const int visible = std::min(8, 128 - at);
    const auto first = [visible](Bytes v) { return Bytes(v.begin(), v.begin() + visible); };
    EXPECT_EQ(glass_bytes(at, page, visible), first(oled_test::glyph_upper(code))) << "'" << c << "' at " << x;
    if (upper_only) return;
    EXPECT_EQ(glass_bytes(at, page + 1, visible), first(oled_test::glyph_lower(code))) << "'" << c << "' at " << x;
  }

 private:
  OledController controller_;
  OledGlass glass_;
};

// Delays from power-on: 100 and 200 ms in OLED_Init, then per pass one after
// the text screen, one before each picture and one at the end.
constexpr int kDelaysPerPass = 8;
int text_screen_delay(int pass) { return 2 + kDelaysPerPass * (pass - 1) + 1; }
int picture_delay(int pass, int picture) { return text_screen_delay(pass) + 1 + picture; }  // after picture n

TEST(OledDemo, FirstPassShowsTitleAddressAndBlankCodeThirtyThree) {
  DemoRun run;
  run.run_until_delay(text_screen_delay(1));
  EXPECT_EQ(T, 0x21);
  for (int k = 0; k < 6; ++k) {
    const int x = DemoRun::shown_at(18 * k);
    EXPECT_EQ(run.glass_bytes(x, 0, 16), Bytes(Hzk[2 * k], Hzk[2 * k] + 16)) << k;
    EXPECT_EQ(run.glass_bytes(x, 1, 16), Bytes(Hzk[2 * k + 1], Hzk[2 * k + 1] + 16)) << k;
  }
  run.expect_char(0, 3, 'w');
  run.expect_char(120, 3, 'h');
  // The 17th character of the address, whose lower half "ASCII:" covers.
  run.expect_char(0, 5, '.', true);
  run.expect_char(0, 6, 'A');
  run.expect_char(40, 6, ':');
  run.expect_char(63, 6, 'C');  // odd column: the same place on both modules
  run.expect_char(48, 6, ' ');  // the character cell
  run.expect_char(103, 6, ' ');
  run.expect_char(111, 6, '3');
  run.expect_char(119, 6, '3');
}

// Pass 95 shows the tilde, and the code beside it has wrapped to 32; the pass
// after starts over with the blank and 33.
TEST(OledDemo, TildePassShowsThirtyTwoThenTheCountStartsOver) {
  DemoRun run;
  run.run_until_delay(text_screen_delay(95));
  run.expect_char(48, 6, '~');
  run.expect_char(103, 6, ' ');
  run.expect_char(111, 6, '3');
  run.expect_char(119, 6, '2');

  DemoRun next;
  next.run_until_delay(text_screen_delay(96));
  next.expect_char(48, 6, ' ');
  next.expect_char(119, 6, '3');
}

// Each picture fills the screen; on the 128-column module it sits one column
// to the right (its last column runs past the memory: the controller's affair).
TEST(OledDemo, PicturesFillTheScreen) {
  for (int picture : {1, 6}) {
    DemoRun run;
    run.run_until_delay(picture_delay(1, picture));
    const int shift = kWide ? 0 : 1;
    for (int page = 0; page < 8; ++page)
      for (int x = 0; x + shift < 128; ++x)
        ASSERT_EQ(run.glass_byte(x + shift, page), oled_test::picture_byte(picture, page * 128 + x))
            << "picture " << picture << " page " << page << " column " << x;
  }
}

}  // namespace
