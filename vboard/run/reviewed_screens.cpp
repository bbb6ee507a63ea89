/*
 * Compares a run's screens with a directory of reviewed pictures and can rewrite that directory to
 * follow the run. load() lists the files, screen() pairs a captured picture with a file and
 * records an outcome, and finish() reports the files left over. update() then acts on the recorded
 * outcomes. These refer to files by their position in files_, so the list must keep its order and
 * length once screens have been matched.
 */
#include "reviewed_screens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "png_file.h"

namespace vboard {
namespace fs = std::filesystem;

// %g keeps six significant digits: 14161.2 prints in full, while 1234567 becomes 1.23457e+06.
std::string ms_text(double ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g ms", ms);
  return buf;
}

// The two limits meet at 1000 ms: a screen at 400 ms may move 5 ms, one at 14161 ms about 70.8 ms.
// A fixed tolerance of 0 counts as given, since the optional is tested and not its value.
double time_tolerance_ms(double t_ms, std::optional<double> fixed_ms) {
  if (fixed_ms) return *fixed_ms;
  return std::max(5.0, 0.005 * t_ms);
}

// "007-14161ms.png" gives number 7 and time 14161. On false both outputs keep what the caller put
// in them, which screen() and load() rely on.
bool parse_screen_name(const std::string& name, std::size_t& number, double& t_ms) {
  std::string stem = name;
  if (stem.ends_with(".png")) stem.resize(stem.size() - 4);
  const auto dash = stem.find('-');
  if (dash == 0 || dash == std::string::npos || !stem.ends_with("ms") || dash + 3 > stem.size()) return false;
  const std::string n = stem.substr(0, dash), t = stem.substr(dash + 1, stem.size() - dash - 3);
  // Nine digits fit even a 32-bit unsigned long, so std::stoul cannot overflow, and twelve are
  // exact in a double. "5-ms" gets this far and fails on its empty time.
  if (n.size() > 9 || t.empty() || t.size() > 12) return false;
  for (char c : n + t)
    if (c < '0' || c > '9') return false;
  number = std::stoul(n);
  t_ms = std::stod(t);
  return true;
}

PixelDiff diff_pictures(const Image& reviewed, const Image& run) {
  const int w = std::max(reviewed.width, run.width), h = std::max(reviewed.height, run.height);
  // The box starts inside out, (w,h) to (-1,-1), so the first changed pixel sets all four sides.
  // It stays that way when nothing differs.
  PixelDiff d{Image(w, h), 0, w, h, -1, -1};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A pixel that lies in just one picture counts as changed: 10x4 against 8x4 gives at least
      // the 8 pixels of the two extra columns.
      const bool in_r = x < reviewed.width && y < reviewed.height, in_run = x < run.width && y < run.height;
      if (in_r && in_run && reviewed.at(x, y) == run.at(x, y)) {
        const Rgb p = reviewed.at(x, y);
        // Dimming maps 0..255 to 96..159, so an unchanged pixel can never look like the pure red
        // of a changed one.
        d.image.at(x, y) = {static_cast<std::uint8_t>(p.r / 4 + 96), static_cast<std::uint8_t>(p.g / 4 + 96),
                            static_cast<std::uint8_t>(p.b / 4 + 96)};
        continue;
      }
      d.image.at(x, y) = {255, 0, 0};
      ++d.changed;
      d.x0 = std::min(d.x0, x), d.y0 = std::min(d.y0, y), d.x1 = std::max(d.x1, x), d.y1 = std::max(d.y1, y);
    }
  return d;
}

ReviewedScreens::ReviewedScreens(fs::path dir, std::optional<double> tolerance_ms, DiffWriter write_diff)
    : dir_(std::move(dir)), tolerance_ms_(tolerance_ms), write_diff_(std::move(write_diff)) {}

std::string ReviewedScreens::load(bool may_be_empty) {
  std::error_code ec;
  if (may_be_empty && !fs::exists(dir_, ec)) return {};
  if (!fs::is_directory(dir_, ec)) return dir_.string() + ": no such directory";
  // If the directory cannot be opened the loop has no entries and ec holds the reason, which is
  // looked at before the list is judged empty.
  for (const auto& e : fs::directory_iterator(dir_, ec)) {
    const std::string name = e.path().filename().string();
    // Scaled copies repeat a screen, diff images are a failed run's own.
    if (e.path().extension() != ".png" || name.find('@') != std::string::npos || name.ends_with("-diff.png")) continue;
    File f{name, std::nullopt, 0, false};
    std::size_t n = 0;
    // A name that does not parse is still listed, without a number. No screen can match it, so
    // finish() reports it and update() removes it.
    if (parse_screen_name(name, n, f.t_ms)) f.number = n;
    files_.push_back(f);
  }
  if (ec) return dir_.string() + ": cannot read: " + ec.message();
  if (files_.empty() && !may_be_empty) return dir_.string() + ": no screens (NNN-<t>ms.png) in it";
  // Directory order is unspecified; sorting makes reports repeatable and settles ties in nearest()
  // by name.
  std::sort(files_.begin(), files_.end(), [](const File& a, const File& b) { return a.name < b.name; });
  return {};
}

// Picks among unmatched files of this number the one closest in time. With 003-100ms.png and
// 003-160ms.png, screen 3 at 150 ms takes the second. The pointer leads into files_ and is valid
// while that does not grow.
ReviewedScreens::File* ReviewedScreens::nearest(std::size_t number, double t_ms) {
  File* best = nullptr;
  for (File& f : files_)
    if (f.number == number && !f.matched && (!best || std::fabs(f.t_ms - t_ms) < std::fabs(best->t_ms - t_ms)))
      best = &f;
  return best;
}

