// Fast blocks: the polling loops, paced pin writes and the link routines
// around them, carried out by the backend rather than the emulator
// (thumb_blocks.h).
//
// Entered from on_block, once the emulator has done a block's start, at a
// block of the subset that makes an access: the backend takes the core's
// registers, carries out that block and the ones that follow while each is
// a fast block the emulator has translated before, so that its extent is
// the emulator's own, and at every block's start does what on_block would:
// exceptions and power-off at the same instruction boundaries, the block's
// cycles charged before it runs, the idle bookkeeping. A register access
// takes the very path of the emulator's bus callbacks. The first block it
// does not know, or an access it does not make itself (memory outside the
// chip, flash writes, misaligned words), goes back to the emulator with the
// registers as they are at that block's start; a stop (an exception due,
// power-off, a reset) is requested as on_block requests it.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

#include "address_map.h"
#include "arm_impl.h"

namespace vboard::cpu {
namespace {

constexpr std::uint32_t kFlashBase = 0x08000000, kFlashEnd = 0x08200000;
constexpr std::uint32_t kItBits = 0x0600FC00;
// An entry that made fewer register accesses than this was not worth the
// trip (the registers read and written back, the emulator's restart at the
// block handed back); after this many of them in a row its block is
// entered once in 256 times only (a wait whose first entries were cut
// short by an interrupt is worth entering again).
constexpr unsigned kWorthwhileAccesses = 4, kPoorEntries = 8;

bool in_flash(std::uint32_t addr, std::uint32_t size) {
  return addr >= kFlashBase && addr < kFlashEnd && kFlashEnd - addr >= size;
}

constexpr int kReadIds[17] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,  UC_ARM_REG_R4,
                              UC_ARM_REG_R5, UC_ARM_REG_R6, UC_ARM_REG_R7,  UC_ARM_REG_R8,  UC_ARM_REG_R9,
                              UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,
                              UC_ARM_REG_XPSR, UC_ARM_REG_PRIMASK};
// Written back: what the subset can change.
constexpr int kWriteIds[17] = {UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3,  UC_ARM_REG_R4,
                               UC_ARM_REG_R5,  UC_ARM_REG_R6,  UC_ARM_REG_R7,  UC_ARM_REG_R8,  UC_ARM_REG_R9,
                               UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP,  UC_ARM_REG_LR,
                               UC_ARM_REG_APSR_NZCV, UC_ARM_REG_PRIMASK};
constexpr std::uint32_t kNoBranch = 1;  // never an instruction's address (odd)
constexpr std::uint32_t kSysTickVal = 0xE000E018;
// Turns of delay_us's wait the board makes in one call at most.
constexpr std::uint64_t kMaxBoardTurns = 1U << 16;

std::optional<std::uint32_t> read_literal(void* ctx, std::uint32_t addr, unsigned size) {
  auto& s = *static_cast<ArmBackend::Impl*>(ctx);
  if (!in_flash(addr, size) || (addr & (size - 1))) return std::nullopt;
  std::uint32_t v = 0;
  std::memcpy(&v, s.host_memory(addr, size), size);
  return v;
}

enum class Target { Refused, Registers, Memory };

bool in_register_space(std::uint32_t addr, unsigned size) {
  for (const RegisterSpace& r : kRegisterSpaces)
    if (addr >= r.base && addr - r.base <= r.size - size) return true;
  return false;
}

// Where an access of the subset goes: a register space, the chip's memory
// (a load anywhere, a store to RAM), or the emulator's business.
Target target_of(std::uint32_t addr, unsigned size, bool store) {
  if (addr & (size - 1)) return Target::Refused;  // sizes are powers of two
  if (in_register_space(addr, size)) return Target::Registers;
  const MemoryRegion* m = memory_at(addr);
  if (!m || addr - m->base > m->size - size || (store && !m->writable)) return Target::Refused;
  return Target::Memory;
}

bool fixed_access(void*, std::uint32_t addr, unsigned size, bool store) {
  return target_of(addr, size, store) != Target::Refused;
}

// The memory the stack reaches, [from, to), all in one RAM.
bool stack_fits(std::uint64_t from, std::uint64_t to) {
  const MemoryRegion* m = memory_at(from);
  return m && m->writable && to <= std::uint64_t{m->base} + m->size;
}

// A return's target the emulator would not take as a plain branch: an
// exception return, or one without the Thumb bit.
bool plain_return(std::uint32_t target) { return (target & 1) && target < 0xF0000000U; }

}  // namespace

