// The emulated processor as a GDB target: registers in the numbering of
// the Cortex-M target description, memory, breakpoints, stepping.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

#include "address_map.h"
#include "arm_impl.h"
#include "dwt.h"

namespace vboard::cpu {
namespace {

// The position in this list is the register number that read_register, write_register and
// unicorn_id take: 0-12 r0-r12, 13 sp, 14 lr, 15 pc, 16 xpsr, 17-22 the system registers, 23-38
// d0-d15, 39 fpscr. An entry moved or added here needs the same change in unicorn_id.
std::vector<GdbRegister> make_registers() {
  std::vector<GdbRegister> r;
  const char* kCore = "org.gnu.gdb.arm.m-profile";
  for (int i = 0; i <= 12; ++i) r.push_back({"r" + std::to_string(i), 32, "uint32", kCore});
  r.push_back({"sp", 32, "data_ptr", kCore});
  r.push_back({"lr", 32, "uint32", kCore});
  r.push_back({"pc", 32, "code_ptr", kCore});
  r.push_back({"xpsr", 32, "uint32", kCore});
  for (const char* name : {"msp", "psp", "primask", "basepri", "faultmask", "control"})
    r.push_back({name, 32, "uint32", "org.gnu.gdb.arm.m-system"});
  for (int i = 0; i < 16; ++i) r.push_back({"d" + std::to_string(i), 64, "ieee_double", "org.gnu.gdb.arm.vfp"});
  r.push_back({"fpscr", 32, "int", "org.gnu.gdb.arm.vfp"});
  return r;
}

const std::vector<GdbRegister>& register_list() {
  // Built on the first call and kept until the program ends, so the reference that registers()
  // hands out stays valid.
  static const std::vector<GdbRegister> list = make_registers();
  return list;
}

// Unicorn's register of GDB register n.
int unicorn_id(std::size_t n) {
  // In the order of the m-system names in make_registers: n = 17 gives MSP, n = 22 gives CONTROL.
  static constexpr int kSystem[] = {UC_ARM_REG_MSP,     UC_ARM_REG_PSP,       UC_ARM_REG_PRIMASK,
                                    UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL};
  if (n <= 12) return UC_ARM_REG_R0 + static_cast<int>(n);
  if (n == 13) return UC_ARM_REG_SP;
  if (n == 14) return UC_ARM_REG_LR;
  if (n == 15) return UC_ARM_REG_PC;
  if (n == 16) return UC_ARM_REG_XPSR;
  if (n <= 22) return kSystem[n - 17];
  // Counts on Unicorn numbering D0 to D15 consecutively: n = 25 gives D2.
  if (n <= 38) return UC_ARM_REG_D0 + static_cast<int>(n - 23);
  return UC_ARM_REG_FPSCR;
}

void on_breakpoint(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
  auto& s = *static_cast<ArmBackend::Impl*>(user);
  const auto addr = static_cast<std::uint32_t>(address);
  if (!s.breakpoints.count(addr)) return;
  // resume() sets skip_breakpoint when the core already stands on a breakpoint; without it,
  // continuing would stop again before a single instruction ran. Breakpoint addresses are even, so
  // ~0U matches none of them.
  if (addr == s.skip_breakpoint) {
    s.skip_breakpoint = ~0U;  // the one we resumed from runs once
    return;
  }
  s.request_stop(Stop::Breakpoint, addr);
}

// The subtraction is unsigned: an address below the base wraps to a huge value, so the one
// comparison checks both ends of the range.
bool in_register_space(std::uint32_t addr) {
  for (const RegisterSpace& r : kRegisterSpaces)
    if (addr - r.base < r.size) return true;
  return false;
}

// Both ranges are half open. The sums are 64 bits wide so that a range ending at 4 GiB does not
// wrap to 0. A 4-byte access at 0x20000002 overlaps a 1-byte range at 0x20000005, but not one at
// 0x20000006.
bool overlaps(std::uint32_t a, std::uint32_t a_len, std::uint32_t b, std::uint32_t b_len) {
  return std::uint64_t{a} < std::uint64_t{b} + b_len && std::uint64_t{b} < std::uint64_t{a} + a_len;
}

// The DWT compares an address under a mask: one comparator watches an
// aligned power-of-two range, so a range takes as many as such pieces
// cover it.
unsigned comparators_for(std::uint32_t addr, std::uint32_t len) {
  unsigned pieces = 0;
  std::uint64_t at = addr, left = len;
  while (left > 0) {
    // The lowest set bit of the address is the largest block aligned there, halved until it fits
    // in what is left. Six bytes at 0x20000002 take 2 at ...02 and 4 at ...04, so two pieces.
    // Address 0 has no set bit and starts from 2 GiB.
    std::uint64_t size = at == 0 ? std::uint64_t{1} << 31 : at & (~at + 1);
    while (size > left) size >>= 1;
    at += size;
    left -= size;
    ++pieces;
  }
  return pieces;
}

// The hook's range begins up to 7 bytes below the watched one, so a call here is not yet a hit:
// watch_access compares the real extent of the access.
void on_watched_memory(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* user) {
  auto& s = *static_cast<ArmBackend::Impl*>(user);
  s.watch_access(static_cast<std::uint32_t>(address), static_cast<unsigned>(size), type == UC_MEM_WRITE);
}

// Runs before every instruction while watchpoints are set: the first one
// after a hit is where the core stops.
void on_watch_step(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
  auto& s = *static_cast<ArmBackend::Impl*>(user);
  // The memory hook runs in the middle of an instruction and only notes the hit. Stopping here
  // lets that instruction complete, and the address reported is that of the next one, not yet
  // executed.
  if (s.watch_hit) s.request_stop(Stop::Watchpoint, static_cast<std::uint32_t>(address));
}

bool is_flash(const MemoryRegion& r) { return !r.writable; }

// The comparators watchpoints share are those DWT_CTRL.NUMCOMP reports to
// the firmware.
static_assert(ArmBackend::kWatchComparators == dwt::kCtrlReset >> 28);

// Translated code carries the hooks and the bytes it was translated with.
void flush_code(uc_engine* uc) { uc_ctl(uc, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0)); }

}  // namespace

