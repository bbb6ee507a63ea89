// Peak memory of a long run: screens go to disk as they are captured and
// the storyboard is paged, and the console input (an endless source here) is
// streamed, so a run three times as long peaks at the same memory. Both runs
// fill at least one storyboard sheet. Built without the sanitizers only,
// whose bookkeeping is no measure of the program's own memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "run_program.h"

namespace {
namespace fs = std::filesystem;

TEST(LongRun, PeakMemoryDoesNotGrowWithTheRunOrTheInput) {
  const fs::path dir = fs::temp_directory_path() / ("vboard-memory-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto shorter =
      run_test::run_in(dir, PROGRAM_SLIMPANEL, {"--seconds", "30", "--out", "a", "--console-in", "-"}, "</dev/zero");
  const auto longer =
      run_test::run_in(dir, PROGRAM_SLIMPANEL, {"--seconds", "90", "--out", "b", "--console-in", "-"}, "</dev/zero");
  fs::remove_all(dir);
  ASSERT_EQ(shorter.status, 0) << shorter.output;
  ASSERT_EQ(longer.status, 0) << longer.output;
  EXPECT_NE(shorter.output.find("storyboard in 2 sheet(s)"), std::string::npos) << shorter.output;
  RecordProperty("peak_rss_kb_30s", std::to_string(shorter.peak_rss_kb));
  RecordProperty("peak_rss_kb_90s", std::to_string(longer.peak_rss_kb));
  // Pictures are written by a thread of their own: how many are in flight
  // at the peak depends on the machine's load, by up to a couple of them
  // (a megabyte each here); memory that grew with the run would be many
  // times that.
  constexpr long kInFlightKb = 2048;
  EXPECT_LT(longer.peak_rss_kb, shorter.peak_rss_kb * 21 / 20 + kInFlightKb)
      << "30 s: " << shorter.peak_rss_kb << " kB, 90 s: " << longer.peak_rss_kb << " kB";
}

}  // namespace
