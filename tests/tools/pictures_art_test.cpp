// The committed pictures are what the generator draws: nobody edits them by
// hand, and a changed scene is committed with its pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

#include "image_io.h"

namespace {

namespace fs = std::filesystem;

TEST(Artwork, CommittedPicturesMatchTheGenerator) {
  // A directory of this process, so that two builds may test at once.
  const fs::path out = fs::temp_directory_path() / ("pictures_art_test_" + std::to_string(getpid()));
  fs::remove_all(out);
  ASSERT_EQ(std::system((std::string(ARTGEN_PATH) + " " + out.string()).c_str()), 0);
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), out);
    const fs::path committed = fs::path(ASSETS_DIR) / relative;
    ASSERT_TRUE(fs::exists(committed)) << relative << " is drawn but not committed";
    const imgconv::RgbImage drawn = imgconv::load_image(entry.path());
    const imgconv::RgbImage stored = imgconv::load_image(committed);
    ASSERT_EQ(drawn.width(), stored.width()) << relative;
    ASSERT_EQ(drawn.height(), stored.height()) << relative;
    EXPECT_TRUE(drawn.pixels() == stored.pixels()) << relative << " differs from what artgen draws";
    ++compared;
  }
  EXPECT_EQ(compared, 12);
  fs::remove_all(out);
}

}  // namespace
