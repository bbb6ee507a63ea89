// The 128x128 module's driver on the wire: pin levels, frames, init table,
// windows and points.
#include <gtest/gtest.h>

#include "Lcd_Driver.h"
#include "rig.h"

namespace small_test {
namespace {

using vboard::small::kGlass128x128;

// Keeps one SDA sample for each write that takes SCL from low to high, read from the levels after
// that write. Writes that lower SCL or leave it alone add nothing, so a byte gives exactly eight
// entries, in the order they were clocked.
std::vector<std::uint16_t> sda_at_rising_scl(const std::vector<fake_chip::Event>& writes) {
  std::vector<std::uint16_t> bits;
  for (const fake_chip::Event& w : writes)
    if (!(w.before & kScl) && (w.after & kScl)) bits.push_back((w.after & kSda) ? 1 : 0);
  return bits;
}

TEST(MiniWire, ByteIsEightRisingEdgesMsbFirstWithClockIdleHigh) {
  Rig rig(kGlass128x128);
  LCD_GPIO_Init();
  // Switched on after LCD_GPIO_Init, since Rig turns event recording off; the events below are
  // then the byte's own port writes and not the pin setup.
  fake_chip::board().record_events = true;
  SPI_WriteData(0xA5);
  const auto& w = fake_chip::board().events;
  EXPECT_EQ(sda_at_rising_scl(w), (std::vector<std::uint16_t>{1, 0, 1, 0, 0, 1, 0, 1}));
  ASSERT_FALSE(w.empty());
  EXPECT_TRUE(w.front().before & kScl);
  EXPECT_TRUE(w.back().after & kScl);
  EXPECT_TRUE(w.back().after & kSda);  // holds the last bit
  // SDA never moves while SCL is low: the controller may sample on either side of the rise.
  for (const fake_chip::Event& p : w) {
    // The write that lowers SCL still has it high in its before level, so SDA may change together
    // with the fall. The write that raises SCL is checked too.
    if (!(p.before & kScl)) {
      EXPECT_EQ(p.before & kSda, p.after & kSda);
    }
  }
  // Neither CS nor RS is touched.
  for (const fake_chip::Event& p : w) EXPECT_EQ(p.before & (kCs | kRs), p.after & (kCs | kRs));
}

// The same value goes out both ways, so RS is the one thing that can tell the two frames apart.
TEST(MiniWire, CommandAndDataFramesDifferOnlyInRs) {
  Rig rig(kGlass128x128);
  LCD_GPIO_Init();
  FakeChip& port = fake_chip::board();
  port.record_events = true;
  Lcd_WriteIndex(0x2C);
  // Copied, not referenced, because the list is cleared before the data byte is sent.
  const std::vector<fake_chip::Event> command = port.events;
  port.events.clear();
  Lcd_WriteData(0x2C);
  const std::vector<fake_chip::Event> data = port.events;
  EXPECT_EQ(rig.take_frames(), (std::vector<Frame>{"C 2c", "D 2c"}));
  // A port write is recorded even when it changes no level, so equal counts mean both kinds of
  // frame take the same number of writes.
  ASSERT_EQ(command.size(), data.size());
  // CS falls first and rises last; RS is settled before the first clock
  // edge and stays for the whole frame.
  for (const auto* frame : {&command, &data}) {
    EXPECT_TRUE(frame->front().before & kCs);
    EXPECT_FALSE(frame->front().after & kCs);
    EXPECT_FALSE(frame->back().before & kCs);
    EXPECT_TRUE(frame->back().after & kCs);
    // RS as it stood before the first write that moves SCL in either direction. Reading the before
    // level shows that RS was set by an earlier write, not together with the clock.
    const bool rs_at_first_edge = [&] {
      for (const fake_chip::Event& w : *frame)
        if ((w.before ^ w.after) & kScl) return (w.before & kRs) != 0;
      return false;
    }();
    // Low for the command, high for the data; the comparison is true only on the loop's second
    // pass.
    EXPECT_EQ(rs_at_first_edge, frame == &data);
    // The first two events are left out: the fall of CS and the write after it, where RS may still
    // change.
    for (std::size_t i = 2; i < frame->size(); ++i) EXPECT_EQ((*frame)[i].before & kRs, (*frame)[i].after & kRs);
  }
}

// Rig's restart puts all levels at 0, so raising a pin for the first time shows up as a change of
// that one bit.
TEST(MiniWire, GpioInitConfiguresSixPinsAndBlinksTheBacklight) {
  Rig rig(kGlass128x128);
  FakeChip& port = fake_chip::board();
  port.record_events = true;
  LCD_GPIO_Init();
  EXPECT_TRUE(port.gpiob_clock);
  ASSERT_EQ(port.gpio_inits.size(), 1u);
  const auto& [init_port, init] = port.gpio_inits[0];
  EXPECT_EQ(init_port, GPIOB);
  // Bits 0, 1 and 12 to 15: 0x0003 + 0xF000.
  EXPECT_EQ(init.Pin, 0xF003u);
  EXPECT_EQ(init.Mode, GPIO_MODE_OUTPUT_PP);
  EXPECT_EQ(init.Pull, GPIO_PULLUP);
  EXPECT_EQ(init.Speed, GPIO_SPEED_FREQ_VERY_HIGH);
  std::vector<std::uint16_t> order;
  // The bits a write changed; 0 if the pin already had that level.
  for (const fake_chip::Event& w : port.events) order.push_back(static_cast<std::uint16_t>(w.before ^ w.after));
  // PB0, PB1, PB12, PB13, PB14, PB15 raised in that order, then the backlight high, low, high.
  ASSERT_EQ(port.events.size(), 9u);
  EXPECT_EQ((std::vector<std::uint16_t>(order.begin(), order.begin() + 6)),
            (std::vector<std::uint16_t>{kBlk, kRs, kCs, kScl, kRst, kSda}));
  std::vector<bool> backlight;
  for (std::size_t i = 6; i < port.events.size(); ++i) {
    // The backlight is already high from the first six writes, so the first of these three changes
    // nothing: order[6] is 0, order[7] and order[8] are kBlk.
    EXPECT_EQ(order[i] & ~kBlk, 0);  // only the backlight moves now
    backlight.push_back(port.events[i].after & kBlk);
  }
  EXPECT_EQ(backlight, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(port.levels, kBlk | kRs | kCs | kScl | kRst | kSda);
}

TEST(MiniWire, InitSendsItsTableInOrderEachParameterItsOwnFrame) {
  Rig rig(kGlass128x128);
  std::vector<std::pair<unsigned, std::uint64_t>> waits;
  // Pairs each wait with the number of command and data frames sent before it. frames() leaves out
  // the wait records, so {120, 1} means the wait comes right after "C 11".
  fake_chip::board().on_delay = [&](unsigned ms) { waits.emplace_back(ms, rig.frames().size()); };
  Lcd_Init();
  // One byte to a frame, because the select rises after each; a parameter that shared a frame with
  // the next would read "D 01 2c".
  const std::vector<Frame> expected = {
      "C 11", "C b1", "D 01", "D 2c", "D 2d", "C b2", "D 01", "D 2c", "D 2d", "C b3", "D 01", "D 2c", "D 2d",
      "D 01", "D 2c", "D 2d", "C b4", "D 07", "C c0", "D a2", "D 02", "D 84", "C c1", "D c5", "C c2", "D 0a",
      "D 00", "C c3", "D 8a", "D 2a", "C c4", "D 8a", "D ee", "C c5", "D 0e", "C 36", "D c8", "C e0", "D 0f",
      "D 1a", "D 0f", "D 18", "D 2f", "D 28", "D 20", "D 22", "D 1f", "D 1b", "D 23", "D 37", "D 00", "D 07",
      "D 02", "D 10", "C e1", "D 0f", "D 1b", "D 0f", "D 17", "D 33", "D 2c", "D 29", "D 2e", "D 30", "D 30",
      "D 39", "D 3f", "D 00", "D 07", "D 03", "D 10", "C 2a", "D 00", "D 00", "D 00", "D 7f", "C 2b", "D 00",
      "D 00", "D 00", "D 9f", "C f0", "D 01", "C f6", "D 00", "C 3a", "D 05", "C 29"};
  EXPECT_EQ(rig.frames(), expected);
  // Reset held 300 ms, 100 ms after its release, 120 ms after sleep out.
  EXPECT_EQ(waits, (std::vector<std::pair<unsigned, std::uint64_t>>{{300, 0}, {100, 0}, {120, 1}}));
  // The model's state must follow from the same bytes: awake from 11, on from 29, and the two
  // registers from the parameters of 36 and 3a.
  EXPECT_FALSE(rig.controller.sleeping());
  EXPECT_TRUE(rig.controller.display_on());
  EXPECT_EQ(rig.controller.madctl(), 0xC8);
  EXPECT_EQ(rig.controller.colmod(), 0x05);
  EXPECT_TRUE(rig.diagnostics.empty());
}

// The driver adds 2 to columns and 3 to rows: 127 + 2 = 0x81 and 127 + 3 = 0x82. Each bound goes
// out as a high and a low byte, and the closing 2C leaves the controller ready for pixels.
TEST(MiniWire, RegionAddsTheGlassOffsets) {
  Rig rig(kGlass128x128);
  LCD_GPIO_Init();
  Lcd_SetRegion(0, 0, 127, 127);
  EXPECT_EQ(rig.take_frames(), (std::vector<Frame>{"C 2a", "D 00", "D 02", "D 00", "D 81", "C 2b", "D 00", "D 03",
                                                   "D 00", "D 82", "C 2c"}));
}

// The window runs from the point to one past it in both directions, but one pixel is sent. For x =
// 127 the columns are 0x81 and 0x82. For x = 254, 254 + 2 = 256 keeps only its low byte, so the
// columns are 0 and 1 and the high bytes stay 00.
TEST(MiniWire, PointOpensTwoByTwoAndSendsOnePixelFrameAddressesWrapping) {
  struct Case {
    u16 x, y;
    std::vector<Frame> frames;
  };
  const Case cases[] = {
      {127, 127, {"C 2a", "D 00", "D 81", "D 00", "D 82", "C 2b", "D 00", "D 82", "D 00", "D 83", "C 2c", "D 12 34"}},
      {254, 0, {"C 2a", "D 00", "D 00", "D 00", "D 01", "C 2b", "D 00", "D 03", "D 00", "D 04", "C 2c", "D 12 34"}},
  };
  Rig rig(kGlass128x128);
  LCD_GPIO_Init();
  for (const Case& c : cases) {
    Gui_DrawPoint(c.x, c.y, 0x1234);
    EXPECT_EQ(rig.take_frames(), c.frames) << c.x << "," << c.y;
  }
}

// Start and end are equal: column 5 + 2 = 7, row 6 + 3 = 9. No data frame follows the 2C, so the
// pixel is left to the caller.
TEST(MiniWire, SetXYOpensOnePixelAndWritesNothing) {
  Rig rig(kGlass128x128);
  LCD_GPIO_Init();
  Lcd_SetXY(5, 6);
  EXPECT_EQ(rig.take_frames(), (std::vector<Frame>{"C 2a", "D 00", "D 07", "D 00", "D 07", "C 2b", "D 00", "D 09",
                                                   "D 00", "D 09", "C 2c"}));
}

TEST(MiniWire, ClearSendsRamwrTwiceThenEveryPixelAsOneFrame) {
  Rig rig(kGlass128x128);
  Lcd_Init();
  rig.take_frames();
  Lcd_Clear(0xF81F);
  const auto frames = rig.take_frames();
  // Eleven frames open the window, a second 2C follows, then come 16384 pixels.
  ASSERT_EQ(frames.size(), 12u + 128 * 128);
  EXPECT_EQ(frames[10], "C 2c");
  EXPECT_EQ(frames[11], "C 2c");
  // ASSERT stops at the first wrong frame instead of reporting thousands.
  for (std::size_t i = 12; i < frames.size(); ++i) ASSERT_EQ(frames[i], "D f8 1f") << i;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(rig.at(x, y), rgb(0xF81F)) << x << "," << y;
  // The offset window lies wholly inside the controller's memory, so no pixel of the clear is
  // lost.
  EXPECT_EQ(rig.controller.dropped_writes(), 0u);
}

}  // namespace
}  // namespace small_test