const std::vector<GdbRegister>& ArmBackend::registers() const { return register_list(); }

// The result is as long as the register, 4 or 8 bytes, in the host's byte order. A number past the
// end of the list throws std::out_of_range from at().
std::vector<std::uint8_t> ArmBackend::read_register(std::size_t n) {
  Impl& s = *impl_;
  const GdbRegister& r = register_list().at(n);
  std::vector<std::uint8_t> out(r.bits / 8);
  if (n == 15) {
    // Stopped in a hook, Unicorn's PC can be stale: the loop's is right.
    std::memcpy(out.data(), &s.pc, 4);
  } else if (r.bits == 64) {
    std::uint64_t v = 0;
    uc_reg_read(s.uc, unicorn_id(n), &v);
    std::memcpy(out.data(), &v, 8);
  } else {
    const std::uint32_t v = s.reg(unicorn_id(n));
    std::memcpy(out.data(), &v, 4);
  }
  return out;
}

void ArmBackend::write_register(std::size_t n, std::span<const std::uint8_t> bytes) {
  Impl& s = *impl_;
  const GdbRegister& r = register_list().at(n);
  // A value of the wrong length is dropped without a report to the caller.
  if (bytes.size() != r.bits / 8) return;
  if (r.bits == 64) {
    std::uint64_t v = 0;
    std::memcpy(&v, bytes.data(), 8);
    uc_reg_write(s.uc, unicorn_id(n), &v);
    return;
  }
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data(), 4);
  if (n == 15) {
    // The PC goes to the run loop's copy, which read_register also answers from. Bit 0 is cleared
    // because breakpoints are kept at even addresses and resume() looks this value up among them.
    s.pc = v & ~1U;
    return;
  }
  s.set_reg(unicorn_id(n), v);
}

bool ArmBackend::read_memory(std::uint32_t addr, std::span<std::uint8_t> out) {
  Impl& s = *impl_;
  for (std::size_t i = 0; i < out.size();) {
    const std::uint32_t a = addr + static_cast<std::uint32_t>(i);
    if (in_register_space(a)) {
      // Registers read without side effects, a word at a time.
      const std::uint32_t word = s.board.peek32(a & ~3U);
      // Picks the byte out of the little-endian word: for an address ending in 2 the word is
      // shifted right by 16.
      out[i++] = static_cast<std::uint8_t>(word >> (8 * (a & 3)));
      continue;
    }
    // One byte at a time, since a range may cross from memory into registers. On failure the bytes
    // before the unreadable one are already in out.
    if (uc_mem_read(s.uc, a, &out[i], 1) != UC_ERR_OK) return false;
    ++i;
  }
  return true;
}

