// The small modules' link on the virtual board, through the real GPIO model,
// the cycle counter and the chip layer's pin operations: the bits go out MSB
// first on rising clock edges, no clock phase is shorter than half the
// ST7735S's 66 ns write cycle (the driver's split of it, the high and low
// times not being known apart), nor the data set-up before a rising edge
// or its hold after it, and at 400 MHz the clock runs within 25 %
// of the 15 MHz that cycle allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Lcd_Driver.h"
#include "delay.h"
#include "port_log.h"
#include "reg.h"
#include "sys.h"
#include "vboard/virtual_board.h"
#include "vectors.h"

namespace {

using testing_board::PortLog;
using vboard::Ticks;

constexpr std::uint16_t kScl = 1u << 13, kSda = 1u << 15;
constexpr double kMinCycleNs = 66.0;

double ns(Ticks t) { return static_cast<double>(t) * 1e9 / static_cast<double>(vboard::kTicksPerSecond); }

struct Clock {
  std::vector<int> bits;  // SDA at each rising edge
  std::vector<double> highs, lows, cycles, setups, holds;
};

Clock measure(const PortLog& log) {
  Clock c;
  bool have_rise = false, have_fall = false, have_data = false;
  Ticks rise = 0, fall = 0, data = 0;
  for (const auto& ch : log.changes) {
    const std::uint16_t moved = ch.before ^ ch.after;
    if (moved & kSda) {
      if (have_rise && (!have_data || data < rise)) c.holds.push_back(ns(ch.t - rise));
      data = ch.t;
      have_data = true;
    }
    if (!(moved & kScl)) continue;
    if (ch.after & kScl) {
      c.bits.push_back((ch.after & kSda) ? 1 : 0);
      if (have_fall) c.lows.push_back(ns(ch.t - fall));
      if (have_rise) c.cycles.push_back(ns(ch.t - rise));
      if (have_data) c.setups.push_back(ns(ch.t - data));
      rise = ch.t;
      have_rise = true;
    } else {
      if (have_rise) c.highs.push_back(ns(ch.t - rise));
      fall = ch.t;
      have_fall = true;
    }
  }
  return c;
}

double shortest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

class SmallLinkOnTheBoard : public testing::Test {
 protected:
  SmallLinkOnTheBoard() {
    board.load_vectors(g_pfnVectors.handlers, kVectorHandlers);
    SystemCoreClock = 64'000'000;
    SystemInit();  // starts the cycle counter
  }
  void clock_tree_at_400_mhz() {
    Cache_Enable();
    HAL_Init();
    Stm32_Clock_Init(160, 5, 2, 4);
    delay_init(400);
  }
  // Sends `bytes`, alternating 0xA5 and 0x5A, in one frame.
  Clock send(int bytes) {
    LCD_GPIO_Init();
    PortLog log;
    board.observe_port(vboard::Port::B, &log);
    LCD_CS_CLR;
    for (int i = 0; i < bytes; ++i) SPI_WriteData(i % 2 ? 0x5A : 0xA5);
    LCD_CS_SET;
    return measure(log);
  }
  vboard::Board board;
};

TEST_F(SmallLinkOnTheBoard, BitsGoOutMsbFirstOnRisingEdges) {
  clock_tree_at_400_mhz();
  const Clock c = send(2);
  EXPECT_EQ(c.bits, (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0}));
}

// Long enough for the 1 ms tick to interrupt the link a few times: a phase
// that an interrupt cut into would show as the shortest one. The link
// masks interrupts only within a byte, so the tick is late by less than a
// byte and none is lost, even with the bytes back to back.
TEST_F(SmallLinkOnTheBoard, EveryPhaseKeepsTheWriteCycleAndTheClockIsNearItsFastest) {
  clock_tree_at_400_mhz();
  const std::uint32_t tick_before = HAL_GetTick();
  const Ticks start = board.now();
  const Clock c = send(6000);
  const auto elapsed_ms = static_cast<std::uint32_t>((board.now() - start) / vboard::kTicksPerMs);
  ASSERT_GE(elapsed_ms, 2u) << "the tick interrupted the link";
  EXPECT_GE(HAL_GetTick() - tick_before, elapsed_ms) << "ticks lost while the link ran";
  ASSERT_EQ(c.bits.size(), 6000u * 8);
  EXPECT_GE(shortest(c.highs), kMinCycleNs / 2);
  EXPECT_GE(shortest(c.lows), kMinCycleNs / 2);
  EXPECT_GE(shortest(c.cycles), kMinCycleNs);
  EXPECT_GE(shortest(c.setups), kMinCycleNs / 2);
  EXPECT_GE(shortest(c.holds), kMinCycleNs / 2);
  EXPECT_LE(median(c.cycles), kMinCycleNs / 0.75) << "clock more than 25 % below 15 MHz";
}

