// TIME. Every executed instruction costs one processor cycle at the
// programmed CPU clock; a peripheral access costs in addition what the
// board charges for it (costs.h, the same constants the native build uses);
// exception entry and return cost what the board charges. Time is charged
// per translated block, before the block runs, so the order of events is
// exact and their time stamps are late by at most one block.
//
// IDLE. Two rules let waiting code skip ahead, as on the native backend:
// a register polled three times in a row lets time jump to the next event
// (the board's rule), and a block that repeats with no register access
// and with every core register unchanged (a loop on a RAM flag, `for (;;)`)
// lets time run to the next event. In a fault handler or the default
// handler, a block that repeats with the registers unchanged for 20 ms of
// virtual time is an endless stop: the run ends there and says so.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "arm_impl.h"
#include "fault_locator.h"
#include "gdb_server.h"
#include "address_map.h"

namespace vboard::cpu {
namespace {

constexpr std::uint64_t kNoUntil = 0xFFFFFFFE;  // never a fetch address
constexpr Ticks kStuckAfter = 20 * kTicksPerMs;
constexpr Ticks kIdleStep = kTicksPerMs;
constexpr std::uint8_t kStackPaint = 0xA5;
constexpr std::uint32_t kGpiobBsrr = 0x58020418, kGpiobOdr = 0x58020414;
constexpr std::uint32_t kCpacr = 0xE000ED88, kCpacrFpu = 0xFU << 20;

void check(uc_err e, const char* what) {
  if (e != UC_ERR_OK) throw std::runtime_error(std::string("unicorn: ") + what + ": " + uc_strerror(e));
}

// The default memory map never executes from the peripheral and system regions.
bool execute_never(std::uint64_t addr) { return (addr >= 0x40000000 && addr < 0x60000000) || addr >= 0xA0000000; }

bool is_wide(std::uint16_t hw) { return (hw >> 11) >= 0x1D; }
bool is_coprocessor(std::uint16_t hw) { return (hw & 0xEC00) == 0xEC00; }

// A register access: the cycles run since the last report, the access and
// the next budget in one call into the board.
std::uint64_t mmio_read(uc_engine*, std::uint64_t offset, unsigned size, void* user) {
  auto& space = *static_cast<ArmBackend::Impl::Space*>(user);
  return space.impl->bus_read(space.base + static_cast<std::uint32_t>(offset), size);
}

void mmio_write(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* user) {
  auto& space = *static_cast<ArmBackend::Impl::Space*>(user);
  space.impl->bus_write(space.base + static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(value), size);
}

void on_block(uc_engine*, std::uint64_t address, std::uint32_t size, void* user) {
  auto& s = *static_cast<ArmBackend::Impl*>(user);
  const auto addr = static_cast<std::uint32_t>(address);
  if (s.check_board) [[unlikely]] {
    s.check_board = false;
    if (s.board.power_off_pending()) return s.request_stop(Stop::PowerOff, addr);
    if (s.board.exception_may_be_pending()) {
      // Exceptions are taken between instructions, never inside an IT
      // block; masked ones are asked for again at every block.
      s.check_board = true;
      const std::uint32_t xpsr = s.reg(UC_ARM_REG_XPSR);
      if ((xpsr & 0x0600FC00) == 0) {
        if (const int n = s.board.exception_to_take(s.mask_priority())) {
          s.stop_exception = n;
          return s.request_stop(Stop::Exception, addr);
        }
        s.check_board = s.board.exception_may_be_pending();
      }
    }
  }
  if (s.stop_requested && --s.poll_countdown == 0) [[unlikely]] {
    s.poll_countdown = 4096;
    if ((*s.stop_requested)()) return s.request_stop(Stop::Interrupted, addr);
  }
  const BlockCost& b = s.block_cost(addr, size);
  s.block_start = addr;
  s.block_size = size;
  if (b.special) [[unlikely]] {
    if (b.execute_never) {
      s.pending_fault = {kMemManage, 1U << 0, 0, addr};  // IACCVIOL
      return s.request_stop(Stop::Fault, addr);
    }
    if (b.has_fp && !s.fpu_enabled) {
      s.fpu_enabled = (s.board.peek32(kCpacr) & kCpacrFpu) == kCpacrFpu;
      if (!s.fpu_enabled) {
        // The chip's FPU is off until CPACR grants CP10 and CP11; the emulated
        // one is always on, so the fault is raised here.
        s.pending_fault = {kUsageFault, 1U << 19, 0, addr};  // NOCP
        return s.request_stop(Stop::Fault, addr);
      }
    }
  }
  s.instructions += b.instructions;
  if (s.profiling) [[unlikely]] s.profile_block(addr, s.block_info(address, size));
  s.pending_cycles += b.instructions;
  if (s.pending_cycles >= s.cycle_budget) s.sync_time();
  if (addr != s.last_block) {
    s.last_block = addr;
    s.repeats = 0;
    s.snapshot_valid = false;
    s.mmio_at_last_block = s.mmio_accesses;
  } else {
    s.idle_check(addr);
  }
  if (b.fast && s.fast_blocks && s.stop == Stop::None) [[unlikely]] s.run_fast(b);
}

bool on_invalid_memory(uc_engine*, uc_mem_type type, std::uint64_t address, int, std::int64_t, void* user) {
  auto& s = *static_cast<ArmBackend::Impl*>(user);
  const auto addr = static_cast<std::uint32_t>(address);
  switch (type) {
    case UC_MEM_FETCH_UNMAPPED:
    case UC_MEM_FETCH_PROT:
      // An instruction fetch from nowhere: an instruction bus error, taken
      // at the fetch (the PC is the address itself).
      s.pending_fault = {kBusFault, 1U << 8, 0, addr & ~1U};  // IBUSERR
      break;
    default:
      // A data access where the chip has nothing, or a write to flash: a
      // precise bus error with the address in BFAR.
      s.pending_fault = {kBusFault, (1U << 9) | (1U << 15), addr, s.locate_access(addr)};  // PRECISERR, BFARVALID
      break;
  }
  s.stop = Stop::Fault;
  return false;
}

void on_interrupt(uc_engine*, std::uint32_t intno, void* user) {
  auto& s = *static_cast<ArmBackend::Impl*>(user);
  constexpr std::uint32_t kUdef = 1, kSwi = 2, kBkpt = 7, kExceptionExit = 8, kNocp = 17, kInvState = 18,
                          kUnaligned = 22;
  if (intno == kExceptionExit) return s.exception_return();
  const std::uint32_t pc = s.reg(UC_ARM_REG_PC);
  if (execute_never(pc)) {
    // Whatever the emulator made of the bytes there, the chip refuses the fetch.
    s.pending_fault = {kMemManage, 1U << 0, 0, pc};  // IACCVIOL
    return s.request_stop(Stop::Fault, pc);
  }
  switch (intno) {
    case kSwi: s.stop_exception = kSvCall; return s.request_stop(Stop::Exception, pc);
    case kBkpt: return s.request_stop(Stop::Breakpoint, pc);
    case kUdef: s.pending_fault = {kUsageFault, 1U << 16, 0, pc}; break;       // UNDEFINSTR
    case kNocp: s.pending_fault = {kUsageFault, 1U << 19, 0, pc}; break;       // NOCP
    case kInvState: s.pending_fault = {kUsageFault, 1U << 17, 0, pc}; break;   // INVSTATE
    case kUnaligned: s.pending_fault = {kUsageFault, 1U << 24, 0, pc}; break;  // UNALIGNED
    default: s.pending_fault = {kUsageFault, 1U << 16, 0, pc}; break;
  }
  s.request_stop(Stop::Fault, pc);
}

}  // namespace

std::uint32_t ArmBackend::Impl::bus_read(std::uint32_t addr, unsigned size) {
  ++mmio_accesses;
  if (!watches.empty()) [[unlikely]] watch_access(addr, size, false);
  try {
    const Board::CpuAccess a = board.cpu_read(std::exchange(pending_cycles, 0), addr, size);
    cycle_budget = a.budget;
    check_board = a.attention;
    return a.value;
  } catch (const PowerOff&) {
    request_stop(Stop::PowerOff, pc);
  } catch (const ResetRequested&) {
    request_stop(Stop::Reset, pc);
  }
  after_board_access();
  return 0;
}

void ArmBackend::Impl::bus_write(std::uint32_t addr, std::uint32_t value, unsigned size) {
  ++mmio_accesses;
  if ((addr & ~3U) == kGpiobBsrr || (addr & ~3U) == kGpiobOdr) ++pin_writes;
  if (!watches.empty()) [[unlikely]] watch_access(addr, size, true);
  try {
    const Board::CpuAccess a = board.cpu_write(std::exchange(pending_cycles, 0), addr, value, size);
    cycle_budget = a.budget;
    check_board = a.attention;
    return;
  } catch (const PowerOff&) {
    request_stop(Stop::PowerOff, pc);
  } catch (const ResetRequested&) {
    request_stop(Stop::Reset, pc);
  }
  after_board_access();
}

ArmBackend::Impl::Impl(Board& b, ElfImage img, ArmOptions opts)
    : board(b), image(std::move(img)), options(std::move(opts)) {
  check(uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc), "open");
  // The M-class mode gives a Cortex-M33 without double precision: ask for
  // the M7 before anything else touches the engine.
  check(uc_ctl_set_cpu_model(uc, UC_CPU_ARM_CORTEX_M7), "select the Cortex-M7");
  for (const MemoryRegion& r : kMemories) {
    memory.emplace_back(r.size, 0);
    const std::uint32_t perms = r.writable ? UC_PROT_ALL : (UC_PROT_READ | UC_PROT_EXEC);
    check(uc_mem_map_ptr(uc, r.base, r.size, perms, memory.back().data()), r.name);
  }
  for (std::size_t i = 0; i < std::size(kRegisterSpaces); ++i) {
    spaces[i] = {this, kRegisterSpaces[i].base};
    check(uc_mmio_map(uc, kRegisterSpaces[i].base, kRegisterSpaces[i].size, mmio_read, &spaces[i], mmio_write,
                      &spaces[i]),
          "map the register space");
  }
  uc_hook h;
  check(uc_hook_add(uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), this, 1, 0), "block hook");
  hooks.push_back(h);
  check(uc_hook_add(uc, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(on_invalid_memory), this, 1, 0),
        "memory hook");
  hooks.push_back(h);
  check(uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), this, 1, 0), "interrupt hook");
  hooks.push_back(h);

  default_handler = image.symbol("Default_Handler").value_or(0);
  // The stack as the symbols give it, within the RAM that holds its top:
  // painted at reset, so that its high-water mark shows at the end.
  const std::uint32_t top = image.symbol("_estack").value_or(0), bottom = image.symbol("_sstack").value_or(0);
  for (const MemoryRegion& r : kMemories) {
    if (r.writable && top > r.base && top - r.base <= r.size && bottom < top) {
      stack_bottom = std::max(bottom, r.base);
      stack_top = top;
    }
  }
}

