// Busy-wait delays on the virtual board's SysTick, measured in virtual time.
#include "board_fixture.h"

namespace {

using namespace testing_board;

constexpr Ticks kTicksPerCycle = vboard::kTicksPerSecond / 400'000'000;  // 400 MHz

class Delay : public BoardTest {
 protected:
  void SetUp() override { bring_up(); }
  // Processor cycles that delay_us(nus) takes.
  std::uint64_t cycles_of_delay_us(std::uint32_t nus) {
    const Ticks t0 = board.now();
    delay_us(nus);
    return (board.now() - t0) / kTicksPerCycle;
  }
};

// The delay counts SysTick counts: nus * 400 of them, taken modulo 2^32, and
// each wrap of the counter adds one count the formula does not see. It ends
// at the first reading at or past the target, which on the virtual board is
// at most one idle step (1 us = 400 cycles) later.
TEST_F(Delay, MicrosecondDelaysLastTheCountedCycles) {
  struct Case {
    std::uint32_t nus;
    std::uint64_t counts;  // what the delay must count
    std::uint64_t wraps;   // counter wraps inside it, at most
  } cases[] = {
      {1, 400, 1},
      {999, 399'600, 1},
      {1000, 400'000, 2},
      {2500, 1'000'000, 3},
      {10'737'418, 4'294'967'200ULL, 10'738},  // the largest product that does not wrap
      {10'737'419, 304, 1},                    // 4 294 967 600 mod 2^32: 0.76 us, not 10.7 s
  };
  for (const auto& c : cases) {
    const std::uint64_t cycles = cycles_of_delay_us(c.nus);
    EXPECT_GE(cycles, c.counts) << c.nus << " us";
    EXPECT_LE(cycles, c.counts + c.wraps + 400 + 20) << c.nus << " us";
  }
}

TEST_F(Delay, EveryWrapLengthensTheDelayByOneCount) {
  // 2 s of counting spans 2000 wraps of the 400 000-count tick: the delay
  // lasts 2000 cycles (5 us) longer than 800 000 000, far more than the
  // final reading's step.
  const std::uint64_t cycles = cycles_of_delay_us(2'000'000);
  EXPECT_GE(cycles, 800'000'000ULL + 1999);
  EXPECT_LE(cycles, 800'000'000ULL + 2001 + 420);
}

TEST_F(Delay, ZeroMicrosecondsWaitsForTheFirstCounterChange) {
  EXPECT_LE(cycles_of_delay_us(0), 420U);
  // With the counter stopped there is no change to wait for: the delay hangs
  // until the board is switched off.
  chip::clear_bits(chip::reg::SysTick_CTRL, SysTick_CTRL_ENABLE);
  board.power_off_at(board.now() + kTicksPerMs);
  EXPECT_THROW(delay_us(0), vboard::PowerOff);
}

TEST_F(Delay, MillisecondsAreCallsOfOneThousandMicroseconds) {
  for (const std::uint16_t ms : {1, 200}) {
    const Ticks t0 = board.now();
    delay_ms(ms);
    const double elapsed_ms = static_cast<double>(board.now() - t0) / kTicksPerMs;
    EXPECT_GE(elapsed_ms, ms) << ms;
    EXPECT_LE(elapsed_ms, ms * 1.001 + 0.002) << ms;
  }
  // Zero milliseconds: not a single counter read (the next access would end the run).
  board.power_off_now();
  EXPECT_NO_THROW(delay_ms(0));
}

TEST_F(Delay, DelaysKeepTheTickRunning) {
  const std::uint32_t start = HAL_GetTick();
  delay_ms(50);
  EXPECT_NEAR(static_cast<double>(HAL_GetTick() - start), 50.0, 1.0);
  EXPECT_EQ(peek(chip::reg::SysTick_LOAD), 399'999U);
}

}  // namespace
