// artgen: draws the project's own pictures into PNG files. The committed
// files in assets/ are its output; run it again after changing a scene
// (the build's "assets_regenerate" target does) and commit the result.
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "image_io.h"
#include "scenes.h"

namespace {

// Holding a function instead of an image lets --list print the names without drawing anything; the
// path is relative to the output directory.
struct Picture {
  const char* file;
  std::function<imgconv::RgbImage()> draw;
};

std::vector<Picture> pictures() {
  using art::render;
  // The colour scenes are functions of one position, so each lambda adds the size and runs them
  // through render; the mono_ functions already return whole images and are stored as they are.
  return {
      {"colour/quillon_sunset.png", [] { return render(240, 320, art::quillon); }},
      {"small/qq_sun_icon.png", [] { return render(40, 40, art::icon_sun); }},
      {"small/xhr128_hills.png", [] { return render(128, 128, art::hills); }},
      {"small/xnh128_colour_wheel.png", [] { return render(128, 128, art::wheel); }},
      {"small/atm128_planet.png", [] { return render(128, 128, art::planet); }},
      {"small/123_lighthouse.png", [] { return render(128, 160, art::lighthouse); }},
      {"oled/bmp1_logo.png", art::mono_logo},
      {"oled/bmp2_landscape.png", art::mono_landscape},
      {"oled/bmp3_patterns.png", art::mono_patterns},
      {"oled/bmp4_string_art.png", art::mono_string_art},
      {"oled/bmp5_solids.png", art::mono_solids},
      {"oled/bmp6_sunburst.png", art::mono_sunburst},
  };
}

}  // namespace

int main(int argc, char** argv) {
  // argv[1] is read only when exactly one argument was given.
  const std::string arg = argc == 2 ? argv[1] : "";
  if (argc != 2 || arg == "-h" || arg == "--help") {
    std::cout << "usage: artgen OUTPUT_DIR\n"
                 "Draws the project's pictures (colour/, small/, oled/) into OUTPUT_DIR as PNG files.\n"
                 "       artgen --list   prints the files it writes\n";
    // Asking for help succeeds with 0, while a wrong number of arguments gives 2.
    return argc == 2 ? 0 : 2;
  }
  if (arg == "--list") {
    for (const Picture& p : pictures()) std::cout << p.file << "\n";
    return 0;
  }
  try {
    for (const Picture& p : pictures()) {
      const std::filesystem::path path = std::filesystem::path(arg) / p.file;
      // The subdirectory must exist before the file is written; one that is already there is no
      // error.
      std::filesystem::create_directories(path.parent_path());
      imgconv::write_png(path, p.draw());
    }
  } catch (const std::exception& e) {
    // An exception ends the run at the first failing picture, leaving those already written in
    // place.
    std::cerr << "artgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
