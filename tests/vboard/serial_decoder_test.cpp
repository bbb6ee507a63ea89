// The pin-level serial decoder fed with hand-made pin sequences.
#include <gtest/gtest.h>

#include <string>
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

// The same port activity given to two decoders, to one edge by edge and
// to the other as the board hands over a paced link's runs: the bytes,
// selects, resets and every timing figure must come out the same.
struct TwoWays {
  Recorder by_edges_rec, by_runs_rec;
  SerialDecoder by_edges{{kCs, kClk, kData, kDc, kRes}, by_edges_rec};
  SerialDecoder by_runs{{kCs, kClk, kData, kDc, kRes}, by_runs_rec};
  std::uint16_t level = kCs.mask() | kClk.mask() | kDc.mask() | kRes.mask();
  Ticks t = 0;

  void both(std::uint16_t set, std::uint16_t clear, Ticks dt) {
    const std::uint16_t before = level;
    level = static_cast<std::uint16_t>((level & ~clear) | set);
    t += dt;
    if (before == level) return;
    by_edges.on_port_change(Port::B, before, level, t);
    by_runs.on_port_change(Port::B, before, level, t);
  }
  // BSRR words at the given gaps: edge by edge to one, one run to the other.
  void run(const std::vector<std::uint32_t>& words, const std::vector<Ticks>& gaps) {
    std::vector<std::uint16_t> levels;
    std::vector<Ticks> times;
    const std::uint16_t before = level;
    edges(words, gaps, levels, times);
    by_runs.on_port_run(Port::B, before, levels.data(), times.data(), static_cast<unsigned>(words.size()));
  }
  // A link byte whose first write comes `first_gap` after the last one and
  // the others `period` apart: edge by edge to one, as the one-step byte
  // to the other.
  void steady(std::uint8_t b, Ticks first_gap, Ticks period) {
    PortByte byte{b, level, {}, {}, t + first_gap, period};
    for (unsigned bit = 0; bit < 2; ++bit) {
      byte.fall[bit] = static_cast<std::uint16_t>((level & ~(kClk.mask() | kData.mask())) | (bit ? kData.mask() : 0));
      byte.rise[bit] = static_cast<std::uint16_t>(byte.fall[bit] | kClk.mask());
    }
    std::vector<std::uint16_t> levels;
    std::vector<Ticks> times;
    std::vector<Ticks> gaps(16, period);
    gaps[0] = first_gap;
    edges(link_words(b), gaps, levels, times);
    by_runs.on_port_byte(Port::B, byte);
  }
  void edges(const std::vector<std::uint32_t>& words, const std::vector<Ticks>& gaps, std::vector<std::uint16_t>& levels,
             std::vector<Ticks>& times) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::uint16_t was = level;
      level = static_cast<std::uint16_t>((level & ~(words[i] >> 16)) | (words[i] & 0xFFFF));
      t += gaps[i % gaps.size()];
      if (was != level) by_edges.on_port_change(Port::B, was, level, t);
      levels.push_back(level);
      times.push_back(t);
    }
  }
  // A byte's sixteen words as the paced link writes them.
  static std::vector<std::uint32_t> link_words(std::uint8_t b) {
    std::vector<std::uint32_t> w;
    for (int i = 7; i >= 0; --i) {
      const std::uint32_t data = (b >> i) & 1 ? kData.mask() : std::uint32_t{kData.mask()} << 16;
      w.push_back((std::uint32_t{kClk.mask()} << 16) | data);
      w.push_back(kClk.mask());
    }
    return w;
  }
  void expect_same() const {
    ASSERT_EQ(by_edges_rec.bytes.size(), by_runs_rec.bytes.size());
    for (std::size_t i = 0; i < by_edges_rec.bytes.size(); ++i) {
      const SerialByte &a = by_edges_rec.bytes[i], &b = by_runs_rec.bytes[i];
      EXPECT_EQ(a.value, b.value) << "byte " << i;
      EXPECT_EQ(a.dc, b.dc) << "byte " << i;
      EXPECT_EQ(a.start, b.start) << "byte " << i;
      EXPECT_EQ(a.end, b.end) << "byte " << i;
    }
    EXPECT_EQ(by_edges_rec.selects, by_runs_rec.selects);
    EXPECT_EQ(by_edges_rec.resets, by_runs_rec.resets);
    const SerialTiming &x = by_edges.timing(), &y = by_runs.timing();
    EXPECT_EQ(x.min_clock_high, y.min_clock_high);
    EXPECT_EQ(x.min_clock_low, y.min_clock_low);
    EXPECT_EQ(x.min_setup, y.min_setup);
    EXPECT_EQ(x.min_hold, y.min_hold);
    for (std::size_t len = 0; len < x.cycle_counts.size(); ++len)
      EXPECT_EQ(x.cycle_counts[len], y.cycle_counts[len]) << "cycles of " << len << " ticks";
    EXPECT_EQ(x.long_cycle_counts, y.long_cycle_counts);
    EXPECT_EQ(x.bytes, y.bytes);
    EXPECT_EQ(x.setup_violations, y.setup_violations);
    EXPECT_EQ(x.partial_bytes, y.partial_bytes);
    const LinkLimits limits{15, 15, 10, 10, 66, "test"};
    EXPECT_EQ(link_timing_summary("tft", x, "test", limits), link_timing_summary("tft", y, "test", limits));
  }
};

