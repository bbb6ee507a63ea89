// --compare: a capture of a real board held against a run of the program:
// both frame sequences, byte by byte, from where the capture's first frames
// are found in the run; times only with a tolerance given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame_log.h"
#include "options.h"
#include "session.h"

namespace vboard {

struct FrameComparison {
  bool aligned = false;           // the capture's first frames were found in the run
  std::size_t run_start = 0;      // run frame the capture's first frame matched
  bool skipped_first = false;     // the capture's first frame was cut by its start
  std::uint64_t equal = 0, missing = 0, extra = 0;
  std::string first_difference;   // empty when equal
  std::string report() const;     // every line of the report
  bool same() const { return missing == 0 && extra == 0 && first_difference.empty(); }
};

// Holds the capture's frames against the run's. tolerance_ticks: frames
// also differ when their times from the first matched frame differ by more.
FrameComparison compare_frames(const FrameLog& capture, const FrameLog& run, std::optional<Ticks> tolerance_ticks);

int run_compare(const RunOptions& options, const std::string& program, const FirmwareEntry& fw, WireModule wire);

}  // namespace vboard
