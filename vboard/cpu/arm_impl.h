// Inside the ARM backend: the emulator, its memory, the hooks and the
// exception machinery share this state (arm_backend.cpp, arm_exceptions.cpp,
// arm_profile.cpp, arm_debug.cpp).
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <memory>
#include <optional>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "arm_backend.h"
#include "call_graph.h"
#include "source_lines.h"
#include "thumb_blocks.h"
#include "gdb_server.h"

// Hidden, as the interpreter's types are (thumb_blocks.h).
#pragma GCC visibility push(hidden)
namespace vboard::cpu {

// Exception numbers of the faults.
inline constexpr int kHardFault = 3, kMemManage = 4, kBusFault = 5, kUsageFault = 6, kSvCall = 11;

// What a fault is, before escalation decides which handler takes it.
struct Fault {
  int exception;        // kMemManage, kBusFault or kUsageFault
  std::uint32_t cfsr;   // status bits (with MMARVALID/BFARVALID where an address is known)
  std::uint32_t addr;   // faulting data address when valid
  std::uint32_t pc;     // address of the faulting instruction (the stacked return address)
};

// Why uc_emu_start returned.
enum class Stop { None, Exception, Fault, PowerOff, Reset, Stuck, Lockup, Breakpoint, Watchpoint, Step, Interrupted, Killed };

// What the block hook needs of every translated block, kept small so that
// the cache of them stays close to the processor.
struct BlockCost {
  std::uint32_t addr = ~0U;
  std::uint16_t size = 0;
  bool special = false;        // has_fp or execute_never: looked at before the block runs
  bool has_fp = false;         // a floating-point/coprocessor instruction
  bool execute_never = false;  // in a region the default memory map never executes
  bool fast = false;           // carried out by the backend itself (fast_blocks)
  std::uint32_t instructions = 0;
};
static_assert(sizeof(BlockCost) <= 16);

// A block the backend carries out itself: its instructions, decoded; an
// entry into it from the emulator that makes few register accesses is a
// poor entry, and after a few in a row the block is entered only now and
// then (and from other fast blocks), until an entry is worth it again.
struct FastBlock {
  std::uint32_t addr = ~0U;  // ~0: none (the slot's BlockCost is not fast)
  std::uint16_t size = 0;
  std::uint8_t poor_entries = 0;
  std::uint8_t passed_over = 0;  // entries not made since the last poor one
  std::uint32_t instructions = 0;  // the BlockCost's
  ThumbBlock code;
};

// What the profile needs of a block.
struct BlockInfo {
  std::uint64_t key = ~0ULL;  // address << 16 | size
  std::uint32_t instructions = 0;
  std::int32_t function = -1;  // index into the image's functions
  std::int16_t span = -1;      // index into the measured spans when the block starts one
  bool function_entry = false; // the block starts its function
  bool has_fp = false;         // a floating-point/coprocessor instruction
  bool execute_never = false;  // in a region the default memory map never executes
};

// A function measured inclusively (with its callees): calls, instructions,
// and what moved on the board meanwhile.
struct Span {
  std::string name;
  std::uint64_t calls = 0, instructions = 0, spi2_bytes = 0, pin_writes = 0;
  Ticks ticks = 0;
};

struct OpenSpan {
  std::size_t span;
  std::uint32_t return_addr;
  std::uint64_t instructions, spi2_bytes, pin_writes;
  Ticks t;
};

// Hidden: the module's own calls among these (the fast blocks' register
// accesses above all) are then direct calls, not through the PLT.
struct [[gnu::visibility("hidden")]] ArmBackend::Impl {
  Impl(Board& board, ElfImage image, ArmOptions options);
  ~Impl();

  Board& board;
  ElfImage image;
  ArmOptions options;
  uc_engine* uc = nullptr;
  std::vector<uc_hook> hooks;
  std::vector<std::vector<std::uint8_t>> memory;  // host buffers of kMemories, in order
  // The host bytes of [addr, addr + size) when one memory holds it all.
  std::uint8_t* host_memory(std::uint32_t addr, std::uint32_t size);
  struct Space {
    Impl* impl;
    std::uint32_t base;
  };
  std::array<Space, 2> spaces{};

