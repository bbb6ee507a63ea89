// The golden-image check of a run's screens.
//
// Screens are matched by their number (NNN-<t>ms.png): every golden image
// must have been produced again and every screen of the run must have a
// golden image, pixel for pixel. The time in the name may move a little (a
// few microseconds more in a driver shift a capture across a millisecond),
// by at most 5 ms or 0.5 %: a show whose screens come later or earlier than
// that has changed. On a mismatch a diff image (changed pixels in red over
// the dimmed golden image) goes to DIFF_DIR.
#pragma once

#include <filesystem>
#include <ostream>

namespace vboard {

// Returns the number of problems found (0: the run matches), each reported on `log`.
// With any_time, screens of another run of the same show (the other
// processor backend) match at whatever time they came; the largest shift
// is reported.
int compare_screens(const std::filesystem::path& run_dir, const std::filesystem::path& golden_dir,
                    const std::filesystem::path& diff_dir, std::ostream& log, bool any_time = false);

}  // namespace vboard
