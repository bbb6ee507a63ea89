/*
 * Judges a run against reviewed screens, console texts and LED changes, and turns the outcome into
 * printed lines, an optional JUnit report and an exit status. prepare loads the references and
 * must come before start, which plants console looks on the board's clock; finish judges once the
 * run is over. The looks share searched_, the seen times and ending_, and the first reason stored
 * in ending_ powers the board off. Verdicts gather in results_, where an update may replace them
 * before they are counted.
 */
#include "expectations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "junit.h"
#include "options.h"
#include "output_file.h"

namespace vboard {
namespace fs = std::filesystem;

namespace {

double ticks_ms(Ticks t) { return static_cast<double>(t) / static_cast<double>(kTicksPerMs); }
double ns_ms(std::uint64_t ns) { return static_cast<double>(ns) / 1e6; }

std::string changes_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " change" : " changes"); }

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// The one line for a result with problems: the first, and how many more.
std::string first_and_count(const std::vector<std::string>& problems) {
  // Needs at least one problem, so callers come here only after a failure. Three problems give the
  // first one followed by "(and 2 more problems)".
  if (problems.size() == 1) return problems.front();
  return problems.front() + " (and " + std::to_string(problems.size() - 1) + " more problems)";
}

}  // namespace

// finish compares this text byte for byte with the reviewed file, so a change of format here makes
// recorded files count as changed, and parse_led_csv must still read it.
std::string led_csv(const std::vector<LedChange>& changes) {
  std::string csv = "t_ns,level\n";
  for (const auto& c : changes) csv += std::to_string(c.t_ns) + "," + (c.level ? "1" : "0") + "\n";
  return csv;
}

std::optional<std::vector<LedChange>> parse_led_csv(const std::string& text, std::string& error) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "t_ns,level") {
    error = "not a led.csv (its first line must be t_ns,level)";
    return std::nullopt;
  }
  std::vector<LedChange> out;
  for (int row = 2; std::getline(in, line); ++row) {
    const auto comma = line.find(',');
    const std::string t = line.substr(0, comma), level = comma == std::string::npos ? "" : line.substr(comma + 1);
    // At most 19 digits means at most 9999999999999999999, which fits in 64 bits, so stoull below
    // cannot throw.
    const bool digits = !t.empty() && t.size() < 20 && t.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || (level != "0" && level != "1")) {
      error = "line " + std::to_string(row) + " is not <t_ns>,<0|1>: '" + line + "'";
      return std::nullopt;
    }
    out.push_back({std::stoull(t), level == "1"});
  }
  return out;
}

Expectations::Expectations(Board& board, ExpectOptions options, std::string out_dir)
    : board_(board), options_(std::move(options)), out_dir_(std::move(out_dir)) {}

Expectations::~Expectations() = default;

std::string Expectations::prepare() {
  std::error_code ec;
  if (!options_.screens_dir.empty()) {
    const fs::path dir = fs::weakly_canonical(fs::absolute(options_.screens_dir, ec), ec);
    // Both paths are made canonical so that different spellings of one directory compare equal;
    // otherwise the run's own pictures could serve as their own reference.
    if (dir == fs::weakly_canonical(fs::absolute(fs::path(out_dir_) / "screens", ec), ec))
      return "--expect-screens " + options_.screens_dir + ": that is the run's own screens directory";
    screens_ = std::make_unique<ReviewedScreens>(
        options_.screens_dir, options_.tolerance_ms, [this](const std::string& name, const Image& image) {
          const std::string relative = "screens/" + name + "-diff.png";
          if (write_picture_) write_picture_(relative, image);
          return (fs::path(out_dir_) / relative).string();
        });
    if (std::string e = screens_->load(options_.update); !e.empty()) return "--expect-screens " + e;
  }
  if (!options_.led_file.empty()) {
    std::ifstream in(options_.led_file, std::ios::binary);
    if (!in) {
      // Only an update may start without the file, which then counts as no reviewed changes. A
      // file that exists but cannot be opened is refused even then.
      if (!options_.update || fs::exists(options_.led_file, ec))
        return "--expect-led " + options_.led_file + ": cannot read it";
    } else {
      std::ostringstream text;
      text << in.rdbuf();
      // The raw text is kept beside the parsed rows so that finish can tell whether an update has
      // anything to write.
      reviewed_led_text_ = text.str();
      std::string error;
      auto rows = parse_led_csv(reviewed_led_text_, error);
      // A malformed file does not stop an update, which is going to replace it; reviewed_led_ then
      // stays empty.
      if (!rows && !options_.update) return "--expect-led " + options_.led_file + ": " + error;
      if (rows) reviewed_led_ = std::move(*rows);
    }
  }
  // watch_console and judge_console index these by option position, so they need their full size
  // before the first look.
  console_seen_.assign(options_.console.size(), std::nullopt);
  deadline_missed_.assign(options_.console.size(), false);
  fail_seen_.assign(options_.fail_console.size(), std::nullopt);
  return {};
}

