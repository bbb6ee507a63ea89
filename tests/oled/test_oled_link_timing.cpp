// The OLED link on the virtual board at 400 MHz, through the real GPIO
// model and the chip layer's pin writes: a command byte's frame, and the
// shortest clock and set-up times of a whole start-up and clear, measured
// here from the pin changes themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "delay.h"
#include "oled.h"
#include "port_log.h"
#include "sys.h"
#include "vboard/virtual_board.h"
#include "vectors.h"

namespace {

using testing_board::PortLog;
using vboard::Ticks;

constexpr std::uint16_t kDc = 1u << 1, kCs = 1u << 12, kClk = 1u << 13, kDin = 1u << 15;

class OledOnTheBoard : public testing::Test {
 protected:
  OledOnTheBoard() {
    board.load_vectors(g_pfnVectors.handlers, 165);
    SystemCoreClock = 64'000'000;
    Cache_Enable();
    HAL_Init();
    Stm32_Clock_Init(160, 5, 2, 4);
    delay_init(400);
    board.observe_port(vboard::Port::B, &log);
  }
  vboard::Board board;
  PortLog log;
};

TEST_F(OledOnTheBoard, CommandByteFrame) {
  OLED_Init();
  log.changes.clear();
  OLED_WR_Byte(0xA5, OLED_CMD);
  std::vector<int> bits;
  for (const auto& c : log.changes)
    if (!(c.before & kClk) && (c.after & kClk)) {
      EXPECT_EQ(c.after & (kCs | kDc), 0);
      bits.push_back((c.after & kDin) ? 1 : 0);
    }
  EXPECT_EQ(bits, (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1}));
  ASSERT_FALSE(log.changes.empty());
  EXPECT_EQ(log.changes.back().after & (kCs | kDc | kClk | kDin), kCs | kDc | kClk | kDin);
}

// Start-up holds the controller in reset for the 200 ms delay, after 100 ms
// with every line high.
TEST_F(OledOnTheBoard, ResetPulseLastsTwoHundredMilliseconds) {
  const Ticks start = board.now();
  OLED_Init();
  std::vector<Ticks> reset_edges;
  for (const auto& c : log.changes)
    if ((c.before ^ c.after) & (1u << 14)) reset_edges.push_back(c.t);
  // Configured outputs start low: up, down, up.
  ASSERT_EQ(reset_edges.size(), 3u);
  const auto ms = [](Ticks t) { return static_cast<double>(t) / static_cast<double>(vboard::kTicksPerMs); };
  // A busy-wait delay never ends early and overshoots by at most a poll step or so.
  EXPECT_GE(ms(reset_edges[1] - reset_edges[0]), 100.0);
  EXPECT_LT(ms(reset_edges[1] - reset_edges[0]), 100.5);
  EXPECT_GE(ms(reset_edges[2] - reset_edges[1]), 200.0);
  EXPECT_LT(ms(reset_edges[2] - reset_edges[1]), 200.5);
  EXPECT_LT(ms(reset_edges[0] - start), 0.01);
}

// The slower controller is quoted at 2 MHz: no clock cycle under 500 ns; the
// faster one's datasheet asks for 20 ns high and low and 15 ns set-up.
TEST_F(OledOnTheBoard, LinkStaysWithinTheControllersSerialTiming) {
  OLED_Init();
  std::optional<Ticks> rose, fell, data_moved;
  Ticks min_high = ~Ticks{0}, min_low = ~Ticks{0}, min_setup = ~Ticks{0}, min_cycle = ~Ticks{0};
  std::optional<Ticks> last_rise;
  int edges = 0;
  for (const auto& c : log.changes) {
    const std::uint16_t moved = c.before ^ c.after;
    const bool selected = !(c.after & kCs);
    if (moved & kDin) data_moved = c.t;
    if (!(moved & kClk)) continue;
    if (c.after & kClk) {
      if (selected) {
        ++edges;
        if (fell) min_low = std::min(min_low, c.t - *fell);
        if (data_moved) min_setup = std::min(min_setup, c.t - *data_moved);
        if (last_rise) min_cycle = std::min(min_cycle, c.t - *last_rise);
      }
      rose = last_rise = c.t;
    } else {
      if (selected && rose) min_high = std::min(min_high, c.t - *rose);
      fell = c.t;
    }
  }
  ASSERT_EQ(edges, 8 * (29 + 1048 + 3));
  EXPECT_GE(vboard::ticks_to_ns(min_cycle), 500u);
  EXPECT_GE(vboard::ticks_to_ns(min_high), 20u);
  EXPECT_GE(vboard::ticks_to_ns(min_low), 20u);
  EXPECT_GE(vboard::ticks_to_ns(min_setup), 15u);
}

}  // namespace
