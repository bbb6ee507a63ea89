// Compares the screens of a run with the reviewed golden images (see golden.h).
//   vboard_golden_compare [--any-time] RUN_SCREENS_DIR GOLDEN_DIR DIFF_DIR
// --any-time matches the screens of two runs by number only (the other
// backend's run of the same show), reporting the largest time shift.
#include <iostream>
#include <string_view>

#include "golden.h"

int main(int argc, char** argv) {
  const bool any_time = argc > 1 && std::string_view(argv[1]) == "--any-time";
  if (argc != 4 + any_time) {
    std::cerr << "usage: vboard_golden_compare [--any-time] RUN_SCREENS_DIR GOLDEN_DIR DIFF_DIR\n";
    return 2;
  }
  char** a = argv + 1 + any_time;
  return vboard::compare_screens(a[0], a[1], a[2], std::cerr, any_time) == 0 ? 0 : 1;
}