bool ArmBackend::write_memory(std::uint32_t addr, std::span<const std::uint8_t> bytes) {
  Impl& s = *impl_;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint32_t a = addr + static_cast<std::uint32_t>(i);
    if (in_register_space(a)) {
      try {
        // Unlike a read, a write to a register has its full effect on the board, so the board's
        // clock is first brought up to the instructions executed so far. A PowerOff or
        // ResetRequested thrown by the write ends here, and the byte counts as written.
        s.sync_time();
        s.board.write(a, bytes[i], 1);
      } catch (const PowerOff&) {
      } catch (const ResetRequested&) {
      }
      continue;
    }
    if (uc_mem_write(s.uc, a, &bytes[i], 1) != UC_ERR_OK) return false;
  }
  // Code may have changed: translate it again.
  uc_ctl_remove_cache(s.uc, addr, addr + bytes.size());
  return true;
}

bool ArmBackend::insert_breakpoint(std::uint32_t addr, bool) {
  Impl& s = *impl_;
  addr &= ~1U;
  // A software and a hardware breakpoint at one address share the hook.
  if (s.breakpoints.count(addr)) {
    // The count makes the hook last until both kinds are removed: after two insertions the first
    // removal leaves 1 and the breakpoint stays active.
    ++s.breakpoint_refs[addr];
    return true;
  }
  uc_hook h;
  if (uc_hook_add(s.uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(on_breakpoint), &s, addr, addr) != UC_ERR_OK)
    return false;
  // The set, the hooks and the counts hold the same addresses and must change together:
  // on_breakpoint looks only in the set, remove_breakpoint starts from the hooks.
  s.breakpoints.insert(addr);
  s.breakpoint_hooks[addr] = h;
  s.breakpoint_refs[addr] = 1;
  // A hook applies to code translated after it: drop what covers the address.
  uc_ctl_remove_cache(s.uc, addr, addr + 4);
  return true;
}

bool ArmBackend::remove_breakpoint(std::uint32_t addr, bool) {
  Impl& s = *impl_;
  addr &= ~1U;
  const auto it = s.breakpoint_hooks.find(addr);
  if (it == s.breakpoint_hooks.end()) return false;
  if (--s.breakpoint_refs[addr] > 0) return true;
  s.breakpoint_refs.erase(addr);
  uc_hook_del(s.uc, it->second);
  s.breakpoint_hooks.erase(it);
  s.breakpoints.erase(addr);
  uc_ctl_remove_cache(s.uc, addr, addr + 4);
  return true;
}

// Runs the core until something stops it and translates the cause for GDB. Breakpoint, watchpoint,
// step and interruption leave the run open for another resume; the other causes finish it.
StopReason ArmBackend::resume(bool single_step, const std::function<bool()>& stop_requested) {
  Impl& s = *impl_;
  // A run that has ended is not started again from here; power_on_again clears the flag first.
  if (s.ended) return {StopReason::Kind::Exited, s.result.failed ? 1 : 0};
  // Points at the caller's function, which is sure to exist only during this call, so it is
  // cleared again after the run.
  s.stop_requested = &stop_requested;
  s.poll_countdown = 4096;
  s.skip_breakpoint = s.breakpoints.count(s.pc) ? s.pc : ~0U;
  s.watch_hit = false;
  if (s.options.host) s.options.host->debugger_holds(false);
  const auto t0 = std::chrono::steady_clock::now();
  Stop why = s.run_until_stop(single_step);
  // Just the time spent running is added up, so the time the user sits at the debugger prompt does
  // not count.
  s.resumed_wall += std::chrono::steady_clock::now() - t0;
  if (s.options.host) s.options.host->debugger_holds(true);
  s.stop_requested = nullptr;
  // A step whose instruction hit a watchpoint reports the watchpoint.
  if (why == Stop::Step && s.watch_hit) why = Stop::Watchpoint;
  switch (why) {
    case Stop::Breakpoint: return {StopReason::Kind::Breakpoint};
    case Stop::Watchpoint: {
      s.watch_hit = false;
      StopReason reason{StopReason::Kind::Watchpoint};
      reason.watch = s.hit_kind;
      reason.data_addr = s.hit_addr;
      return reason;
    }
    case Stop::Step: return {StopReason::Kind::Step};
    case Stop::Interrupted: return {StopReason::Kind::Interrupted};
    case Stop::Stuck:
    case Stop::Lockup:
      s.finish(why);
      return {StopReason::Kind::Fault};
    default:
      s.finish(why);
      return {StopReason::Kind::Exited, s.result.failed ? 1 : 0};
  }
}

void ArmBackend::detach() {
  Impl& s = *impl_;
  // Hooks left behind would go on stopping a run that no debugger watches any more, so both
  // watchpoints and breakpoints go.
  s.clear_watches();
  for (const auto& [addr, h] : s.breakpoint_hooks) {
    uc_hook_del(s.uc, h);
    uc_ctl_remove_cache(s.uc, addr, addr + 4);
  }
  s.breakpoint_hooks.clear();
  s.breakpoint_refs.clear();
  s.breakpoints.clear();
}

