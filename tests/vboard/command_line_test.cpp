// The runner's command line as a user meets it: real programs run as
// processes, with the exit status, what they say and the files they leave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"

namespace {
namespace fs = std::filesystem;
using run_test::files_under;
using run_test::Result;
using run_test::run_in;

class CommandLine : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vboard-cli-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "adir");
    std::ofstream(dir_ / "afile") << "a user's file\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(CommandLine, TableOfOptions) {
  const std::set<std::string> kBefore = {"afile"};
  const std::set<std::string> kRunFiles = {"o/.vboard-files", "o/console.txt", "o/led.csv", "o/led.png"};
  const auto with = [&](std::set<std::string> extra) {
    extra.insert(kRunFiles.begin(), kRunFiles.end());
    extra.insert(kBefore.begin(), kBefore.end());
    return extra;
  };
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
    std::set<std::string> files;  // left in the scratch directory afterwards
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: ticktimer", kBefore},
      {{"--seconds", "0.25", "--out", "o"}, 0, "0.250 s virtual", with({})},
      // numbers: plain decimals, finite, in range
      {{"--seconds", "inf"}, 2, "bad --seconds 'inf'", kBefore},
      {{"--seconds", "nan"}, 2, "bad --seconds 'nan'", kBefore},
      {{"--seconds", "1e3"}, 2, "bad --seconds", kBefore},
      {{"--seconds", "0x10"}, 2, "bad --seconds", kBefore},
      {{"--seconds", "-1"}, 2, "bad --seconds", kBefore},
      {{"--seconds", " 1"}, 2, "bad --seconds", kBefore},
      {{"--seconds", "1."}, 2, "bad --seconds", kBefore},
      {{"--seconds", "0"}, 2, "0 < S <= 1000000", kBefore},
      {{"--seconds", "1000000.5"}, 2, "0 < S <= 1000000", kBefore},
      {{"--seconds", "99999999999999999999999999999999999999"}, 2, "bad --seconds", kBefore},
      {{"--passes", "1.5"}, 2, "whole number", kBefore},
      {{"--passes", "0"}, 2, "whole number", kBefore},
      {{"--passes", "18446744073709551617"}, 2, "whole number", kBefore},
      {{"--max-wall-seconds", "1e9"}, 2, "bad --max-wall-seconds", kBefore},
      {{"--trace", "t.txt", "--trace-window", "10:5"}, 2, "FROM < TO", kBefore},
      {{"--trace", "t.txt", "--trace-window", "0:2000000000"}, 2, "bad --trace-window", kBefore},
      {{"--vcd", "v.vcd", "--vcd-pins", "PZ1"}, 2, "bad pin 'PZ1'", kBefore},
      {{"--vcd", "v.vcd", "--vcd-pins", "PA16"}, 2, "bad pin 'PA16'", kBefore},
      // the command line itself
      {{"--bogus"}, 2, "unknown argument '--bogus'", kBefore},
      {{"--seconds"}, 2, "--seconds needs a value", kBefore},
      {{"--seconds", "1", "--seconds", "2"}, 2, "--seconds given twice", kBefore},
      {{"--seconds", "1", "--passes", "1"}, 2, "exclude each other", kBefore},
      {{"--trace-window", "0:10"}, 2, "--trace-window needs --trace", kBefore},
      {{"--vcd-pins", "PA1"}, 2, "--vcd-pins needs --vcd", kBefore},
      {{"--seconds", "1", "--trace", "t.txt", "--trace-window", "1000:2000"}, 2, "starts after the run ends", kBefore},
      {{"--seconds", "100", "--vcd", "v.vcd"}, 2, "needs --vcd-window", kBefore},
      {{"--trace", "x", "--vcd", "x"}, 2, "the same file", kBefore},
      // the access log: its units, its window, its bound
      {{"--seconds", "0.25", "--out", "o", "--log-access", "tim3,NVIC"}, 0, "access log: o/access.txt, 16 lines",
       with({"o/access.txt"})},
      {{"--log-access", "SPI9"}, 2, "unknown unit 'SPI9' (all, or of: RCC", kBefore},
      {{"--log-access", "SPI2,"}, 2, "no unit given", kBefore},
      {{"--log-access-window", "0:10"}, 2, "--log-access-window needs --log-access", kBefore},
      {{"--seconds", "100", "--log-access", "all"}, 2, "needs --log-access-window", kBefore},
      {{"--out", "o", "--trace", "o/access.txt"}, 2, "one of the run's own outputs", kBefore},
      {{"--profile", "p"}, 2, "need --elf", kBefore},
      {{"--console-in", "x", "--trace", "x"}, 2, "names an output file", kBefore},
      // paths, checked before anything is written
      {{"--out", "o", "--trace", "o/led.csv"}, 2, "one of the run's own outputs", kBefore},
      {{"--out", "afile"}, 2, "afile: not a directory", kBefore},
      {{"--out", "/dev/null"}, 2, "/dev/null: not a directory", kBefore},
      {{"--out", "afile/o"}, 2, "afile is not a directory", kBefore},
      {{"--out", "o", "--trace", "/nonexistent/t.txt"}, 2, "no directory /nonexistent", kBefore},
      {{"--out", "o", "--trace", "adir"}, 2, "adir: is a directory", kBefore},
      {{"--out", "o", "--vcd", "adir"}, 2, "adir: is a directory", kBefore},
      {{"--out", "o", "--console-in", "adir"}, 2, "adir: is a directory", kBefore},
      {{"--out", "o", "--console-in", "missing"}, 2, "missing: cannot read: No such file", kBefore},
      // limits: said, non-zero, and what was done is written
      {{"--seconds", "100", "--max-wall-seconds", "0.001", "--out", "o"}, 1, "stopped at the wall-time limit", with({})},
      {{"--seconds", "0.5", "--out", "o", "--trace", "t.txt", "--vcd", "v.vcd", "--console-in", "afile"},
       0,
       "console in: 14 bytes from afile (all of it)",
       with({"t.txt", "v.vcd"})},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Result r = run_in(dir_, PROGRAM_TICKTIMER, c.args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(files_under(dir_), c.files);
    for (const auto& f : files_under(dir_))
      if (!kBefore.contains(f)) fs::remove(dir_ / f);
    fs::remove_all(dir_ / "o");
    std::ifstream user_file(dir_ / "afile");
    std::string text;
    std::getline(user_file, text);
    EXPECT_EQ(text, "a user's file");
  }
}

