// A GdbTarget small enough to reason about: the Cortex-M register list,
// 4 KiB of "flash" at 0x08000000 and 4 KiB of RAM at 0x20000000, and a
// program whose every halfword is an instruction:
//   0xdead  faults (the PC stays on it)
//   0xbeef  ends the run with exit code r1
//   0xa11c  stores r0 at ram_base + 0x10 (watched by write and access
//           watchpoints; the stop comes after it)
//   else    r0 += 1, pc += 2 (from the end of flash back to its start)
// Breakpoints stop before the instruction at their address, also the first
// one of a resume, as the core's comparators do.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gdb_target.h"

namespace vboard::cpu::testing {

// Interprets a toy program held in its own byte arrays, so a debugger session has registers,
// memory and stops to work on without a real core. A test prepares the state with set() and
// poke16(); the debugger's side then inserts breakpoints and calls resume(), which fetches each
// halfword through read_memory() and runs until there is a reason to stop. Both sides share the
// register values, the memory and the breakpoint lists with no lock. Only resumes and polls are
// atomic, so the rest is for reading while the target is stopped.
class FakeGdbTarget : public GdbTarget {
 public:
  static constexpr std::uint32_t flash_base = 0x08000000;
  static constexpr std::uint32_t ram_base = 0x20000000;
  static constexpr std::uint32_t region_size = 0x1000;
  static constexpr std::uint16_t fault_op = 0xdead;
  static constexpr std::uint16_t exit_op = 0xbeef;
  static constexpr std::uint16_t store_op = 0xa11c;
  static constexpr std::uint32_t store_addr = ram_base + 0x10;
  // Erase granularity, used by flash_erase() and announced in memory_map(); the 0x1000 bytes of
  // flash make four such blocks.
  static constexpr std::uint32_t flash_block = 0x400;
  // Applied to breakpoints and to watchpoints separately, so two of each can be set at once.
  static constexpr std::size_t hardware_comparators = 2;
  // Between two stop_requested() calls.
  static constexpr int poll_every = 1000;
  // A program that runs longer than this ends (code 99): a test waiting for
  // an interrupt that never comes fails rather than hangs.
  static constexpr auto runaway = std::chrono::seconds(10);

  // GDB numbers of a few registers.
  static constexpr std::size_t r0 = 0, r1 = 1, sp = 13, pc = 15, xpsr = 16, msp = 17, d0 = 23, fpscr = 39;

  // The order of the add() calls is the register numbering: r0 to r12 take 0 to 12, sp to xpsr 13
  // to 16, msp to control 17 to 22, d0 to d15 23 to 38 and fpscr 39. The constants above must
  // follow any change here.
  FakeGdbTarget() : flash_(region_size), ram_(region_size) {
    auto add = [this](std::string name, unsigned bits, std::string type, const char* feature) {
      regs_.push_back({std::move(name), bits, std::move(type), feature});
      values_.emplace_back(bits / 8);
    };
    const char* core = "org.gnu.gdb.arm.m-profile";
    for (int i = 0; i <= 12; ++i) add("r" + std::to_string(i), 32, "uint32", core);
    add("sp", 32, "data_ptr", core);
    add("lr", 32, "int", core);
    add("pc", 32, "code_ptr", core);
    add("xpsr", 32, "int", core);
    const char* system = "org.gnu.gdb.arm.m-system";
    add("msp", 32, "data_ptr", system);
    add("psp", 32, "data_ptr", system);
    for (const char* name : {"primask", "basepri", "faultmask", "control"}) add(name, 32, "int", system);
    const char* vfp = "org.gnu.gdb.arm.vfp";
    for (int i = 0; i < 16; ++i) add("d" + std::to_string(i), 64, "ieee_double", vfp);
    add("fpscr", 32, "int", vfp);

    set(pc, flash_base);
    set(sp, ram_base + region_size);
    set(msp, ram_base + region_size);
    set(xpsr, 0x01000000);  // Thumb
  }