std::string Expectations::start(bool has_glass) {
  if (screens_ && !has_glass) return "--expect-screens: this program has no glass (its show is led.csv / led.png)";
  if (!options_.console.empty() || !options_.fail_console.empty()) {
    // Deadlines get looks of their own beside the repeating one, so a deadline of 2.5 ms need not
    // wait for the next whole-millisecond look. The repeating look starts from now, while
    // deadlines are counted from tick 0.
    board_.watch(board_.now() + kTicksPerMs, [this] { watch_console(true); });
    for (const auto& c : options_.console)
      if (c.deadline_ms) board_.watch(static_cast<Ticks>(*c.deadline_ms * kTicksPerMs), [this] { watch_console(false); });
  }
  return {};
}

void Expectations::screen(const Image& image, std::size_t index, const std::string& name) {
  if (screens_) screens_->screen(image, index, name);
}

// The console's new bytes searched for every text (a text may straddle
// two looks), then what they mean for the run: a text that must not come
// ends it, and so do a missed deadline and the last expected text. The
// look every millisecond comes again; a look at a deadline does not.
void Expectations::watch_console(bool again) {
  // Looks planted earlier can still fire once the end is decided, and must not replace the first
  // reason.
  if (!ending_.empty()) return;
  const auto& out = board_.console_output();
  const Ticks now = board_.now();
  const auto look = [&](const std::string& text, std::optional<Ticks>& seen) {
    if (seen) return;
    // With 100 bytes searched and a 5-byte text the search starts at 96, so a match includes at
    // least one new byte. The condition keeps the unsigned subtraction from wrapping. An empty
    // text would start past the end, which is why apply_expect_option refuses one.
    const std::size_t from = searched_ >= text.size() ? searched_ - text.size() + 1 : 0;
    if (std::search(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), text.begin(), text.end()) != out.end())
      seen = now;
  };
  for (std::size_t i = 0; i < options_.console.size(); ++i) look(options_.console[i].text, console_seen_[i]);
  for (std::size_t i = 0; i < options_.fail_console.size(); ++i) look(options_.fail_console[i], fail_seen_[i]);
  // Moved on only after every text has been looked for, since they all share it.
  searched_ = out.size();
  // Handled first, so a forbidden text is the reason given even if a deadline passes or the last
  // expected text arrives in the same look.
  for (std::size_t i = 0; i < options_.fail_console.size() && ending_.empty(); ++i)
    if (fail_seen_[i]) ending_ = "the console sent " + in_quotes(options_.fail_console[i]) + " (--fail-console)";
  // Starts false when nothing is expected, or a run with only --fail-console would end at its
  // first look.
  bool all_seen = !options_.console.empty();
  for (std::size_t i = 0; i < options_.console.size(); ++i) {
    const auto& c = options_.console[i];
    all_seen = all_seen && console_seen_[i];
    // The search above has already run, so a text found by the look at its deadline counts as in
    // time.
    if (!console_seen_[i] && c.deadline_ms && ticks_ms(now) >= *c.deadline_ms) {
      deadline_missed_[i] = true;
      if (ending_.empty()) ending_ = in_quotes(c.text) + " had not come by " + ms_text(*c.deadline_ms) + " (--expect-console)";
    }
  }
  if (all_seen && ending_.empty()) ending_ = "every --expect-console text came";
  if (!ending_.empty()) {
    board_.power_off_now();
    return;
  }
  if (again) board_.watch(now + kTicksPerMs, [this] { watch_console(true); });
}