// A full device takes the trace: the run says where and why, and fails.
// The first second has frames enough to fill the trace's buffer.
TEST_F(CommandLine, AWriteFailureIsAFailedRun) {
  const Result r = run_in(dir_, PROGRAM_MINIPANEL, {"--seconds", "1", "--out", "o", "--trace", "/dev/full"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("minipanel: /dev/full: write failed: No space left on device"), std::string::npos)
      << r.output;
  EXPECT_TRUE(fs::exists(dir_ / "o" / "storyboard.png")) << "the other outputs are still written";
}

// The second run into a directory removes what the first one wrote and it
// does not write again, and leaves every file it did not write.
TEST_F(CommandLine, OnlyItsOwnFilesAreRemoved) {
  const fs::path out = dir_ / "o";
  fs::create_directories(out / "screens");
  const std::set<std::string> foreign = {"notes.txt", "screens/mine.png", "screens/999-1ms.png"};
  for (const auto& f : foreign) std::ofstream(out / f) << "keep me\n";
  Result r = run_in(dir_, PROGRAM_MINIPANEL, {"--seconds", "1.5", "--out", "o"});
  ASSERT_EQ(r.status, 0) << r.output;
  const auto first = files_under(out);
  r = run_in(dir_, PROGRAM_MINIPANEL, {"--seconds", "0.5", "--out", "o"});
  ASSERT_EQ(r.status, 0) << r.output;
  const auto second = files_under(out);
  for (const auto& f : foreign) {
    EXPECT_TRUE(second.contains(f)) << f;
    std::ifstream in(out / f);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me") << f;
  }
  // The longer first run had screens the second did not capture: gone.
  std::size_t first_screens = 0, second_screens = 0;
  for (const auto& f : first) first_screens += f.starts_with("screens/0");
  for (const auto& f : second) second_screens += f.starts_with("screens/0");
  EXPECT_GT(first_screens, second_screens);
  std::ifstream manifest(out / ".vboard-files");
  std::set<std::string> listed;
  for (std::string l; std::getline(manifest, l);) listed.insert(l);
  std::set<std::string> expected = second;
  for (const auto& f : foreign) expected.erase(f);
  expected.erase(".vboard-files");
  EXPECT_EQ(listed, expected);
}

}  // namespace
