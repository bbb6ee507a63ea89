// Frame sequences held against each other as --compare does: where they
// part, what is counted missing and extra, times with a tolerance, and the
// stretch of a run a partial capture belongs to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare.h"

namespace {
using vboard::FrameLog;
using vboard::kTicksPerMs;
using vboard::Ticks;

struct F {
  char kind;
  std::vector<std::uint8_t> bytes;
  double ms;
};

// Each frame followed by one on another link, so that no two of a kind
// run together: frame i of `frames` is frame 2i of the log.
FrameLog log_of(const std::vector<F>& frames) {
  FrameLog log;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const F& f = frames[i];
    for (std::uint8_t b : f.bytes) log.frame_byte("tft", f.kind, b, static_cast<Ticks>(f.ms * kTicksPerMs));
    if (i + 1 < frames.size()) log.frame_byte("rom", 'R', 0, static_cast<Ticks>(f.ms * kTicksPerMs));
  }
  return log;
}

TEST(CompareFrames, TableOfSequences) {
  const std::vector<F> run = {{'C', {0x2a}, 1},   {'D', {0, 1, 0, 9}, 2}, {'C', {0x2b}, 3},
                              {'D', {0, 2, 0, 8}, 4}, {'C', {0x2c}, 5},   {'D', {1, 2, 3, 4, 5, 6}, 6},
                              {'C', {0x29}, 7},   {'D', {7}, 8}};
  struct Case {
    const char* name;
    std::vector<F> capture;
    std::optional<double> tolerance_ms;
    std::uint64_t equal, missing, extra;
    std::string says;  // in the report
  };
  std::vector<F> flipped = run, dropped = run, added = run, late = run;
  flipped[5].bytes[3] = 0x14;
  dropped.erase(dropped.begin() + 3);
  added.insert(added.begin() + 4, {'D', {0xee}, 4.5});
  for (std::size_t i = 4; i < late.size(); ++i) late[i].ms += 0.5;
  // A stretch cut by its start inside frame 3 and by its end inside frame 5.
  std::vector<F> stretch(run.begin() + 3, run.begin() + 6);
  stretch.front().bytes.erase(stretch.front().bytes.begin());
  stretch.back().bytes.resize(3);
  const Case cases[] = {
      {"equal", run, std::nullopt, 15, 0, 0, "no difference"},
      {"one byte changed", flipped, std::nullopt, 14, 1, 1, "byte 3 differs: expected 04, seen 14"},
      {"a frame dropped", dropped, std::nullopt, 13, 2, 0, "frame 6 of the capture"},
      {"a frame added", added, std::nullopt, 15, 0, 2, "frame 8 of the run"},
      {"late, times ignored", late, std::nullopt, 15, 0, 0, "no difference"},
      {"late, within the tolerance", late, 0.5, 15, 0, 0, "no difference"},
      {"late, past the tolerance", late, 0.4, 8, 7, 7, "times from the first frame differ by 0.500000 ms"},
      {"a stretch of the run", stretch, std::nullopt, 4, 0, 0, "the capture starts at frame 7 of the run"},
  };
  const FrameLog ran = log_of(run);
  for (const Case& c : cases) {
    std::optional<Ticks> tol;
    if (c.tolerance_ms) tol = static_cast<Ticks>(*c.tolerance_ms * kTicksPerMs);
    const auto r = vboard::compare_frames(log_of(c.capture), ran, tol);
    EXPECT_EQ(r.equal, c.equal) << c.name << "\n" << r.report();
    EXPECT_EQ(r.missing, c.missing) << c.name << "\n" << r.report();
    EXPECT_EQ(r.extra, c.extra) << c.name << "\n" << r.report();
    EXPECT_NE(r.report().find(c.says), std::string::npos) << c.name << "\n" << r.report();
  }
}

}  // namespace
