// delay_us's turns made by the board in one call (Board::cpu_systick_turns),
// held against the same wait turned one poll at a time through cpu_read, as
// the emulated core turns it: its cycles counted at each block's start (and
// reported there once they reach the budget), the board looked at after a
// read that asks for attention, SysTick's exception taken where it comes
// due, and an observer's timer running among the turns.
#include <gtest/gtest.h>

#include <vector>

#include "test_regs.h"
#include "vboard/virtual_board.h"

using namespace test_regs;
using vboard::Board;

namespace {

class NoExceptionHandling final : public vboard::Processor {
 public:
  void exceptions_changed() override {}
};

constexpr std::uint64_t kPollCycles = 4, kSumCycles = 9;

// The core's side of the wait.
struct Core {
  Board& board;
  std::uint64_t pending = 0, budget = 1, instructions = 0, reads = 0, board_turns = 0;
  bool check = true;
  std::vector<vboard::Ticks> exceptions;
  void start(std::uint64_t cycles) {
    instructions += cycles;
    pending += cycles;
    if (pending >= budget) {
      board.advance_cycles(pending);
      pending = 0;
      budget = board.cycles_until_next_event();
      check = true;
    }
  }
  // Between two blocks: an exception due is taken there.
  void boundary() {
    if (!check) return;
    check = false;
    if (!board.exception_may_be_pending()) return;
    if (const int e = board.exception_to_take(256)) {
      exceptions.push_back(board.now());
      board.enter_exception(e);
      board.leave_exception(e);
      budget = board.cycles_until_next_event();
    }
    check = board.exception_may_be_pending();
  }
  std::uint32_t read() {
    const Board::CpuAccess a = board.cpu_read(pending, SYST_CVR, 4);
    pending = 0;
    budget = a.budget;
    check = a.attention;
    ++reads;
    return a.value;
  }
};

struct AfterWait {
  vboard::Ticks now;
  std::uint64_t accesses, instructions, reads;
  std::uint32_t told, low;
  bool operator==(const AfterWait&) const = default;
};

struct Waits {
  std::vector<AfterWait> waits;
  std::vector<vboard::Ticks> exceptions, watched;
  std::uint64_t board_turns = 0;
};

Waits run_waits(std::uint32_t csr, bool on_board) {
  Board board;
  NoExceptionHandling processor;
  board.set_processor(&processor);
  program_clock_tree();
  constexpr std::uint32_t kReload = 4'999;
  w32(SYST_RVR, kReload);
  w32(SYST_CVR, 0);
  w32(SYST_CSR, csr);
  Waits run;
  // An observer's timer every 37 us, on its own schedule.
  std::function<void()> tick = [&] {
    run.watched.push_back(board.now());
    board.watch(board.now() + 37 * vboard::kTicksPerUs, tick);
  };
  board.watch(37 * vboard::kTicksPerUs, tick);
  Core core{.board = board, .exceptions = {}};
  for (int n = 0; n < 400; ++n) {
    const std::uint32_t counts = 50 + static_cast<std::uint32_t>(n * 731 % 9'000);
    std::uint32_t told = core.read(), low = 0, high = 0;
    core.boundary();
    for (;;) {
      if (on_board && !core.check) {
        Board::SysTickTurns w;
        w.reload = kReload;
        w.target = counts;
        w.poll_cycles = kPollCycles;
        w.sum_cycles = kSumCycles;
        w.max_turns = 1U << 16;
        w.pending = core.pending;
        w.budget = core.budget;
        w.told = told;
        w.sum_low = low;
        w.sum_high = high;
        board.cpu_systick_turns(w);
        core.instructions += w.turns * kPollCycles + w.sums * kSumCycles;
        core.reads += w.turns;
        core.pending = w.pending;
        core.budget = w.budget;
        told = w.told;
        low = w.sum_low;
        high = w.sum_high;
        run.board_turns += w.turns;
      }
      core.start(kPollCycles);
      const std::uint32_t v = core.read();
      core.boundary();
      if (v == told) continue;
      core.start(kSumCycles);
      const std::uint64_t sum = (std::uint64_t{high} << 32 | low) + (v < told ? told - v : kReload - v + told);
      low = static_cast<std::uint32_t>(sum);
      high = static_cast<std::uint32_t>(sum >> 32);
      told = v;
      core.boundary();
      if (low >= counts || high != 0) break;
    }
    run.waits.push_back({board.now(), board.register_accesses(), core.instructions, core.reads, told, low});
    core.start(3 + n % 5);  // a little code between two waits
  }
  run.exceptions = core.exceptions;
  return run;
}

TEST(SysTickTurns, MakeTheTurnsOfTheWaitItStandsFor) {
  // SysTick on the processor's clock / 8 and on the processor's clock,
  // its exception on: every wait meets it.
  for (const std::uint32_t csr : {3U, 7U}) {
    const Waits by_reads = run_waits(csr, false), on_board = run_waits(csr, true);
    ASSERT_EQ(on_board.waits.size(), by_reads.waits.size());
    for (std::size_t i = 0; i < by_reads.waits.size(); ++i)
      ASSERT_EQ(on_board.waits[i], by_reads.waits[i]) << "CSR " << csr << ", wait " << i;
    EXPECT_EQ(on_board.exceptions, by_reads.exceptions) << "CSR " << csr;
    EXPECT_EQ(on_board.watched, by_reads.watched) << "CSR " << csr;
    // The board made most turns, among exceptions and observer's timers.
    EXPECT_GT(on_board.board_turns, by_reads.waits.back().reads / 2) << "CSR " << csr;
    EXPECT_GT(by_reads.exceptions.size(), 100u) << "CSR " << csr;
    EXPECT_GT(by_reads.watched.size(), 100u) << "CSR " << csr;
  }
}

}  // namespace

namespace {

TEST(SysTickTurns, LeaveThePollWhoseStartReachesTheBudgetToTheCore) {
  // The core's budget is its own (lower than the board's after a reset, or
  // wherever it wants its cycles back): a poll whose start lands the
  // pending cycles exactly on it is reported there by the core, so the
  // board must not make that turn; one cycle more and it does.
  struct Case {
    std::uint64_t room;  // budget less the cycles at the poll's start
    bool turns;
  };
  for (const Case k : {Case{0, false}, Case{1, true}}) {
    Board board;
    NoExceptionHandling processor;
    board.set_processor(&processor);
    program_clock_tree();
    w32(SYST_RVR, 4'999);
    w32(SYST_CVR, 0);
    w32(SYST_CSR, 5);  // the processor's clock, no exception
    const Board::CpuAccess first = board.cpu_read(0, SYST_CVR, 4);
    constexpr std::uint64_t kPending = 7;
    ASSERT_GT(first.budget, kPending + kPollCycles + 100);  // the board's own budget is not what stops it
    const vboard::Ticks at = board.now();
    const std::uint64_t accesses = board.register_accesses();
    Board::SysTickTurns w;
    w.reload = 4'999;
    w.target = 1'000;
    w.poll_cycles = kPollCycles;
    w.sum_cycles = kSumCycles;
    w.max_turns = 8;
    w.pending = kPending;
    w.budget = kPending + kPollCycles + k.room;
    w.told = first.value;
    board.cpu_systick_turns(w);
    EXPECT_EQ(w.turns != 0, k.turns) << "room " << k.room;
    if (!k.turns) {
      EXPECT_EQ(board.now(), at);
      EXPECT_EQ(board.register_accesses(), accesses);
      EXPECT_EQ(w.pending, kPending);
      EXPECT_EQ(w.told, first.value);
    }
  }
}

}  // namespace