TEST(SerialDecoder, LinkDecoderFedBytesAgainstEdges) {
  TwoWays w;
  // Runs before any select and while deselected: no byte, but the clock's
  // last edge is remembered for the first high phase.
  w.run(TwoWays::link_words(0xFF), {40});
  w.both(0, kCs.mask(), 300);
  // Bytes of every bit pattern at uneven pacing (a slow first edge, an
  // interrupt's gap in the middle), data/command moved between bytes.
  const std::uint8_t bytes[] = {0x00, 0xFF, 0xA5, 0x5A, 0x01, 0x80, 0x3C, 0xC3};
  for (std::size_t i = 0; i < std::size(bytes); ++i) {
    w.run(TwoWays::link_words(bytes[i]), {static_cast<Ticks>(500 + 7 * i), 23, 24, 25, 990, 22});
    if (i % 3 == 2) w.both(kDc.mask(), 0, 60);
    if (i % 3 == 0) w.both(0, kDc.mask(), 60);
  }
  // A byte cut short by chip select, then bytes after a reselect and a reset.
  std::vector<std::uint32_t> cut = TwoWays::link_words(0x96);
  cut.resize(9);
  w.run(cut, {30});
  w.both(kCs.mask(), 0, 50);
  w.both(0, kCs.mask(), 50);
  w.run(TwoWays::link_words(0x69), {31, 29});
  w.both(0, kRes.mask(), 50);
  w.both(kRes.mask(), 0, 50);
  w.run(TwoWays::link_words(0x0F), {5, 6, 7});  // edges closer than any other
  std::vector<Ticks> gaps(16, 50);
  gaps[0] = 1;  // the shortest high phase of all spans two bytes
  w.run(TwoWays::link_words(0xF0), gaps);
  // Runs that are no byte of the paced link: data moved with the rising
  // edge, chip select raised inside the run.
  std::vector<std::uint32_t> odd = TwoWays::link_words(0xF0);
  odd[9] |= kData.mask();  // the fifth bit, a 0
  w.run(odd, {45});
  std::vector<std::uint32_t> raised = TwoWays::link_words(0x33);
  raised[5] |= kCs.mask();
  w.run(raised, {45});
  w.both(0, kCs.mask(), 50);
  w.run(TwoWays::link_words(0xE7), {28});
  w.run(TwoWays::link_words(0x5A), {40, 5000});  // cycles too long for the table
  w.expect_same();
  EXPECT_EQ(w.by_runs_rec.bytes.size(), 14u);
  EXPECT_EQ(w.by_runs.timing().min_clock_high, Ticks{1});
  EXPECT_EQ(w.by_runs.timing().partial_bytes, 2u);
  EXPECT_EQ(w.by_runs.timing().setup_violations, 1u);
}

// Bytes at even spacing taken in one step, against their edges: each
// figure that reaches back before the byte (the first high phase and hold,
// the set-up of a byte that moves no data) from every kind of start, and
// bytes the one step must leave to the edges.
TEST(SerialDecoder, SteadyBytesAgainstEdges) {
  TwoWays w;
  // Nothing seen before the first byte: no clock edge, no data change.
  w.both(0, kCs.mask(), 300);
  w.steady(0x00, 200, 112);  // moves no data: no set-up, no hold
  w.steady(0x00, 150, 112);  // set-up still from no data change
  w.both(kData.mask(), 0, 50);
  w.steady(0xFF, 40, 2100);  // moves no data: set-up from the change before it
  w.expect_same();
  EXPECT_EQ(w.by_runs.timing().min_setup, Ticks{2140});
  struct Case {
    std::uint8_t value;
    Ticks first_gap, period;
    bool then_dc;  // data/command moved after the byte
  };
  const Case cases[] = {
      {0x80, 400, 112, false},   // data moves with the first fall only
      {0x80, 90, 112, false},    // and back: the first fall's hold from the last byte
      {0xFF, 30, 112, true},     // high phase across the bytes shorter than any within
      {0xFF, 500, 112, false},   // no data move: set-up from the change a byte before
      {0x01, 300, 112, true},    // data moves with the last fall only
      {0xA5, 700, 848, false},   // a slow link
      {0x3C, 900, 2100, false},  // cycles too long for the table
      {0x96, 11, 112, false},
  };
  for (const Case& c : cases) {
    w.steady(c.value, c.first_gap, c.period);
    if (c.then_dc) w.both((w.level & kDc.mask()) ? 0 : kDc.mask(), w.level & kDc.mask(), 60);
  }
  // Not bytes of one step: after a byte cut by chip select's rise the
  // decoder is in no byte, but with the clock left low, and in a byte.
  std::vector<std::uint32_t> cut = TwoWays::link_words(0x96);
  cut.resize(9);
  w.run(cut, {30});
  w.steady(0xC3, 40, 112);
  w.both(kCs.mask(), 0, 50);
  w.both(0, kCs.mask(), 50);
  w.steady(0x69, 40, 112);  // while selected but deselected before: taken
  w.both(kCs.mask(), 0, 50);
  w.steady(0x42, 40, 112);  // deselected: no byte
  w.expect_same();
  EXPECT_EQ(w.by_runs_rec.bytes.size(), 13u);
  EXPECT_EQ(w.by_runs.timing().min_clock_high, Ticks{11});
  EXPECT_EQ(w.by_runs.timing().min_hold, Ticks{11});
  EXPECT_FALSE(w.by_runs.timing().long_cycle_counts.empty());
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
