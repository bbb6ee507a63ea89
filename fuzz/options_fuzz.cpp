// The runner's option parser with arbitrary arguments: whatever it accepts
// must be a command line the run can use as it is.
#include <cmath>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "options.h"

// Builds an argument list from the input, hands it to vboard::parse_options and checks what comes
// back. A refusal must carry an error text, and a request for help ends the run with no further
// checks. Otherwise the numbers must lie in their ranges and options that depend on one another
// must come together. A breach goes to fuzz::finding, which aborts so that the fuzzer keeps the
// input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arguments are separated by zero bytes.
  std::vector<std::string> args{"prog"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  // The piece after the last zero counts even when empty: "a", zero, zero, "b" gives "a", "" and
  // "b", and no input at all gives one empty argument.
  args.push_back(current);
  std::vector<char*> argv;
  // The pointers lead into the strings' own buffers, so args must not grow from here on: a
  // reallocation could leave them dangling.
  for (auto& a : args) argv.push_back(a.data());
  std::string error;
  const auto o = vboard::parse_options(static_cast<int>(argv.size()), argv.data(), error);
  if (!o) {
    if (error.empty()) fuzz::finding("refused without a reason");
    return 0;
  }
  if (o->help) return 0;
  // NaN compares false with both limits, so only isfinite() catches it.
  if (o->seconds && (!std::isfinite(*o->seconds) || *o->seconds <= 0 || *o->seconds > vboard::kMaxSeconds))
    fuzz::finding("accepted --seconds out of range");
  if (o->seconds && o->passes) fuzz::finding("accepted --seconds with --passes");
  if (o->passes && (*o->passes < 1 || *o->passes > vboard::kMaxPasses)) fuzz::finding("accepted --passes out of range");
  if (!std::isfinite(o->max_wall_seconds) || o->max_wall_seconds <= 0 || o->max_wall_seconds > vboard::kMaxSeconds)
    fuzz::finding("accepted --max-wall-seconds out of range");
  for (const auto& w : {o->trace_window, o->vcd_window})
    if (w.from >= w.to) fuzz::finding("accepted an empty window");
  if (o->trace_window_given && o->trace_file.empty()) fuzz::finding("accepted --trace-window without --trace");
  if (o->vcd_window_given && o->vcd_file.empty()) fuzz::finding("accepted --vcd-window without --vcd");
  const auto& e = o->expect;
  for (const auto& c : e.console) {
    if (c.text.empty()) fuzz::finding("accepted an empty --expect-console text");
    if (c.deadline_ms && (!std::isfinite(*c.deadline_ms) || *c.deadline_ms <= 0 || *c.deadline_ms > vboard::kMaxWindowMs))
      fuzz::finding("accepted a deadline out of range");
    // Converting a double that does not fit the integer type is undefined, so the cast is made
    // here for a sanitizer to judge; its result is not needed.
    if (c.deadline_ms) (void)static_cast<vboard::Ticks>(*c.deadline_ms * vboard::kTicksPerMs);
  }
  for (const auto& t : e.fail_console)
    if (t.empty()) fuzz::finding("accepted an empty --fail-console text");
  if (e.tolerance_ms && (!std::isfinite(*e.tolerance_ms) || *e.tolerance_ms < 0)) fuzz::finding("accepted a bad tolerance");
  if (!e.any() && (e.tolerance_ms || e.update || !e.junit_file.empty()))
    fuzz::finding("accepted an expectation's companion without an expectation");
  // What the runner computes from the numbers stays inside its types.
  if (o->seconds) (void)static_cast<vboard::Ticks>(*o->seconds * static_cast<double>(vboard::kTicksPerSecond));
  (void)static_cast<unsigned>(o->max_wall_seconds + 30);
  return 0;
}
