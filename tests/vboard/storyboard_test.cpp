// The storyboard's sheets and labels: every sheet within its bounds whatever
// the glass and the number of screens, the screens on it pixel for pixel at
// the scale chosen, and labels in a font tall enough to read; and the
// thread the pictures are written by.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include <filesystem>

#include "label_font.h"
#include "picture_writer.h"
#include "png_file.h"
#include "screens.h"

using namespace vboard;

namespace {

// Rows of a picture that hold any pixel unlike the background.
int inked_rows(const Image& img, Rgb background) {
  int first = img.height, last = -1;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (img.at(x, y) != background) {
        first = std::min(first, y);
        last = std::max(last, y);
      }
  return last < first ? 0 : last - first + 1;
}

TEST(Storyboard, SheetsStayWithinBoundsWithOneScaleForTheRun) {
  struct Case {
    int w, h, readable;
  };
  // The glasses of the shows, and one wider than a sheet's bound at 1:1.
  const Case glasses[] = {{240, 320, 1}, {240, 240, 1}, {128, 128, 4}, {128, 160, 4}, {128, 64, 4}, {2000, 40, 1}};
  for (const Case& g : glasses) {
    const SheetLayout full = sheet_layout(g.w, g.h, kScreensPerSheet, g.readable);
    ASSERT_GE(full.capacity, 1u);
    ASSERT_LE(full.capacity, kScreensPerSheet);
    for (std::size_t n = 1; n <= full.capacity; ++n) {
      SCOPED_TRACE(std::to_string(g.w) + "x" + std::to_string(g.h) + ", " + std::to_string(n) + " screens");
      const SheetLayout l = sheet_layout(g.w, g.h, n, g.readable);
      EXPECT_GE(static_cast<std::size_t>(l.cols * l.rows), n);
      EXPECT_EQ(l.scale, full.scale);  // a short last sheet looks like the others
      if (g.w <= kSheetMaxWidth) {
        EXPECT_LE(l.width, kSheetMaxWidth);
        EXPECT_LE(l.height, kSheetMaxHeight);
      }
    }
  }
  // A pass of the small panels' shows (25 and 29 screens) and of the OLEDs'
  // is one sheet, above 1:1.
  for (const auto& [w, h, screens] : {std::tuple{128, 128, 25u}, {128, 160, 29u}, {128, 64, 9u}}) {
    const SheetLayout l = sheet_layout(w, h, screens, 4);
    EXPECT_GE(l.capacity, screens) << w << "x" << h;
    EXPECT_GE(l.scale, 2) << w << "x" << h;
  }
}

TEST(Storyboard, ScreensAppearPixelForPixelAtTheSheetsScale) {
  std::vector<Screen> screens;
  for (int i = 0; i < 5; ++i) {
    Image img(16, 8, Rgb{0, 0, 0});
    img.at(i, 0) = Rgb{255, 0, 0};
    img.at(15, 7) = Rgb{0, static_cast<std::uint8_t>(50 * i), 255};
    screens.push_back({static_cast<Ticks>(i) * 100 * kTicksPerMs, img});
  }
  const SheetLayout l = sheet_layout(16, 8, screens.size(), 3);
  ASSERT_EQ(l.scale, 3);
  const Image sheet = storyboard(screens, 3);
  ASSERT_EQ(sheet.width, l.width);
  ASSERT_EQ(sheet.height, l.height);
  // Cell i's top-left corner: find screen i's red pixel scaled.
  const int margin = (l.width - l.cols * l.cell_w) / (l.cols + 1);
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const int cx = margin + static_cast<int>(i % l.cols) * (l.cell_w + margin);
    const int cy = margin + static_cast<int>(i / l.cols) * ((l.height - margin) / l.rows);
    for (int y = 0; y < 8 * 3; ++y)
      for (int x = 0; x < 16 * 3; ++x)
        ASSERT_EQ(sheet.at(cx + x, cy + y), screens[i].image.at(x / 3, y / 3)) << "screen " << i << " at " << x << "," << y;
  }
}