void ArmBackend::kill() {
  detach();
  impl_->finish(Stop::Killed);
}

// --- watchpoints ---------------------------------------------------------

void ArmBackend::Impl::watch_access(std::uint32_t addr, unsigned size, bool write) {
  for (const Watch& w : watches) {
    if (!overlaps(addr, size, w.addr, w.len)) continue;
    // A kind that is neither Write nor Read matches accesses in both directions.
    if ((w.kind == WatchKind::Write && !write) || (w.kind == WatchKind::Read && write)) continue;
    // One instruction can make several accesses, such as a load of many registers. The first hit
    // is kept until resume() reports or clears it.
    if (!watch_hit) {
      watch_hit = true;
      hit_kind = w.kind;
      // The address reported lies inside the watched range even when the access begins below it: 4
      // bytes at 0x20000000 against a watch at 0x20000002 report 0x20000002.
      hit_addr = std::max(addr, w.addr);
    }
    return;
  }
}

void ArmBackend::Impl::clear_watches() {
  for (const Watch& w : watches)
    if (w.hook) uc_hook_del(uc, *w.hook);
  watches.clear();
  if (watch_step_hook) uc_hook_del(uc, *watch_step_hook);
  watch_step_hook.reset();
  watch_hit = false;
  flush_code(uc);
}

bool ArmBackend::insert_watchpoint(WatchKind kind, std::uint32_t addr, std::uint32_t len) {
  Impl& s = *impl_;
  // Refuses an empty range and one past the end of the address space. The last word, 4 bytes at
  // 0xFFFFFFFC, ends exactly at 4 GiB and is accepted.
  if (len == 0 || std::uint64_t{addr} + len > std::uint64_t{1} << 32) return false;
  unsigned used = 0;
  for (const Impl::Watch& w : s.watches) used += w.comparators;
  const unsigned needed = comparators_for(addr, len);
  // With three comparators in use, a range that needs two is refused, as real hardware would have
  // to. Nothing has been changed at this point.
  if (used + needed > kWatchComparators) return false;
  Impl::Watch w{kind, addr, len, needed, std::nullopt};
  // A watch on registers gets no memory hook; its hook stays empty, which is why removal tests for
  // one.
  if (!in_register_space(addr)) {
    const int types = kind == WatchKind::Write  ? UC_HOOK_MEM_WRITE
                      : kind == WatchKind::Read ? UC_HOOK_MEM_READ
                                                : UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE;
    // Unicorn matches an access by its first byte: start early enough for
    // a wide access that begins below the range.
    const std::uint64_t begin = addr >= 7 ? addr - 7 : 0, end = std::uint64_t{addr} + len - 1;
    uc_hook h;
    if (uc_hook_add(s.uc, &h, types, reinterpret_cast<void*>(on_watched_memory), &s, begin, end) != UC_ERR_OK)
      return false;
    w.hook = h;
  }
  // All watches share one hook on every instruction; a begin above the end (1, 0) is Unicorn's way
  // to say all addresses. If it cannot be had, the memory hook just added is taken back.
  if (!s.watch_step_hook) {
    uc_hook h;
    if (uc_hook_add(s.uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(on_watch_step), &s, 1, 0) != UC_ERR_OK) {
      if (w.hook) uc_hook_del(s.uc, *w.hook);
      return false;
    }
    s.watch_step_hook = h;
  }
  s.watches.push_back(w);
  flush_code(s.uc);
  return true;
}

bool ArmBackend::remove_watchpoint(WatchKind kind, std::uint32_t addr, std::uint32_t len) {
  Impl& s = *impl_;
  const auto it = std::find_if(s.watches.begin(), s.watches.end(), [&](const Impl::Watch& w) {
    return w.kind == kind && w.addr == addr && w.len == len;
  });
  if (it == s.watches.end()) return false;
  if (it->hook) uc_hook_del(s.uc, *it->hook);
  s.watches.erase(it);
  // The hook on every instruction slows execution, so it goes with the last watch.
  if (s.watches.empty() && s.watch_step_hook) {
    uc_hook_del(s.uc, *s.watch_step_hook);
    s.watch_step_hook.reset();
  }
  flush_code(s.uc);
  return true;
}

// --- memory map and flash ------------------------------------------------

