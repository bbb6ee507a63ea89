// Command line of a program on the virtual board.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console_spec.h"
#include "expect_options.h"
#include "vboard/board.h"
#include "watch_options.h"

namespace vboard {

struct TimeWindow {
  Ticks from = 0;
  Ticks to = ~Ticks{0};
  bool contains(Ticks t) const { return t >= from && t < to; }
};

// Ranges the command line accepts (the limits keep every time in Ticks).
inline constexpr double kMaxSeconds = 1'000'000;       // --seconds, --max-wall-seconds
inline constexpr std::uint64_t kMaxPasses = 1'000'000;  // --passes
inline constexpr double kMaxWindowMs = kMaxSeconds * 1000;
// A VCD of the whole run is refused for runs longer than this (a busy link
// writes tens of MB per virtual second); --vcd-window chooses a span instead.
inline constexpr double kMaxUnwindowedVcdSeconds = 30;

struct RunOptions {
  std::optional<double> seconds;
  std::optional<unsigned> passes;
  std::string out_dir;  // empty: out/<program>
  std::string console_in;
  std::optional<ConsoleSpec> console;  // --console: USART1 live, both ways
  std::string trace_file;
  TimeWindow trace_window;
  bool trace_window_given = false;
  std::string vcd_file;
  TimeWindow vcd_window;
  bool vcd_window_given = false;
  std::vector<Pin> vcd_pins;  // empty: the module's pins (or PA1)
  double max_wall_seconds = 600;
  // The board image on the emulated processor instead of the host build:
  // elf set (empty elf_file: build/firmware/<program>.elf beside the host build).
  bool elf = false;
  std::string elf_file;
  std::string profile_file;         // with --elf: the call graph in callgrind format
  std::string profile_folded_file;  // with --elf: the call stacks, folded, for flame graphs
  std::vector<unsigned> log_access_units;  // --log-access: indexes into kAccessUnits (access_units.h)
  TimeWindow log_access_window;
  bool log_access_window_given = false;
  std::optional<unsigned> gdb_port;  // with --elf: wait for GDB on 127.0.0.1:port
  bool exact_polling = false;  // every poll at its modelled cost: the reference for the fast paths
  // A logic-analyser capture replayed into the module instead of a run
  // (--replay), or replayed and held against a run (--compare).
  std::string replay_file;
  std::string compare_file;
  std::string channels;  // --channels SIGNAL=NAME,...
  std::optional<double> time_tolerance_ms;  // --compare: times count too
  bool help = false;  // --help: print the usage, run nothing
  WatchOptions watch;
  ExpectOptions expect;
};

// Exit status of a program on the virtual board.
enum ExitCode : int { kExitDone = 0, kExitRunFailed = 1, kExitUsage = 2, kExitExpectation = 3 };

// Parses argv: every value checked (plain decimal numbers, finite, in
// range), every option at most once, contradictory combinations refused.
// On a bad command line returns nullopt and sets `error`.
std::optional<RunOptions> parse_options(int argc, char** argv, std::string& error);
std::optional<TimeWindow> parse_window(const std::string& text);  // "FROM_MS:TO_MS"
std::optional<Pin> parse_pin(const std::string& text);            // "PB13"
// A plain decimal number: digits, optionally one '.' and more digits; no
// sign, exponent, hex, inf or nan.
std::optional<double> parse_decimal(const std::string& text);
std::string usage(const std::string& program);

}  // namespace vboard
