// Command line of a program on the virtual board.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vboard/board.h"

namespace vboard {

struct TimeWindow {
  Ticks from = 0;
  Ticks to = ~Ticks{0};
  bool contains(Ticks t) const { return t >= from && t < to; }
};

struct RunOptions {
  std::optional<double> seconds;
  std::optional<unsigned> passes;
  std::string out_dir;  // empty: out/<program>
  std::string console_in;
  std::string trace_file;
  TimeWindow trace_window;
  std::string vcd_file;
  TimeWindow vcd_window;
  std::vector<Pin> vcd_pins;  // empty: the module's pins (or PA1)
  double max_wall_seconds = 600;
  // The board image on the emulated processor instead of the host build:
  // elf set (empty elf_file: build/firmware/<program>.elf beside the host build).
  bool elf = false;
  std::string elf_file;
  std::string profile_file;         // with --elf: instructions per function
  std::optional<unsigned> gdb_port;  // with --elf: wait for GDB on 127.0.0.1:port
};

// Parses argv; on a bad command line returns nullopt and sets `error`.
std::optional<RunOptions> parse_options(int argc, char** argv, std::string& error);
std::optional<TimeWindow> parse_window(const std::string& text);  // "FROM_MS:TO_MS"
std::optional<Pin> parse_pin(const std::string& text);            // "PB13"
std::string usage(const std::string& program);

}  // namespace vboard