std::vector<MemoryArea> ArmBackend::memory_map() const {
  // The chip's flash is erased in sectors of 128 KiB.
  constexpr std::uint32_t kFlashSector = 128 * 1024;
  std::vector<MemoryArea> areas;
  for (const MemoryRegion& r : kMemories)
    areas.push_back({is_flash(r) ? MemoryArea::Kind::Flash : MemoryArea::Kind::Ram, r.base, r.size,
                     is_flash(r) ? kFlashSector : 0});
  // The registers are memory to GDB too, so that it reads and watches them.
  for (const RegisterSpace& r : kRegisterSpaces) areas.push_back({MemoryArea::Kind::Ram, r.base, r.size, 0});
  return areas;
}

namespace {
// The host buffer of flash behind [addr, addr + len), or null when the
// range is not all in one bank.
std::uint8_t* flash_bytes(ArmBackend::Impl& s, std::uint32_t addr, std::uint32_t len) {
  // memory[i] is the buffer of kMemories[i], so the index serves both. The base is compared before
  // the subtraction, which therefore cannot wrap.
  for (std::size_t i = 0; i < std::size(kMemories); ++i) {
    const MemoryRegion& r = kMemories[i];
    if (is_flash(r) && addr >= r.base && std::uint64_t{addr} - r.base + len <= r.size)
      return s.memory[i].data() + (addr - r.base);
  }
  return nullptr;
}
}  // namespace

// Fills exactly the range given, without rounding to sectors. It writes to the buffer behind
// Unicorn's back, so code already translated stays in use until flash_done().
bool ArmBackend::flash_erase(std::uint32_t addr, std::uint32_t len) {
  std::uint8_t* at = flash_bytes(*impl_, addr, len);
  if (!at) return false;
  std::fill(at, at + len, 0xFF);
  impl_->flash_programmed = true;
  return true;
}

// The range must lie in one bank, or nothing is written. Programming 0x3C over 0xF0 leaves 0x30;
// over an erased 0xFF it gives 0x3C.
bool ArmBackend::flash_write(std::uint32_t addr, std::span<const std::uint8_t> bytes) {
  std::uint8_t* at = flash_bytes(*impl_, addr, static_cast<std::uint32_t>(bytes.size()));
  if (!at) return false;
  // Programming only clears bits: what was not erased first stays as it was.
  for (std::size_t i = 0; i < bytes.size(); ++i) at[i] &= bytes[i];
  impl_->flash_programmed = true;
  return true;
}

void ArmBackend::flash_done() {
  // The new code must be translated afresh.
  flush_code(impl_->uc);
}

// --- power-on reset ------------------------------------------------------

void ArmBackend::Impl::reset_core_registers() {
  for (int r = UC_ARM_REG_R0; r <= UC_ARM_REG_R12; ++r) set_reg(r, 0);
  set_reg(UC_ARM_REG_LR, 0xFFFFFFFF);
  set_reg(UC_ARM_REG_PSP, 0);
  for (const int r : {UC_ARM_REG_PRIMASK, UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL})
    set_reg(r, 0);
  set_reg(UC_ARM_REG_IPSR, 0);                  // thread mode
  set_reg(UC_ARM_REG_XPSR_NZCVQG, 0x01000000);  // Thumb, flags clear
  set_reg(UC_ARM_REG_FPSCR, 0);
  const std::uint64_t zero = 0;
  // S0-S31 are the halves of these registers, so they are cleared too.
  for (int d = UC_ARM_REG_D0; d <= UC_ARM_REG_D15; ++d) uc_reg_write(uc, d, &zero);
  fpu_enabled = false;
  // What the run loop remembers of the previous run goes as well: a stop or a pending fault left
  // here would carry over into the new one.
  stop = Stop::None;
  pending_fault = {};
  stop_detail.clear();
  watch_stuck = false;
  snapshot_valid = false;
  repeats = 0;
  last_block = 0;
  open_spans.clear();
  // The flash may have been programmed since, so what is known about the old blocks no longer
  // holds.
  std::fill(block_cache.begin(), block_cache.end(), BlockInfo{});
  flush_code(uc);
}

// Returns an empty string on success, otherwise the reason. The host goes first: if it refuses,
// the core is untouched. The registers are cleared before reset() so that its work is not
// overwritten.
std::string ArmBackend::Impl::power_on_again(const std::string& why) {
  if (!options.host) return "not on this run";
  if (std::string e = options.host->power_on_reset(why); !e.empty()) return e;
  ended = false;
  result = {};
  reset_core_registers();
  reset();
  return {};
}

bool ArmBackend::restart() { return impl_->power_on_again("restarted by the debugger (run or kill)").empty(); }

}  // namespace vboard::cpu
