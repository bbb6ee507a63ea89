// The emulated core's polling loop in one call (Board::cpu_poll), held
// against the loop it stands for: one cpu_read per poll, as the core makes
// them, with the loop's cycles between.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "test_regs.h"
#include "vboard/virtual_board.h"

using namespace test_regs;
using vboard::Board;

namespace {

constexpr std::uint32_t DEMCR = 0xE000EDFC, DWT_CTRL = 0xE0001000, DWT_CYCCNT = 0xE0001004, DWT_LAR = 0xE0001FB0;

class NoteExceptions final : public vboard::Processor {
 public:
  void exceptions_changed() override {}
};

struct Wait {
  std::uint32_t addr, mask;
  bool until_changed;  // a counter's poll: until the value differs from the last one (else until a masked bit sets)
  std::uint64_t loop_cycles, max_polls;
  std::uint64_t longest;  // the most reads one of the waits makes
  const char* what;
};

// What the core sees of a run of waits: each wait's reads, value, budget
// and attention, and the board's clock and access count after it.
struct Seen {
  std::uint64_t polls, budget;
  std::uint32_t value;
  bool attention;
  vboard::Ticks now;
  std::uint64_t accesses;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> run_waits(const Wait& w, bool in_one_call) {
  Board board;
  NoteExceptions processor;
  board.set_processor(&processor);
  program_clock_tree();
  w32(DEMCR, 1U << 24);
  w32(DWT_LAR, 0xC5ACCE55);
  w32(DWT_CTRL, 1);
  w32(SYST_RVR, 4'999);  // a tick every 100 us at 400 MHz / 8, so that the waits meet its exception
  w32(SYST_CVR, 0);
  w32(SYST_CSR, 3);
  std::vector<Seen> seen;
  std::uint32_t last = 0;
  std::uint64_t cycles = 5;
  for (int n = 0; n < 3000; ++n) {
    const std::uint32_t unchanged = w.until_changed ? last : 0;
    Board::CpuPoll p{};
    if (in_one_call) {
      p = board.cpu_poll(cycles, w.loop_cycles, w.addr, 4, w.mask, unchanged, w.max_polls);
    } else {
      p = {board.cpu_read(cycles, w.addr, 4), 1};
      while ((p.last.value & w.mask) == unchanged && !p.last.attention && p.polls < w.max_polls) {
        p.last = board.cpu_read(w.loop_cycles, w.addr, 4);
        ++p.polls;
      }
    }
    seen.push_back({p.polls, p.last.budget, p.last.value, p.last.attention, board.now(), board.register_accesses()});
    last = p.last.value;
    // The core takes what is pending, and goes on with a few cycles of code.
    if (board.exception_may_be_pending()) {
      if (const int e = board.exception_to_take(256)) {
        board.enter_exception(e);
        board.leave_exception(e);
      }
    }
    cycles = 3 + n % 7;
  }
  return seen;
}

TEST(CpuPoll, MakesTheReadsOfTheLoopItStandsFor) {
  const Wait waits[] = {
      // Reads of one register in a row idle-step from the third on, the
      // first read of each wait among them: it sees a new value at once.
      {SYST_CVR, 0xFFFFFFFF, true, 2, 1'000'000, 1, "SysTick's value until it moves"},
      {DWT_CYCCNT, 1U << 12, false, 3, 1'000'000, 800, "a bit of the cycle counter until it sets"},
      {DWT_CYCCNT, 1U << 20, false, 2, 7, 7, "at most 7 reads"},
  };
  for (const Wait& w : waits) {
    const std::vector<Seen> one_call = run_waits(w, true), by_reads = run_waits(w, false);
    ASSERT_EQ(one_call.size(), by_reads.size());
    for (std::size_t i = 0; i < one_call.size(); ++i)
      ASSERT_EQ(one_call[i], by_reads[i]) << w.what << ": wait " << i;
    // The waits waited as long as they should, and met the tick's exception on the way.
    std::uint64_t longest = 0, stopped_for_attention = 0;
    for (const Seen& s : one_call) {
      longest = std::max(longest, s.polls);
      stopped_for_attention += s.attention;
    }
    EXPECT_GE(longest, w.longest) << w.what;
    EXPECT_LE(longest, w.max_polls) << w.what;
    EXPECT_GT(stopped_for_attention, 0u) << w.what;
  }
}

}  // namespace
