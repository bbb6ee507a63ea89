// Compares the screens of a run with the reviewed golden images (see golden.h).
//   vboard_golden_compare RUN_SCREENS_DIR GOLDEN_DIR DIFF_DIR
#include <iostream>

#include "golden.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: vboard_golden_compare RUN_SCREENS_DIR GOLDEN_DIR DIFF_DIR\n";
    return 2;
  }
  return vboard::compare_screens(argv[1], argv[2], argv[3], std::cerr) == 0 ? 0 : 1;
}
