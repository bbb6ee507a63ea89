// One run of a program on the virtual board: the outputs the module wiring
// feeds, the LED timeline and pass counting, and the files written at the end.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access_log.h"
#include "console_feed.h"
#include "console_live.h"
#include "expectations.h"
#include "options.h"
#include "out_dir.h"
#include "picture_writer.h"
#include "output_file.h"
#include "progress.h"
#include "recorder.h"
#include "window.h"
#include "screens.h"
#include "trace_writer.h"
#include "vboard/cpu_backend.h"
#include "vboard/debug_host.h"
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
  std::uint16_t watched_pins(Port port) const override { return port == kLedPin.port ? kLedPin.mask() : 0; }
  void stop_after_passes(unsigned n) { stop_after_ = n; }
  // The board powered on again `epoch` after the run's start: changes keep
  // the run's time, the LED's first lighting is again no pass, and the
  // passes to stop after count from here.
  void power_on(Ticks epoch) {
    epoch_ = epoch;
    lit_once_ = false;
    passes_before_ = passes_;
  }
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
  Ticks epoch_ = 0;
  unsigned passes_ = 0;
  unsigned passes_before_ = 0;  // passes before the last power-on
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
  // The host function that called the register accessor (its exported symbol).
  std::string access_site(std::uint32_t, const void* caller) override;

 private:
  Board& board_;
  FirmwareEntry fw_;
};

// The alarm that ends a run whose firmware stopped virtual time comes this
// long after the wall-time limit.
inline constexpr double kWallGraceSeconds = 30;

// A VCD without --vcd-window stops at this size (the run goes on and fails).
inline constexpr std::uint64_t kMaxUnwindowedVcdBytes = std::uint64_t{1} << 30;

// A frame trace whose times are moved on by the board's clock before a
// debugger's reset, so that the trace keeps the run's time.
class ShiftedTrace final : public FrameTrace {
 public:
  void set(FrameTrace* to, Ticks by) {
    to_ = to;
    by_ = by;
  }
  void frame_byte(std::string_view link, char kind, std::uint8_t sent, Ticks t) override {
    to_->frame_byte(link, kind, sent, t + by_);
  }
  void rom_byte(std::uint8_t sent, std::uint8_t received, Ticks t) override { to_->rom_byte(sent, received, t + by_); }
  void end_frame(std::string_view link) override { to_->end_frame(link); }

 private:
  FrameTrace* to_ = nullptr;
  Ticks by_ = 0;
};

// The module a program drives, built and attached to the board and the
// outputs (at power-on, and again at each power-on reset).
using WireModule = std::unique_ptr<Module> (*)(BoardIo&, Outputs&);

class Session final : public Outputs, public DebugHost {
 public:
  // run() first checks and prepares every output (the directory, --trace,
  // --vcd) and the console input; a problem found there makes it refuse to
  // start, with nothing created.
  Session(Board& board, RunOptions options, std::string program);
  ~Session() override;
  // Every named path against every other and the run's own files, by
  // identity; nothing is created. "" when they are apart.
  std::string check_paths() const;

  // --- Outputs ---
  void add_glass(const Glass* glass) override;
  void link_activity(Ticks t) override;
  FrameTrace& trace() override;
  void set_vcd_pins(std::vector<Pin> pins) override;
  void add_summary(std::function<std::string()> line) override;

  // Builds the program's module on the board (session_debug.cpp).
  void wire(WireModule wire);

  // --- DebugHost (session_debug.cpp) ---
  void debugger_holds(bool holding) override;
  std::string power_on_reset(const std::string& why) override;
  std::string write_screen(const std::string& file) override;
  std::string set_trace(bool on) override;

  // Runs the firmware to the end of the run and writes every output; returns
  // the process exit code (ExitCode).
  int run(CpuBackend& cpu);
  int run(const FirmwareEntry& fw);

 private:
  std::string prepare();
  std::string check_glass_options() const;
  // The session's part of a power-on: its recorders on the board, the
  // run's end, the periodic tick.
  void attach_to_board();
  bool take_stop_signal();
  // The run ends after passes of the show (--passes, or one pass of a
  // program with a glass) rather than after --seconds or 3 s.
  bool pass_mode() const { return !options_.seconds && (options_.passes || screens_.glass()); }
  void start_recorders();
  void start_access_log(CpuBackend& cpu);
  void start_screens();
  void tick();
  void write_picture(const std::string& relative, Image image, int scale = 1);
  void write_text(const std::string& relative, const std::string& text);
  void failed(std::string what);
  // The live window, the progress line; the recording after the run.
  void start_watchers();
  void finish_watchers();
  void write_outputs();
  std::string summary_line(double wall, bool firmware) const;
  std::vector<LedChange> led_changes() const;

  Board& board_;
  Ticks next_tick_ = 0;  // the housekeeping tick's next time (tick())
  RunOptions options_;
  std::string program_;
  std::string out_dir_;
  OutDir out_;
  LedRecorder led_;
  ScreenCapture screens_;
  std::unique_ptr<StoryboardPager> storyboard_;
  NullTrace null_trace_;
  OutputFile trace_file_;
  std::unique_ptr<TraceWriter> trace_;
  OutputFile vcd_file_;
  OutputFile access_file_;
  std::unique_ptr<AccessLog> access_log_;
  std::unique_ptr<VcdWriter> vcd_;
  bool vcd_cut_ = false;
  ConsoleFeed console_;
  LiveConsole live_console_;
  std::vector<Pin> module_vcd_pins_;
  std::vector<std::function<std::string()>> summaries_;
  std::vector<std::string> failures_;  // "<path>: <reason>", in order
  std::unique_ptr<LiveWindow> window_;
  std::unique_ptr<ProgressLine> progress_;
  std::unique_ptr<Recording> recording_;
  std::unique_ptr<Expectations> expect_;
  PictureWriter pictures_;  // PNGs encoded and written off the run's thread
  std::string watch_notes_;
  std::string ending_ = "end of run";
  bool limit_reached_ = false;
  int interrupted_by_ = 0;  // the signal that stopped the run (stop_signal.h)
  bool multiple_glasses_ = false;
  std::chrono::steady_clock::time_point wall_deadline_;
  // --- debugging ---
  WireModule wire_ = nullptr;
  std::unique_ptr<Module> module_;
  Ticks epoch_ = 0;                  // virtual time before the last power-on reset
  std::vector<std::string> resets_;  // where the debugger reset the board, for the summary
  std::optional<std::chrono::steady_clock::time_point> held_since_;
  std::chrono::steady_clock::duration held_{};  // wall time the debugger held the target
  bool trace_off_ = false;
  ShiftedTrace shifted_trace_;
};

// The process's main: parses the command line, powers the board on, wires
// the module, runs the firmware and writes the outputs.
int run_program(int argc, char** argv, const FirmwareEntry& fw, WireModule wire);

}  // namespace vboard
