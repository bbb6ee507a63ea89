// Compares the screens of a run with the reviewed golden images.
//   vboard_golden_compare RUN_SCREENS_DIR GOLDEN_DIR DIFF_DIR
// Every golden image must have been produced again, and every screen of the
// run must have a golden image, pixel for pixel. On a mismatch a diff image
// (changed pixels in red over the dimmed golden image) goes to DIFF_DIR.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "png_file.h"

namespace fs = std::filesystem;
using vboard::Image;

namespace {

std::set<std::string> screens_in(const fs::path& dir) {
  std::set<std::string> names;
  if (!fs::is_directory(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // Scaled copies repeat the 1:1 pictures.
    if (e.path().extension() == ".png" && name.find('@') == std::string::npos) names.insert(name);
  }
  return names;
}

Image diff_image(const Image& golden, const Image& run, int& changed, int& x0, int& y0, int& x1, int& y1) {
  const int w = std::max(golden.width, run.width), h = std::max(golden.height, run.height);
  Image out(w, h);
  changed = 0;
  x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool in_g = x < golden.width && y < golden.height, in_r = x < run.width && y < run.height;
      const bool same = in_g && in_r && golden.at(x, y) == run.at(x, y);
      if (same) {
        const vboard::Rgb p = golden.at(x, y);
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

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: vboard_golden_compare RUN_SCREENS_DIR GOLDEN_DIR DIFF_DIR\n";
    return 2;
  }
  const fs::path run_dir = argv[1], golden_dir = argv[2], diff_dir = argv[3];
  const auto run = screens_in(run_dir), golden = screens_in(golden_dir);
  int failures = 0;
  if (golden.empty()) {
    std::cerr << "no golden images in " << golden_dir << " (record them with `make golden`, review, commit)\n";
    return 1;
  }
  for (const auto& name : golden)
    if (!run.count(name)) {
      std::cerr << "MISSING   " << name << ": the run produced no such screen\n";
      ++failures;
    }
  for (const auto& name : run) {
    if (!golden.count(name)) {
      std::cerr << "NO GOLDEN " << name << ": no reviewed image in " << golden_dir << "\n";
      ++failures;
      continue;
    }
    const auto g = vboard::read_png((golden_dir / name).string());
    const auto r = vboard::read_png((run_dir / name).string());
    if (!g || !r) {
      std::cerr << "UNREADABLE " << name << "\n";
      ++failures;
      continue;
    }
    if (g->width == r->width && g->height == r->height && g->pixels == r->pixels) continue;
    int changed, x0, y0, x1, y1;
    const Image d = diff_image(*g, *r, changed, x0, y0, x1, y1);
    fs::create_directories(diff_dir);
    const fs::path diff = diff_dir / (fs::path(name).stem().string() + "-diff.png");
    vboard::write_png(diff.string(), d);
    std::cerr << "DIFFERS   " << name << ": " << changed << " pixels in (" << x0 << "," << y0 << ")-(" << x1 << ","
              << y1 << ")";
    if (g->width != r->width || g->height != r->height)
      std::cerr << ", size " << r->width << "x" << r->height << " vs golden " << g->width << "x" << g->height;
    std::cerr << "; diff: " << diff.string() << "\n";
    ++failures;
  }
  std::cout << run.size() << " screens compared with " << golden_dir.string() << ": "
            << (failures ? std::to_string(failures) + " problems" : std::string("all equal")) << "\n";
  return failures ? 1 : 0;
}
