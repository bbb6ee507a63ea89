/*
 * Stores expectation options one value at a time, then checks the finished set for combinations
 * that have nothing to act on. check_expect_options belongs after the last apply_expect_option,
 * because one option may depend on another given later. Both return an error text, empty on
 * success.
 */
#include "expect_options.h"

#include "options.h"

namespace vboard {
namespace {

// "TEXT@MS": a final '@' followed by plain decimal milliseconds is the
// deadline; any other '@' belongs to the text.
std::string console_text(const std::string& v, ConsoleText& out) {
  out = {v, std::nullopt};
  // "a@b@250" gives the text "a@b" and the deadline 250, while "user@host" stays whole because
  // "host" is not a number.
  if (const auto at = v.rfind('@'); at != std::string::npos) {
    if (const auto ms = parse_decimal(v.substr(at + 1))) {
      if (*ms <= 0 || *ms > kMaxWindowMs) return "the deadline must be 0 < MS <= 1000000000";
      out = {v.substr(0, at), ms};
    }
  }
  // Checked after the split, since "@250" is all deadline and leaves no text.
  if (out.text.empty()) return "TEXT must not be empty";
  return {};
}

}  // namespace

std::string apply_expect_option(std::string_view name, ExpectOptions& o, const std::string& v) {
  // Tested before the empty check, so this flag is accepted whatever v holds.
  if (name == "--update-expected") return o.update = true, "";
  if (v.empty()) return name == "--expect-console" || name == "--fail-console" ? "TEXT must not be empty"
                                                                                 : "must not be empty";
  if (name == "--expect-screens") return o.screens_dir = v, "";
  if (name == "--expect-led") return o.led_file = v, "";
  if (name == "--junit") return o.junit_file = v, "";
  if (name == "--fail-console") return o.fail_console.push_back(v), "";
  if (name == "--expect-console") {
    ConsoleText t;
    if (std::string e = console_text(v, t); !e.empty()) return e;
    o.console.push_back(std::move(t));
    return "";
  }
  if (name == "--expect-tolerance") {
    const auto ms = parse_decimal(v);
    if (!ms || *ms > kMaxWindowMs) return "MS must be decimal milliseconds, 0 <= MS <= 1000000000";
    o.tolerance_ms = *ms;
    return "";
  }
  return "not an expectation option";
}

std::string check_expect_options(const ExpectOptions& o) {
  if (o.any()) {
    // Only screens and the LED have reviewed files to rewrite, so console texts alone do not
    // satisfy --update-expected.
    if (o.update && o.screens_dir.empty() && o.led_file.empty())
      return "--update-expected needs --expect-screens or --expect-led";
    return {};
  }
  if (o.tolerance_ms) return "--expect-tolerance needs --expect-screens or --expect-led";
  if (o.update) return "--update-expected needs --expect-screens or --expect-led";
  if (!o.junit_file.empty()) return "--junit needs an expectation (--expect-screens, --expect-console, --fail-console, --expect-led)";
  return {};
}

}  // namespace vboard
