// The imgconv program run as a user runs it, on small hand-made pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>
#include <png.h>

#include "image_io.h"
#include "pixels.h"
#include "text_pattern.h"

namespace {

namespace fs = std::filesystem;
using imgconv::Rgb;
using imgconv::RgbImage;

// Each test works in a scratch directory of its own: it puts its pictures there, calls run() to
// start the real program through the shell, then reads the generated files back with slurp().
// TearDown also runs after a failed ASSERT, so failures leave no directory behind.
class ImgconvTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // One directory per test and process, so tests may run in parallel.
    dir_ = fs::temp_directory_path() /
           ("imgconv_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(getpid()));
    // Process ids are reused, so a killed run may have left a directory of the same name. An old
    // out.cpp in it would break the tests that expect no output.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the program's exit status as the shell passes it on, or -1 if the shell itself did not
  // exit normally. The arguments reach the shell unquoted, so they must hold no spaces or shell
  // characters. Each call overwrites the stdout and stderr files: slurp("stderr") shows the latest
  // run.
  int run(const std::string& args) {
    const std::string command = std::string(IMGCONV_PATH) + " " + args + " >" + (dir_ / "stdout").string() +
                                " 2>" + (dir_ / "stderr").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A file that cannot be opened gives an empty string, so a missing output shows up as a failed
  // content check in the caller, not as an error here.
  std::string slurp(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// The tables defined in a generated file, name -> bytes.
std::map<std::string, std::vector<int>> tables_in(const std::string& source) {
  std::map<std::string, std::vector<int>> tables;
  // Group 1 is the name, group 2 the declared length, group 3 the body up to the first closing
  // brace, which may span many lines.
  const text_pattern::Pattern table(R"(unsigned char ([A-Za-z0-9_]+)\[([0-9]+)\] = \{([^}]*)\};)",
                                    text_pattern::Lines::Across);
  // Matches upper-case digits followed by a comma. A byte written in another style is skipped
  // here, and the length check below then fails.
  const text_pattern::Pattern hex("0x([0-9A-F]{2}),");
  for (const auto& t : table.all(source)) {
    std::vector<int> bytes;
    for (const auto& b : hex.all(t[3])) bytes.push_back(std::stoi(b[1], nullptr, 16));
    // Compares the bytes found with the length in the brackets, so callers can trust the size of
    // the vector they get.
    EXPECT_EQ(bytes.size(), std::stoul(t[2])) << t[1];
    tables[t[1]] = bytes;
  }
  return tables;
}

// 3x2: blue, red, white / green, black, a colour of distinct bytes.
RgbImage hand_made() {
  // Blue, red and green have different high and low bytes, so a swapped byte order shows; black
  // and white alone would hide it.
  RgbImage image(3, 2);
  image.at(0, 0) = {0, 0, 255};
  image.at(1, 0) = {255, 0, 0};
  image.at(2, 0) = {255, 255, 255};
  image.at(1, 1) = {0, 0, 0};
  image.at(0, 1) = {0, 255, 0};
  // 16 * 31 / 255 = 1.9, 72 * 63 / 255 = 17.8 and 104 * 31 / 255 = 12.6 round to levels 2, 18 and
  // 13, and 2 << 11 | 18 << 5 | 13 is 0x124D.
  image.at(2, 1) = {0x10, 0x48, 0x68};  // 0x124D after rounding
  return image;
}

void write_jpeg(const std::string& path, int width, int height, Rgb colour) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // The error handler must be in place before jpeg_create_compress, which may already report
  // through it. The standard handler ends the process on a fatal error, so such a failure stops
  // the whole test program.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  FILE* out = std::fopen(path.c_str(), "wb");
  // Leaves this helper only; the calling test carries on and fails later, when the tool finds no
  // picture.
  ASSERT_NE(out, nullptr);
  jpeg_stdio_dest(&info, out);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it is set first; the quality comes after because the
  // defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), {colour.r, colour.g, colour.b});
  // jpeg_write_scanlines advances next_scanline, which ends the loop. The same row buffer serves
  // for each line because the picture has one colour.
  while (info.next_scanline < info.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  // Finishing still writes buffered data to the file, so fclose has to come after it.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(out);
}

TEST_F(ImgconvTool, WritesBothByteOrdersOfAHandMadePng) {
  imgconv::write_png(path("in.png"), hand_made());
  // Six pixels of two bytes make the 12 bytes of the table. They follow row by row: blue 001F, red
  // F800, white FFFF, then green 07E0, black 0000 and 124D.
  ASSERT_EQ(run("--byte-order high --include pic.h --section CONST_TABLE -o " + path("high.cpp") + " --preview " +
                path("high.png") + " hi=" + path("in.png")), 0) << slurp("stderr");
  ASSERT_EQ(run("--byte-order low -o " + path("low.cpp") + " lo=" + path("in.png")), 0) << slurp("stderr");

  const std::string high = slurp("high.cpp");
  EXPECT_EQ(tables_in(high)["hi"], (std::vector<int>{0x00, 0x1F, 0xF8, 0x00, 0xFF, 0xFF, 0x07, 0xE0, 0x00, 0x00, 0x12, 0x4D}));
  EXPECT_EQ(tables_in(slurp("low.cpp"))["lo"], (std::vector<int>{0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xE0, 0x07, 0x00, 0x00, 0x4D, 0x12}));
  EXPECT_NE(high.find("#include \"pic.h\""), std::string::npos);
  EXPECT_NE(high.find("extern \"C\" {"), std::string::npos);
  EXPECT_NE(high.find("CONST_TABLE extern const unsigned char hi[12] = {"), std::string::npos);
  EXPECT_NE(high.find("static_assert(sizeof(hi) == 12"), std::string::npos);
  // The file names the tool and the input, without the directory it came from.
  EXPECT_NE(high.find("imgconv"), std::string::npos);
  EXPECT_NE(high.find("hi=in.png"), std::string::npos);
  // A scratch path in the output would make the generated file depend on where the tool was run.
  EXPECT_EQ(high.find(dir_.string()), std::string::npos);

  // The preview shows what the panel will show: the table's colours.
  const RgbImage preview = imgconv::load_image(path("high.png"));
  ASSERT_EQ(preview.width(), 3);
  ASSERT_EQ(preview.height(), 2);
  EXPECT_EQ(preview.at(0, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(preview.at(2, 1), imgconv::rgb565_to_rgb(0x124D));
}

TEST_F(ImgconvTool, WritesPagedBitmapsAsWritableHeaderData) {
  // 2x16: the left column lit on rows 0 and 9, the right column on row 15.
  RgbImage art(2, 16);
  // Two pages of two columns give four bytes. Row 0 is bit 0 of page 0 (0x01), row 9 is bit 1 of
  // page 1 (0x02), and row 15 in the right column is bit 7 of page 1 (0x80).
  art.at(0, 0) = art.at(0, 9) = art.at(1, 15) = {255, 255, 255};
  imgconv::write_png(path("art.png"), art);
  ASSERT_EQ(run("--format mono --ram --header --include bmp.h -o " + path("bmp.h") + " A=" + path("art.png") +
                " B=" + path("art.png")), 0) << slurp("stderr");
  const std::string header = slurp("bmp.h");
  EXPECT_NE(header.find("#pragma once"), std::string::npos);
  // The newline in front proves that no const or extern precedes the type, so the table stays
  // writable.
  EXPECT_NE(header.find("\nunsigned char A[4] = {"), std::string::npos);
  const auto tables = tables_in(header);
  EXPECT_EQ(tables.at("A"), (std::vector<int>{0x01, 0x00, 0x02, 0x80}));
  EXPECT_EQ(tables.at("B"), tables.at("A"));
}

TEST_F(ImgconvTool, ReadsJpegAndResizes) {
  write_jpeg(path("in.jpg"), 64, 32, Rgb{0, 0, 255});
  ASSERT_EQ(run("--size 4x4 --fit cover --byte-order low -o " + path("j.cpp") + " j=" + path("in.jpg")), 0)
      << slurp("stderr");
  const auto bytes = tables_in(slurp("j.cpp"))["j"];
  ASSERT_EQ(bytes.size(), 32u);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // Pure blue survives JPEG at full quality within a level or so.
    const int value = bytes[i] | bytes[i + 1] << 8;
    // The top five bits are red and the low five blue. Pure blue is 0x001F, so one level of JPEG
    // loss is allowed on either side; green is not checked.
    EXPECT_LE(value >> 11, 1);
    EXPECT_GE(value & 31, 30);
  }
}

// 2x1 RGBA: opaque green, then red at about half opacity.
void write_rgba_png(const std::string& path) {
  // The colours are stored unblended next to their alpha, so the blending is left to the tool. A
  // row stride of 0 lets libpng derive it from the width.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = 2;
  png.height = 1;
  png.format = PNG_FORMAT_RGBA;
  const std::uint8_t pixels[] = {0, 255, 0, 255, 255, 0, 0, 128};
  ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, pixels, 0, nullptr));
}

TEST_F(ImgconvTool, CropsAndBlendsTransparencyOverTheBackground) {
  write_rgba_png(path("alpha.png"));
  // Without --byte-order the high byte comes first. In the second pixel, red 128 * 31 / 255 = 15.6
  // rounds to 16 and blue 127 * 31 / 255 = 15.4 rounds to 15, which gives the bytes 0x80, 0x0F.
  ASSERT_EQ(run("--background 0000FF -o " + path("a.cpp") + " a=" + path("alpha.png")), 0) << slurp("stderr");
  // Red at 128/255 over blue: (128, 0, 127) -> 0x8010.
  EXPECT_EQ(tables_in(slurp("a.cpp"))["a"], (std::vector<int>{0x07, 0xE0, 0x80, 0x0F}));

  imgconv::write_png(path("in.png"), hand_made());
  // The crop is x, y, width, height: columns 1 and 2 of both rows, so red lies top left and the
  // 0x124D colour bottom right. Enlarging blends the pixels in between, so the checks stay with
  // the first and the last of the 16 pixels.
  ASSERT_EQ(run("--crop 1,0,2,2 --size 4x4 --byte-order high -o " + path("c.cpp") + " c=" + path("in.png")), 0)
      << slurp("stderr");
  const auto cropped = tables_in(slurp("c.cpp"))["c"];
  ASSERT_EQ(cropped.size(), 32u);
  EXPECT_EQ((std::vector<int>{cropped[0], cropped[1]}), (std::vector<int>{0xF8, 0x00}));      // red, top left
  EXPECT_EQ((std::vector<int>{cropped[30], cropped[31]}), (std::vector<int>{0x12, 0x4D}));    // bottom right
}

TEST_F(ImgconvTool, RefusesBadInputAndLeavesNoOutput) {
  imgconv::write_png(path("in.png"), hand_made());
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // tool starts.
  std::ofstream(path("text.png")) << "not a picture";
  const std::string out = " -o " + path("out.cpp");
  const std::vector<std::string> bad = {
      out + " 1x=" + path("in.png"),           // name is no identifier
      out + " x=" + path("missing.png"),       // no such file
      out + " x=" + path("text.png"),          // not a picture
      " x=" + path("in.png"),                  // no output
      out,                                     // no input
      out + " --size 0x4 x=" + path("in.png"), // empty size
      out + " --byte-order middle x=" + path("in.png"),
      out + " --crop 10,10,5,5 x=" + path("in.png"),  // crop outside the picture
      out + " --preview " + path("no/such/dir/p.png") + " x=" + path("in.png"),
  };
  // The cases share one directory, so a file left by one of them makes the following checks fail
  // too. In the preview case the table itself could be written, yet a preview that cannot be saved
  // must leave no table either.
  for (const std::string& args : bad) {
    EXPECT_NE(run(args), 0) << args;
    EXPECT_FALSE(fs::exists(path("out.cpp"))) << args;
    EXPECT_FALSE(fs::exists(path("out.cpp.tmp"))) << args;
  }
  EXPECT_EQ(run("--help"), 0);
  EXPECT_NE(slurp("stdout").find("--byte-order"), std::string::npos);
}

TEST_F(ImgconvTool, SameInputGivesTheSameFiles) {
  imgconv::write_png(path("in.png"), hand_made());
  // Both runs write a file called t.cpp and differ only in the directory, so the comparison also
  // fails if the output path gets into the source.
  for (const char* name : {"a", "b"}) {
    fs::create_directories(dir_ / name);
    ASSERT_EQ(run("--dither fs --size 7x5 -o " + path(std::string(name) + "/t.cpp") + " --preview " +
                  path(std::string(name) + "/t.png") + " t=" + path("in.png")), 0);
  }
  EXPECT_EQ(slurp("a/t.cpp"), slurp("b/t.cpp"));
  EXPECT_EQ(imgconv::read_file(path("a/t.png")), imgconv::read_file(path("b/t.png")));
}

}  // namespace
