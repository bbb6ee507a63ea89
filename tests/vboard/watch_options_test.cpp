// The options for watching a run: values checked, window-only options
// refused without --window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

using namespace vboard;

namespace {

// The argument list is taken by value so that "prog" can be put in front, where the parser, as in
// main, finds the program name. The pointers are collected only after that insertion, since a
// later one could move the strings they point into; they stay valid until the function returns.
std::optional<RunOptions> parse(std::vector<std::string> args, std::string& error) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return parse_options(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(WatchOptions, ValuesAndCombinations) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  // Port limits are tested from both sides: tcp:65535 passes and tcp:65536 fails, while
  // tcp:99999999999 is too large even for a 32-bit integer.
  const Case cases[] = {
      {{"--window", "--scale", "3", "--speed", "0", "--grid", "--theme", "yellow", "--console", "pty"}, true},
      {{"--window", "--window-save-at", "10,20.5"}, true},
      {{"--record", "a.webp"}, true},
      {{"--scale", "3"}, false},  // window options without the window
      {{"--theme", "blue"}, false},
      {{"--window", "--scale", "0"}, false},
      {{"--window", "--scale", "2.5"}, false},
      {{"--window", "--speed", "-1"}, false},
      {{"--window", "--theme", "red"}, false},
      {{"--window", "--window-save-at", "10,x"}, false},
      {{"--record", ""}, false},
      {{"--record", "run.png"}, false},  // a WebP under another name
      {{"--record", "run.webp.png"}, false},
      {{"--record", ".webp"}, false},
      {{"--console", "tcp:0"}, true},  // the live console needs no window
      {{"--console", "tcp:65535"}, true},
      {{"--console", "tcp:65536"}, false},
      {{"--console", "tcp:"}, false},
      {{"--console", "tcp:+80"}, false},
      {{"--console", "tcp:99999999999"}, false},
      {{"--console", "serial"}, false},
      {{"--console"}, false},
      {{"--console", "pty", "--console-in", "-"}, false},  // two sources for PA10
  };
  for (const Case& c : cases) {
    std::string error;
    const auto o = parse(c.args, error);
    // EXPECT lets the remaining rows run after a mismatch, and the printed arguments tell which
    // row failed.
    EXPECT_EQ(o.has_value(), c.ok) << testing::PrintToString(c.args) << ": " << error;
  }
  std::string error;
  const auto o = parse({"--window", "--scale", "3", "--speed", "0.25", "--theme", "yellow", "--window-save-at", "10,20.5"},
                       error);
  // ASSERT ends the test here on a failed parse, because the lines below dereference the optional.
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->watch.window);
  EXPECT_EQ(o->watch.scale, 3);
  EXPECT_DOUBLE_EQ(o->watch.speed, 0.25);
  EXPECT_EQ(o->watch.theme, OledTheme::Yellow);
  // Exact comparison works since 10 and 20.5 have exact binary forms.
  EXPECT_EQ(o->watch.save_at_ms, (std::vector<double>{10, 20.5}));
}

}  // namespace
