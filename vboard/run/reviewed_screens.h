// A run's screens against a reviewed set (a directory of NNN-<t>ms.png,
// as a run writes them; scaled copies, name@Nx.png, and diff images,
// name-diff.png, are left out).
//
// Screens match by order: screen n of the run against the reviewed file
// numbered n, at the same time within the tolerance and pixel for pixel.
// A screen the set does not have, a reviewed file no screen matched (a
// second file of one number included) and a screen at another time are
// failures as much as changed pixels; for changed pixels a diff image
// (changed pixels in red over the dimmed reviewed picture) is written.
// Screens are compared as they are captured, so nothing but the set's
// names is held.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vboard/outputs.h"

namespace vboard {

// How far a time may move: `fixed_ms` if given, else 5 ms or 0.5 % of the
// time, whichever is more (a few microseconds more in a driver shift a
// capture across a millisecond).
double time_tolerance_ms(double t_ms, std::optional<double> fixed_ms);

// Changed pixels in red over the dimmed reviewed picture; counts them and
// their bounding box.
struct PixelDiff {
  Image image;
  long changed = 0;
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
PixelDiff diff_pictures(const Image& reviewed, const Image& run);

class ReviewedScreens {
 public:
  // `write_diff(name, image)` writes the diff image of the run's screen
  // `name` (without .png) beside it and returns where it went.
  using DiffWriter = std::function<std::string(const std::string& name, const Image&)>;
  ReviewedScreens(std::filesystem::path dir, std::optional<double> tolerance_ms, DiffWriter write_diff);

  // Lists the set; "" or why it cannot be used (no directory, no screens;
  // with may_be_empty a missing or empty directory is an empty set).
  std::string load(bool may_be_empty = false);
  // Screen `index` of the run, named `name` (NNN-<t>ms), as captured.
  void screen(const Image& image, std::size_t index, const std::string& name);
  // End of the run: every reviewed file that no screen matched.
  void finish();

  const std::vector<std::string>& problems() const { return problems_; }
  std::size_t screens() const { return screens_; }
  std::size_t reviewed() const { return files_.size(); }
  const std::filesystem::path& dir() const { return dir_; }

  // Rewrites the set to be the run's screens (taken from `run_screens`, the
  // run's screens directory): a file whose pixels and name are the
  // run's is left untouched, one whose pixels are the same under another
  // name is renamed, a changed one replaced, a file no screen matched
  // removed. Returns what it did ("2 written, 1 renamed, ...") or, on a
  // failure, "" with `error` set.
  std::string update(const std::filesystem::path& run_screens, std::string& error) const;

 private:
  struct File {
    std::string name;            // as in the directory
    std::optional<std::size_t> number;  // none: not a screen's name
    double t_ms = 0;
    bool matched = false;
  };
  enum class Outcome { kSame, kRenamed, kChanged, kNew };
  struct Match {
    std::string run_name;  // with .png
    std::optional<std::size_t> file;
    Outcome outcome;
  };
  File* nearest(std::size_t number, double t_ms);

  std::filesystem::path dir_;
  std::optional<double> tolerance_ms_;
  DiffWriter write_diff_;
  std::vector<File> files_;
  std::vector<Match> matches_;
  std::vector<std::string> problems_;
  std::size_t screens_ = 0;
};

// A time for a message: "14161.2 ms".
std::string ms_text(double ms);

// "NNN-<t>ms" (".png" optional): the screen's number and time.
bool parse_screen_name(const std::string& name, std::size_t& number, double& t_ms);

}  // namespace vboard