std::uint8_t* ArmBackend::Impl::host_memory(std::uint32_t addr, std::uint32_t size) {
  for (std::size_t i = 0; i < std::size(kMemories); ++i) {
    const MemoryRegion& r = kMemories[i];
    if (addr >= r.base && std::uint64_t{addr} + size <= std::uint64_t{r.base} + r.size)
      return memory[i].data() + (addr - r.base);
  }
  return nullptr;
}

ArmBackend::Impl::~Impl() {
  board.set_processor(nullptr);
  if (uc) uc_close(uc);
}

std::uint32_t ArmBackend::Impl::reg(int id) const {
  std::uint32_t v = 0;
  uc_reg_read(uc, id, &v);
  return v;
}

void ArmBackend::Impl::set_reg(int id, std::uint32_t v) { uc_reg_write(uc, id, &v); }

const BlockCost& ArmBackend::Impl::fill_block_cost(BlockCost& c, std::uint32_t addr, std::uint32_t size) {
  const BlockInfo& b = block_info(addr, size);
  c = {addr, static_cast<std::uint16_t>(size), b.has_fp || b.execute_never, b.has_fp, b.execute_never, false,
       b.instructions};
  c.fast = decode_fast(c);
  return c;
}

const BlockInfo& ArmBackend::Impl::block_info(std::uint64_t addr, std::uint32_t size) {
  const std::uint64_t key = addr << 16 | size;
  BlockInfo& b = block_cache[(addr >> 1 ^ addr >> 13) & (block_cache.size() - 1)];
  if (b.key == key) return b;
  b = BlockInfo{key};
  std::vector<std::uint8_t> code(size);
  if (uc_mem_read(uc, addr, code.data(), size) == UC_ERR_OK) {
    for (std::uint32_t i = 0; i + 1 < size;) {
      const auto hw = static_cast<std::uint16_t>(code[i] | code[i + 1] << 8);
      b.has_fp = b.has_fp || (is_wide(hw) && is_coprocessor(hw));
      i += is_wide(hw) ? 4 : 2;
      ++b.instructions;
    }
  }
  b.instructions = std::max(b.instructions, 1U);
  b.execute_never = execute_never(addr);
  b.function = image.function_index(static_cast<std::uint32_t>(addr));
  b.function_entry = b.function >= 0 && image.functions()[static_cast<std::size_t>(b.function)].addr == addr;
  if (const auto it = span_by_entry.find(static_cast<std::uint32_t>(addr)); it != span_by_entry.end())
    b.span = static_cast<std::int16_t>(it->second);
  return b;
}

