// SPI2 frames drawn on the VCD's SCK/MOSI/MISO wires, in time order with
// the GPIO changes around them, inside the window.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_regs.h"
#include "vcd_writer.h"
#include "vboard/virtual_board.h"

using namespace vboard;

namespace {

constexpr Pin kCs{Port::B, 12};

struct Edge {
  std::uint64_t ns;
  bool level;
  friend bool operator==(const Edge&, const Edge&) = default;
};

// The changes of each wire after $dumpvars, by pin name; times in ns.
std::map<std::string, std::vector<Edge>> wires(const std::string& vcd) {
  std::map<std::string, std::string> name_of;
  std::istringstream in(vcd);
  std::map<std::string, std::vector<Edge>> out;
  std::uint64_t t = 0;
  bool body = false;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("$var", 0) == 0) {
      std::istringstream v(l);
      std::string var, wire, one, id, name;
      v >> var >> wire >> one >> id >> name;
      name_of[id] = name;
    } else if (l == "$end") {
      body = true;
    } else if (!l.empty() && l[0] == '#') {
      t = std::stoull(l.substr(1));
    } else if (body && (l[0] == '0' || l[0] == '1')) {
      out[name_of.at(l.substr(1))].push_back({t, l[0] == '1'});
    }
  }
  return out;
}

// The bits a receiver samples on the given clock edges of a parsed wire
// from `from` ns on.
std::uint32_t sampled_bits(const std::vector<Edge>& clk, const std::vector<Edge>& data, bool rising, unsigned bits,
                     std::uint64_t from) {
  std::uint32_t v = 0;
  unsigned n = 0;
  for (const Edge& c : clk) {
    if (c.ns < from || c.level != rising || n == bits) continue;
    bool level = false;
    for (const Edge& d : data)
      if (d.ns <= c.ns) level = d.level;
    v = v << 1 | (level ? 1 : 0);
    ++n;
  }
  EXPECT_EQ(n, bits);
  return v;
}

std::uint32_t reversed(std::uint32_t v, unsigned bits) {
  std::uint32_t r = 0;
  for (unsigned i = 0; i < bits; ++i) r |= ((v >> i) & 1) << (bits - 1 - i);
  return r;
}

TEST(VcdSpi, FramesInEveryClockModeAndBitOrder) {
  struct Case {
    bool cpol, cpha, lsb;
  };
  for (const Case c : {Case{true, true, false}, Case{false, false, false}, Case{true, false, true},
                       Case{false, true, true}}) {
    SCOPED_TRACE(testing::Message() << "cpol " << c.cpol << " cpha " << c.cpha << " lsb " << c.lsb);
    Board board;
    std::ostringstream out;
    VcdWriter vcd(out, {kCs, kSpi2Sck, kSpi2Miso, kSpi2Mosi}, TimeWindow{}, board);
    const Ticks bit = ns_to_ticks(20);
    vcd.spi_enabled(ns_to_ticks(100), c.cpol);
    vcd.spi_frame_started(ns_to_ticks(1000));
    vcd.spi_frame({ns_to_ticks(1000), bit, 8, 0xA6, 0x3C, c.cpol, c.cpha, c.lsb});
    vcd.finish(ns_to_ticks(2000));
    auto w = wires(out.str());
    const auto& sck = w["PB13"];
    ASSERT_FALSE(sck.empty());
    // The clock rests at CPOL outside the frame and pulses once per bit.
    EXPECT_EQ(sck.back().level, c.cpol);
    EXPECT_EQ(sck.size(), 16U + (c.cpol ? 1 : 0));
    EXPECT_GE(sck[c.cpol ? 1 : 0].ns, 1000U);
    EXPECT_LE(sck.back().ns, 1000U + 8 * 20);
    // The sampling edge: rising for modes 0 and 3, falling for 1 and 2.
    const bool rising = c.cpol == c.cpha;
    const auto order = [&](std::uint32_t v) { return c.lsb ? reversed(v, 8) : v; };
    EXPECT_EQ(sampled_bits(sck, w["PB15"], rising, 8, 1000), order(0xA6));
    EXPECT_EQ(sampled_bits(sck, w["PB14"], rising, 8, 1000), order(0x3C));
  }
}

