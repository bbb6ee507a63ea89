// SysTick counting and the idle-polling fast-forward.
#include <gtest/gtest.h>

#include <vector>

#include "bus.h"
#include "context.h"
#include "test_regs.h"
#include "vectors.h"

using namespace test_regs;
using vboard::Board;
using vboard::kTicksPerMs;

namespace {

// The board's busy wait: counts SysTick counts between readings of VAL.
void delay_us(std::uint32_t nus, std::uint32_t fac_us) {
  const std::uint32_t reload = r32(SYST_RVR);
  const std::uint32_t ticks = nus * fac_us;
  std::uint32_t told = r32(SYST_CVR), tcnt = 0;
  for (;;) {
    const std::uint32_t tnow = r32(SYST_CVR);
    if (tnow == told) continue;
    tcnt += tnow < told ? told - tnow : reload - tnow + told;
    told = tnow;
    if (tcnt >= ticks) return;
  }
}

TEST(SysTick, CountsDownFromReloadAndWraps) {
  Board board;
  w32(SYST_RVR, 999);
  w32(SYST_CVR, 0);
  w32(SYST_CSR, 5);  // processor clock, no interrupt
  // After one clock the counter holds the reload value and counts down.
  const std::uint32_t first = r32(SYST_CVR);
  EXPECT_LE(first, 999u);
  EXPECT_GT(first, 900u);
  board.idle(vboard::ticks_for(2000, 64'000'000));  // two full periods at 64 MHz
  EXPECT_TRUE(r32(SYST_CSR) & (1U << 16)) << "COUNTFLAG after a wrap";
  EXPECT_FALSE(r32(SYST_CSR) & (1U << 16)) << "reading CTRL clears COUNTFLAG";
  w32(SYST_CVR, 123);
  EXPECT_EQ(board.peek32(SYST_CVR) <= 999u, true);
  EXPECT_FALSE(board.peek32(SYST_CSR) & (1U << 16)) << "writing VAL clears COUNTFLAG";
}

TEST(SysTick, DelayOfOneSecondLastsOneSecondAndFewAccesses) {
  Board board;
  program_clock_tree();
  ASSERT_EQ(board.cpu_hz(), 400'000'000u);
  w32(SYST_RVR, 399'999);
  w32(SYST_CVR, 0);
  w32(SYST_CSR, 5);
  const vboard::Ticks t0 = board.now();
  const std::uint64_t a0 = board.register_accesses();
  for (int ms = 0; ms < 1000; ++ms) delay_us(1000, 400);
  const double elapsed_ms = static_cast<double>(board.now() - t0) / kTicksPerMs;
  EXPECT_NEAR(elapsed_ms, 1000.0, 1.0);  // within 0.1 %
  EXPECT_GE(elapsed_ms, 1000.0);
  // Polling jumps ahead in bounded steps instead of 5 ns per read.
  EXPECT_LT(board.register_accesses() - a0, 2'000'000u);
}

TEST(SysTick, PollingJumpsFromTheThirdReadInARow) {
  Board board;
  w32(SYST_RVR, 999'999);
  w32(SYST_CSR, 5);
  const vboard::Ticks access = vboard::ticks_for(2, 64'000'000);  // two processor cycles
  vboard::Ticks t = board.now();
  r32(SYST_CVR);
  r32(SYST_CVR);  // a second read, as code that takes two fields of one register does
  EXPECT_EQ(board.now() - t, 2 * access);
  t = board.now();
  r32(SYST_CVR);  // the third is a poll: time runs ahead
  EXPECT_GE(board.now() - t, vboard::kTicksPerUs / 2);
  EXPECT_LE(board.now() - t, vboard::kTicksPerUs);
}

TEST(SysTick, ShortDelaysAndWrappedProducts) {
  Board board;
  program_clock_tree();
  w32(SYST_RVR, 399'999);
  w32(SYST_CVR, 0);
  w32(SYST_CSR, 5);
  struct Case {
    std::uint32_t us;
    double expect_us;
  };
  // 0 waits for one change of the counter; 10'737'419 * 400 wraps to 304 counts.
  for (const Case c : {Case{0, 0.0}, Case{1, 1.0}, Case{250, 250.0}, Case{10'737'419, 0.76}}) {
    const vboard::Ticks t0 = board.now();
    delay_us(c.us, 400);
    const double us = static_cast<double>(board.now() - t0) / vboard::kTicksPerUs;
    EXPECT_NEAR(us, c.expect_us, 1.05) << c.us << " us";
  }
}

// Delays of several lengths with every poll made, each either through the
// firmware's loop on VAL (ordinary reads) or as the declared wait; SysTick's
// exception and an observer's timer come due among the polls. What a run
// gives: its end, its accesses, when the handler ran and when the timer
// looked.
struct EveryPollRun {
  vboard::Ticks end;
  std::uint64_t accesses;
  std::vector<vboard::Ticks> handled, looked;
  bool operator==(const EveryPollRun&) const = default;
};
std::vector<vboard::Ticks>* g_handled;
Board* g_board;
EveryPollRun every_poll_delays(bool declared, std::uint32_t clksource, bool pll) {
  EveryPollRun run{};
  Board board;
  g_board = &board;
  g_handled = &run.handled;
  std::vector<vboard::Handler> vectors(kVectorHandlers, nullptr);
  vectors[14] = [] { g_handled->push_back(g_board->now()); };
  board.load_vectors(vectors.data(), vectors.size());
  board.set_exact_polling(true);
  if (pll) program_clock_tree();  // 400 MHz; else the fresh board's 64 MHz, no power of two of ticks
  const std::uint32_t fac_us = (pll ? 400 : 64) / (clksource ? 1 : 8);
  // A period of 10 us.
  w32(SYST_RVR, 10 * fac_us - 1);
  w32(SYST_CVR, 0);
  w32(SYST_CSR, 3 | clksource);
  std::function<void()> look = [&] {
    run.looked.push_back(board.now());
    board.watch(board.now() + 7 * vboard::kTicksPerUs + 3, look);
  };
  board.watch(board.now() + 5 * vboard::kTicksPerUs + 1, look);
  for (const std::uint32_t us : {0U, 1U, 3U, 37U, 250U, 9U}) {
    if (declared) {
      const std::uint32_t reload = r32(SYST_RVR);
      vboard::bus_wait_systick(reload, r32(SYST_CVR), us * fac_us);
    } else {
      delay_us(us, fac_us);
    }
  }
  run.end = board.now();
  run.accesses = board.register_accesses();
  return run;
}

// The every-poll wait is the firmware's loop, poll for poll: whatever it
// makes cheaper, it makes the same polls at the same times, counts each,
// and lets the exception and the timer in at the same polls.
TEST(SysTick, EveryPollWaitIsTheLoopOnValPollForPoll) {
  const struct {
    std::uint32_t clksource;
    bool pll;
    const char* what;
  } cases[] = {{4, true, "400 MHz"}, {0, true, "400 MHz / 8"}, {4, false, "64 MHz"}, {0, false, "64 MHz / 8"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const EveryPollRun loop = every_poll_delays(false, k.clksource, k.pll);
    ASSERT_GT(loop.handled.size(), 20U);
    ASSERT_GT(loop.looked.size(), 20U);
    const EveryPollRun wait = every_poll_delays(true, k.clksource, k.pll);
    EXPECT_EQ(wait.end, loop.end);
    EXPECT_EQ(wait.accesses, loop.accesses);
    EXPECT_EQ(wait.handled, loop.handled);
    EXPECT_EQ(wait.looked, loop.looked);
  }
}

// VAL within a period is answered from the last value worked out, which
// no write may outlive: after each write, reads a few cycles apart fall as
// the new settings make them fall (a stale value keeps the old count going).
TEST(SysTick, AWriteForgetsTheRememberedValue) {
  struct Case {
    std::uint32_t addr, value;
    std::uint32_t step_cycles, fall, at_least;  // fall: what VAL drops by a step; at_least: the first read
    const char* what;
  };
  const Case cases[] = {{SYST_CSR, 4, 3, 0, 0, "disabled: frozen"},
                        {SYST_CSR, 1, 16, 2, 0, "the processor clock / 8"},
                        {SYST_CVR, 7, 3, 3, 990, "VAL cleared: reloads on the next clock"}};
  for (const Case& c : cases) {
    Board board;
    w32(SYST_RVR, 999);
    w32(SYST_CVR, 0);
    w32(SYST_CSR, 5);
    board.idle(vboard::ticks_for(2500, 64'000'000));  // halfway through the third period
    board.peek32(SYST_CVR);                            // remembered
    w32(c.addr, c.value);
    board.idle(vboard::ticks_for(2, 64'000'000));  // VAL reloaded after a clear
    std::uint32_t last = board.peek32(SYST_CVR);
    EXPECT_GE(last, c.at_least) << c.what;
    for (int i = 0; i < 3; ++i) {
      board.idle(vboard::ticks_for(c.step_cycles, 64'000'000));
      const std::uint32_t v = board.peek32(SYST_CVR);
      EXPECT_EQ(last - v, c.fall) << c.what << ", step " << i;
      last = v;
    }
  }
}

TEST(SysTick, RaisesItsExceptionEveryPeriod) {
  static int calls;
  calls = 0;
  Board board;
  std::vector<vboard::Handler> vectors(kVectorHandlers, nullptr);
  vectors[14] = [] { ++calls; };
  board.load_vectors(vectors.data(), vectors.size());
  program_clock_tree();
  w32(SYST_RVR, 399'999);
  w32(SYST_CVR, 0);
  w32(SYST_CSR, 7);
  board.idle(10 * kTicksPerMs + kTicksPerMs / 2);
  EXPECT_EQ(calls, 10);
}

}  // namespace

// The cycle counter the bit-banged links pace themselves by.
TEST(Dwt, CyclesCountOnlyWhenUnlockedTracedAndEnabled) {
  constexpr std::uint32_t DEMCR = 0xE000EDFC, DWT_CTRL = 0xE0001000, DWT_CYCCNT = 0xE0001004,
                          DWT_LAR = 0xE0001FB0;
  Board board;
  w32(DWT_CTRL, 1);  // locked: ignored
  board.idle(vboard::ticks_for(1000, 64'000'000));
  EXPECT_EQ(r32(DWT_CYCCNT), 0u);
  w32(DWT_LAR, 0xC5ACCE55);
  w32(DWT_CTRL, 1);  // enabled, but TRCENA is clear: still stopped
  board.idle(vboard::ticks_for(1000, 64'000'000));
  EXPECT_EQ(r32(DWT_CYCCNT), 0u);
  w32(DEMCR, 1U << 24);
  const std::uint32_t c0 = r32(DWT_CYCCNT);
  board.idle(vboard::ticks_for(1000, 64'000'000));
  const std::uint32_t c1 = r32(DWT_CYCCNT);
  EXPECT_GE(c1 - c0, 1000u);
  EXPECT_LT(c1 - c0, 1010u);  // the accesses' own few cycles
  w32(DWT_CYCCNT, 0xFFFFFFF0u);  // writable, and wraps modulo 2^32
  board.idle(vboard::ticks_for(100, 64'000'000));
  EXPECT_LT(r32(DWT_CYCCNT), 0x100u);
  w32(DWT_CTRL, 0);
  const std::uint32_t frozen = r32(DWT_CYCCNT);
  board.idle(vboard::ticks_for(1000, 64'000'000));
  EXPECT_EQ(r32(DWT_CYCCNT), frozen);
  EXPECT_EQ(board.diagnostics_summary().size(), 1u) << "the one write while locked";
}

// A loop on the cycle counter waits for a count the board cannot know: its
// reads cost what an access costs and never let time jump, as a poll of any
// other register does.
TEST(Dwt, PollingTheCycleCounterNeverSkipsTime) {
  constexpr std::uint32_t DEMCR = 0xE000EDFC, DWT_CTRL = 0xE0001000, DWT_CYCCNT = 0xE0001004,
                          DWT_LAR = 0xE0001FB0;
  Board board;
  w32(SYST_RVR, 63'999);  // something due in 1 ms that a skip could run to
  w32(SYST_CSR, 5);
  w32(DEMCR, 1U << 24);
  w32(DWT_LAR, 0xC5ACCE55);
  w32(DWT_CTRL, 1);
  const std::uint32_t start = r32(DWT_CYCCNT);
  std::uint32_t now = start;
  for (int i = 0; i < 100; ++i) now = r32(DWT_CYCCNT);
  EXPECT_EQ(now - start, 100u * 2) << "two processor cycles per read, nothing more";
  // Three reads of another register: the third lets time jump (at least
  // half a microsecond, 32 cycles at 64 MHz, where the reads cost 8).
  for (int i = 0; i < 3; ++i) (void)r32(SYST_CVR);
  EXPECT_GE(r32(DWT_CYCCNT) - now, 32u);
}