// Sheets drawn a screen at a time on the writer's thread are the sheets
// storyboard() draws from the same screens: fewer screens than a row
// holds, one row, a row and one, a full sheet, and a sheet and a few.
TEST(Storyboard, SheetsDrawnAsTheScreensComeAreTheWholeSheets) {
  const SheetLayout full = sheet_layout(16, 8, kScreensPerSheet, 3);
  ASSERT_LT(static_cast<std::size_t>(full.cols) + 1, full.capacity);
  std::vector<Screen> screens;
  for (std::size_t i = 0; i < full.capacity + 3; ++i) {
    Image img(16, 8, Rgb{static_cast<std::uint8_t>(i * 9), 0, 0});
    img.at(static_cast<int>(i % 16), static_cast<int>(i % 8)) = Rgb{255, 255, static_cast<std::uint8_t>(i)};
    screens.push_back({static_cast<Ticks>(i) * 70 * kTicksPerMs, img});
  }
  const std::size_t counts[] = {1, 2, static_cast<std::size_t>(full.cols), static_cast<std::size_t>(full.cols) + 1,
                                full.capacity, full.capacity + 3};
  for (const std::size_t n : counts) {
    std::vector<std::pair<std::size_t, Image>> sheets;  // written on the writer's thread, in order
    {
      PictureWriter writer;
      StoryboardPager pager(
          3,
          [&sheets](std::size_t sheet) -> StoryboardPager::Writer {
            return [&sheets, sheet](const Image& img) {
              sheets.emplace_back(sheet, img);
              return std::string();
            };
          },
          [&writer](StoryboardPager::Task task) { writer.run(std::move(task)); });
      for (std::size_t i = 0; i < n; ++i) pager.add(screens[i]);
      pager.finish();
      EXPECT_TRUE(writer.finish().empty());
      EXPECT_EQ(pager.sheets(), (n + full.capacity - 1) / full.capacity);
    }
    ASSERT_EQ(sheets.size(), (n + full.capacity - 1) / full.capacity) << n << " screens";
    for (std::size_t k = 0; k < sheets.size(); ++k) {
      const std::size_t from = k * full.capacity, to = std::min(n, from + full.capacity);
      const Image whole = storyboard({screens.begin() + static_cast<std::ptrdiff_t>(from),
                                      screens.begin() + static_cast<std::ptrdiff_t>(to)},
                                     3, from);
      EXPECT_EQ(sheets[k].first, k);
      EXPECT_EQ(sheets[k].second.width, whole.width) << n << " screens, sheet " << k;
      EXPECT_EQ(sheets[k].second.height, whole.height) << n << " screens, sheet " << k;
      EXPECT_TRUE(sheets[k].second.pixels == whole.pixels) << n << " screens, sheet " << k;
    }
  }
}

TEST(Storyboard, LabelsAreSetInAReadableFont) {
  constexpr Rgb kBg{40, 40, 44};
  Image digits(200, 40, kBg);
  draw_label(digits, 2, 2, "0123456789", Rgb{230, 230, 230});
  // Digits stand at least 11 pixels tall, with anti-aliased edges (grey
  // levels between the two colours): an outline font, not a pixel font.
  EXPECT_GE(inked_rows(digits, kBg), 11);
  bool grey = false;
  for (const Rgb& p : digits.pixels) grey = grey || (p.r > 60 && p.r < 200);
  EXPECT_TRUE(grey);
  // "ms" is the lower-case word: its "s" is lower than an upper-case "S".
  Image lower(60, 40, kBg), upper(60, 40, kBg);
  draw_label(lower, 2, 2, "s", Rgb{230, 230, 230});
  draw_label(upper, 2, 2, "S", Rgb{230, 230, 230});
  EXPECT_LT(inked_rows(lower, kBg), inked_rows(upper, kBg));
  EXPECT_GT(label_width("000  12345 ms"), 60);
}

// Pictures handed to the writer thread: each written (scaled when asked)
// by the time finish() returns, and a failure reported with its path and
// reason while the others are still written.
TEST(PictureWriter, WritesEveryPictureAndReportsFailures) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vboard-writer-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Image img(3, 2, Rgb{1, 2, 3});
  img.at(2, 1) = Rgb{200, 100, 50};
  std::vector<std::string> failures;
  {
    PictureWriter writer;
    for (int i = 0; i < 20; ++i) writer.write((dir / (std::to_string(i) + ".png")).string(), img, 1 + i % 3);
    writer.write((dir / "missing" / "x.png").string(), img);
    failures = writer.finish();
    for (int i = 0; i < 20; ++i) {
      const auto back = read_png((dir / (std::to_string(i) + ".png")).string());
      ASSERT_TRUE(back) << i;
      const Image want = scale_image(img, 1 + i % 3);
      EXPECT_EQ(back->width, want.width);
      EXPECT_EQ(back->pixels, want.pixels) << i;
    }
  }
  fs::remove_all(dir);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("missing/x.png: cannot create: No such file or directory"), std::string::npos) << failures[0];
}

}  // namespace
