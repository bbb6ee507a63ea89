// What a run must show, judged as it goes and at its end: the reviewed
// screens (--expect-screens), console texts that must or must not come
// (--expect-console, --fail-console), the LED's changes (--expect-led).
// Each is one result with a one-line message, reported on the terminal
// and, with --junit, as a JUnit test case. Watching changes nothing in the
// run; a console expectation met or broken ends it early.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "expect_options.h"
#include "reviewed_screens.h"
#include "vboard/virtual_board.h"

namespace vboard {

struct ExpectationResult {
  std::string name;     // the option as given: "--expect-screens golden/tallpanel"
  bool passed = false;
  std::string message;  // one line: what was found, or the first problem
  std::vector<std::string> details;  // every problem
};

struct LedChange {
  std::uint64_t t_ns;
  bool level;
};

class Expectations {
 public:
  Expectations(Board& board, ExpectOptions options, std::string out_dir);
  ~Expectations();

  // Reads what the run is judged against; "" or "--option <path>: <reason>".
  std::string prepare();
  // At the start of the run; "" or why the expectations cannot apply.
  std::string start(bool has_glass);
  // The run's screen `index`, captured and written as screens/<name>.png.
  void screen(const Image& image, std::size_t index, const std::string& name);
  // How a diff image becomes a file of the run (listed in its manifest):
  // `write(relative, image)`.
  using PictureWriter = std::function<std::string(const std::string& relative, const Image&)>;
  void set_picture_writer(PictureWriter w) { write_picture_ = std::move(w); }
  // Why the expectations ended the run, if they did.
  const std::string& ending() const { return ending_; }

  // The run is over: judges every expectation, prints the results (failures
  // one line each on stderr), writes the JUnit report; `run_error` is why
  // the run failed ("" if it did not). Returns the exit status: `status`
  // when the run failed or every expectation was met, else 3 (1 when the
  // report or an update could not be written).
  int finish(const std::vector<LedChange>& led, const std::string& program, const std::string& run_error,
             double wall_seconds, int status);

  const std::vector<ExpectationResult>& results() const { return results_; }

 private:
  void watch_console(bool again);
  void judge_screens();
  void judge_console();
  void judge_led(const std::vector<LedChange>& led);

  Board& board_;
  ExpectOptions options_;
  std::string out_dir_;
  PictureWriter write_picture_;
  std::unique_ptr<ReviewedScreens> screens_;
  std::vector<LedChange> reviewed_led_;
  std::string reviewed_led_text_;
  // Console texts: where each was first seen (ticks), and how far the
  // output has been searched.
  std::vector<std::optional<Ticks>> console_seen_, fail_seen_;
  std::vector<bool> deadline_missed_;
  std::size_t searched_ = 0;
  std::string ending_;
  std::vector<ExpectationResult> results_;
  std::vector<std::string> update_notes_;
};

// The LED's changes as led.csv writes them ("t_ns,level" and a row each).
std::string led_csv(const std::vector<LedChange>& changes);
// Parses a led.csv; nullopt and `error` on a malformed one.
std::optional<std::vector<LedChange>> parse_led_csv(const std::string& text, std::string& error);

}  // namespace vboard