void Expectations::judge_screens() {
  screens_->finish();
  ExpectationResult r{"--expect-screens " + options_.screens_dir, screens_->problems().empty(), "", {}};
  r.details = screens_->problems();
  r.message = r.passed ? std::to_string(screens_->screens()) + " screens as reviewed in " + options_.screens_dir
                       : first_and_count(r.details);
  results_.push_back(std::move(r));
}

// Works from what watch_console recorded and searches nothing again, so the last look must come
// before it.
void Expectations::judge_console() {
  const std::size_t sent = board_.console_output().size();
  const std::string ended = "the run ended at " + ms_text(ticks_ms(board_.now())) + " with " + std::to_string(sent) +
                            " console bytes sent";
  for (std::size_t i = 0; i < options_.console.size(); ++i) {
    const auto& c = options_.console[i];
    std::string name = "--expect-console " + in_quotes(c.text);
    if (c.deadline_ms) {
      char at[32];
      std::snprintf(at, sizeof at, "@%g", *c.deadline_ms);
      name += at;
    }
    ExpectationResult r{name, console_seen_[i] && !deadline_missed_[i], "", {}};
    if (r.passed) r.message = "came by " + ms_text(ticks_ms(*console_seen_[i]));
    else if (deadline_missed_[i]) r.message = "had not come by its deadline of " + ms_text(*c.deadline_ms);
    else r.message = "never came; " + ended;
    r.details = {r.message};
    results_.push_back(std::move(r));
  }
  for (std::size_t i = 0; i < options_.fail_console.size(); ++i) {
    ExpectationResult r{"--fail-console " + in_quotes(options_.fail_console[i]), !fail_seen_[i], "", {}};
    r.message = r.passed ? "never came; " + ended : "came by " + ms_text(ticks_ms(*fail_seen_[i]));
    r.details = {r.message};
    results_.push_back(std::move(r));
  }
}

// Changes are paired by position, so one extra change early in the run shifts the later pairs and
// can produce many problems. A pair with different levels is reported for that alone, not for its
// times as well.
void Expectations::judge_led(const std::vector<LedChange>& led) {
  std::vector<std::string> problems;
  const std::size_t n = std::min(led.size(), reviewed_led_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const LedChange &run = led[i], &rev = reviewed_led_[i];
    const double dt = std::fabs(ns_ms(run.t_ns) - ns_ms(rev.t_ns));
    // Based on the reviewed time, not the run's. Changes exactly the tolerance apart still pass:
    // with 5 ms allowed, 105 ms against 100 ms is good and 107 ms is not.
    const double tolerance = time_tolerance_ms(ns_ms(rev.t_ns), options_.tolerance_ms);
    const std::string what = "change " + std::to_string(i + 1) + ": ";
    if (run.level != rev.level)
      problems.push_back(what + "to " + (run.level ? "1" : "0") + " at " + ms_text(ns_ms(run.t_ns)) + ", the reviewed one to " +
                         (rev.level ? "1" : "0") + " at " + ms_text(ns_ms(rev.t_ns)));
    else if (dt > tolerance)
      problems.push_back(what + "to " + (run.level ? "1" : "0") + " at " + ms_text(ns_ms(run.t_ns)) + ", the reviewed one at " +
                         ms_text(ns_ms(rev.t_ns)) + " (more than " + ms_text(tolerance) + " apart)");
  }
  // n is the shorter length and so the index of the first unpaired change: 5 changes against 3
  // reviewed give n = 3, 2 more than reviewed, the first being led[3].
  if (led.size() > reviewed_led_.size())
    problems.push_back(changes_text(led.size() - n) + " more than the reviewed " +
                       std::to_string(reviewed_led_.size()) + ", the first at " + ms_text(ns_ms(led[n].t_ns)));
  else if (led.size() < reviewed_led_.size())
    problems.push_back("the run made " + std::to_string(led.size()) + " changes, the reviewed file has " +
                       std::to_string(reviewed_led_.size()) + "; the first missing at " +
                       ms_text(ns_ms(reviewed_led_[n].t_ns)));
  ExpectationResult r{"--expect-led " + options_.led_file, problems.empty(), "", problems};
  r.message = r.passed ? changes_text(led.size()) + " as reviewed" : first_and_count(problems);
  results_.push_back(std::move(r));
}