// The hold comes from the programmed clock: at the 64 MHz of reset, where a
// cycle lasts six times as long, the link is still never too fast.
TEST_F(SmallLinkOnTheBoard, PhasesFollowTheProgrammedClock) {
  const Clock c = send(64);
  EXPECT_GE(shortest(c.highs), kMinCycleNs / 2);
  EXPECT_GE(shortest(c.lows), kMinCycleNs / 2);
  EXPECT_GE(shortest(c.cycles), kMinCycleNs);
  EXPECT_GE(shortest(c.setups), kMinCycleNs / 2);
  EXPECT_GE(shortest(c.holds), kMinCycleNs / 2);
}

// A log that takes a paced link's bytes whole, as the link decoder does,
// so that the board makes a byte in one step where it can.
struct ByteTakingLog : PortLog {
  bool takes_port_runs() const override { return true; }
  void on_port_byte(vboard::Port port, const vboard::PortByte& byte) override {
    ++whole_bytes;
    PortLog::on_port_byte(port, byte);
  }
  unsigned whole_bytes = 0;
};

// Bytes made in one step against the same bytes with every poll and write
// made: the same pin changes at the same times, and the same end. Long
// enough for the 1 ms tick to come between bytes, so that some bytes start
// late and unevenly.
TEST(SmallLinkInOneStep, MovesThePinsAsEveryPollDoes) {
  struct Run {
    std::vector<PortLog::Change> changes;
    Ticks end;
    unsigned whole_bytes;
    std::uint32_t odr, idr;  // as the last byte leaves them
  };
  const auto run = [](bool exact_polling) {
    vboard::Board board;
    board.set_exact_polling(exact_polling);
    board.load_vectors(g_pfnVectors.handlers, kVectorHandlers);
    SystemCoreClock = 64'000'000;
    SystemInit();
    Cache_Enable();
    HAL_Init();
    Stm32_Clock_Init(160, 5, 2, 4);
    delay_init(400);
    LCD_GPIO_Init();
    ByteTakingLog log;
    board.observe_port(vboard::Port::B, &log);
    LCD_CS_CLR;
    for (int i = 0; i < 6000; ++i) SPI_WriteData(static_cast<u8>(i * 37 + i / 256));
    const std::uint32_t odr = chip::read32(chip::reg::BASE_GPIOB + chip::reg::GPIO_ODR);
    const std::uint32_t idr = chip::read32(chip::reg::BASE_GPIOB + chip::reg::GPIO_IDR);
    LCD_CS_SET;
    return Run{log.changes, board.now(), log.whole_bytes, odr, idr};
  };
  const Run every = run(true), fast = run(false);
  EXPECT_EQ(every.whole_bytes, 0u);
  EXPECT_GT(fast.whole_bytes, 5900u) << "the bytes were not made in one step";
  EXPECT_LT(fast.whole_bytes, 6000u) << "no byte was interrupted";
  ASSERT_EQ(fast.changes.size(), every.changes.size());
  for (std::size_t i = 0; i < every.changes.size(); ++i) {
    const PortLog::Change &a = fast.changes[i], &b = every.changes[i];
    ASSERT_TRUE(a.before == b.before && a.after == b.after && a.t == b.t)
        << "change " << i << ": " << a.before << " -> " << a.after << " at " << a.t << " against " << b.before
        << " -> " << b.after << " at " << b.t;
  }
  EXPECT_EQ(fast.end, every.end);
  EXPECT_EQ(fast.odr, every.odr);
  EXPECT_EQ(fast.idr, every.idr);
}

}  // namespace