  // --- the test's view ---
  std::uint64_t get(std::size_t n) const {
    // Cleared first because a 32-bit register fills only four of the eight bytes; the copy assumes
    // a little-endian host.
    std::uint64_t v = 0;
    std::memcpy(&v, values_[n].data(), values_[n].size());
    return v;
  }
  // Keeps only as many low bytes as the register has, so r0 wraps from 0xffffffff to 0 when
  // resume() adds one.
  void set(std::size_t n, std::uint64_t v) { std::memcpy(values_[n].data(), &v, values_[n].size()); }
  void poke16(std::uint32_t addr, std::uint16_t v) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    write_memory(addr, b);
  }
  std::uint32_t peek32(std::uint32_t addr) {
    // Stays zero if the read fails, so an unmapped address gives 0.
    std::uint8_t b[4] = {};
    read_memory(addr, b);
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
  }

  // Being sets, they hold an address once however often it is inserted, and one removal clears it.
  std::set<std::uint32_t> software, hardware;  // inserted breakpoints
  // Counts the resumes that ended as a Step, not those cut short by a breakpoint, fault or exit.
  int steps = 0;
  std::atomic<int> resumes = 0, polls = 0;  // also watched from outside while running
  bool detached = false, killed = false;
  int restarts = 0;
  struct Watch {
    WatchKind kind;
    std::uint32_t addr, len;
  };
  std::vector<Watch> watches;
  std::string monitor_seen;

  // --- GdbTarget ---
  const std::vector<GdbRegister>& registers() const override { return regs_; }
  std::vector<std::uint8_t> read_register(std::size_t n) override { return values_.at(n); }
  void write_register(std::size_t n, std::span<const std::uint8_t> bytes) override {
    // Takes over the length of bytes too, and get() and set() size their copies by it, so callers
    // must pass the register's full width.
    values_.at(n).assign(bytes.begin(), bytes.end());
  }

  bool read_memory(std::uint32_t addr, std::span<std::uint8_t> out) override {
    std::uint8_t* at = locate(addr, out.size());
    if (!at) return false;
    std::memcpy(out.data(), at, out.size());
    return true;
  }
  // Flash is as writable as RAM here, which is how poke16() places instructions in the program.
  bool write_memory(std::uint32_t addr, std::span<const std::uint8_t> bytes) override {
    std::uint8_t* at = locate(addr, bytes.size());
    if (!at) return false;
    std::memcpy(at, bytes.data(), bytes.size());
    return true;
  }

  bool insert_breakpoint(std::uint32_t addr, bool is_hardware) override {
    if (is_hardware && hardware.size() >= hardware_comparators) return false;
    (is_hardware ? hardware : software).insert(addr);
    return true;
  }
  bool remove_breakpoint(std::uint32_t addr, bool is_hardware) override {
    // False when no breakpoint of that kind was at the address.
    return (is_hardware ? hardware : software).erase(addr) == 1;
  }

  StopReason resume(bool single_step, const std::function<bool()>& stop_requested) override {
    ++resumes;
    const auto start = std::chrono::steady_clock::now();
    for (long executed = 0;; ++executed) {
      // The first thousand instructions run without a poll, so a run that stops earlier never asks
      // stop_requested().
      if (executed % poll_every == 0 && executed > 0) {
        ++polls;
        if (stop_requested()) return {StopReason::Kind::Interrupted};
        if (std::chrono::steady_clock::now() - start > runaway) return {StopReason::Kind::Exited, 99};
      }
      const auto at = static_cast<std::uint32_t>(get(pc));
      // Checked before the fetch and before single_step matters: resuming on a breakpoint stops
      // again with nothing executed until it is removed.
      if (software.contains(at) || hardware.contains(at)) return {StopReason::Kind::Breakpoint};
      std::uint8_t op[2] = {};
      // A PC outside flash and RAM ends here, as does one whose halfword crosses the end of a
      // region.
      if (!read_memory(at, op)) return {StopReason::Kind::Fault};
      const unsigned instruction = op[0] | op[1] << 8;
      if (instruction == fault_op) return {StopReason::Kind::Fault};
      // Only the low byte counts as the exit code: r1 = 0x1ab gives 0xab.
      if (instruction == exit_op) return {StopReason::Kind::Exited, static_cast<int>(get(r1) & 0xff)};
      if (instruction == store_op) {
        const auto value = static_cast<std::uint32_t>(get(r0));
        write_memory(store_addr, std::span(reinterpret_cast<const std::uint8_t*>(&value), 4));
        set(pc, at + 2);
        for (const Watch& w : watches) {
          // Overlap of two half-open ranges. The store covers 0x20000010 up to 0x20000014, so a
          // two-byte watch at 0x20000012 is hit and one at 0x20000014 is not.
          if (w.kind != WatchKind::Read && store_addr < w.addr + w.len && w.addr < store_addr + 4) {
            StopReason reason{StopReason::Kind::Watchpoint};
            reason.watch = w.kind;
            // The first watched byte that the store touched: 0x20000012 for that two-byte watch,
            // 0x20000010 for a watch that begins below the store.
            reason.data_addr = std::max(store_addr, w.addr);
            return reason;
          }
        }
        continue;
      }
      set(r0, get(r0) + 1);
      set(pc, at + 2 == flash_base + region_size ? flash_base : at + 2);
      if (single_step) {
        ++steps;
        return {StopReason::Kind::Step};
      }
    }
  }

