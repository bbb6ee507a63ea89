// The OLED link on the virtual board at 400 MHz, through the real GPIO
// model, the cycle counter and the chip layer's pin writes: a command
// byte's frame, and the clock and set-up times of a whole start-up and
// clear, measured here from the pin changes themselves, against the
// controller the build is for.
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

// One suite name per controller, so both builds' tests stand side by side.
#define OLED_CAT2(a, b) a##b
#define OLED_CAT(a, b) OLED_CAT2(a, b)
#define OledOnTheBoard OLED_CAT(OledOnTheBoardColumns, OLED_TEST_COLUMNS)

namespace {

using testing_board::PortLog;
using vboard::Ticks;

constexpr std::uint16_t kDc = 1u << 1, kCs = 1u << 12, kClk = 1u << 13, kDin = 1u << 15;

class OledOnTheBoard : public testing::Test {
 protected:
  OledOnTheBoard() {
    board.load_vectors(g_pfnVectors.handlers, kVectorHandlers);
    SystemCoreClock = 64'000'000;
    SystemInit();  // starts the cycle counter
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

// The controllers' serial minimum times, ns: the 132-column one is known
// only by a quoted 2 MHz clock, the 128-column one by its datasheet. Where
// high and low are not known apart the driver gives each half the cycle.
struct Limits {
  double high, low, setup, hold, cycle;
};
#if OLED_TEST_COLUMNS == 132
constexpr Limits kLimits{250, 250, 0, 0, 500};
#else
constexpr Limits kLimits{20, 20, 15, 15, 100};
#endif

// Three clears run for a few milliseconds, so the 1 ms tick interrupts the
// link several times: a phase an interrupt cut into would show here.
TEST_F(OledOnTheBoard, LinkStaysWithinTheControllersSerialTimingAndNearItsFastest) {
  OLED_Init();
  log.changes.clear();
  const std::uint32_t tick_before = HAL_GetTick();
  for (int i = 0; i < 3; ++i) OLED_Clear();
  ASSERT_GE(HAL_GetTick() - tick_before, 2u) << "the tick interrupted the link";
  std::optional<Ticks> rose, fell, data_moved;
  Ticks min_high = ~Ticks{0}, min_low = ~Ticks{0}, min_setup = ~Ticks{0}, min_hold = ~Ticks{0},
        min_cycle = ~Ticks{0};
  std::vector<Ticks> cycles;
  std::optional<Ticks> last_rise;
  int edges = 0;
  for (const auto& c : log.changes) {
    const std::uint16_t moved = c.before ^ c.after;
    const bool selected = !(c.after & kCs);
    if (moved & kDin) {
      if (selected && last_rise && (!data_moved || *data_moved < *last_rise)) min_hold = std::min(min_hold, c.t - *last_rise);
      data_moved = c.t;
    }
    if (!(moved & kClk)) continue;
    if (c.after & kClk) {
      if (selected) {
        ++edges;
        if (fell) min_low = std::min(min_low, c.t - *fell);
        if (data_moved) min_setup = std::min(min_setup, c.t - *data_moved);
        if (last_rise) {
          min_cycle = std::min(min_cycle, c.t - *last_rise);
          cycles.push_back(c.t - *last_rise);
        }
      }
      rose = last_rise = c.t;
    } else {
      if (selected && rose) min_high = std::min(min_high, c.t - *rose);
      fell = c.t;
    }
  }
  ASSERT_EQ(edges, 8 * 3 * 1048);
  const auto ns = [](Ticks t) { return static_cast<double>(t) * 1e9 / static_cast<double>(vboard::kTicksPerSecond); };
  EXPECT_GE(ns(min_cycle), kLimits.cycle);
  EXPECT_GE(ns(min_high), kLimits.high);
  EXPECT_GE(ns(min_low), kLimits.low);
  EXPECT_GE(ns(min_setup), kLimits.setup);
  EXPECT_GE(ns(min_hold), kLimits.hold);
  EXPECT_LT(min_hold, ~Ticks{0}) << "no data change after a sampling edge seen";
  std::nth_element(cycles.begin(), cycles.begin() + static_cast<long>(cycles.size() / 2), cycles.end());
  EXPECT_LE(ns(cycles[cycles.size() / 2]), kLimits.cycle / 0.75) << "clock more than 25 % below the fastest allowed";
}

}  // namespace