  // --- registers ---
  std::uint32_t reg(int id) const;
  void set_reg(int id, std::uint32_t v);

  // --- run state ---
  std::uint32_t pc = 0;  // where the next uc_emu_start begins (Thumb bit clear)
  Stop stop = Stop::None;
  int stop_exception = 0;
  Fault pending_fault{};
  std::string stop_detail;
  void request_stop(Stop why, std::uint32_t at) {
    if (stop == Stop::None) {
      stop = why;
      pc = at;
    }
    uc_emu_stop(uc);
  }
  bool ended = false;
  CpuBackend::Result result;

  // --- time and counts ---
  // Cycles executed but not yet reported to the board: reported before
  // every register access and once the next event of the board is due.
  std::uint64_t pending_cycles = 0, cycle_budget = 0;
  // The board may have something to say (a due event, an access): look at
  // power-off and pending exceptions at the next block.
  bool check_board = true;
  void report_cycles() {
    board.advance_cycles(pending_cycles);
    pending_cycles = 0;
  }
  void after_board_access() {
    cycle_budget = board.cycles_until_next_event();
    check_board = true;
  }
  // The board's clock brought up to the processor's.
  void sync_time() {
    report_cycles();
    after_board_access();
  }
  std::uint64_t instructions = 0;
  std::uint64_t mmio_accesses = 0;
  std::uint64_t pin_writes = 0;  // writes to port B's BSRR/ODR (the bit-banged links)
  std::chrono::steady_clock::duration wall{};
  std::vector<BlockCost> block_costs = std::vector<BlockCost>(1U << 12);
  static std::size_t block_slot(std::uint32_t addr) { return (addr >> 1 ^ addr >> 13) & ((1U << 12) - 1); }
  const BlockCost& block_cost(std::uint32_t addr, std::uint32_t size) {
    BlockCost& c = block_costs[block_slot(addr)];
    if (c.addr == addr && c.size == size) [[likely]] return c;
    return fill_block_cost(c, addr, size);
  }
  const BlockCost& fill_block_cost(BlockCost& c, std::uint32_t addr, std::uint32_t size);
  // --- fast blocks (arm_fast_blocks.cpp) ---
  // Blocks of the Thumb subset of thumb_blocks.h in flash, while nothing
  // looks inside the core (no debugger, profile or access sites): from
  // one such block the backend carries on block after block by itself,
  // doing at each block's start what on_block does and at each register
  // access what the bus callbacks do, and hands the core back to the
  // emulator at the first block it does not know.
  bool fast_blocks = false;
  bool code_outside_flash = false;  // a block ran from RAM: stores must tell the emulator
  std::vector<FastBlock> fast_cache = std::vector<FastBlock>(1U << 12);
  bool decode_fast(const BlockCost& c);
  void run_fast(const BlockCost& entry);
  struct PollSum {
    const FastBlock* head;  // the sum's first part where it is split, else null
    const FastBlock* sum;   // CounterSum, or CounterSumTail after the head
  };
  std::optional<PollSum> paired_sum(const FastBlock& poll, std::uint32_t x) const;
  std::uint8_t turns_on_board(const FastBlock& poll, const FastBlock* head, const FastBlock& sum,
                              const ThumbInsn& load) const;
  unsigned systick_turns_on_board(const FastBlock& poll, const FastBlock* head, const FastBlock& sum,
                                  std::uint32_t poll_at, std::uint8_t r, ThumbState& st);
  // The register accesses of the core (the bus callbacks and fast blocks).
  std::uint32_t bus_read(std::uint32_t addr, unsigned size);
  void bus_write(std::uint32_t addr, std::uint32_t value, unsigned size);

  std::vector<BlockInfo> block_cache = std::vector<BlockInfo>(1U << 12);
  const BlockInfo& block_info(std::uint64_t addr, std::uint32_t size);
  bool fpu_enabled = false;  // CPACR grants CP10/CP11 (the emulated FPU is always on)

  // The block running now, for locating a faulting access inside it.
  std::uint32_t block_start = 0, block_size = 0;