int ArmBackend::Impl::mask_priority() const {
  if (reg(UC_ARM_REG_FAULTMASK) & 1) return -1;
  if (reg(UC_ARM_REG_PRIMASK) & 1) return 0;
  const std::uint32_t basepri = reg(UC_ARM_REG_BASEPRI) & 0xFF;
  if (basepri) return static_cast<int>(basepri) & board.priority_group_mask();
  return 256;
}

// The block repeats (on_block saw it start where the last one did).
void ArmBackend::Impl::idle_check(std::uint32_t addr) {
  const bool touched_registers = mmio_accesses != mmio_at_last_block;
  mmio_at_last_block = mmio_accesses;
  // Register polls are the board's business; a quiet loop is checked every
  // few turns so that counting loops pay for the check only rarely.
  if ((touched_registers && !watch_stuck) || (++repeats & 63) != 0) return;
  static constexpr int kIds[17] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_R4,
                                   UC_ARM_REG_R5, UC_ARM_REG_R6, UC_ARM_REG_R7, UC_ARM_REG_R8, UC_ARM_REG_R9,
                                   UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,
                                   UC_ARM_REG_XPSR, UC_ARM_REG_CONTROL};
  std::array<std::uint32_t, 17> now{};
  std::array<void*, 17> ptrs{};
  for (std::size_t i = 0; i < now.size(); ++i) ptrs[i] = &now[i];
  uc_reg_read_batch(uc, const_cast<int*>(kIds), ptrs.data(), 17);
  if (!snapshot_valid || now != snapshot) {
    snapshot = now;
    snapshot_valid = true;
    snapshot_t = board.now();
    return;
  }
  if (watch_stuck && board.active_exception() != 0) {
    if (board.now() - snapshot_t >= kStuckAfter) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "stopped in an endless loop in %s (exception %d active)",
                    image.describe(addr).c_str(), board.active_exception());
      // Say what led there: the fault the handler was taken for.
      stop_detail = faults.empty() ? std::string(buf) : std::string(buf) + " after " + stop_detail;
      request_stop(Stop::Stuck, addr);
      return;
    }
  }
  if (!touched_registers) {
    report_cycles();
    board.skip_idle(kIdleStep);
    after_board_access();
  }
}

