// The runner's command line as a user meets it: real programs run as
// processes, with the exit status, what they say and the files they leave.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"

// 1: only the cases whose runs are too slow under the sanitizers (the
// optimised build's vboard_command_line_emulated_test); 0: the others.
#ifndef COMMAND_LINE_EMULATED
#define COMMAND_LINE_EMULATED 0
#endif

namespace {
namespace fs = std::filesystem;
using run_test::files_under;
using run_test::Result;
using run_test::run_in;
using run_test::Started;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Waits until the run into `out` has written its second screen (its
// manifest lists it; the first is the backlight's, before any frame): the
// show is under way, its link busy. Polls the file, however slow the run.
bool wait_for_second_screen(const fs::path& out, const Started& run) {
  for (;;) {
    if (read_all(out / ".vboard-files").find("screens/001-") != std::string::npos) return true;
    if (::kill(run.pid(), 0) != 0) return false;  // ended (or never started)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class CommandLine : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vboard-cli-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "adir");
    fs::create_directories(dir_ / "adir.webp");
    std::ofstream(dir_ / "afile") << "a user's file\n";
    fs::create_hard_link(dir_ / "afile", dir_ / "ahard");
    fs::create_symlink("afile", dir_ / "alink");
    fs::create_hard_link(dir_ / "afile", dir_ / "ahard.webp");  // a name --record takes
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// SIGINT or SIGTERM in the middle of a long run: it stops at its next look,
// finishes every output (the trace ends with a whole line, the recording is
// a whole file, the board image's profile is written), says when it was
// interrupted, and exits 128 + the signal. `extra`: more options.
void signal_ends_the_run(const fs::path& dir, int signal, const std::vector<std::string>& extra) {
  SCOPED_TRACE(signal);
  fs::remove_all(dir / "o");
  std::vector<std::string> args = {"--seconds", "1000", "--out", "o", "--trace", "t.txt", "--record", "r.webp"};
  args.insert(args.end(), extra.begin(), extra.end());
  Started run(dir, PROGRAM_MINIPANEL, args);
  ASSERT_TRUE(wait_for_second_screen(dir / "o", run));
  ::kill(run.pid(), signal);
  const Result r = run.wait();
  EXPECT_EQ(r.status, 128 + signal) << r.output;
  EXPECT_NE(r.output.find(std::string("interrupted at ")), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(signal == SIGINT ? " ms by SIGINT" : " ms by SIGTERM"), std::string::npos) << r.output;
  for (const char* f : {"led.csv", "led.png", "console.txt", "storyboard.png"})
    EXPECT_TRUE(fs::exists(dir / "o" / f)) << f;
  EXPECT_TRUE(read_all(dir / "o" / "led.csv").starts_with("t_ns,level\n"));
  const std::string trace = read_all(dir / "t.txt");
  ASSERT_FALSE(trace.empty()) << r.output;
  EXPECT_EQ(trace.back(), '\n');
  const std::string webp = read_all(dir / "r.webp");
  ASSERT_GE(webp.size(), 12u);
  EXPECT_EQ(webp.substr(8, 4), "WEBP");
  // RIFF's size field: the whole file but its first eight bytes.
  const auto riff = static_cast<std::size_t>(static_cast<unsigned char>(webp[4]) |
                                             static_cast<unsigned char>(webp[5]) << 8 |
                                             static_cast<unsigned char>(webp[6]) << 16 |
                                             static_cast<unsigned char>(webp[7]) << 24);
  EXPECT_EQ(riff + 8, webp.size());
  if (!extra.empty()) {
    EXPECT_NE(read_all(dir / "p.txt").find("SPI_WriteData"), std::string::npos);
  }
  fs::remove(dir / "t.txt");
  fs::remove(dir / "r.webp");
}

#if COMMAND_LINE_EMULATED
// The board image on the emulated processor: its profile is written too.
TEST_F(CommandLine, ASignalEndsAnEmulatedRunWithItsProfile) {
  signal_ends_the_run(dir_, SIGTERM, {"--elf", "--profile", "p.txt"});
}
#else
TEST_F(CommandLine, TableOfOptions) {
  const std::set<std::string> kBefore = {"afile", "ahard", "ahard.webp", "alink"};  // and the folders adir, adir.webp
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
    std::string redirect = "";    // standard input's, for "-"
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
      // every output against every input and every other output, by identity
      {{"--trace", "x", "--vcd", "x"}, 2, "--trace x and --vcd x name the same file", kBefore},
      {{"--trace", "t.webp", "--record", "adir/../t.webp"}, 2, "--record adir/../t.webp name the same file", kBefore},
      {{"--console-in", "x", "--trace", "x"}, 2, "--trace x: the same file as --console-in x, which the run reads",
       kBefore},
      {{"--console-in", "afile", "--vcd", "./afile"}, 2, "--vcd ./afile: the same file as --console-in", kBefore},
      {{"--console-in", "afile", "--trace", "ahard"}, 2, "--trace ahard: the same file as --console-in", kBefore},
      {{"--console-in", "alink", "--record", "ahard.webp"}, 2, "--record ahard.webp: the same file as --console-in",
       kBefore},
      {{"--console-in", "-", "--vcd", "ahard"}, 2, "--vcd ahard: the same file as --console-in -", kBefore, "<afile"},
      {{"--elf", "afile", "--trace", "alink"}, 2, "--trace alink: the same file as --elf afile", kBefore},
      {{"--elf", "afile", "--vcd", "afile"}, 2, "--vcd afile: the same file as --elf afile", kBefore},
      {{"--elf", "ahard", "--profile", "afile"}, 2, "--profile afile: the same file as --elf ahard", kBefore},
      {{"--elf", "afile", "--record", "ahard.webp"}, 2, "--record ahard.webp: the same file as --elf afile", kBefore},
      {{"--out", "o", "--console-in", "o/console.txt"}, 2, "--console-in o/console.txt: that is one of the run's own",
       kBefore},
      {{"--out", "o", "--vcd", "o/storyboard-2.png"}, 2, "one of the run's own outputs", kBefore},
      {{"--out", "o", "--trace", "o/screens/x.txt"}, 2, "one of the run's own outputs", kBefore},
      {{"--out", "adir", "--trace", "adir"}, 2, "--trace adir: that is the output folder", kBefore},
      // the access log: its units, its window, its bound
      {{"--seconds", "0.25", "--out", "o", "--log-access", "tim3,NVIC"}, 0, "access log: o/access.txt, 16 lines",
       with({"o/access.txt"})},
      {{"--log-access", "SPI9"}, 2, "unknown unit 'SPI9' (all, or of: RCC", kBefore},
      {{"--log-access", "SPI2,"}, 2, "no unit given", kBefore},
      {{"--log-access-window", "0:10"}, 2, "--log-access-window needs --log-access", kBefore},
      {{"--seconds", "100", "--log-access", "all"}, 2, "needs --log-access-window", kBefore},
      {{"--out", "o", "--trace", "o/access.txt"}, 2, "one of the run's own outputs", kBefore},
      {{"--profile", "p"}, 2, "need --elf", kBefore},
      // paths, checked before anything is written
      {{"--out", "o", "--trace", "o/led.csv"}, 2, "one of the run's own outputs", kBefore},
      {{"--record", "missing/r.webp"}, 2, "--record missing/r.webp: cannot create: no directory missing", kBefore},
      {{"--record", "adir.webp"}, 2, "--record adir.webp: is a directory", kBefore},
      {{"--out", "afile"}, 2, "afile: not a directory", kBefore},
      {{"--out", "/dev/null"}, 2, "/dev/null: not a directory", kBefore},
      {{"--out", "afile/o"}, 2, "afile is not a directory", kBefore},
      {{"--out", "o", "--trace", "/nonexistent/t.txt"}, 2, "no directory /nonexistent", kBefore},
      {{"--out", "o", "--trace", "adir"}, 2, "adir: is a directory", kBefore},
      {{"--out", "o", "--vcd", "adir"}, 2, "adir: is a directory", kBefore},
      {{"--out", "o", "--console-in", "adir"}, 2, "adir: is a directory", kBefore},
      {{"--out", "o", "--console-in", "missing"}, 2, "missing: cannot read: No such file", kBefore},
      // expectations: their values and files checked before the run; either console option repeats
      {{"--expect-console", ""}, 2, "bad --expect-console '': TEXT must not be empty", kBefore},
      {{"--expect-console", "a@0"}, 2, "the deadline must be 0 < MS", kBefore},
      {{"--junit", "j.xml"}, 2, "--junit needs an expectation", kBefore},
      {{"--expect-tolerance", "5", "--seconds", "1"}, 2, "--expect-tolerance needs", kBefore},
      {{"--expect-screens", "adir"}, 2, "--expect-screens adir: no screens (NNN-<t>ms.png) in it", kBefore},
      {{"--expect-led", "afile"}, 2, "--expect-led afile: not a led.csv", kBefore},
      {{"--expect-console", "x", "--junit", "adir"}, 2, "--junit adir: is a directory", kBefore},
      {{"--out", "o", "--seconds", "0.25", "--fail-console", "x", "--expect-console", "a", "--expect-console", "b@50"},
       3,
       "ticktimer: expectation failed: --expect-console \"b\"@50: had not come by its deadline of 50 ms",
       with({})},
      // limits: said, non-zero, and what was done is written
      {{"--seconds", "100", "--max-wall-seconds", "0.001", "--out", "o"}, 1, "stopped at the wall-time limit", with({})},
      {{"--seconds", "0.5", "--out", "o", "--trace", "t.txt", "--vcd", "v.vcd", "--console-in", "afile"},
       0,
       "console in: 14 bytes from afile (all of it)",
       with({"t.txt", "v.vcd"})},
      // two streams are no files to destroy
      {{"--seconds", "0.1", "--out", "o", "--trace", "/dev/null", "--vcd", "/dev/null"}, 0, "vcd: /dev/null", with({})},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Result r = run_in(dir_, PROGRAM_TICKTIMER, c.args, c.redirect);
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

// An option that means nothing for this program's glass is refused before
// anything is created (no window is opened, no output directory made).
TEST_F(CommandLine, OptionsForAnotherGlass) {
  const struct {
    const char* program;
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {PROGRAM_MINIPANEL, {"--window", "--theme", "blue", "--out", "o"}, "--theme colours the pixels of a mono OLED; minipanel has a colour panel"},
      {PROGRAM_TICKTIMER, {"--window", "--theme", "white", "--out", "o"}, "ticktimer has no glass"},
      {PROGRAM_TICKTIMER, {"--record", "o/run.png"}, "FILE must end in .webp"},
  };
  for (const auto& c : cases) {
    const Result r = run_in(dir_, c.program, c.args);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "o"));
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

TEST_F(CommandLine, ASignalEndsTheRunWithEveryOutput) {
  for (const int signal : {SIGINT, SIGTERM}) signal_ends_the_run(dir_, signal, {});
}

// A signal while the run waits for its debugger, with nothing running:
// the run is interrupted all the same, and its outputs are written.
TEST_F(CommandLine, ASignalEndsARunWaitingForItsDebugger) {
  Started run(dir_, PROGRAM_MINIPANEL, {"--elf", "--gdb", "0", "--out", "o"});
  while (read_all(run.output_file()).find("waiting for a client") == std::string::npos) {
    ASSERT_EQ(::kill(run.pid(), 0), 0) << "the run ended before it waited";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(run.pid(), SIGINT);
  const Result r = run.wait();
  EXPECT_EQ(r.status, 128 + SIGINT) << r.output;
  EXPECT_NE(r.output.find("interrupted at 0 ms by SIGINT"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(dir_ / "o" / "led.csv"));
}

// Two runs into one directory: the second is refused before it touches
// anything, and the first one's files and list are its own.
TEST_F(CommandLine, ASecondRunIntoTheSameDirectoryIsRefused) {
  Started first(dir_, PROGRAM_MINIPANEL, {"--seconds", "1000", "--out", "o"});
  ASSERT_TRUE(wait_for_second_screen(dir_ / "o", first));
  const Result second = run_in(dir_, PROGRAM_SLIMPANEL, {"--seconds", "1", "--out", "o"});
  EXPECT_EQ(second.status, 2) << second.output;
  EXPECT_NE(second.output.find("slimpanel: --out o: another run is writing into it"), std::string::npos)
      << second.output;
  ::kill(first.pid(), SIGTERM);
  const Result r = first.wait();
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.output;
  std::set<std::string> listed;
  std::ifstream manifest(dir_ / "o" / ".vboard-files");
  for (std::string l; std::getline(manifest, l);) EXPECT_TRUE(listed.insert(l).second) << l << " listed twice";
  std::set<std::string> present = files_under(dir_ / "o");
  present.erase(".vboard-files");
  EXPECT_EQ(listed, present);
  // Once the first has ended, the directory is free again.
  EXPECT_EQ(run_in(dir_, PROGRAM_SLIMPANEL, {"--seconds", "0.5", "--out", "o"}).status, 0);
}

// A recording that cannot be written whole (the file size limit stands in
// for a full disk) is reported with its reason, and leaves neither a part
// of it nor its temporary file: the previous recording is still there.
TEST_F(CommandLine, ARecordingIsWrittenWholeOrNotAtAll) {
  std::ofstream(dir_ / "r.webp") << "the last recording\n";
  // Every file stops at 4 KiB (the storyboard too, and what the run says,
  // about 1.5 KB); 8 s make a recording of about 5 KB.
  const Result r = run_in(dir_, PROGRAM_MINIPANEL, {"--seconds", "8", "--out", "o", "--record", "r.webp"}, "",
                          "trap '' XFSZ; ulimit -f 8;");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("minipanel: --record r.webp: write failed: File too large"), std::string::npos) << r.output;
  EXPECT_EQ(read_all(dir_ / "r.webp"), "the last recording\n");
  for (const auto& f : files_under(dir_)) EXPECT_FALSE(f.find(".part") != std::string::npos) << f;
}

#endif

}  // namespace
