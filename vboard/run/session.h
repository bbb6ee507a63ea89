// One run of a program on the virtual board: the outputs the module wiring
// feeds, the LED timeline and pass counting, and the files written at the end.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "options.h"
#include "screens.h"
#include "trace_writer.h"
#include "vboard/cpu_backend.h"
#include "vboard/outputs.h"
#include "vboard/virtual_board.h"
#include "vcd_writer.h"

namespace vboard {

inline constexpr Pin kLedPin{Port::A, 1};

// Changes of PA1, and the passes of the show: a pass ends with a change of
// the LED made by the main thread (not by an interrupt) after the LED was
// first switched on.
class LedRecorder final : public PortObserver {
 public:
  explicit LedRecorder(Board& board) : board_(board) {}
  void on_port_change(Port port, std::uint16_t before, std::uint16_t after, Ticks t) override;
  void stop_after_passes(unsigned n) { stop_after_ = n; }
  unsigned passes() const { return passes_; }
  struct Change {
    Ticks t;
    bool level;
  };
  const std::vector<Change>& changes() const { return changes_; }

 private:
  Board& board_;
  std::vector<Change> changes_;
  bool lit_once_ = false;
  unsigned passes_ = 0;
  unsigned stop_after_ = 0;
};

// The LED level over time as a picture.
Image led_picture(const std::vector<LedRecorder::Change>& changes, Ticks end);

// The firmware compiled for the host: its entry points and vector table.
struct FirmwareEntry {
  void (*system_init)();
  int (*main)();
  const Handler* vectors;
  std::size_t vector_count;
};

// Runs the host-compiled firmware: handlers are called at register-access
// boundaries, and the run ends with PowerOff or ResetRequested thrown out
// of an access.
class NativeBackend final : public CpuBackend {
 public:
  NativeBackend(Board& board, const FirmwareEntry& fw) : board_(board), fw_(fw) {}
  Result run() override;

 private:
  Board& board_;
  FirmwareEntry fw_;
};

class Session final : public Outputs {
 public:
  Session(Board& board, RunOptions options, std::string program);
  ~Session() override;

  // --- Outputs ---
  void add_glass(const Glass* glass) override;
  void link_activity(Ticks t) override;
  FrameTrace& trace() override;
  void set_vcd_pins(std::vector<Pin> pins) override;
  void add_summary(std::function<std::string()> line) override;

  // Runs the firmware to the end of the run and writes every output; returns
  // the process exit code.
  int run(CpuBackend& cpu);
  int run(const FirmwareEntry& fw);

 private:
  void start_recorders();
  void write_outputs();
  std::string summary_line(double wall) const;

  Board& board_;
  RunOptions options_;
  std::string program_;
  std::string out_dir_;
  LedRecorder led_;
  ScreenCapture screens_;
  NullTrace null_trace_;
  std::ofstream trace_file_;
  std::unique_ptr<TraceWriter> trace_;
  std::ofstream vcd_file_;
  std::unique_ptr<VcdWriter> vcd_;
  std::vector<Pin> module_vcd_pins_;
  std::vector<std::function<std::string()>> summaries_;
  std::string ending_ = "end of run";
  bool multiple_glasses_ = false;
};

// The process's main: parses the command line, powers the board on, wires
// the module, runs the firmware and writes the outputs.
using WireModule = std::unique_ptr<Module> (*)(BoardIo&, Outputs&);
int run_program(int argc, char** argv, const FirmwareEntry& fw, WireModule wire);

}  // namespace vboard