void ArmBackend::Impl::reset() {
  pending_cycles = 0;
  cycle_budget = 0;
  check_board = true;
  // Flash the debugger programmed holds the image from then on.
  for (std::size_t i = 0; i < memory.size(); ++i)
    if (!flash_programmed || kMemories[i].writable) std::fill(memory[i].begin(), memory[i].end(), 0);
  // What was translated before a reset (code in RAM, or flash a debugger
  // loaded) is gone with it. Not at the first: the emulator's flush touches
  // its whole translation buffer, a gigabyte.
  if (booted) uc_ctl_flush_tlb(uc);
  booted = true;
  // Straight into the memories (the loader took only segments that lie in
  // one), never through the bus: a probe writes no registers.
  for (const Segment& seg : flash_programmed ? std::vector<Segment>{} : image.segments()) {
    // Piece by piece: a segment may run on from one memory into the next.
    for (std::size_t done = 0; done < seg.bytes.size();) {
      const std::uint32_t at = seg.load_addr + static_cast<std::uint32_t>(done);
      const MemoryRegion* r = memory_at(at);
      if (!r) throw std::logic_error("a segment outside the chip's memories got past the loader");
      const std::size_t n = std::min<std::size_t>(seg.bytes.size() - done, r->base + std::uint64_t{r->size} - at);
      std::copy_n(seg.bytes.begin() + static_cast<std::ptrdiff_t>(done), n, host_memory(at, static_cast<std::uint32_t>(n)));
      done += n;
    }
  }
  if (stack_top > stack_bottom)
    std::fill_n(host_memory(stack_bottom, stack_top - stack_bottom), stack_top - stack_bottom, kStackPaint);
  // The core's own reset: SP and PC from the vector table at the boot address.
  std::uint32_t sp = 0, entry = 0;
  std::memcpy(&sp, host_memory(kBootAddress, 4), 4);
  std::memcpy(&entry, host_memory(kBootAddress + 4, 4), 4);
  set_reg(UC_ARM_REG_MSP, sp);
  set_reg(UC_ARM_REG_SP, sp);
  pc = entry & ~1U;
  instructions = 0;
  if (!(entry & 1)) {
    // A reset vector without the Thumb bit leaves the core in a state it
    // cannot execute in: its first fetch takes a UsageFault (INVSTATE),
    // escalated to HardFault while UsageFault is not enabled.
    stop = Stop::None;
    take_fault({kUsageFault, 1U << 17, 0, pc});
    if (stop == Stop::Lockup) finish(Stop::Lockup);
  }
}