// The sum a poll at x falls through to and that branches back to it
// (delay_us's wait, laid out in two blocks, or in three where a page of
// the emulator splits the sum: a head of plain instructions that ends
// inside the IT block, and the rest), or nothing.
std::optional<ArmBackend::Impl::PollSum> ArmBackend::Impl::paired_sum(const FastBlock& poll, std::uint32_t x) const {
  const std::uint32_t at = x + poll.size;
  const FastBlock* f = &fast_cache[block_slot(at)];
  if (f->addr != at) return std::nullopt;
  const FastBlock* head = nullptr;
  if (f->code.shape == BlockShape::General) {
    const ThumbBlock& h = f->code;
    const bool plain = std::all_of(h.insns.begin(), h.insns.end(), [](const ThumbInsn& i) {
      return !i.special && i.op != ThumbOp::Branch && i.op != ThumbOp::CompareBranch && i.op != ThumbOp::Call;
    });
    if (!plain || h.it_start != 0 || h.it_end == 0) return std::nullopt;
    head = f;
    const std::uint32_t rest = at + f->size;
    f = &fast_cache[block_slot(rest)];
    if (f->addr != rest || f->code.shape != BlockShape::CounterSumTail || f->code.it_start != h.it_end)
      return std::nullopt;
  } else if (f->code.shape != BlockShape::CounterSum || f->code.it_start != 0) {
    return std::nullopt;
  }
  if (f->code.target != x) return std::nullopt;
  return PollSum{head, f};
}

// The reload's register of the wait's sum where the board may make the
// wait's turns (Board::cpu_systick_turns), else 16: the two blocks as the
// board's arithmetic has them (or the sum split by a page into its IT
// and the reload's subtraction, then the rest), the poll's T and V the
// sum's, the registers the turns write all different, and the reload,
// the target and the counter's address in registers they never write
// (all of them below PC).
std::uint8_t ArmBackend::Impl::turns_on_board(const FastBlock& poll, const FastBlock* head, const FastBlock& sum,
                                              const ThumbInsn& load) const {
  constexpr std::uint8_t kNo = 16;
  const ThumbBlock& p = poll.code;
  const ThumbBlock& s = sum.code;
  if (!watches.empty() || s.shape != (head ? BlockShape::CounterSumTail : BlockShape::CounterSum) || p.it_end != 0 ||
      s.it_end != 0 || p.insns[3].imm != poll.addr || load.rd != p.role[1])
    return kNo;
  auto [w, r, v, t, l, h, c, x] = s.role;
  if (head) {
    // The IT, then the reload less the reading where it wrapped.
    const std::vector<ThumbInsn>& i = head->code.insns;
    constexpr std::uint8_t kLs = 9;
    if (i.size() != 2 || i[0].op != ThumbOp::Nop || i[1].op != ThumbOp::Sub || i[1].cond != kLs || i[1].setflags ||
        !i[1].writes || i[1].imm_operand || i[1].shift_type != 0 || i[1].shift_n != 0 || i[1].rd != w || i[1].rm != v)
      return kNo;
    r = i[1].rn;
  }
  if (t != p.role[0] || v != p.role[1]) return kNo;
  const std::uint8_t written[] = {t, v, l, h};
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = i + 1; j < 4; ++j)
      if (written[i] == written[j]) return kNo;
  // The sum's scratch may be the poll's T (which the poll writes before
  // it reads it) or one register for both.
  for (const std::uint8_t k : written)
    if (k == w || (k == x && k != t)) return kNo;
  for (const std::uint8_t k : {r, c, load.rn, load.rm})
    if (k == w || k == x || std::find(std::begin(written), std::end(written), k) != std::end(written)) return kNo;
  return r < 15 && c < 15 && load.rn < 15 && w < 15 && x < 15 ? r : kNo;
}

