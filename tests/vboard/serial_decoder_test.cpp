// The pin-level serial decoder fed with hand-made pin sequences.
#include <gtest/gtest.h>

#include <vector>

#include "link_timing.h"
#include "serial_decoder.h"

using namespace vboard;

namespace {

constexpr Pin kCs{Port::B, 12}, kClk{Port::B, 13}, kData{Port::B, 15}, kDc{Port::B, 1}, kRes{Port::B, 14};

struct Recorder : SerialSink {
  std::vector<SerialByte> bytes;
  std::vector<std::pair<bool, Ticks>> resets, selects;
  void serial_byte(const SerialByte& b) override { bytes.push_back(b); }
  void serial_reset(bool level, Ticks t) override { resets.push_back({level, t}); }
  void serial_select(bool s, Ticks t) override { selects.push_back({s, t}); }
};

// Port B as a firmware drives it: one write may move several pins at once.
struct Wire {
  SerialDecoder& dec;
  std::uint16_t level = kCs.mask() | kClk.mask() | kDc.mask() | kRes.mask();
  Ticks t = 0;
  void write(std::uint16_t set, std::uint16_t clear, Ticks dt = 40) {
    const std::uint16_t before = level;
    level = static_cast<std::uint16_t>((level & ~clear) | set);
    t += dt;
    if (before != level) dec.on_port_change(Port::B, before, level, t);
  }
  void pin(Pin p, bool v, Ticks dt = 40) { v ? write(p.mask(), 0, dt) : write(0, p.mask(), dt); }
  // One bit as a careful driver sends it: clock low, data, clock high.
  void bit(bool v) {
    pin(kClk, false);
    pin(kData, v);
    pin(kClk, true);
  }
  void byte(std::uint8_t b, bool dc) {
    pin(kDc, dc);
    pin(kCs, false);
    for (int i = 7; i >= 0; --i) bit((b >> i) & 1);
    pin(kCs, true);
  }
};

struct Fixture {
  Recorder rec;
  SerialDecoder dec{{kCs, kClk, kData, kDc, kRes}, rec};
  Wire wire{dec};
};

TEST(SerialDecoder, BytesMsbFirstWithDataCommandFromTheEighthEdge) {
  Fixture f;
  f.wire.byte(0xA5, false);
  f.wire.byte(0x3C, true);
  ASSERT_EQ(f.rec.bytes.size(), 2u);
  EXPECT_EQ(f.rec.bytes[0].value, 0xA5);
  EXPECT_FALSE(f.rec.bytes[0].dc);
  EXPECT_EQ(f.rec.bytes[1].value, 0x3C);
  EXPECT_TRUE(f.rec.bytes[1].dc);
  EXPECT_LT(f.rec.bytes[0].start, f.rec.bytes[0].end);
  // Every step of the wire took 40 ticks: clock low 80 (data between), high 40, set-up 40.
  const SerialTiming& tm = f.dec.timing();
  EXPECT_EQ(tm.min_clock_high, Ticks{40});
  EXPECT_EQ(tm.min_clock_low, Ticks{80});
  EXPECT_EQ(tm.min_setup, Ticks{40});
  EXPECT_EQ(tm.setup_violations, 0u);
}

// Data moving in the same write as the falling clock edge (two writes a
// bit): no violation, the low phase is the set-up and the high phase the
// hold; the median cycle counts only edges within a byte.
TEST(SerialDecoder, DataWithTheFallingEdgeIsSetUpForTheLowPhaseAndHeldForTheHigh) {
  Fixture f;
  f.wire.pin(kCs, false);
  for (int byte = 0; byte < 2; ++byte) {
    for (int i = 7; i >= 0; --i) {
      const bool v = (0xA5 >> i) & 1;
      f.wire.write(v ? kData.mask() : 0, kClk.mask() | (v ? 0 : kData.mask()), i == 7 ? 500 : 30);  // high 30
      f.wire.pin(kClk, true, 50);                                                                   // low 50
    }
  }
  ASSERT_EQ(f.rec.bytes.size(), 2u);
  EXPECT_EQ(f.rec.bytes[1].value, 0xA5);
  const SerialTiming& tm = f.dec.timing();
  EXPECT_EQ(tm.setup_violations, 0u);
  EXPECT_EQ(tm.min_setup, Ticks{50});
  EXPECT_EQ(tm.min_hold, Ticks{30});
  EXPECT_EQ(tm.min_clock_high, Ticks{30});
  EXPECT_EQ(tm.median_cycle(), Ticks{80});  // the 550-tick gap between the bytes is no cycle of a byte
}

TEST(SerialDecoder, DataCommandChangeBeforeTheEighthBitCounts) {
  Fixture f;
  f.wire.pin(kDc, false);
  f.wire.pin(kCs, false);
  for (int i = 0; i < 7; ++i) f.wire.bit(true);
  f.wire.pin(kDc, true);  // raised early: the controller sees a data byte
  f.wire.bit(false);
  ASSERT_EQ(f.rec.bytes.size(), 1u);
  EXPECT_EQ(f.rec.bytes[0].value, 0xFE);
  EXPECT_TRUE(f.rec.bytes[0].dc);
}

TEST(SerialDecoder, ChipSelectAndResetDropPartialBytes) {
  Fixture f;
  f.wire.pin(kCs, false);
  for (int i = 0; i < 5; ++i) f.wire.bit(true);
  f.wire.pin(kCs, true);  // 5 bits lost
  f.wire.byte(0x81, false);
  f.wire.pin(kCs, false);
  for (int i = 0; i < 3; ++i) f.wire.bit(false);
  f.wire.pin(kRes, false);
  f.wire.pin(kRes, true);
  for (int i = 0; i < 8; ++i) f.wire.bit(i % 2);
  ASSERT_EQ(f.rec.bytes.size(), 2u);
  EXPECT_EQ(f.rec.bytes[0].value, 0x81);
  EXPECT_EQ(f.rec.bytes[1].value, 0x55);
  EXPECT_EQ(f.dec.timing().partial_bytes, 2u);
  ASSERT_EQ(f.rec.resets.size(), 2u);
  EXPECT_FALSE(f.rec.resets[0].first);
  EXPECT_TRUE(f.rec.resets[1].first);
}

TEST(SerialDecoder, ClockIgnoredWhileDeselected) {
  Fixture f;
  for (int i = 0; i < 16; ++i) f.wire.bit(true);
  EXPECT_TRUE(f.rec.bytes.empty());
  f.wire.byte(0x00, true);
  ASSERT_EQ(f.rec.bytes.size(), 1u);
  EXPECT_EQ(f.rec.bytes[0].value, 0x00);
}

TEST(SerialDecoder, DataMovedWithTheClockSamplesTheOldLevel) {
  Fixture f;
  f.wire.pin(kCs, false);
  for (int i = 0; i < 8; ++i) {
    f.wire.pin(kClk, false);
    // Data high and clock high in one write: the edge still sees data low.
    if (i == 0) f.wire.write(kData.mask() | kClk.mask(), 0);
    else f.wire.bit(true);
  }
  ASSERT_EQ(f.rec.bytes.size(), 1u);
  EXPECT_EQ(f.rec.bytes[0].value, 0x7F);
  EXPECT_EQ(f.dec.timing().setup_violations, 1u);
  EXPECT_EQ(f.dec.timing().min_setup, Ticks{0});
}

TEST(SerialDecoder, OtherPortsAndPinsAreIgnored) {
  Fixture f;
  f.dec.on_port_change(Port::A, 0, 0xFFFF, 10);
  f.wire.pin(kCs, false);
  for (int i = 0; i < 8; ++i) {
    f.wire.pin(Pin{Port::B, 0}, i % 2);  // an unrelated pin of the same port
    f.wire.bit(true);
  }
  ASSERT_EQ(f.rec.bytes.size(), 1u);
  EXPECT_EQ(f.rec.bytes[0].value, 0xFF);
}

}  // namespace

