// The GDB server against the real debugger: gdb-multiarch in batch mode
// connects to the fake target, reads and writes registers and memory, sets
// breakpoints, continues, steps and detaches, and the test checks both what
// GDB printed and what the target saw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "fake_gdb_target.h"
#include "gdb_server.h"
#include "text_pattern.h"

namespace vboard::cpu {
namespace {

using testing::FakeGdbTarget;

// Serves target on a free port while gdb runs the commands; returns
// what gdb printed and how the session ended. With interrupt, gdb gets
// SIGINT (the user's Ctrl-C) once the target has been running a while.
struct GdbRun {
  std::string output;
  // Written by the serving thread, so it is read only after the join; it stays empty if gdb could
  // not be started.
  std::optional<GdbServer::Outcome> outcome;
};

GdbRun run_gdb(FakeGdbTarget& target, const std::string& commands, bool interrupt = false) {
  GdbServer server(target, 0);
  GdbRun run;
  std::thread serving([&] { run.outcome = server.serve(); });

  // Process id and port together keep the file names of tests running in parallel apart.
  const auto stem = std::filesystem::temp_directory_path() /
                    ("gdb-client-test-" + std::to_string(::getpid()) + "-" + std::to_string(server.port()));
  const std::string script = stem.string() + ".gdb", output = stem.string() + ".out";
  // The temporary stream closes at the end of the statement, so the script is complete on disk
  // before gdb is started.
  std::ofstream(script) << "set pagination off\nset confirm off\n"
                        << "target remote 127.0.0.1:" << server.port() << "\n"
                        << commands;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added: stdout is opened first, then stderr becomes a
  // copy of it, and both land in one file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawn wants writable char pointers, so these strings own the text that argv points into.
  // The -nx option keeps a user's own gdb init files from changing the run.
  std::string argv_text[] = {GDB_MULTIARCH, "-nx", "-batch", "-x", script};
  char* argv[] = {argv_text[0].data(), argv_text[1].data(), argv_text[2].data(), argv_text[3].data(),
                  argv_text[4].data(), nullptr};
  pid_t pid = 0;
  // Returns the error number itself, and 0 on success.
  const int spawned = ::posix_spawn(&pid, GDB_MULTIARCH, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot run " GDB_MULTIARCH;
    serving.detach();
    return run;
  }

  // A debugger stuck on a silent server is killed after a minute.
  const auto start = std::chrono::steady_clock::now();
  // Starts true when no interrupt is wanted. One flag thus limits the signal to a single sending
  // and lets the check at the end hold in both cases.
  bool interrupted = !interrupt;
  int status = 0;
  // Gives 0 as long as gdb runs; once gdb has ended it is reaped here and status is filled in.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // More than 100 polls means over 100,000 instructions executed, so the continue has surely
    // reached the target before the signal is sent.
    if (!interrupted && target.resumes > 0 && target.polls > 100) {
      ::kill(pid, SIGINT);
      interrupted = true;
    }
    // A killed gdb has no normal exit status, so the check after the loop fails and shows what it
    // had printed.
    if (elapsed > std::chrono::seconds(60)) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Must come before run is returned, because the thread holds references to run and server.
  serving.join();
  std::ifstream in(output);
  run.output.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.output;
  // Fails if gdb ended before the target had run long enough to be interrupted.
  EXPECT_TRUE(interrupted);
  std::filesystem::remove(script);
  std::filesystem::remove(output);
  return run;
}

// Takes a pattern, not plain text, so brackets, dots and parentheses meant literally need a
// backslash.
void expect_printed(const std::string& output, const std::string& pattern) {
  EXPECT_TRUE(text_pattern::contains(output, pattern)) << "no match for /" << pattern << "/ in:\n" << output;
}

TEST(GdbClient, RegistersMemoryBreakpointsStepAndDetach) {
  FakeGdbTarget target;
  target.set(FakeGdbTarget::r1, 0x11111111);
  target.set(FakeGdbTarget::d0 + 3, 0x4004000000000000);  // 2.5
  target.set(FakeGdbTarget::fpscr, 0x03000000);
  // Each word gets i + 1 in its low half and 0xcafe in its high half, so the first reads
  // 0xcafe0001 and a wrong byte order would show.
  for (std::uint32_t i = 0; i < 4; ++i) {
    target.poke16(FakeGdbTarget::ram_base + 4 * i, static_cast<std::uint16_t>(i + 1));
    target.poke16(FakeGdbTarget::ram_base + 4 * i + 2, 0xcafe);
  }

  // Flash is all zeros, so each halfword adds one to r0. The first continue covers 0x40 bytes, or
  // 32 instructions, the stepi one more, and the last continue the 31 from 0x08000042 to
  // 0x08000080. That makes r0 64, the 0x40 expected below.
  const GdbRun run = run_gdb(target,
                             "info registers\n"
                             "p $d3\n"
                             "p/x $fpscr\n"
                             "x/4xw 0x20000000\n"
                             "set {int}0x20000010 = 0x12345678\n"
                             "x/1xw 0x20000010\n"
                             "set $r2 = 0x55\n"
                             "break *0x08000040\n"
                             "hbreak *0x08000080\n"
                             "continue\n"
                             "stepi\n"
                             "p/x $pc\n"
                             "continue\n"
                             "p/x $r0\n"
                             "detach\n");

  for (const char* pattern : {"r1 +0x11111111", "sp +0x20001000", "pc +0x8000000", "xpsr +0x1000000",
                              "msp +0x20001000", "= 2\\.5\n", "= 0x3000000\n",
                              "0x20000000:[[:space:]]+0xcafe0001[[:space:]]+0xcafe0002[[:space:]]+"
                              "0xcafe0003[[:space:]]+0xcafe0004",
                              "0x20000010:[[:space:]]+0x12345678", "Breakpoint 1, 0x08000040 in",
                              "0x08000042 in .*\n.* = 0x8000042\n", "Breakpoint 2, 0x08000080 in",
                              "= 0x40\n", "\\[Inferior 1 \\(Remote target\\) detached\\]"}) {
    expect_printed(run.output, pattern);
  }
  EXPECT_EQ(run.outcome, GdbServer::Outcome::Detached);
  EXPECT_EQ(target.peek32(0x20000010), 0x12345678u);
  EXPECT_EQ(target.get(2), 0x55u);
  // A lower bound, since GDB may use single steps of its own besides the stepi.
  EXPECT_GE(target.steps, 1);
  EXPECT_TRUE(target.detached);
  // GDB takes its breakpoints out whenever the target stops.
  EXPECT_TRUE(target.software.empty());
  EXPECT_TRUE(target.hardware.empty());
}

TEST(GdbClient, FaultThenTheRunEnds) {
  FakeGdbTarget target;
  target.poke16(FakeGdbTarget::flash_base + 0x20, FakeGdbTarget::fault_op);
  target.poke16(FakeGdbTarget::flash_base + 0x30, FakeGdbTarget::exit_op);

  // The fault leaves the PC at 0x08000020, so the script moves it one halfword on; a plain
  // continue would fault again. From 0x08000022 the run reaches the exit instruction with r1 = 7.
  const GdbRun run = run_gdb(target,
                             "continue\n"
                             "p/x $pc\n"
                             "set $pc = 0x08000022\n"
                             "set $r1 = 7\n"
                             "continue\n");

  expect_printed(run.output, "received signal SIGSEGV");
  expect_printed(run.output, "= 0x8000020\n");
  // GDB prints exit codes in octal, with at least two digits.
  expect_printed(run.output, "exited with code 07\\]");
  EXPECT_EQ(run.outcome, GdbServer::Outcome::Exited);
}

TEST(GdbClient, CtrlCStopsTheRunningTarget) {
  FakeGdbTarget target;
  // With no breakpoint and nothing but plain instructions the program loops through flash, so only
  // the interrupt can stop it before the runaway limit. The comparison prints 0x1 if r0 has
  // counted up.
  const GdbRun run = run_gdb(target, "continue\np/x $r0 > 0\nkill\n", true);
  expect_printed(run.output, "received signal SIGINT");
  expect_printed(run.output, "= 0x1\n");
  expect_printed(run.output, "\\[Inferior 1 \\(Remote target\\) killed\\]");
  EXPECT_EQ(run.outcome, GdbServer::Outcome::Killed);
  EXPECT_TRUE(target.killed);
}

}  // namespace
}  // namespace vboard::cpu