TEST(VcdSpi, GpioChangeDuringAFrameWaitsForItsEdges) {
  Board board;
  std::ostringstream out;
  VcdWriter vcd(out, {kCs, kSpi2Sck, kSpi2Mosi}, TimeWindow{}, board);
  vcd.spi_enabled(0, true);
  vcd.spi_frame_started(ns_to_ticks(1000));
  // PB12 moves in the middle of the frame, before the frame is reported.
  vcd.on_port_change(Port::B, 0, kCs.mask(), ns_to_ticks(1050));
  vcd.spi_frame({ns_to_ticks(1000), ns_to_ticks(20), 8, 0xFF, 0xFF, true, true, false});
  vcd.finish(ns_to_ticks(2000));
  std::vector<std::uint64_t> times;
  std::istringstream in(out.str());
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l[0] == '#') times.push_back(std::stoull(l.substr(1)));
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << "times out of order";
  EXPECT_EQ(wires(out.str())["PB12"], (std::vector<Edge>{{1050, true}}));
  EXPECT_EQ(wires(out.str())["PB13"].size(), 17U);
}

TEST(VcdSpi, OnlyFramesInsideTheWindow) {
  Board board;
  const auto frames = [](VcdWriter& vcd, int n) {
    vcd.spi_enabled(0, true);
    for (int i = 0; i < n; ++i) {
      const Ticks start = ns_to_ticks(1000 + 200 * static_cast<std::uint64_t>(i));
      vcd.spi_frame_started(start);
      vcd.spi_frame({start, ns_to_ticks(20), 8, 0x55, 0xFF, true, true, false});
    }
    vcd.finish(ns_to_ticks(1'000'000));
  };
  std::ostringstream windowed;
  VcdWriter a(windowed, {kSpi2Sck, kSpi2Mosi}, TimeWindow{ns_to_ticks(1400), ns_to_ticks(1800)}, board);
  frames(a, 10);
  // Frames 2 and 3 (at 1400 and 1600 ns) are the only ones inside.
  const auto w = wires(windowed.str());
  EXPECT_EQ(w.at("PB13").size(), 32U);
  EXPECT_GE(w.at("PB13").front().ns, 1400U);
  EXPECT_LT(w.at("PB13").back().ns, 1800U);
  EXPECT_EQ(windowed.str().substr(windowed.str().size() - 6), "#1800\n");
}

}  // namespace

// The observers' timers (the live window's, the progress line's) fire on
// time and leave the run exactly as it is without them.
TEST(WatchTimers, FireWithoutMovingAPollingLoop) {
  using namespace test_regs;
  const auto poll_systick = [](bool watched) {
    Board board;
    int fired = 0;
    std::function<void()> every;
    every = [&] {
      ++fired;
      board.watch(board.now() + ns_to_ticks(300), every);
    };
    if (watched) board.watch(ns_to_ticks(300), every);
    std::vector<Ticks> seen;
    w32(SYST_RVR, 6399);  // 100 us at 64 MHz
    w32(SYST_CSR, 5);
    for (int wrap = 0; wrap < 5; ++wrap) {
      poll([] { return (r32(SYST_CSR) & (1U << 16)) != 0; });
      seen.push_back(board.now());
    }
    return std::pair{seen, fired};
  };
  const auto [plain, none] = poll_systick(false);
  const auto [watched, fired] = poll_systick(true);
  EXPECT_EQ(none, 0);
  EXPECT_GT(fired, 400) << "a timer every 300 ns over 500 us, at most one per idle step";
  EXPECT_EQ(plain, watched);
}