// The wait's turns made by the board (Board::cpu_systick_turns) from the
// poll's start at poll_at, the reload in r (turns_on_board), and the
// registers, flags and the core's bookkeeping as they leave them; the
// blocks they made. Out of the wait's own loop, which it enters once for
// many turns, so that the loops of both layouts stay as small as they
// were. A sum split in two counts its two blocks' cycles together: the
// second's start reaches the budget whenever the first's does.
[[gnu::noinline]] unsigned ArmBackend::Impl::systick_turns_on_board(const FastBlock& poll, const FastBlock* head,
                                                                    const FastBlock& sum, std::uint32_t poll_at,
                                                                    std::uint8_t r, ThumbState& st) {
  const ThumbBlock& code = poll.code;
  const std::uint32_t sum_at = poll_at + poll.size, sum_end = sum.addr + sum.size;
  const std::uint8_t t = code.role[0], v = code.role[1];
  const auto [w, sum_r, sum_v, sum_t, l, h, c, xr] = sum.code.role;
  (void)sum_r;
  (void)sum_v;
  (void)sum_t;
  const std::uint64_t sum_cycles = sum.instructions + (head ? head->instructions : 0);
  Board::SysTickTurns turns;
  turns.reload = st.r[r];
  turns.target = st.r[c];
  turns.poll_cycles = poll.instructions;
  turns.sum_cycles = sum_cycles;
  turns.max_turns = kMaxBoardTurns;
  turns.pending = pending_cycles;
  turns.budget = cycle_budget;
  turns.told = st.r[v];
  turns.sum_low = st.r[l];
  turns.sum_high = st.r[h];
  board.cpu_systick_turns(turns);
  if (turns.turns == 0) return 0;
  instructions += turns.turns * poll.instructions + turns.sums * sum_cycles;
  mmio_accesses += turns.turns;
  pending_cycles = turns.pending;
  cycle_budget = turns.budget;
  if (turns.sums != 0 || last_block != poll_at) {
    repeats = 0;
    snapshot_valid = false;
  }
  last_block = turns.last_summed ? sum.addr : poll_at;
  block_start = last_block;
  block_size = turns.last_summed ? sum.size : poll.size;
  mmio_at_last_block = mmio_accesses - (turns.last_summed ? 0 : 1);
  if (turns.wrapped) st.r[w] = turns.wrap_scratch;
  // In the order the turns write them: the scratch of the last
  // wrap, then the sbcs's (a sum that does not end the wait leaves
  // high 0, low below the target: -1), then the poll's T and V.
  if (turns.sums != 0) st.r[xr] = ~0U;
  st.r[l] = turns.sum_low;
  st.r[h] = turns.sum_high;
  st.r[t] = turns.before_told;
  st.r[v] = turns.told;
  finish_counter_poll(code, st, sum_at);
  if (turns.last_summed) {
    st.r[l] = turns.before_low;
    st.r[h] = turns.before_high;
    const bool ls = !st.c || st.z;  // the head's IT and its subls
    if (head && ls) st.r[w] = st.r[r] - st.r[v];
    counter_sum(sum.code, st, sum_end);
  }
  return static_cast<unsigned>(turns.turns + turns.sums * (head ? 2 : 1));
}

bool ArmBackend::Impl::decode_fast(const BlockCost& c) {
  FastBlock& f = fast_cache[block_slot(c.addr)];
  f.addr = ~0U;
  if (!in_flash(c.addr, c.size)) code_outside_flash = true;
  if (c.special || !in_flash(c.addr, c.size)) return false;
  // The block is new to the emulator's hook now: it starts in the IT
  // state the core is in.
  const std::uint32_t xpsr = reg(UC_ARM_REG_XPSR);
  const auto itstate = static_cast<std::uint8_t>((xpsr >> 25 & 3) | (xpsr >> 8 & 0xFC));
  std::optional<ThumbBlock> b =
      decode_block(c.addr, {host_memory(c.addr, c.size), c.size}, read_literal, fixed_access, this, itstate);
  if (!b || b->insns.size() != c.instructions) return false;
  f.addr = c.addr;
  f.size = c.size;
  f.instructions = c.instructions;
  f.poor_entries = 0;
  f.code = std::move(*b);
  return true;
}