void ReviewedScreens::screen(const Image& image, std::size_t index, const std::string& name) {
  ++screens_;
  std::size_t number = index;
  double t_ms = 0;
  parse_screen_name(name, number, t_ms);
  // Matching goes by index, not by the number parsed from the name; the name supplies just the
  // time.
  File* f = nearest(index, t_ms);
  if (!f) {
    problems_.push_back(name + ": a screen more than the reviewed set has (no " + name.substr(0, name.find('-')) +
                        "-*.png in it)");
    matches_.push_back({name + ".png", std::nullopt, Outcome::kNew});
    return;
  }
  // Marked before the picture is read, so an unreadable file is reported here and not again by
  // finish().
  f->matched = true;
  const std::size_t file_index = static_cast<std::size_t>(f - files_.data());
  const double tolerance = time_tolerance_ms(f->t_ms, tolerance_ms_);
  // A wrong time is a problem of its own and does not end the comparison: one screen can add a
  // second problem for its pixels.
  if (std::fabs(f->t_ms - t_ms) > tolerance)
    problems_.push_back(name + ": came at " + ms_text(t_ms) + ", the reviewed " + f->name + " at " +
                        ms_text(f->t_ms) + " (more than " + ms_text(tolerance) + " apart)");
  const auto reviewed = read_png((dir_ / f->name).string());
  if (!reviewed) {
    problems_.push_back((dir_ / f->name).string() + ": not a readable PNG");
    // Recorded as changed so that update() puts the run's picture in place of the unreadable file.
    matches_.push_back({name + ".png", file_index, Outcome::kChanged});
    return;
  }
  // The sizes are compared too because pixels is a flat list: 2x8 and 4x4 both hold 16 entries.
  if (reviewed->width == image.width && reviewed->height == image.height && reviewed->pixels == image.pixels) {
    matches_.push_back({name + ".png", file_index, f->name == name + ".png" ? Outcome::kSame : Outcome::kRenamed});
    return;
  }
  matches_.push_back({name + ".png", file_index, Outcome::kChanged});
  const PixelDiff d = diff_pictures(*reviewed, image);
  std::string text = name + ": " + std::to_string(d.changed) + " pixels differ from the reviewed " + f->name + " in (" +
                     std::to_string(d.x0) + "," + std::to_string(d.y0) + ")-(" + std::to_string(d.x1) + "," +
                     std::to_string(d.y1) + ")";
  if (reviewed->width != image.width || reviewed->height != image.height)
    text += ", size " + std::to_string(image.width) + "x" + std::to_string(image.height) + " against " +
            std::to_string(reviewed->width) + "x" + std::to_string(reviewed->height);
  if (write_diff_) text += "; diff: " + write_diff_(name, d.image);
  problems_.push_back(text);
}

// Call it after the last screen, since the wording depends on the final count. After 12 screens,
// numbered from 0, an unmatched file 11 lost its number to another file, while file 12 lies beyond
// the run.
void ReviewedScreens::finish() {
  for (const File& f : files_) {
    if (f.matched) continue;
    std::string text = (dir_ / f.name).string() + ": ";
    if (!f.number) text += "not a screen's name (NNN-<t>ms.png)";
    else if (*f.number < screens_) text += "no screen of the run matches it (another file has its number)";
    else text += "no screen of the run matches it (the run had " + std::to_string(screens_) + " screens)";
    problems_.push_back(text);
  }
}

std::string ReviewedScreens::update(const fs::path& run_screens, std::string& error) const {
  std::size_t written = 0, renamed = 0, removed = 0, same = 0;
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return error = dir_.string() + ": cannot create: " + ec.message(), "";
  // Adds the system's reason when ec holds one, and returns the empty string that tells the caller
  // to read error.
  const auto fail = [&](const std::string& what) {
    error = what + (ec ? ": " + ec.message() : std::string());
    return std::string();
  };
  // Removals first: a rename's new name may be a stale file's.
  std::vector<bool> kept(files_.size(), false);
  // A changed file is kept only if its name stays, as the copy below overwrites it. Under a new
  // name the old file has to go.
  for (const Match& m : matches_)
    if (m.file && (m.outcome != Outcome::kChanged || files_[*m.file].name == m.run_name)) kept[*m.file] = true;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (kept[i]) continue;
    // remove() returns false without an error for a file that is already gone; that counts as a
    // failure too.
    if (!fs::remove(dir_ / files_[i].name, ec) || ec) return fail((dir_ / files_[i].name).string() + ": cannot remove");
    // Only files no screen matched count as removed; a changed picture's old file is part of
    // "written".
    removed += !files_[i].matched;
  }
  for (const Match& m : matches_) {
    switch (m.outcome) {
      case Outcome::kSame: ++same; break;
      case Outcome::kRenamed:
        fs::rename(dir_ / files_[*m.file].name, dir_ / m.run_name, ec);
        if (ec) return fail((dir_ / m.run_name).string() + ": cannot rename");
        ++renamed;
        break;
      case Outcome::kChanged:
      case Outcome::kNew:
        // Copies from the run's directory, so its pictures must be on disk by now. Overwriting is
        // needed for changed files that kept their name.
        fs::copy_file(run_screens / m.run_name, dir_ / m.run_name, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail((dir_ / m.run_name).string() + ": cannot write");
        ++written;
        break;
    }
  }
  return std::to_string(written) + " written, " + std::to_string(renamed) + " renamed, " + std::to_string(removed) +
         " removed, " + std::to_string(same) + " unchanged";
}

}  // namespace vboard
