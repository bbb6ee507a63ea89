// The ARM backend: the board image itself on an emulated Cortex-M7
// (Unicorn) against the virtual board's models. Flash and SRAM are memory;
// the peripheral and private-peripheral ranges reach the board's bus; an
// access where the chip has nothing is a precise bus fault. Exceptions are
// taken and returned here by the ARMv7-M rules, and time comes from the
// executed instructions (see TIME below).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "elf_image.h"
#include "gdb_target.h"
#include "vboard/cpu_backend.h"
#include "vboard/debug_host.h"
#include "vboard/virtual_board.h"

namespace vboard::cpu {

struct ArmOptions {
  std::string profile_file;         // the call graph in callgrind format, when set
  std::string profile_folded_file;  // the call stacks, folded, when set
  bool call_stacks = false;  // the calls that led to each access, for the access log
  bool profiled() const { return !profile_file.empty() || !profile_folded_file.empty(); }
  std::optional<unsigned> gdb_port;  // serve GDB on 127.0.0.1:port before running (0: any free port)
  DebugHost* host = nullptr;         // with gdb_port: the run's side of reset, screens, trace, wall time
};

// One fault the processor took, for the summary.
struct FaultRecord {
  int exception;  // 3 HardFault, 4 MemManage, 5 BusFault, 6 UsageFault
  std::uint32_t pc;
  std::string where;  // symbol+offset
  std::string cause;  // decoded status bits
  Ticks t;
};

class ArmBackend final : public CpuBackend, public Processor, public GdbTarget {
 public:
  // Throws std::runtime_error when the image cannot be loaded or Unicorn
  // fails, GdbPortUnavailable when the --gdb port cannot be had.
  ArmBackend(Board& board, ElfImage image, ArmOptions options);
  ~ArmBackend() override;
  ArmBackend(const ArmBackend&) = delete;
  ArmBackend& operator=(const ArmBackend&) = delete;

  // --- CpuBackend ---
  Result run() override;
  std::vector<std::string> summary() const override;
  // "pc 0x08000570 TIM3_Init+0x4 firmware/system/timer.cpp:40"
  std::string access_site(std::uint32_t addr, const void* caller) override;

  // --- Processor ---
  // Nothing to do at once: after every register access and every batch of
  // cycles the next block asks the board for a due exception.
  void exceptions_changed() override {}

  // --- GdbTarget ---
  const std::vector<GdbRegister>& registers() const override;
  std::vector<std::uint8_t> read_register(std::size_t n) override;
  void write_register(std::size_t n, std::span<const std::uint8_t> bytes) override;
  bool read_memory(std::uint32_t addr, std::span<std::uint8_t> out) override;
  bool write_memory(std::uint32_t addr, std::span<const std::uint8_t> bytes) override;
  bool insert_breakpoint(std::uint32_t addr, bool hardware) override;
  bool remove_breakpoint(std::uint32_t addr, bool hardware) override;
  StopReason resume(bool single_step, const std::function<bool()>& stop_requested) override;
  void detach() override;
  void kill() override;
  bool insert_watchpoint(WatchKind kind, std::uint32_t addr, std::uint32_t len) override;
  bool remove_watchpoint(WatchKind kind, std::uint32_t addr, std::uint32_t len) override;
  MonitorReply monitor(std::string_view line) override;
  std::vector<MemoryArea> memory_map() const override;
  bool flash_erase(std::uint32_t addr, std::uint32_t len) override;
  bool flash_write(std::uint32_t addr, std::span<const std::uint8_t> bytes) override;
  void flash_done() override;
  bool restart() override;

  // For tests and benchmarks.
  std::uint64_t instructions() const;
  const std::vector<FaultRecord>& faults() const;
  unsigned stack_used() const;  // bytes of the 1024-byte stack ever written
  // The DWT's data comparators: what watchpoints have to share.
  static constexpr unsigned kWatchComparators = 4;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vboard::cpu