  void detach() override { detached = true; }
  void kill() override { killed = true; }

  bool insert_watchpoint(WatchKind kind, std::uint32_t addr, std::uint32_t len) override {
    if (watches.size() >= hardware_comparators) return false;
    watches.push_back({kind, addr, len});
    return true;
  }
  bool remove_watchpoint(WatchKind kind, std::uint32_t addr, std::uint32_t len) override {
    for (auto it = watches.begin(); it != watches.end(); ++it) {
      // Kind, address and length must all match. One entry goes per call, and the return follows
      // at once because erase() invalidates the iterator.
      if (it->kind == kind && it->addr == addr && it->len == len) {
        watches.erase(it);
        return true;
      }
    }
    return false;
  }
  // "say TEXT" answers TEXT; anything else fails.
  MonitorReply monitor(std::string_view line) override {
    // Recorded before the command is judged, so a test also sees the lines that fail.
    monitor_seen = line;
    if (line.starts_with("say ")) return {std::string(line.substr(4)) + "\n"};
    return {"what?\n", false};
  }
  std::vector<MemoryArea> memory_map() const override {
    return {{MemoryArea::Kind::Flash, flash_base, region_size, flash_block},
            {MemoryArea::Kind::Ram, ram_base, region_size, 0}};
  }
  bool flash_erase(std::uint32_t addr, std::uint32_t len) override {
    // Start and length must be whole blocks within one region, and that region must be flash.
    // 0x08000400 with length 0x400 passes; 0x08000001 does not.
    if (addr % flash_block || len % flash_block || !locate(addr, len) || addr >= ram_base) return false;
    std::memset(locate(addr, len), 0xff, len);
    return true;
  }
  bool flash_write(std::uint32_t addr, std::span<const std::uint8_t> bytes) override {
    // Only keeps RAM out; the bounds check is left to write_memory(), and no prior erase is
    // required.
    if (addr >= ram_base) return false;
    return write_memory(addr, bytes);
  }
  bool restart() override {
    // Only the PC goes back to the start; other registers, memory and breakpoints keep their
    // contents.
    ++restarts;
    set(pc, flash_base);
    return true;
  }

 private:
  std::uint8_t* locate(std::uint32_t addr, std::size_t size) {
    for (auto [base, region] : {std::pair{flash_base, &flash_}, std::pair{ram_base, &ram_}}) {
      // The range must fit in one region. The 64-bit sum cannot wrap: four bytes at 0x20000ffe
      // give 0xffe + 4 = 0x1002, past 0x1000, so the result is null.
      if (addr >= base && std::uint64_t{addr} - base + size <= region_size) return region->data() + (addr - base);
    }
    return nullptr;
  }

  std::vector<GdbRegister> regs_;
  // Parallel to regs_, indexed by GDB number, with the low byte first.
  std::vector<std::vector<std::uint8_t>> values_;
  std::vector<std::uint8_t> flash_, ram_;
};

}  // namespace vboard::cpu::testing
