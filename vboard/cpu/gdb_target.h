// What the GDB remote-serial-protocol server needs of the processor it
// debugs. The emulated Cortex-M7 of the ARM backend implements it; the
// server knows nothing else of the board.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vboard::cpu {

// One register as GDB's target description lists it.
struct GdbRegister {
  std::string name;     // "r0" ... "pc", "xpsr", "msp", "d0", "fpscr"
  unsigned bits;        // 32 or 64
  std::string type;     // target-description type: "uint32", "code_ptr", "data_ptr", "ieee_double", "int"
  std::string feature;  // "org.gnu.gdb.arm.m-profile", "org.gnu.gdb.arm.m-system", "org.gnu.gdb.arm.vfp"
};

// What a data watchpoint (a DWT comparator) stops on.
enum class WatchKind { Write, Read, Access };

struct StopReason {
  enum class Kind {
    Breakpoint,   // a software or hardware breakpoint was reached (SIGTRAP)
    Watchpoint,   // an access instruction hit a watched range: stopped after it (SIGTRAP)
    Step,         // one instruction was executed (SIGTRAP)
    Interrupted,  // the client asked to stop (Ctrl-C: SIGINT)
    Fault,        // the processor locked up or stopped in a fault handler (SIGSEGV)
    Exited,       // the run ended: power-off time reached, reset, pass count (exit code)
  };
  Kind kind = Kind::Breakpoint;
  int exit_code = 0;  // for Exited
  WatchKind watch = WatchKind::Write;  // for Watchpoint: the watchpoint's kind
  std::uint32_t data_addr = 0;          // for Watchpoint: the watched address that was accessed
};

// One range of the memory map GDB is given: where `load` must use the
// flash packets, and in what erase blocks.
struct MemoryArea {
  enum class Kind { Ram, Flash } kind;
  std::uint32_t base, size;
  std::uint32_t block = 0;  // flash: erase block size
};

// What a monitor command answered: the text for the client's console, and
// whether the command was understood and done.
struct MonitorReply {
  std::string text;
  bool ok = true;
};

class GdbTarget {
 public:
  virtual ~GdbTarget() = default;

  // Registers in GDB's numbering: their order is the order of the target
  // description the server generates from this list.
  virtual const std::vector<GdbRegister>& registers() const = 0;
  // Little-endian bytes of register n (bits / 8 of them).
  virtual std::vector<std::uint8_t> read_register(std::size_t n) = 0;
  virtual void write_register(std::size_t n, std::span<const std::uint8_t> bytes) = 0;

  // Memory as the processor sees it (flash, RAM; peripheral registers are
  // read without side effects where the model allows). False if any byte
  // of the range is not mapped.
  virtual bool read_memory(std::uint32_t addr, std::span<std::uint8_t> out) = 0;
  virtual bool write_memory(std::uint32_t addr, std::span<const std::uint8_t> bytes) = 0;

  // Breakpoints at instruction addresses (Thumb bit clear). Software and
  // hardware breakpoints behave the same on the emulated core; false when
  // the target cannot set one (hardware comparators all used).
  virtual bool insert_breakpoint(std::uint32_t addr, bool hardware) = 0;
  virtual bool remove_breakpoint(std::uint32_t addr, bool hardware) = 0;

  // Runs until a breakpoint, one instruction (single_step), the end of the
  // run, a fault, or until stop_requested() returns true; the target calls
  // it often (at least every millisecond of wall time) while it runs.
  // Virtual time stands still between calls of resume().
  virtual StopReason resume(bool single_step, const std::function<bool()>& stop_requested) = 0;

  // The client killed or detached: the run goes on without the debugger
  // (detach) or ends at once (kill).
  virtual void detach() = 0;
  virtual void kill() = 0;

  // --- optional services; a target without them refuses ---

  // Data watchpoints: false when the comparators cannot cover the range
  // (all used) or the target has none.
  virtual bool insert_watchpoint(WatchKind, std::uint32_t /*addr*/, std::uint32_t /*len*/) { return false; }
  virtual bool remove_watchpoint(WatchKind, std::uint32_t /*addr*/, std::uint32_t /*len*/) { return false; }

  // A `monitor` line (qRcmd), "help" included.
  virtual MonitorReply monitor(std::string_view /*line*/) { return {"no monitor commands on this target\n", false}; }

  // The memory map; empty: GDB treats everything as RAM.
  virtual std::vector<MemoryArea> memory_map() const { return {}; }
  // Programming flash as `load` does it: erase whole blocks, write into
  // erased flash, then done (the core sees the new contents from then).
  virtual bool flash_erase(std::uint32_t /*addr*/, std::uint32_t /*len*/) { return false; }
  virtual bool flash_write(std::uint32_t /*addr*/, std::span<const std::uint8_t> /*bytes*/) { return false; }
  virtual void flash_done() {}

  // extended-remote `run` and `kill`: the board powers on again and the
  // core waits at its reset vector. False when the target cannot restart.
  virtual bool restart() { return false; }
};

}  // namespace vboard::cpu