  // --- idle loops: one block repeating with nothing changing ---
  std::uint32_t last_block = 0;
  std::uint64_t mmio_at_last_block = 0;
  unsigned repeats = 0;
  std::array<std::uint32_t, 17> snapshot{};
  Ticks snapshot_t = 0;
  bool snapshot_valid = false;
  bool watch_stuck = false;  // a fault handler or the default handler runs
  void idle_check(std::uint32_t addr);

  // --- exceptions (arm_exceptions.cpp) ---
  void take_exception(int n, std::uint32_t return_addr);
  void exception_return();
  void take_fault(const Fault& f);
  void lockup(const std::string& why);
  int mask_priority() const;
  bool stack_frame(std::uint32_t sp, std::uint32_t frame_bytes) const;
  std::vector<FaultRecord> faults;
  std::uint32_t default_handler = 0;
  std::uint32_t stack_bottom = 0, stack_top = 0;

  // --- profile (arm_profile.cpp) ---
  bool profiling = false;
  std::vector<Span> spans;
  std::unordered_map<std::uint32_t, std::size_t> span_by_entry;
  std::vector<OpenSpan> open_spans;
  std::unique_ptr<CallGraph> graph;  // --profile, --profile-folded
  void setup_profile();
  void profile_block(std::uint32_t addr, const BlockInfo& b);
  void profile_exception_entry(std::uint32_t return_addr);
  void profile_exception_return();
  std::uint64_t cycles_now() const;
  std::string write_profile();  // "" when written, else what failed
  std::vector<std::string> span_summary() const;
  unsigned stack_used() const;
  std::uint32_t locate_access(std::uint32_t fault_addr) const;
  // The image's file and line of an address (libdw), read on first use.
  std::unique_ptr<SourceLines> source_lines;
  SourceLines& lines();
  // "file:line" of addr, or "file:line (inlined file:line)"; empty without debug information.
  std::string source_of(std::uint32_t addr);
  // The instruction that makes the register access of addr now (access log).
  std::uint32_t access_pc(std::uint32_t addr);
  std::uint32_t site_block = ~0U, site_next = 0;
  std::uint64_t site_instructions = 0;

  // --- debugging (arm_debug.cpp) ---
  std::set<std::uint32_t> breakpoints;
  std::unordered_map<std::uint32_t, uc_hook> breakpoint_hooks;
  std::unordered_map<std::uint32_t, unsigned> breakpoint_refs;
  std::uint32_t skip_breakpoint = ~0U;  // resuming from this breakpoint: it does not stop again
  const std::function<bool()>* stop_requested = nullptr;
  unsigned poll_countdown = 0;
  std::unique_ptr<GdbServer> gdb;  // with --gdb, bound from construction on
  // Wall time spent running for a client, so that the time it held the
  // target can be told from the run's own (for the emulated MIPS).
  std::chrono::steady_clock::duration resumed_wall{}, held_wall{};
  // A watchpoint takes as many DWT comparators as aligned power-of-two
  // pieces cover its range. RAM is watched by Unicorn's memory hooks, the
  // register spaces by the bus callbacks: both see only the core's own
  // accesses, never a model's or the debugger's.
  struct Watch {
    WatchKind kind;
    std::uint32_t addr, len;
    unsigned comparators;
    std::optional<uc_hook> hook;
  };
  std::vector<Watch> watches;
  // Once an access hit, the next instruction stops before it runs: the stop
  // comes after the access instruction, as the DWT's does.
  std::optional<uc_hook> watch_step_hook;
  bool watch_hit = false;
  WatchKind hit_kind = WatchKind::Write;
  std::uint32_t hit_addr = 0;
  void watch_access(std::uint32_t addr, unsigned size, bool write);
  void clear_watches();
  // The debugger wrote flash (`load`): resets keep it rather than the image.
  bool flash_programmed = false;
  void reset_core_registers();
  // The board powered on again through the runner, then the core's reset;
  // empty, or why not.
  std::string power_on_again(const std::string& why);

  // --- the loop ---
  bool booted = false;  // reset() ran before
  void reset();
  // Runs until one of the stops; returns it after dealing with what the
  // loop itself handles (exceptions, faults, idle).
  Stop run_until_stop(bool single_step);
  void finish(Stop why);
};

}  // namespace vboard::cpu
#pragma GCC visibility pop
