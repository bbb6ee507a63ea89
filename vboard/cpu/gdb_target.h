// What the GDB remote-serial-protocol server needs of the processor it
// debugs. The emulated Cortex-M7 of the ARM backend implements it; the
// server knows nothing else of the board.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vboard::cpu {

// One register as GDB's target description lists it.
struct GdbRegister {
  std::string name;     // "r0" ... "pc", "xpsr", "msp", "d0", "fpscr"
  unsigned bits;        // 32 or 64
  std::string type;     // target-description type: "uint32", "code_ptr", "data_ptr", "ieee_double", "int"
  std::string feature;  // "org.gnu.gdb.arm.m-profile", "org.gnu.gdb.arm.m-system", "org.gnu.gdb.arm.vfp"
};

struct StopReason {
  enum class Kind {
    Breakpoint,   // a software or hardware breakpoint was reached (SIGTRAP)
    Step,         // one instruction was executed (SIGTRAP)
    Interrupted,  // the client asked to stop (Ctrl-C: SIGINT)
    Fault,        // the processor locked up or stopped in a fault handler (SIGSEGV)
    Exited,       // the run ended: power-off time reached, reset, pass count (exit code)
  };
  Kind kind = Kind::Breakpoint;
  int exit_code = 0;  // for Exited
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
};

}  // namespace vboard::cpu
