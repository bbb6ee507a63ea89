#include "options.h"

#include <cstdlib>
#include <sstream>

namespace vboard {
namespace {

std::optional<double> parse_number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (*end != '\0' || v < 0) return std::nullopt;
  return v;
}

Ticks ms_to_ticks(double ms) { return static_cast<Ticks>(ms * static_cast<double>(kTicksPerMs) + 0.5); }

}  // namespace

std::optional<TimeWindow> parse_window(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto from = parse_number(text.substr(0, colon));
  const auto to = parse_number(text.substr(colon + 1));
  if (!from || !to || *to <= *from) return std::nullopt;
  return TimeWindow{ms_to_ticks(*from), ms_to_ticks(*to)};
}

std::optional<Pin> parse_pin(const std::string& text) {
  if (text.size() < 3 || text.size() > 4 || (text[0] != 'P' && text[0] != 'p')) return std::nullopt;
  const char port = static_cast<char>(text[1] & ~0x20);
  if (port < 'A' || port >= 'A' + kPortCount) return std::nullopt;
  const auto n = parse_number(text.substr(2));
  if (!n || *n > 15 || *n != static_cast<int>(*n)) return std::nullopt;
  return Pin{static_cast<Port>(port - 'A'), static_cast<std::uint8_t>(*n)};
}

std::string usage(const std::string& program) {
  return "usage: " + program +
         " [--seconds S | --passes N] [--out DIR] [--console-in FILE|-]\n"
         "       [--trace FILE [--trace-window FROM_MS:TO_MS]]\n"
         "       [--vcd FILE [--vcd-window FROM_MS:TO_MS] [--vcd-pins PB13,PB15,...]]\n"
         "       [--max-wall-seconds S]\n"
         "       [--elf [FILE] [--profile FILE] [--gdb PORT]]\n";
}

std::optional<RunOptions> parse_options(int argc, char** argv, std::string& error) {
  RunOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (arg == "--seconds") {
      if (!(v = value())) return std::nullopt;
      o.seconds = parse_number(*v);
      if (!o.seconds) return error = "bad --seconds " + *v, std::nullopt;
    } else if (arg == "--passes") {
      if (!(v = value())) return std::nullopt;
      const auto n = parse_number(*v);
      if (!n || *n < 1 || *n != static_cast<unsigned>(*n)) return error = "bad --passes " + *v, std::nullopt;
      o.passes = static_cast<unsigned>(*n);
    } else if (arg == "--out") {
      if (!(v = value())) return std::nullopt;
      o.out_dir = *v;
    } else if (arg == "--console-in") {
      if (!(v = value())) return std::nullopt;
      o.console_in = *v;
    } else if (arg == "--trace") {
      if (!(v = value())) return std::nullopt;
      o.trace_file = *v;
    } else if (arg == "--trace-window") {
      if (!(v = value())) return std::nullopt;
      const auto w = parse_window(*v);
      if (!w) return error = "bad --trace-window " + *v + " (FROM_MS:TO_MS)", std::nullopt;
      o.trace_window = *w;
    } else if (arg == "--vcd") {
      if (!(v = value())) return std::nullopt;
      o.vcd_file = *v;
    } else if (arg == "--vcd-window") {
      if (!(v = value())) return std::nullopt;
      const auto w = parse_window(*v);
      if (!w) return error = "bad --vcd-window " + *v + " (FROM_MS:TO_MS)", std::nullopt;
      o.vcd_window = *w;
    } else if (arg == "--vcd-pins") {
      if (!(v = value())) return std::nullopt;
      std::stringstream ss(*v);
      std::string item;
      while (std::getline(ss, item, ',')) {
        const auto p = parse_pin(item);
        if (!p) return error = "bad pin " + item, std::nullopt;
        o.vcd_pins.push_back(*p);
      }
    } else if (arg == "--max-wall-seconds") {
      if (!(v = value())) return std::nullopt;
      const auto n = parse_number(*v);
      if (!n || *n <= 0) return error = "bad --max-wall-seconds " + *v, std::nullopt;
      o.max_wall_seconds = *n;
    } else if (arg == "--elf") {
      o.elf = true;
      // The image is optional: a following word that is no option names it.
      if (i + 1 < argc && argv[i + 1][0] != '-') o.elf_file = argv[++i];
    } else if (arg == "--profile") {
      if (!(v = value())) return std::nullopt;
      o.profile_file = *v;
    } else if (arg == "--gdb") {
      if (!(v = value())) return std::nullopt;
      const auto n = parse_number(*v);
      if (!n || *n > 65535 || *n != static_cast<unsigned>(*n)) return error = "bad --gdb port " + *v, std::nullopt;
      o.gdb_port = static_cast<unsigned>(*n);
    } else {
      error = "unknown argument " + arg;
      return std::nullopt;
    }
  }
  if (!o.elf && (!o.profile_file.empty() || o.gdb_port)) {
    error = "--profile and --gdb need --elf";
    return std::nullopt;
  }
  if (o.seconds && o.passes) {
    error = "--seconds and --passes exclude each other";
    return std::nullopt;
  }
  return o;
}

}  // namespace vboard