std::uint32_t ArmBackend::Impl::locate_access(std::uint32_t fault_addr) const {
  // Unicorn does not say which instruction of the block made the access.
  std::vector<std::uint8_t> code(block_size);
  if (block_size && uc_mem_read(uc, block_start, code.data(), code.size()) == UC_ERR_OK) {
    const auto r = [&](unsigned n) {
      return reg(n == 13 ? UC_ARM_REG_SP : n == 14 ? UC_ARM_REG_LR : UC_ARM_REG_R0 + static_cast<int>(n));
    };
    if (const auto pc = locate_data_fault(block_start, code, fault_addr, r)) return *pc;
  }
  return block_start;  // the block, if no instruction of it could be told
}

unsigned ArmBackend::Impl::stack_used() const {
  if (stack_top <= stack_bottom) return 0;
  std::vector<std::uint8_t> s(stack_top - stack_bottom);
  if (uc_mem_read(uc, stack_bottom, s.data(), s.size()) != UC_ERR_OK) return 0;
  const auto first = std::find_if(s.begin(), s.end(), [](std::uint8_t b) { return b != kStackPaint; });
  return static_cast<unsigned>(s.end() - first);
}

Stop ArmBackend::Impl::run_until_stop(bool single_step) {
  for (;;) {
    stop = Stop::None;
    const uc_err e = uc_emu_start(uc, pc | 1, kNoUntil, 0, single_step ? 1 : 0);
    if (stop == Stop::Fault) {
      // A fault found by a hook: Unicorn leaves the PC at the instruction.
      if (pending_fault.pc == 0) pending_fault.pc = reg(UC_ARM_REG_PC);
      take_fault(pending_fault);
      if (stop == Stop::Lockup) return Stop::Lockup;
      if (single_step) return Stop::Step;
      continue;
    }
    if (e != UC_ERR_OK && stop == Stop::None) {
      const std::uint32_t at = reg(UC_ARM_REG_PC);
      if (e == UC_ERR_INSN_INVALID) {
        take_fault({kUsageFault, 1U << 16, 0, at});  // UNDEFINSTR
        if (stop == Stop::Lockup) return Stop::Lockup;
        continue;
      }
      stop_detail = std::string("emulator stopped: ") + uc_strerror(e) + " at " + image.describe(at);
      return Stop::Lockup;
    }
    switch (stop) {
      case Stop::Exception:
        take_exception(stop_exception, pc);
        if (stop == Stop::Lockup) return Stop::Lockup;
        if (single_step) return Stop::Step;
        continue;
      case Stop::None:
        // Returned on its own: a WFI (asleep until the next event), the
        // instruction count of a single step, or an exception return.
        pc = reg(UC_ARM_REG_PC) & ~1U;
        if (single_step) return Stop::Step;
        report_cycles();
        board.skip_idle(kIdleStep);
        after_board_access();
        if (board.power_off_pending()) return Stop::PowerOff;
        continue;
      default:
        return stop;
    }
  }
}

