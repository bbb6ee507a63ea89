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

namespace vboard {

using Handler = void (*)();

// Thrown out of a register access when the run must end (power-off time
// reached, pass count reached) or the firmware requested a reset; the
// runner catches it. Firmware sources are compiled with exceptions on the
// host for exactly this; they never catch anything themselves.
struct PowerOff {};
struct ResetRequested {};

class Board : public BoardIo {
 public:
  Board();  // power-on reset state of every model; becomes the current board
  ~Board() override;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  static Board& current();

  // The firmware's vector table: handlers[n - 1] serves exception number n
  // (1 = Reset, 15 = SysTick, 16 + IRQn for interrupts), 165 entries.
  void load_vectors(const Handler* handlers, std::size_t count);

  // --- bus access (what chip::read32/... call) ---
  std::uint32_t read(std::uint32_t addr, unsigned size);
  void write(std::uint32_t addr, std::uint32_t value, unsigned size);
  void barrier();  // DSB/ISB: costs a few cycles, takes pending interrupts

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
  // Ends the run (throws PowerOff out of the next register access) once
  // virtual time reaches t.
  void power_off_at(Ticks t);
  void power_off_now();  // the next register access throws PowerOff

  // --- console (USART1) ---
  // Bytes arriving on PA10, one character time apart at the programmed baud
  // rate (queued until the receiver is enabled).
  void console_send(std::span<const std::uint8_t> bytes);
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
  void diagnostic(std::string_view kind, std::string_view detail) override;
  // Diagnostics seen so far, "kind: count" per kind.
  std::vector<std::string> diagnostics_summary() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vboard