// Meant to be called once, because the judgements append to results_ and a second call would
// double them.
int Expectations::finish(const std::vector<LedChange>& led, const std::string& program, const std::string& run_error,
                         double wall_seconds, int status) {
  if (ending_.empty()) watch_console(false);  // bytes of the last millisecond
  if (screens_) judge_screens();
  judge_console();
  if (!options_.led_file.empty()) judge_led(led);
  // A run that ended in an error rewrites nothing, so it cannot become the reference.
  if (options_.update && run_error.empty()) {
    // Re-recording: the run is the reference now; only what differs is written.
    for (auto& r : results_) {
      std::string note;
      // Results are told apart by the start of their names, which must match what the judge
      // methods write. One with this name exists only if screens_ was made, so it can be used
      // unchecked.
      if (r.name.starts_with("--expect-screens")) {
        std::string error;
        note = screens_->update(fs::path(out_dir_) / "screens", error);
        if (!error.empty()) return std::cerr << program << ": --update-expected " << error << "\n", kExitRunFailed;
      } else if (r.name.starts_with("--expect-led")) {
        const std::string csv = led_csv(led);
        note = csv == reviewed_led_text_ ? "unchanged" : "written";
        if (csv != reviewed_led_text_)
          if (std::string e = write_whole_file(options_.led_file, csv); !e.empty())
            return std::cerr << program << ": --update-expected " << e << "\n", kExitRunFailed;
      } else {
        // Console texts have no file to rewrite; their verdicts stand and can still fail an
        // updating run.
        continue;
      }
      std::cout << "  updated " << r.name.substr(r.name.find(' ') + 1) << ": " << note << "\n";
      // The update has settled the mismatch, so the old verdict must not count below or reach the
      // JUnit report.
      r = {r.name, true, "updated: " + note, {}};
    }
  }
  bool all_passed = true;
  for (const auto& r : results_) {
    all_passed = all_passed && r.passed;
    std::cout << "  expect " << (r.passed ? "ok     " : "FAILED ") << r.name << ": " << r.message << "\n";
    // The message already carries the first detail, so only the later ones are listed.
    if (!r.passed)
      for (std::size_t i = 1; i < r.details.size(); ++i) std::cout << "         " << r.details[i] << "\n";
  }
  // Flushed before the error lines so that the two streams keep their order when they share a
  // terminal.
  std::cout.flush();
  for (const auto& r : results_)
    if (!r.passed) std::cerr << program << ": expectation failed: " << r.name << ": " << r.message << "\n";
  if (!options_.junit_file.empty())
    if (std::string e = write_whole_file(options_.junit_file, junit_report(program, results_, run_error, wall_seconds));
        !e.empty()) {
      std::cerr << program << ": --junit " << e << "\n";
      return kExitRunFailed;
    }
  // Failed expectations only change the status of a run that was otherwise done; any other status
  // is passed on as it came.
  if (status != kExitDone || all_passed) return status;
  return kExitExpectation;
}

}  // namespace vboard