// The median clock cycle is exact from a 10 kHz link to the fastest one,
// and the summary line quotes it beside the controller's cycle.
TEST(SerialDecoder, MedianCycleIsExactAtEveryRate) {
  struct Case {
    Ticks cycle;  // rising edge to rising edge
    const char* quoted;
  };
  const Case cases[] = {
      {320'000, "median cycle 100000.0 ns"},  // 10 kHz
      {4'923, "median cycle 1538.4 ns"},      // 650 kHz, an OLED on a slow port
      {4'096, "median cycle 1280.0 ns"},      // the first length past the table
      {4'095, "median cycle 1279.7 ns"},
      {224, "median cycle 70.0 ns"},          // 14.3 MHz
  };
  for (const Case& c : cases) {
    Fixture f;
    f.wire.pin(kCs, false);
    for (int byte = 0; byte < 3; ++byte)
      for (int i = 0; i < 8; ++i) {
        const bool v = i % 2;  // data moves with the falling edge
        f.wire.write(v ? kData.mask() : 0, kClk.mask() | (v ? 0 : kData.mask()), c.cycle / 2);
        f.wire.pin(kClk, true, c.cycle - c.cycle / 2);
      }
    EXPECT_EQ(f.dec.timing().median_cycle(), c.cycle) << c.quoted;
    const std::string line =
        link_timing_summary("oled", f.dec.timing(), "test", {20, 20, 15, 15, 1400, "datasheet"});
    EXPECT_NE(line.find(c.quoted), std::string::npos) << line;
  }
}
