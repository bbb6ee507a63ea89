/*
 * Turns the command line into a RunOptions or into one line of error text. parse_options looks
 * each word up in kOptions and lets that row's function check and store the value; once every word
 * is read, check_combination judges the finished struct, so options may come in any order. Checks
 * pass errors up as strings, empty meaning good. The same table supplies the option list in
 * usage(), while named_paths walks a second table, kPathOptions, to collect the files the options
 * named. The parse_* functions signal a bad text with nullopt and leave the wording to their
 * caller.
 */
#include "options.h"

#include "access_units.h"

#include <charconv>
#include <cmath>
#include <set>
#include <sstream>
#include <string_view>

#include "named_paths.h"

namespace vboard {
namespace {

// Stands beside std::from_chars, which stops at the first character it can't use and still reports
// success: "12x" would pass as 12. An empty text has no digits and is refused too.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Rounds to the nearest tick by adding a half and cutting off the fraction: 2.4 ticks become 2,
// 2.5 become 3. That holds only for times of zero or more, which parse_decimal ensures by taking
// no sign.
Ticks ms_to_ticks(double ms) { return static_cast<Ticks>(ms * static_cast<double>(kTicksPerMs) + 0.5); }

// One option: its name, the name of its value (empty for a flag), what it
// does, and how it stores its value (returning an error text, empty if
// the value is good). New options are a row here. An optional value is
// taken when the next word is no option.
enum class Value { kNone, kRequired, kOptional };
// `apply` is a plain function pointer, so a row's lambda can capture nothing and must leave its
// result in `o`; this also lets the table be constexpr. A flag's `apply` gets an empty string. The
// last two fields have defaults, so a row spells them out only when it differs.
struct OptionSpec {
  std::string_view name;
  std::string_view value_name;
  std::string_view help;
  std::string (*apply)(RunOptions& o, const std::string& value);
  Value value = Value::kRequired;
  bool repeatable = false;  // may be given more than once
};

// `out` is written only when the value is good. Zero is refused, 1000000 itself is accepted;
// `what` is the value's name as the message should show it.
std::string positive_seconds(const std::string& v, double& out, std::string_view what) {
  const auto n = parse_decimal(v);
  if (!n || *n <= 0 || *n > kMaxSeconds)
    return std::string(what) + " must be a decimal number of seconds, 0 < S <= 1000000";
  out = *n;
  return {};
}

// `given` is needed because a TimeWindow has no empty state: its default spans all time, so
// check_combination could not tell from `out` whether the option was used.
std::string window(const std::string& v, TimeWindow& out, bool& given) {
  const auto w = parse_window(v);
  if (!w) return "must be FROM_MS:TO_MS, decimal milliseconds with FROM < TO <= 1000000000";
  out = *w;
  given = true;
  return {};
}

// usage() prints the rows in this order. A lambda that returns both a literal and {} must name
// std::string as its return type, since the compiler can't deduce one from them.
constexpr OptionSpec kOptions[] = {
    {"--seconds", "S", "run S seconds of virtual time",
     [](RunOptions& o, const std::string& v) {
       // Parsed into a local because o.seconds is an optional that must stay empty unless the
       // value is good: having a value is what later tells check_combination that a length was
       // given.
       double s = 0;
       auto e = positive_seconds(v, s, "S");
       if (e.empty()) o.seconds = s;
       return e;
     }},
    {"--passes", "N", "run N passes of the show (default 1; 3 s for a program without a display)",
     [](RunOptions& o, const std::string& v) -> std::string {
       std::uint64_t n = 0;
       const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
       // Each test catches something else: all_digits refuses "5x" and "-1", r.ec a number too
       // large for 64 bits, and the range keeps the cast to unsigned below from losing bits.
       if (!all_digits(v) || r.ec != std::errc{} || n < 1 || n > kMaxPasses)
         return "N must be a whole number, 1 <= N <= 1000000";
       o.passes = static_cast<unsigned>(n);
       return {};
     }},
    {"--out", "DIR", "directory for the outputs (default out/<program>)",
     [](RunOptions& o, const std::string& v) -> std::string {
       if (v.empty()) return "DIR must not be empty";
       o.out_dir = v;
       return {};
     }},
    {"--console-in", "FILE|-", "feed FILE, a FIFO or standard input (-) to PA10, streamed at the baud rate",
     [](RunOptions& o, const std::string& v) -> std::string {
       if (v.empty()) return "FILE must not be empty";
       o.console_in = v;
       return {};
     }},
    {"--trace", "FILE", "one line per frame on the display links",
     [](RunOptions& o, const std::string& v) -> std::string {
       if (v.empty()) return "FILE must not be empty";
       o.trace_file = v;
       return {};
     }},
    {"--trace-window", "FROM_MS:TO_MS", "only frames starting inside the window",
     [](RunOptions& o, const std::string& v) { return window(v, o.trace_window, o.trace_window_given); }},
    {"--vcd", "FILE", "the link's pin levels as a value change dump",
     [](RunOptions& o, const std::string& v) -> std::string {
       if (v.empty()) return "FILE must not be empty";
       o.vcd_file = v;
       return {};
     }},
    {"--vcd-window", "FROM_MS:TO_MS", "only the changes inside the window",
     [](RunOptions& o, const std::string& v) { return window(v, o.vcd_window, o.vcd_window_given); }},
    {"--vcd-pins", "PB13,PB15,...", "the pins in the dump (default the module's pins)",
     [](RunOptions& o, const std::string& v) -> std::string {
       std::stringstream ss(v);
       std::string item;
       // getline yields nothing after a final comma, so "PB13," is one pin, while "PB13,,PB15"
       // yields an empty item that parse_pin refuses. An empty value yields no items at all, which
       // the check after the loop catches.
       while (std::getline(ss, item, ',')) {
         const auto p = parse_pin(item);
         if (!p) return "bad pin '" + item + "' (PA0 .. PK15)";
         o.vcd_pins.push_back(*p);
       }
       if (o.vcd_pins.empty()) return "no pins given";
       return {};
     }},
    {"--max-wall-seconds", "S", "stop the run after S seconds of wall time (default 600)",
     [](RunOptions& o, const std::string& v) { return positive_seconds(v, o.max_wall_seconds, "S"); }},
    {"--exact-polling", "", "make every poll at its modelled cost (slow; the reference for the fast paths)",
     [](RunOptions& o, const std::string&) -> std::string {
       o.exact_polling = true;
       return {};
     },
     Value::kNone},
    {"--elf", "[FILE]", "run the board image (default build/firmware/<program>.elf) on the emulated Cortex-M7",
     [](RunOptions& o, const std::string& v) -> std::string {
       // Set apart from the file name because the name may be empty: plain "--elf" still selects
       // the emulated processor, and named_paths then has no path to list for it.
       o.elf = true;
       o.elf_file = v;
       return {};
     },
     Value::kOptional},
    {"--profile", "FILE", "with --elf: the call graph, instructions and cycles per function and line (callgrind format)",
     [](RunOptions& o, const std::string& v) -> std::string {
       if (v.empty()) return "FILE must not be empty";
       o.profile_file = v;
       return {};
     }},
    {"--profile-folded", "FILE", "with --elf: cycles per call stack, folded, for flame graphs",
     [](RunOptions& o, const std::string& v) -> std::string {
       if (v.empty()) return "FILE must not be empty";
       o.profile_folded_file = v;
       return {};
     }},
    {"--log-access", "UNIT[,UNIT...]|all", "one line per register access of these units in DIR/access.txt",
     [](RunOptions& o, const std::string& v) { return parse_access_units(v, o.log_access_units); }},
    {"--log-access-window", "FROM_MS:TO_MS", "only the accesses inside the window",
     [](RunOptions& o, const std::string& v) { return window(v, o.log_access_window, o.log_access_window_given); }},
    {"--gdb", "PORT", "with --elf: wait for GDB on 127.0.0.1:PORT (0: any free port), one client at a time",
     [](RunOptions& o, const std::string& v) -> std::string {
       unsigned n = 0;
       const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
       // Zero is a valid port here, so gdb_port is an optional and check_combination asks whether
       // it holds a value, not whether it is nonzero.
       if (!all_digits(v) || r.ec != std::errc{} || n > 65535) return "PORT must be a whole number, 0 <= PORT <= 65535";
       o.gdb_port = n;
       return {};
     }},
    // A real board's capture instead of the firmware, or beside it.
    {"--replay", "CAPTURE", "replay a logic-analyser capture (.sr, VCD) into the module instead of running",
     [](RunOptions& o, const std::string& v) -> std::string {
       if (v.empty()) return "CAPTURE must not be empty";
       o.replay_file = v;
       return {};
     }},
    {"--compare", "CAPTURE", "replay the capture, run the program, and compare their frames (exit 1: different)",
     [](RunOptions& o, const std::string& v) -> std::string {
       if (v.empty()) return "CAPTURE must not be empty";
       o.compare_file = v;
       return {};
     }},
    {"--channels", "SIGNAL=NAME,...", "capture channels of the link's signals (clock data cs dc reset miso backlight)",
     [](RunOptions& o, const std::string& v) -> std::string {
       if (v.empty()) return "give SIGNAL=NAME pairs, separated by commas";
       // Kept as text; only emptiness is checked here, so a bad pair is not reported by this row.
       o.channels = v;
       return {};
     }},
    {"--time-tolerance", "MS", "with --compare: frames more than MS apart in time differ too",
     [](RunOptions& o, const std::string& v) -> std::string {
       const auto n = parse_decimal(v);
       // Unlike --seconds, zero is allowed. There is no test for negative numbers because
       // parse_decimal refuses a sign.
       if (!n || *n > kMaxWindowMs) return "MS must be a decimal number of milliseconds, 0 <= MS <= 1000000000";
       o.time_tolerance_ms = *n;
       return {};
     }},
    // Watching the run (none of these changes what it writes).
    {"--window", "", "show the glass live in a window (space pause, n next screen, +/- speed, s save, q end, 1/2 hold PE3/PC5)",
     [](RunOptions& o, const std::string& v) { return apply_watch_option("--window", o.watch, v); }, Value::kNone},
    {"--scale", "N", "with --window: N x N window pixels per glass pixel (default 2 colour, 4 small/OLED)",
     [](RunOptions& o, const std::string& v) { return apply_watch_option("--scale", o.watch, v); }},
    {"--speed", "X", "with --window: X virtual seconds per wall second (default 1; 0 as fast as possible)",
     [](RunOptions& o, const std::string& v) { return apply_watch_option("--speed", o.watch, v); }},
    {"--grid", "", "with --window: draw the pixel grid",
     [](RunOptions& o, const std::string& v) { return apply_watch_option("--grid", o.watch, v); }, Value::kNone},
    {"--theme", "white|blue|yellow", "with --window: the colour of a mono OLED's pixels",
     [](RunOptions& o, const std::string& v) { return apply_watch_option("--theme", o.watch, v); }},
    {"--console", "stdio|pty|tcp:PORT",
     "USART1 live both ways: the terminal, a new pseudo-terminal, or one client at a time on 127.0.0.1:PORT "
     "(0: a free port); with --window also in a pane below the glass",
     [](RunOptions& o, const std::string& v) -> std::string {
       // parse_console's result is stored first and tested after; on a bad value the optional
       // stays empty and parsing ends. The flag in `watch` lets check_watch_options, which sees
       // only that part of the options, know that a console was asked for.
       o.console = parse_console(v);
       if (!o.console) return "must be stdio, pty or tcp:PORT with 0 <= PORT <= 65535";
       o.watch.console = true;
       return {};
     }},
    {"--window-save-at", "MS,...", "with --window: save what it shows of the glass at these virtual times",
     [](RunOptions& o, const std::string& v) { return apply_watch_option("--window-save-at", o.watch, v); }},
    {"--record", "FILE", "write the screens as an animated WebP, each for the time it was shown",
     [](RunOptions& o, const std::string& v) { return apply_watch_option("--record", o.watch, v); }},
    // What the run must show (exit status 3 when it does not).
    {"--expect-screens", "DIR", "the screens must be DIR's reviewed ones, in order, at their times; diffs beside them",
     [](RunOptions& o, const std::string& v) { return apply_expect_option("--expect-screens", o.expect, v); }},
    {"--expect-console", "TEXT[@MS]", "the console must send TEXT (by MS of virtual time); the run ends once all have come",
     [](RunOptions& o, const std::string& v) { return apply_expect_option("--expect-console", o.expect, v); },
     Value::kRequired, true},
    {"--fail-console", "TEXT", "the run fails, and ends, as soon as the console sends TEXT",
     [](RunOptions& o, const std::string& v) { return apply_expect_option("--fail-console", o.expect, v); },
     Value::kRequired, true},
    {"--expect-led", "FILE", "the LED's changes must be those of a reviewed led.csv, at their times",
     [](RunOptions& o, const std::string& v) { return apply_expect_option("--expect-led", o.expect, v); }},
    {"--expect-tolerance", "MS", "how far a screen or LED change may move (default 5 ms or 0.5 % of its time)",
     [](RunOptions& o, const std::string& v) { return apply_expect_option("--expect-tolerance", o.expect, v); }},
    {"--junit", "FILE", "a JUnit XML report: one test case per expectation",
     [](RunOptions& o, const std::string& v) { return apply_expect_option("--junit", o.expect, v); }},
    {"--update-expected", "", "rewrite the reviewed screens and led.csv from this run, only what changed",
     [](RunOptions& o, const std::string& v) { return apply_expect_option("--update-expected", o.expect, v); },
     Value::kNone},
    {"--help", "", "print this text",
     [](RunOptions& o, const std::string&) -> std::string {
       // Only noted here: the remaining words are still parsed, and parse_options then returns
       // before check_combination.
       o.help = true;
       return {};
     },
     Value::kNone},
};

// Every file an option names, read or written: before the run they are
// checked against each other and against the run's own files by identity
// (named_paths.h). An option that names a file is a row here too.
struct PathOption {
  std::string_view option;
  PathRole role;
  // Returns a reference into `o`, so it must name a member and not a temporary; named_paths copies
  // the text out.
  const std::string& (*path)(const RunOptions& o);
};
// The output folder has no row because check_named_paths takes it as an argument of its own. A row
// whose path is empty costs nothing, as named_paths skips it.
constexpr PathOption kPathOptions[] = {
    {"--elf", PathRole::kInput, [](const RunOptions& o) -> const std::string& { return o.elf_file; }},
    {"--console-in", PathRole::kInput, [](const RunOptions& o) -> const std::string& { return o.console_in; }},
    {"--trace", PathRole::kOutput, [](const RunOptions& o) -> const std::string& { return o.trace_file; }},
    {"--vcd", PathRole::kOutput, [](const RunOptions& o) -> const std::string& { return o.vcd_file; }},
    {"--profile", PathRole::kOutput, [](const RunOptions& o) -> const std::string& { return o.profile_file; }},
    {"--profile-folded", PathRole::kOutput,
     [](const RunOptions& o) -> const std::string& { return o.profile_folded_file; }},
    {"--record", PathRole::kOutput, [](const RunOptions& o) -> const std::string& { return o.watch.record_file; }},
    {"--replay", PathRole::kInput, [](const RunOptions& o) -> const std::string& { return o.replay_file; }},
    {"--compare", PathRole::kInput, [](const RunOptions& o) -> const std::string& { return o.compare_file; }},
    {"--expect-led", PathRole::kInput, [](const RunOptions& o) -> const std::string& { return o.expect.led_file; }},
    {"--junit", PathRole::kOutput, [](const RunOptions& o) -> const std::string& { return o.expect.junit_file; }},
};

// Matches whole names only, so neither a shortened name nor "--seconds=5" is found. The pointer
// leads into the static table and stays good for the whole program, which parse_options relies on
// when it keeps the name in `seen`.
const OptionSpec* find_option(std::string_view name) {
  for (const OptionSpec& spec : kOptions)
    if (spec.name == name) return &spec;
  return nullptr;
}

// A capture replaces the firmware (--replay) or is compared with a run.
std::string check_capture_options(const RunOptions& o) {
  // An empty string can stand for "not given" because the rows of both options refuse an empty
  // value.
  const bool replay = !o.replay_file.empty(), compare = !o.compare_file.empty();
  if (replay && compare) return "--replay and --compare exclude each other";
  if (!replay && !compare && !o.channels.empty()) return "--channels needs --replay or --compare";
  // Tests whether a tolerance was given, not its size, so "--time-tolerance 0" without --compare
  // is refused as well.
  if (!compare && o.time_tolerance_ms) return "--time-tolerance needs --compare";
  // Reached only when the two modes aren't mixed. A replay runs no firmware, so whatever picks,
  // times or feeds a run is refused rather than ignored.
  if (replay && (o.elf || o.seconds || o.passes || !o.console_in.empty() || o.watch.window ||
                 !o.watch.record_file.empty()))
    return "--replay plays a capture: --elf, --seconds, --passes, --console-in, --window and --record do not apply";
  if (compare && (o.elf || o.watch.window || !o.watch.record_file.empty() || !o.vcd_file.empty() ||
                  !o.trace_file.empty()))
    return "--compare runs the host build and writes its own traces: no --elf, --trace, --vcd, --window or --record";
  return {};
}

// Combinations that contradict themselves or would do nothing.
std::string check_combination(const RunOptions& o) {
  // Returns the first contradiction found, so the order of the checks decides which message a
  // command line with several gets. The optionals are tested for having a value.
  if (!o.elf && (!o.profile_file.empty() || !o.profile_folded_file.empty() || o.gdb_port))
    return "--profile, --profile-folded and --gdb need --elf";
  if (o.seconds && o.passes) return "--seconds and --passes exclude each other";
  if (std::string e = check_capture_options(o); !e.empty()) return e;
  if (std::string e = check_watch_options(o.watch); !e.empty()) return e;
  if (std::string e = check_expect_options(o.expect); !e.empty()) return e;
  if (o.trace_window_given && o.trace_file.empty()) return "--trace-window needs --trace";
  if (o.log_access_window_given && o.log_access_units.empty()) return "--log-access-window needs --log-access";
  // One test serves both options; when both are given without --vcd, the message names the window.
  if ((o.vcd_window_given || !o.vcd_pins.empty()) && o.vcd_file.empty())
    return std::string(o.vcd_window_given ? "--vcd-window" : "--vcd-pins") + " needs --vcd";
  // Only --seconds fixes the end of the run beforehand. With --passes or the default length, a
  // window that starts too late can't be recognised here.
  if (o.seconds) {
    const double end_ms = *o.seconds * 1000;
    // The window is already in ticks, so the end is converted to match. With --seconds 2 the run
    // ends at 2000 ms: a window from 2000 is refused because nothing is left to record, one from
    // 1999 passes. A window that merely ends after the run is fine.
    if (o.trace_window_given && static_cast<double>(o.trace_window.from) >= end_ms * kTicksPerMs)
      return "--trace-window starts after the run ends";
    if (o.vcd_window_given && static_cast<double>(o.vcd_window.from) >= end_ms * kTicksPerMs)
      return "--vcd-window starts after the run ends";
    // Exactly 30 s still passes; 30.5 needs a window. Giving any window lifts the limit, however
    // long the window is.
    if (!o.vcd_file.empty() && !o.vcd_window_given && *o.seconds > kMaxUnwindowedVcdSeconds)
      return "--vcd of more than 30 s needs --vcd-window FROM_MS:TO_MS";
    if (o.log_access_window_given && static_cast<double>(o.log_access_window.from) >= end_ms * kTicksPerMs)
      return "--log-access-window starts after the run ends";
    // The access log shares the VCD's limit, so changing that constant moves both.
    if (!o.log_access_units.empty() && !o.log_access_window_given && *o.seconds > kMaxUnwindowedVcdSeconds)
      return "--log-access of more than 30 s needs --log-access-window FROM_MS:TO_MS";
  }
  if (o.console && !o.console_in.empty()) return "--console and --console-in both feed PA10: choose one";
  return {};
}

}  // namespace

std::vector<NamedPath> named_paths(const RunOptions& o) {
  std::vector<NamedPath> paths;
  // Each path is copied into its NamedPath, while the option name stays a view of a literal in the
  // table. The result therefore outlives `o`.
  for (const PathOption& p : kPathOptions)
    if (const std::string& path = p.path(o); !path.empty()) paths.push_back({p.option, p.role, path});
  return paths;
}

// Checks the digits on both sides of the first dot before converting. ".5" and "5." fail because
// one side is empty, "1.2.3" because the second side holds another dot.
std::optional<double> parse_decimal(const std::string& s) {
  const auto dot = s.find('.');
  // Without a dot, `dot` is npos and substr takes the whole text.
  const std::string_view whole = std::string_view(s).substr(0, dot);
  if (!all_digits(whole)) return std::nullopt;
  if (dot != std::string::npos && !all_digits(std::string_view(s).substr(dot + 1))) return std::nullopt;
  double v = 0;
  // The shape is already known to be good, so what can still fail here is the size, such as a run
  // of digits too long for a double. from_chars also ignores the locale, so the decimal point is
  // always a dot.
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// "100:250" splits at the first colon into 100 and 250. In "1:2:3" the second half is "2:3", which
// parse_decimal refuses.
std::optional<TimeWindow> parse_window(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto from = parse_decimal(text.substr(0, colon));
  const auto to = parse_decimal(text.substr(colon + 1));
  // `from` needs no upper limit of its own, since it must lie below `to`.
  if (!from || !to || *to <= *from || *to > kMaxWindowMs) return std::nullopt;
  // Compared in ticks too: two times closer than a tick would make an empty window.
  const TimeWindow w{ms_to_ticks(*from), ms_to_ticks(*to)};
  if (w.to <= w.from) return std::nullopt;
  return w;
}

// Accepts either case: "pb13" gives port 1 (B) and pin 13. "PB16" has the right shape but fails
// the range check at the end.
std::optional<Pin> parse_pin(const std::string& text) {
  if (text.size() < 3 || text.size() > 4 || (text[0] != 'P' && text[0] != 'p')) return std::nullopt;
  // Clearing this bit turns a lower-case ASCII letter into its capital and leaves capitals as they
  // are.
  const char port = static_cast<char>(text[1] & ~0x20);
  if (port < 'A' || port >= 'A' + kPortCount) return std::nullopt;
  const std::string number = text.substr(2);
  if (!all_digits(number)) return std::nullopt;
  // Can't throw: the length check leaves one or two characters, and all_digits has shown they are
  // digits. "07" reads as 7.
  const int n = std::stoi(number);
  if (n > 15) return std::nullopt;
  return Pin{static_cast<Port>(port - 'A'), static_cast<std::uint8_t>(n)};
}

std::string usage(const std::string& program) {
  // The synopsis is written by hand, unlike the list below it, so a new row in kOptions does not
  // appear here by itself.
  std::string text = "usage: " + program +
                     " [--seconds S | --passes N] [--out DIR] [--console-in FILE|- | --console stdio|pty|tcp:PORT]\n"
                     "       [--trace FILE [--trace-window FROM_MS:TO_MS]]\n"
                     "       [--vcd FILE [--vcd-window FROM_MS:TO_MS] [--vcd-pins PB13,PB15,...]]\n"
                     "       [--log-access UNIT,...|all [--log-access-window FROM_MS:TO_MS]]\n"
                     "       [--max-wall-seconds S] [--exact-polling] [--help]\n"
                     "       [--elf [FILE] [--profile FILE] [--profile-folded FILE] [--gdb PORT]]\n"
                     "       [--expect-screens DIR] [--expect-console TEXT[@MS]]... [--fail-console TEXT]...\n"
                     "       [--expect-led FILE] [--expect-tolerance MS] [--junit FILE]\n"
                     "       | --replay CAPTURE | --compare CAPTURE [--channels SIGNAL=NAME,...] [--time-tolerance MS]\n"
                     "Numbers are plain decimals (12, 0.5). Exit status: 0 done, 1 the run failed\n"
                     "(an output not written, a limit reached first), 2 a bad command line,\n"
                     "3 an expectation not met, 130/143 interrupted by SIGINT/SIGTERM (outputs\n"
                     "finished; a second signal ends at once).\n\n";
  for (const OptionSpec& spec : kOptions) {
    std::string left = "  " + std::string(spec.name);
    if (!spec.value_name.empty()) left += " " + std::string(spec.value_name);
    // Help starts in column 34. "  --seconds S" is 13 characters and is padded; "
    // --log-access-window FROM_MS:TO_MS" is 35, so its help goes on a line of its own. The strict
    // comparison keeps at least one space between the two.
    if (left.size() < 34) left.resize(34, ' ');
    else left += "\n" + std::string(34, ' ');
    text += left + std::string(spec.help) + "\n";
  }
  return text;
}

// Starts after argv[0] and stops at the first bad word, so `error` describes one problem only.
std::optional<RunOptions> parse_options(int argc, char** argv, std::string& error) {
  RunOptions o;
  std::set<std::string_view> seen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const OptionSpec* spec = find_option(arg);
    if (spec == nullptr) {
      error = "unknown argument '" + arg + "'";
      return std::nullopt;
    }
    // `seen` holds views, so it must take the name from the table: `arg` is gone after each turn
    // of the loop. For a repeatable option the failed insert is ignored and `apply` runs again.
    if (!seen.insert(spec->name).second && !spec->repeatable) {
      error = arg + " given twice";
      return std::nullopt;
    }
    std::string value;
    if (spec->value == Value::kOptional) {
      // "--elf a.elf" takes the next word, "--elf --trace t" does not. An empty word starts with
      // its terminating null, not with '-', so it is taken and reaches the check below.
      if (i + 1 < argc && argv[i + 1][0] != '-') {
        value = argv[++i];
        // An empty word is a value gone missing (an unset variable), not a request for the default.
        if (value.empty()) {
          error = arg + " '': an empty value (leave it out for the default)";
          return std::nullopt;
        }
      }
    } else if (spec->value == Value::kRequired) {
      if (i + 1 >= argc) {
        error = arg + " needs a value (" + std::string(spec->value_name) + ")";
        return std::nullopt;
      }
      // Taken whatever it starts with, because "--console-in -" means standard input.
      value = argv[++i];
    }
    // The row supplies only the reason; the option and value are added here, as in "bad --passes
    // '0': N must be a whole number, 1 <= N <= 1000000".
    if (std::string e = spec->apply(o, value); !e.empty()) {
      error = "bad " + arg + " '" + value + "': " + e;
      return std::nullopt;
    }
  }
  // Help wins over contradictions, so "--help --seconds 1 --passes 1" is accepted, but a bad word
  // before or after it has already ended the parse.
  if (o.help) return o;
  if (std::string e = check_combination(o); !e.empty()) {
    error = e;
    return std::nullopt;
  }
  return o;
}

}  // namespace vboard