void ArmBackend::Impl::finish(Stop why) {
  ended = true;
  switch (why) {
    case Stop::PowerOff: result = {}; break;
    case Stop::Reset: result = {"reset requested by the firmware"}; break;
    case Stop::Killed: result = {"ended by the debugger"}; break;
    case Stop::Stuck:
    case Stop::Lockup: result = {stop_detail, true}; break;
    default: result = {"stopped: " + stop_detail, true}; break;
  }
}

ArmBackend::ArmBackend(Board& board, ElfImage image, ArmOptions options)
    : impl_(std::make_unique<Impl>(board, std::move(image), std::move(options))) {
  // Exceptions are ours to take from now on, at instruction boundaries.
  board.set_processor(this);
  // The port is had before the run starts, so that a taken one is a
  // command-line error rather than a failed run.
  if (impl_->options.gdb_port)
    impl_->gdb = std::make_unique<GdbServer>(*this, static_cast<std::uint16_t>(*impl_->options.gdb_port));
}

ArmBackend::~ArmBackend() = default;

CpuBackend::Result ArmBackend::run() {
  Impl& s = *impl_;
  const auto t0 = std::chrono::steady_clock::now();
  s.reset();
  if (s.options.profiled() || s.options.call_stacks) s.setup_profile();
  // What looks inside the core (a debugger, a profile, access sites) sees
  // every block in the emulator. VBOARD_ARM_EMULATOR_ONLY=1 keeps every
  // block there too: the reference that fast blocks are held against.
  const char* emulator_only = std::getenv("VBOARD_ARM_EMULATOR_ONLY");
  s.fast_blocks = !s.options.profiled() && !s.options.call_stacks && !s.gdb &&
                  !(emulator_only && std::strcmp(emulator_only, "1") == 0);
  // Virtual time stands still while the debugger holds the target; after a
  // detach the run goes on, and the next client to connect stops it where
  // it is; after a kill it ends.
  const auto serve = [&] {
    if (s.options.host) s.options.host->debugger_holds(true);
    const auto t = std::chrono::steady_clock::now();
    const auto resumed = s.resumed_wall;
    const GdbServer::Outcome outcome = s.gdb->serve();
    s.held_wall += std::chrono::steady_clock::now() - t - (s.resumed_wall - resumed);
    if (s.options.host) s.options.host->debugger_holds(false);
    if (outcome == GdbServer::Outcome::NoClient && !s.ended) {
      s.ended = true;
      s.result = {"ended while waiting for a debugger"};
    }
  };
  const std::function<bool()> client_waiting = [&] { return s.gdb->client_waiting(); };
  if (s.gdb) serve();
  while (!s.ended) {
    s.stop_requested = s.gdb ? &client_waiting : nullptr;
    s.poll_countdown = 4096;
    const Stop why = s.run_until_stop(false);
    s.stop_requested = nullptr;
    if (why == Stop::Interrupted) {
      serve();
      continue;
    }
    if (why == Stop::Breakpoint) {
      // A BKPT with no debugger attached: a debug event escalated to HardFault.
      s.take_fault({kUsageFault, 0, 0, s.pc});
      continue;
    }
    s.finish(why);
  }
  s.wall = std::chrono::steady_clock::now() - t0 - s.held_wall;
  if (s.options.profiled())
    if (std::string e = s.write_profile(); !e.empty()) s.result = {s.result.ending.empty() ? e : s.result.ending + "; " + e, true};
  return s.result;
}

std::uint64_t ArmBackend::instructions() const { return impl_->instructions; }
const std::vector<FaultRecord>& ArmBackend::faults() const { return impl_->faults; }
unsigned ArmBackend::stack_used() const { return impl_->stack_used(); }

}  // namespace vboard::cpu
