// The virtual board as a whole: chip models on one bus, the virtual clock,
// interrupts. This is what the runner and the tests hold.
//
// Exactly one Board is "current" at a time (the newest one constructed);
// the firmware's register accessor (chip::read32 ...) talks to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vboard/board.h"
#include "vboard/spi_wire.h"

namespace vboard {

using Handler = void (*)();

// Thrown out of a register access when the run must end (power-off time
// reached, pass count reached) or the firmware requested a reset; the
// runner catches it. Firmware sources are compiled with exceptions on the
// host for exactly this; they never catch anything themselves.
struct PowerOff {};
struct ResetRequested {};

// The processor that runs the firmware, as the board sees it. The board
// tells it when an exception may have become due; the processor takes it
// at its next instruction boundary (enter_exception ... leave_exception).
class Processor {
 public:
  virtual ~Processor() = default;
  virtual void exceptions_changed() = 0;
};

// Fault status bits the processor raises on a fault (ORed into the SCB's
// CFSR and HFSR; an address register is written where its flag says valid).
struct FaultStatus {
  std::uint32_t cfsr = 0, hfsr = 0;
  std::uint32_t mmfar = 0, bfar = 0;
};

// One register access as the bus saw it, for an observer of accesses
// (Board::observe_accesses). `before` and `after` are the register's word
// as reads without side effects give it, around a write.
struct RegisterAccess {
  Ticks t;  // when the access began
  std::uint32_t addr;
  unsigned size;  // bytes
  bool write;
  std::uint32_t value;  // read or written
  std::uint32_t before, after;
  const void* caller;  // the host code that asked for the access (the return address)
};

class AccessObserver {
 public:
  virtual ~AccessObserver() = default;
  // After the access, before any interrupt it lets in is taken.
  virtual void on_register_access(const RegisterAccess& access) = 0;
};

class Board : public BoardIo {
 public:
  Board();  // power-on reset state of every model; becomes the current board
  ~Board() override;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  static Board& current();

  // Power-on reset of every model and of the clock (virtual time from 0):
  // what a new board would be, keeping only the processor seam. Devices,
  // observers and timers are dropped; whoever attached them attaches them
  // again.
  void power_on_reset();

  // The firmware's vector table: handlers[n - 1] serves exception number n
  // (1 = Reset, 15 = SysTick, 16 + IRQn for interrupts), kVectorHandlers
  // entries (firmware/chip/vectors.h).
  void load_vectors(const Handler* handlers, std::size_t count);

  // --- bus access (what chip::read32/... call) ---
  std::uint32_t read(std::uint32_t addr, unsigned size);
  void write(std::uint32_t addr, std::uint32_t value, unsigned size);
  void barrier();  // DSB/ISB: costs a few cycles, takes pending interrupts
  // The processor's PRIMASK for the host-compiled firmware: while set, no
  // interrupt of configurable priority is taken; clearing it takes what
  // became pending meanwhile. Returns the previous state.
  bool mask_interrupts(bool masked);

