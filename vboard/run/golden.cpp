// The golden-image check: match screens by number, then compare pixels.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <map>
#include <string>

#include "golden.h"

#include "png_file.h"

namespace fs = std::filesystem;

namespace vboard {
namespace {

// Times may differ by this much (ms), or by this fraction of the time.
constexpr long kToleranceMs = 5;
// The larger of the two allowances applies: for a golden image at 600 ms the fraction gives only
// 3, so 5 holds, while one at 4000 ms allows 20.
constexpr double kToleranceFraction = 0.005;

struct ScreenFile {
  std::string name;
  long t_ms;
};

// Screens by number; scaled copies (name@Nx.png) repeat the 1:1 pictures.
std::map<int, ScreenFile> screens_in(const fs::path& dir) {
  std::map<int, ScreenFile> screens;
  // A missing folder counts as one without screens, so on the run's side every golden image is
  // then reported as missing.
  if (!fs::is_directory(dir)) return screens;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".png" || name.find('@') != std::string::npos) continue;
    const auto dash = name.find('-');
    if (dash == std::string::npos) continue;
    // A name such as 012-3400ms.png gives key 12 and time 3400, as atol stops at the first
    // non-digit; leading zeros do not affect the match.
    screens[std::atoi(name.substr(0, dash).c_str())] = {name, std::atol(name.c_str() + dash + 1)};
  }
  return screens;
}

// Builds a picture large enough for both images, and hands back through the reference parameters
// the number of changed pixels and the inclusive box around them.
Image diff_image(const Image& golden, const Image& run, int& changed, int& x0, int& y0, int& x1, int& y1) {
  const int w = std::max(golden.width, run.width), h = std::max(golden.height, run.height);
  Image out(w, h);
  changed = 0;
  // The box starts inside out, so the first changed pixel sets all four edges; the caller comes
  // here only after finding a difference.
  x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A pixel that just one image has counts as changed, and these tests also keep at() within
      // the bounds of each image.
      const bool in_g = x < golden.width && y < golden.height, in_r = x < run.width && y < run.height;
      const bool same = in_g && in_r && golden.at(x, y) == run.at(x, y);
      if (same) {
        const Rgb p = golden.at(x, y);
        // Maps 0..255 to 96..159, which fits a byte and keeps unchanged areas muted, so the pure
        // red stands out.
        out.at(x, y) = {static_cast<std::uint8_t>(p.r / 4 + 96), static_cast<std::uint8_t>(p.g / 4 + 96),
                        static_cast<std::uint8_t>(p.b / 4 + 96)};
      } else {
        out.at(x, y) = {255, 0, 0};
        ++changed;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
  return out;
}

}  // namespace

int compare_screens(const fs::path& run_dir, const fs::path& golden_dir, const fs::path& diff_dir, std::ostream& log,
                    bool any_time) {
  const auto run = screens_in(run_dir), golden = screens_in(golden_dir);
  int failures = 0;
  long largest_shift = 0;
  if (golden.empty()) {
    log << "no golden images in " << golden_dir << " (record them with `make golden`, review, commit)\n";
    // An empty golden set is a problem in itself; otherwise an empty run would end as all equal.
    return 1;
  }
  for (const auto& [n, g] : golden)
    if (!run.count(n)) {
      log << "MISSING   " << g.name << ": the run produced no screen " << n << "\n";
      ++failures;
    }
  for (const auto& [n, rs] : run) {
    const auto it = golden.find(n);
    if (it == golden.end()) {
      log << "NO GOLDEN " << rs.name << ": no reviewed image in " << golden_dir << "\n";
      ++failures;
      continue;
    }
    const ScreenFile& gs = it->second;
    const long dt = std::labs(rs.t_ms - gs.t_ms);
    largest_shift = std::max(largest_shift, dt);
    if (any_time) {
      // Matched by number alone.
    } else if (dt > std::max<long>(kToleranceMs, static_cast<long>(kToleranceFraction * static_cast<double>(gs.t_ms)))) {
      log << "MOVED     " << rs.name << ": golden " << gs.name << " was taken at another time\n";
      // The pixels are still compared after this, so one screen can add two problems.
      ++failures;
    } else if (dt != 0) {
      log << "note: " << rs.name << " matches golden " << gs.name << "\n";
    }
    const auto g = read_png((golden_dir / gs.name).string());
    const auto r = read_png((run_dir / rs.name).string());
    const std::string& name = rs.name;
    if (!g || !r) {
      log << "UNREADABLE " << name << "\n";
      ++failures;
      continue;
    }
    // Sizes are compared as well as pixels, since a 2x8 and a 4x4 picture can hold the same pixel
    // sequence.
    if (g->width == r->width && g->height == r->height && g->pixels == r->pixels) continue;
    int changed, x0, y0, x1, y1;
    const Image d = diff_image(*g, *r, changed, x0, y0, x1, y1);
    fs::create_directories(diff_dir);
    const fs::path diff = diff_dir / (fs::path(name).stem().string() + "-diff.png");
    write_png(diff.string(), d);
    log << "DIFFERS   " << name << ": " << changed << " pixels in (" << x0 << "," << y0 << ")-(" << x1 << ","
              << y1 << ")";
    if (g->width != r->width || g->height != r->height)
      log << ", size " << r->width << "x" << r->height << " vs golden " << g->width << "x" << g->height;
    log << "; diff: " << diff.string() << "\n";
    ++failures;
  }
  log << run.size() << " screens compared with " << golden_dir.string() << ": "
      << (failures ? std::to_string(failures) + " problems" : std::string("all equal"));
  if (any_time) log << "; largest time shift " << largest_shift << " ms";
  log << "\n";
  return failures;
}

}  // namespace vboard
