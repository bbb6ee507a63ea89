// The options that state what a run must show: reviewed screens, console
// texts, the LED's changes, and a JUnit report of the outcome. They watch
// the run and judge it; only a console text ends it early.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vboard {

struct ConsoleText {
  std::string text;
  std::optional<double> deadline_ms;  // --expect-console TEXT@MS
};

struct ExpectOptions {
  std::string screens_dir;                 // --expect-screens DIR
  std::vector<ConsoleText> console;        // --expect-console TEXT[@MS], in order given
  std::vector<std::string> fail_console;   // --fail-console TEXT
  std::string led_file;                    // --expect-led FILE
  std::optional<double> tolerance_ms;      // --expect-tolerance MS; default 5 ms or 0.5 % of the time
  std::string junit_file;                  // --junit FILE
  bool update = false;                     // --update-expected: rewrite the reviewed files from this run
  bool any() const {
    return !screens_dir.empty() || !console.empty() || !fail_console.empty() || !led_file.empty();
  }
};

// Stores the value of one of these options (by its name); returns an error
// text, empty if the value is good.
std::string apply_expect_option(std::string_view name, ExpectOptions& o, const std::string& value);
// Combinations that mean nothing (a tolerance, a report or an update with
// nothing expected).
std::string check_expect_options(const ExpectOptions& o);

}  // namespace vboard