  // --- the processor seam ---
  // Without a processor set, exceptions are taken by calling the handlers
  // of load_vectors() at register-access boundaries (the firmware compiled
  // for the host). An emulated processor sets itself here and takes them.
  void set_processor(Processor* processor);
  bool exception_may_be_pending() const;
  // The exception that pre-empts now at the current execution priority
  // and below mask_priority (PRIMASK: 0, BASEPRI: its value, none: 256), or 0.
  int exception_to_take(int mask_priority);
  void enter_exception(int n);  // active, costs the entry's cycles
  void leave_exception(int n);  // returned, costs the return's cycles
  int exception_priority(int n) const;  // group priority; Reset -3, NMI -2, HardFault -1
  int execution_priority() const;       // 256 in thread mode with nothing active
  int priority_group_mask() const;      // bits of a priority byte that form the group priority
  void record_fault(const FaultStatus& status);
  // Time passes as the processor executes `cycles` cycles of code that
  // touches no register; due events happen.
  void advance_cycles(std::uint64_t cycles);
  // Cycles the processor may run before the next event of any model is
  // due (at least 1), so that it need not report every instruction.
  std::uint64_t cycles_until_next_event();
  // An emulated processor's register access in one call: `cycles` executed
  // since its last report, then the access, then what it needs to go on.
  struct CpuAccess {
    std::uint32_t value;     // what a read returned
    std::uint64_t budget;    // cycles_until_next_event() after it
    bool attention;          // power-off or an exception may be pending
  };
  // delay_us's wait on SysTick's value, turn after turn in one call: a
  // turn is the poll (its start counts poll_cycles, then the read of VAL
  // as cpu_read makes it: its time, cost, idle step, access count) and,
  // where the reading moved, the sum of the counts since the last one
  // (the reload added across a wrap), whose start counts sum_cycles.
  // Only whole turns that end back at the poll are made, and only while
  // nothing needs the core: a turn is not made where a block's start
  // would report its cycles (pending reaching budget), where the read
  // would reach a due event or an observer's timer (or power-off), with
  // an exception pending, where the sum would end the wait, past
  // max_turns, or with an access observer. `pending`, `budget`, `told`
  // and the sum come in as the core has them before the poll's start and
  // go out as the turns leave them; `before_*` are the last turn's
  // inputs, so that the core can make that turn's registers and flags
  // with its own code.
  struct SysTickTurns {
    std::uint32_t reload = 0, target = 0;  // the sum ends the wait once low >= target or high != 0
    std::uint64_t poll_cycles = 0, sum_cycles = 0, max_turns = 0;
    std::uint64_t pending = 0, budget = 0;
    std::uint32_t told = 0, sum_low = 0, sum_high = 0;
    // Out.
    std::uint64_t turns = 0, sums = 0;
    bool last_summed = false;
    std::uint32_t before_told = 0, before_low = 0, before_high = 0;
    bool wrapped = false;           // a turn's reading was above the one before it
    std::uint32_t wrap_scratch = 0;  // then reload less that reading (the last such turn's)
  };
  void cpu_systick_turns(SysTickTurns& w);
  CpuAccess cpu_read(std::uint64_t cycles, std::uint32_t addr, unsigned size);
  CpuAccess cpu_write(std::uint64_t cycles, std::uint32_t addr, std::uint32_t value, unsigned size);
  // The processor waits with nothing to do (an idle loop, WFI): time runs
  // to the next event of any model, at most max_step ahead.
  void skip_idle(Ticks max_step);
  // The reference for the fast paths: no idle stepping, and every poll of
  // a declared busy wait made at its modelled cost. Slow.
  void set_exact_polling(bool on);
  // The run must end (power-off time or pass count reached).
  bool power_off_pending() const;

  // --- inspection for tests and the runner: no cost, no side effects ---
  std::uint32_t peek32(std::uint32_t addr) const;
  std::uint64_t cycles() const;  // processor cycles elapsed since power-on
  std::uint32_t cpu_hz() const;  // processor clock the RCC model derives from the tree

  // --- time ---
  Ticks now() const override;
  // Lets virtual time pass as if the processor ran code that touches no
  // register: due events happen and pending interrupts are taken.
  void idle(Ticks duration);
  // Calls fn once virtual time reaches t (at a register-access boundary or
  // inside idle()); for the runner's timers and for device models.
  void schedule(Ticks t, std::function<void()> fn);
  // Calls fn at the first register-access boundary once virtual time has
  // reached t, without bending the models' timing (idle polling steps as if
  // the timer were not there): for observers that must not change the run,
  // such as the live window and the progress line.
  void watch(Ticks t, std::function<void()> fn);
  // Ends the run (throws PowerOff out of the next register access) once
  // virtual time reaches t.
  void power_off_at(Ticks t);
  void power_off_now();  // the next register access throws PowerOff

  // --- console (USART1) ---
  // Bytes arriving on PA10, one character time apart at the programmed baud
  // rate (queued until the receiver is enabled).
  void console_send(std::span<const std::uint8_t> bytes);
  std::size_t console_pending() const;  // bytes sent that have not yet arrived
  const std::vector<std::uint8_t>& console_output() const;  // bytes sent on PA9

  bool reset_requested() const;

  // Exception number being handled (0 in thread mode), the deepest nesting
  // seen so far, and counters for the run summary and benchmarks.
  int active_exception() const;
  int deepest_nesting() const;
  std::uint64_t register_accesses() const;
  std::uint64_t spi2_frames() const;

  // --- BoardIo ---
  bool pin_level(Pin p) const override;
  void drive_input(Pin p, bool level) override;
  void observe_port(Port port, PortObserver* observer) override;
  void attach_spi2(SpiDevice* device) override;
  // Reports every SPI2 frame as it crosses the pins (one observer; null ends it).
  void observe_spi2_wire(SpiWireObserver* observer);
  // Reports every register access of the processor (one observer; null ends it).
  void observe_accesses(AccessObserver* observer);
  void diagnostic(std::string_view kind, std::string_view detail) override;
  // Diagnostics seen so far, "kind: count" per kind.
  std::vector<std::string> diagnostics_summary() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vboard