void ArmBackend::Impl::run_fast(const BlockCost& entry) {
  FastBlock& first = fast_cache[block_slot(entry.addr)];
  if (first.code.access < 0) return;
  if (first.poor_entries >= kPoorEntries && ++first.passed_over != 0) return;
  std::uint32_t regs[17];
  void* read_ptrs[17];
  for (int i = 0; i < 17; ++i) read_ptrs[i] = &regs[i];
  uc_reg_read_batch(uc, const_cast<int*>(kReadIds), read_ptrs, 17);
  const std::uint32_t xpsr = regs[15];
  if ((xpsr & kItBits) || first.code.it_start != 0) return;
  ThumbState st;
  for (int i = 0; i < 15; ++i) st.r[static_cast<std::size_t>(i)] = regs[i];
  st.n = xpsr >> 31 & 1;
  st.z = xpsr >> 30 & 1;
  st.c = xpsr >> 29 & 1;
  st.v = xpsr >> 28 & 1;
  st.primask = regs[16] & 1;

  const auto write_back = [&](const ThumbState& w) {
    std::uint32_t out[17];
    void* ptrs[17];
    for (int i = 0; i < 15; ++i) out[i] = w.r[static_cast<std::size_t>(i)];
    out[15] = (w.n ? 1U << 31 : 0) | (w.z ? 1U << 30 : 0) | (w.c ? 1U << 29 : 0) | (w.v ? 1U << 28 : 0);
    out[16] = w.primask ? 1 : 0;
    for (int i = 0; i < 17; ++i) ptrs[i] = &out[i];
    uc_reg_write_batch(uc, const_cast<int*>(kWriteIds), ptrs, 17);
    if (w.itstate != 0) {
      // Inside an IT block: xPSR with its IT bits (the rest as it was).
      const std::uint32_t it = (std::uint32_t{w.itstate} & 3) << 25 | (std::uint32_t{w.itstate} & 0xFC) << 8;
      const std::uint32_t x = (xpsr & ~(0xF0000000U | kItBits)) | out[15] | it;
      uc_reg_write(uc, UC_ARM_REG_XPSR, &x);
    }
  };
  unsigned blocks = 0;
  const std::uint64_t accesses_at_entry = mmio_accesses;
  const auto rate_entry = [&] {
    if (mmio_accesses - accesses_at_entry >= kWorthwhileAccesses) first.poor_entries = 0;
    else if (first.poor_entries < kPoorEntries) ++first.poor_entries;
  };
  // The emulator goes on at x with the registers of x's start. Writing the
  // PC from a block hook leaves the block that the hook was called for
  // unrun and starts over at the new PC.
  const auto hand_back = [&](std::uint32_t x, const ThumbState& w) {
    rate_entry();
    write_back(w);
    const std::uint32_t to = x | 1U;
    uc_reg_write(uc, UC_ARM_REG_PC, &to);
  };
  // What on_block requests at x's start, before x runs.
  const auto stop_at = [&](Stop why, std::uint32_t x, const ThumbState& w) {
    rate_entry();
    write_back(w);
    request_stop(why, x);
  };
  // mask_priority() with the block's PRIMASK.
  const auto mask = [&] {
    if (reg(UC_ARM_REG_FAULTMASK) & 1) return -1;
    if (st.primask) return 0;
    const std::uint32_t basepri = reg(UC_ARM_REG_BASEPRI) & 0xFF;
    if (basepri) return static_cast<int>(basepri) & board.priority_group_mask();
    return 256;
  };
  // The memory of the last access, so that a push or a pop looks it up once.
  const MemoryRegion* region = &kMemories[0];
  std::uint8_t* region_bytes = memory[0].data();
  const auto host = [&](std::uint32_t addr) {
    if (addr - region->base >= region->size) [[unlikely]] {
      const int i = memory_index(addr);  // the access was checked: some memory holds it
      region = &kMemories[i];
      region_bytes = memory[static_cast<std::size_t>(i)].data();
    }
    return region_bytes + (addr - region->base);
  };
  // Sizes 1, 2 and 4 each by a copy of its own, not one of a variable size.
  const auto load_memory = [&](std::uint32_t addr, unsigned size) {
    const std::uint8_t* at = host(addr);
    if (size == 4) {
      std::uint32_t v;
      std::memcpy(&v, at, 4);
      return v;
    }
    if (size == 2) {
      std::uint16_t v;
      std::memcpy(&v, at, 2);
      return std::uint32_t{v};
    }
    return std::uint32_t{*at};
  };
  const auto store_memory = [&](std::uint32_t addr, std::uint32_t v, unsigned size) {
    // Straight into the RAM while no code ran from anywhere but flash;
    // otherwise through the emulator, which forgets code translated there.
    if (code_outside_flash) {
      uc_mem_write(uc, addr, &v, size);
    } else {
      std::uint8_t* at = host(addr);
      if (size == 4) {
        std::memcpy(at, &v, 4);
      } else if (size == 2) {
        const auto h = static_cast<std::uint16_t>(v);
        std::memcpy(at, &h, 2);
      } else {
        *at = static_cast<std::uint8_t>(v);
      }
    }
  };

  // A block that may refuse keeps its start here (made once: a state is
  // cleared with a string instruction, slow for its size).
  ThumbState before;
  std::uint32_t x = entry.addr;
  const FastBlock* fb = &first;
  bool started = true;  // x's start is done (on_block did the entry's)
  // on_block's work at the start of x that may change something: the cycles,
  // the idle bookkeeping (its cheap path: the boundary saw to that).
  // Inlined in delay_us's wait (the busiest loop there is), where a call
  // costs a fifth of the wait (the compiler's own choice varies from
  // build to build); called from everywhere else.
  const auto start_here = [&]() __attribute__((always_inline)) {
    block_start = x;
    block_size = fb->size;
    instructions += fb->instructions;
    pending_cycles += fb->instructions;
    if (pending_cycles >= cycle_budget) sync_time();
    if (x != last_block) {
      last_block = x;
      repeats = 0;
      snapshot_valid = false;
      mmio_at_last_block = mmio_accesses;
    } else {
      const bool touched = mmio_accesses != mmio_at_last_block;
      mmio_at_last_block = mmio_accesses;
      if (!touched || watch_stuck) ++repeats;
    }
    started = true;
  };
  const auto start = [&] { start_here(); };
  // Nothing of x has happened: the emulator runs it from its start (and
  // raises any fault its access or division makes).
  const auto refuse = [&](const ThumbState& at_start) {
    if (blocks == 0) return rate_entry();
    hand_back(x, at_start);
  };
  // From one block to the next, x: on_block's work at x's start as far as
  // it may end the run (then false, the run handed back or stopped).
  const auto move_on_here = [&](std::uint32_t next) __attribute__((always_inline)) {
    x = next;
    // A fast block's slot holds it only while its BlockCost's does (and
    // the slots stay as they are while this runs).
    fb = &fast_cache[block_slot(x)];
    if (fb->addr != x || fb->code.it_start != st.itstate) {
      hand_back(x, st);
      return false;
    }
    if (check_board) {
      check_board = false;
      if (board.power_off_pending()) {
        stop_at(Stop::PowerOff, x, st);
        return false;
      }
      if (board.exception_may_be_pending()) {
        // Not inside an IT block.
        check_board = true;
        if (st.itstate == 0) {
          if (const int n = board.exception_to_take(mask())) {
            stop_exception = n;
            stop_at(Stop::Exception, x, st);
            return false;
          }
          check_board = board.exception_may_be_pending();
        }
      }
    }
    // A repeating block whose idle check would look at the registers.
    if (x == last_block && !((mmio_accesses != mmio_at_last_block && !watch_stuck) || ((repeats + 1) & 63) != 0)) {
      hand_back(x, st);
      return false;
    }
    started = false;
    return true;
  };
  const auto move_on = [&](std::uint32_t next) { return move_on_here(next); };
  // The poll and its sum turn after turn, each block as the loop below
  // takes it, with the poll's address checked only when it moves; false:
  // the run ended (handed back or stopped), else the loop below goes on
  // at x.
  const auto counter_wait = [&](auto split, const PollSum& pair) {
    const FastBlock& poll = *fb;
    const ThumbBlock& code = poll.code;
    const FastBlock& sum = *pair.sum;
    const std::uint32_t poll_at = x, sum_at = x + poll.size, sum_end = sum.addr + sum.size;
    const ThumbInsn& m = code.insns[1];
    const std::uint8_t t = code.role[0], v = code.role[1];
    std::uint32_t checked = kNoBranch;  // odd: no counter's address
    const auto ended = [&] {
      rate_entry();
      write_back(st);
      return false;
    };
    const std::uint8_t reload = turns_on_board(poll, pair.head, sum, m);
    for (;;) {
      const std::uint32_t addr = access_address(m, st);
      if (addr != checked) {
        if (target_of(addr, 4, false) != Target::Registers) {
          refuse(st);
          return false;
        }
        checked = addr;
      }
      // Whole turns made by the board while nothing needs the core: each
      // block's start and the poll's read as the turns below make them,
      // and the last turn's blocks made again here from its inputs, for
      // the registers and flags it leaves. The first poll's start as
      // start_here() makes it: a new block, or the poll again after a read.
      if (reload < 16 && !started && !check_board && !watch_stuck && addr == kSysTickVal &&
          (last_block != poll_at || mmio_accesses != mmio_at_last_block)) {
        blocks += systick_turns_on_board(poll, pair.head, sum, poll_at, reload, st);
      }
      if (!started) start_here();
      st.r[t] = st.r[v];
      st.r[v] = bus_read(addr, 4);
      std::uint32_t to = finish_counter_poll(code, st, sum_at);
      ++blocks;
      if (stop != Stop::None) return ended();
      if (!move_on_here(to)) return false;
      if (to == poll_at) continue;
      if constexpr (decltype(split)::value) {
        const ThumbBlock& head = pair.head->code;
        start_here();
        execute(head.insns.data(), head.insns.data() + head.insns.size(), st, kNoBranch);
        st.itstate = head.it_end;
        ++blocks;
        if (stop != Stop::None) return ended();
        if (!move_on_here(sum.addr)) return false;
      }
      start_here();
      to = counter_sum(sum.code, st, sum_end);
      if constexpr (decltype(split)::value) st.itstate = sum.code.it_end;
      ++blocks;
      if (stop != Stop::None) return ended();
      if (!move_on_here(to)) return false;
      if (to != poll_at) return true;
    }
  };
  for (;;) {
    const ThumbBlock& code = fb->code;
    const ThumbInsn* insns = code.insns.data();
    const ThumbInsn* end = insns + code.insns.size();
    const std::uint32_t fallthrough = x + fb->size;
    const std::uint32_t sp0 = st.r[13];
    if (code.stack && ((sp0 & 3) || !stack_fits(std::uint64_t{sp0} + static_cast<std::uint64_t>(std::int64_t{code.stack_low}),
                                                std::uint64_t{sp0} + static_cast<std::uint64_t>(std::int64_t{code.stack_high}))))
      return refuse(st);
    if (code.returns &&
        !plain_return(code.return_slot < 0 ? st.r[14] : load_memory(sp0 + static_cast<std::uint32_t>(code.return_slot), 4)))
      return refuse(st);
    const std::uint32_t return_word = sp0 + static_cast<std::uint32_t>(code.return_slot);
    // A store before the return that would write its word.
    const auto writes_return = [&](const ThumbInsn& i, std::uint32_t addr) {
      return i.before_return && addr < return_word + 4 && return_word < addr + i.size;
    };
    for (const std::uint8_t k : code.start_checks) {
      const ThumbInsn& i = insns[k];
      const std::uint32_t addr = access_address(i, st);
      if (target_of(addr, i.size, i.op == ThumbOp::Store) == Target::Refused || writes_return(i, addr))
        return refuse(st);
    }
    if (code.returns && code.return_slot >= 0)
      for (const ThumbInsn& i : code.insns)
        if (i.reach == Reach::Fixed && writes_return(i, i.imm)) return refuse(st);
    std::uint32_t next = fallthrough;
    if (code.shape == BlockShape::CounterSum || code.shape == BlockShape::CounterSumTail) {
      if (!started) start();
      next = counter_sum(code, st, fallthrough);
    } else if (const std::optional<PollSum> pair = code.shape == BlockShape::CounterPoll && !code.stack
                                                       ? paired_sum(*fb, x)
                                                       : std::nullopt) {
      // A loop of its own for each layout, so that the one without a
      // head carries nothing of the other's.
      if (!(pair->head ? counter_wait(std::true_type{}, *pair) : counter_wait(std::false_type{}, *pair))) return;
      continue;
    } else if (code.shape == BlockShape::CycleWait) {
      // The head as any plain instructions, then the wait's own code.
      if (!started) start();
      const ThumbInsn& load = end[-4];
      if (&load != insns) execute(insns, &load, st, kNoBranch);
      const std::uint32_t addr = load.reach == Reach::Fixed ? load.imm : access_address(load, st);
      st.r[load.rd] = in_register_space(addr, 4) ? bus_read(addr, 4) : load_memory(addr, 4);
      next = finish_cycle_wait(code, st, fallthrough);
    } else if (code.shape == BlockShape::StoreBranch) {
      if (!started) start();
      const ThumbInsn& store = insns[0];
      const std::uint32_t addr = store.reach == Reach::Fixed ? store.imm : access_address(store, st);
      if (in_register_space(addr, 4)) bus_write(addr, st.r[store.rd], 4);
      else store_memory(addr, st.r[store.rd], 4);
      next = code.target;
    } else if (code.shape == BlockShape::CounterPoll) {
      const ThumbInsn& m = insns[1];
      const std::uint32_t told = st.r[code.role[0]];
      st.r[code.role[0]] = st.r[code.role[1]];
      const std::uint32_t addr = access_address(m, st);
      if (target_of(addr, 4, false) != Target::Registers) {
        st.r[code.role[0]] = told;
        return refuse(st);
      }
      if (!started) start();
      st.r[m.rd] = bus_read(addr, 4);
      next = finish_counter_poll(code, st, fallthrough);
    } else {
      const bool deferred = code.refusal >= 0;
      if (!deferred && !started) start();
      // The state to hand back at, kept only for a block that may refuse.
      if (deferred) before = st;
      for (const ThumbInsn* p = insns; p != end;) {
        if (!p->special) {
          const ThumbInsn* q = p + p->plain_run;
          const std::uint32_t to = execute(p, q, st, kNoBranch);
          if (to != kNoBranch) {
            next = to;
            break;
          }
          p = q;
          continue;
        }
        const ThumbInsn& i = *p++;
        if (i.cond != 14 && !condition_passed(i.cond, st)) continue;
        if (i.op == ThumbOp::Load || i.op == ThumbOp::Store) {
          const std::uint32_t addr = i.reach == Reach::Fixed   ? i.imm
                                     : i.reach == Reach::Stack ? sp0 + static_cast<std::uint32_t>(i.sp_offset)
                                                               : access_address(i, st);
          const bool store = i.op == ThumbOp::Store;
          // Only a Dynamic access may be refused: the others were checked.
          const Target t = i.reach == Reach::Stack   ? Target::Memory
                           : i.reach != Reach::Dynamic ? (in_register_space(addr, i.size) ? Target::Registers : Target::Memory)
                                                       : target_of(addr, i.size, store);
          if (t == Target::Refused || writes_return(i, addr)) return refuse(before);
          if (i.writeback) st.r[i.rn] += i.imm;
          if (!started) start();
          const std::uint32_t mask = i.size == 4 ? ~0U : (1U << (8 * i.size)) - 1;
          if (t == Target::Registers) {
            if (store) bus_write(addr, st.r[i.rd] & mask, i.size);
            else st.r[i.rd] = loaded(i, bus_read(addr, i.size));
          } else if (store) {
            store_memory(addr, st.r[i.rd] & mask, i.size);
          } else {
            st.r[i.rd] = loaded(i, load_memory(addr, i.size));
          }
        } else if (i.op == ThumbOp::Push) {
          std::uint32_t at = sp0 + static_cast<std::uint32_t>(i.sp_offset);
          st.r[13] = at;
          for (unsigned r = 0; r < 15; ++r)
            if (i.imm & (1U << r)) {
              store_memory(at, st.r[r], 4);
              at += 4;
            }
        } else if (i.op == ThumbOp::Pop) {
          std::uint32_t at = sp0 + static_cast<std::uint32_t>(i.sp_offset);
          for (unsigned r = 0; r < 16; ++r)
            if (i.imm & (1U << r)) {
              const std::uint32_t v = load_memory(at, 4);
              at += 4;
              if (r == 15) next = v & ~1U;
              else st.r[r] = v;
            }
          st.r[13] = at;
        } else if (i.op == ThumbOp::Return) {
          next = st.r[14] & ~1U;
        } else {  // a division by a register
          if (st.r[i.rm] == 0) return refuse(before);
          if (!started) start();
          execute(&i, &i + 1, st, kNoBranch);
        }
      }
      if (!started) start();
    }
    st.itstate = code.it_end;
    ++blocks;
    if (stop != Stop::None) {
      // An access ended the run or reset the chip: the emulator stops
      // before its next block, as it does after such an access of its own.
      rate_entry();
      return write_back(st);
    }

    if (!move_on(next)) return;
  }
}

}  // namespace vboard::cpu
