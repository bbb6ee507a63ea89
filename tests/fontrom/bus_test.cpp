// The font ROM driver and the real panel driver on one recording stand-in
// for the chip layer: ROM reads and panel frames take turns on SPI2 and
// never cut into each other.
#include <set>
#include <vector>

#include "GBK_LibDrive.h"
#include "driver_fixture.h"

namespace {

using SharedBus = Driver;

TEST_F(SharedBus, EveryRomReadIsWholeAndItsGlyphFollowsAsWholePointFrames) {
  GBK_Lib_Init();
  GBK_LibFont_Test();
  const auto& ev = events();
  // Identification texts and glyphs of every size of the ROM.
  const std::set<std::size_t> lengths = {17, 8, 12, 16, 36, 64, 144, 256, 24, 32, 72, 128};
  int reads = 0;
  for (std::size_t i = 0; i < ev.size(); i++) {
    if (ev[i].kind != 'R') continue;
    reads++;
    const auto& b = ev[i].bytes;
    ASSERT_GE(b.size(), 4u) << "event " << i;
    ASSERT_EQ(b[0], 0x03) << "event " << i << ": a read that does not start with its command was cut";
    ASSERT_TRUE(lengths.count(b.size() - 4)) << "event " << i << ": " << b.size() - 4 << " data bytes";
    for (std::size_t k = 4; k < b.size(); k++) ASSERT_EQ(b[k], 0xFF) << "event " << i;
    // The panel frames up to the next read or wait are whole point writes.
    std::size_t j = i + 1;
    while (j < ev.size() && ev[j].kind != 'R' && ev[j].kind != 'W') j++;
    const std::vector<fake_chip::Frame> glyph(ev.begin() + static_cast<long>(i) + 1, ev.begin() + static_cast<long>(j));
    ASSERT_TRUE(wire::points(glyph).has_value()) << "event " << i;
  }
  EXPECT_GT(reads, 100);
  EXPECT_EQ(ev.front().kind, 'C') << "the identification screen starts with its clear";
  EXPECT_EQ(fake_chip::board().levels & GPIO_PIN_12, GPIO_PIN_12) << "every panel frame ends with PB12 high";
}

}  // namespace
