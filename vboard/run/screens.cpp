#include "screens.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "label_font.h"
#include "png_file.h"

namespace vboard {

void ScreenCapture::activity(Ticks t) {
  last_activity_ = t;
  active_ = true;
  if (!timer_armed_) {
    timer_armed_ = true;
    board_.watch(t + kQuietTime, [this] { check(); });
  }
}

void ScreenCapture::check() {
  timer_armed_ = false;
  const Ticks due = last_activity_ + kQuietTime;
  if (board_.now() < due) {
    timer_armed_ = true;
    board_.watch(due, [this] { check(); });
    return;
  }
  // An observer's timer runs at the first access at or after its time,
  // which a busy wait may have moved over: the screen is the glass as it
  // was at the end of the quiet time (nothing reached it since).
  if (active_) capture(due);
}

void ScreenCapture::capture(Ticks t) {
  active_ = false;
  if (!glass_) return;
  glass_->render(scratch_);
  if (!take_next_ && have_last_ && last_.image.pixels == scratch_.pixels && last_.image.width == scratch_.width)
    return;  // nothing a viewer would see changed
  take_next_ = false;
  // The last picture's buffer becomes the next scratch one.
  Image img = std::exchange(scratch_, std::move(last_.image));
  keep(t, std::move(img));
}

void ScreenCapture::power_on(Ticks epoch) {
  epoch_ = epoch;
  active_ = false;
  timer_armed_ = false;
  take_next_ = true;
}

void ScreenCapture::keep(Ticks t, Image img) {
  last_ = {epoch_ + t, std::move(img)};
  have_last_ = true;
  if (sink_) sink_(last_, count_);
  ++count_;
}

void ScreenCapture::finish() {
  if (!glass_) return;
  glass_->render(scratch_);
  if (!have_last_ || last_.image.pixels != scratch_.pixels) keep(board_.now(), std::move(scratch_));
  active_ = false;
}

std::string screen_name(std::size_t n, Ticks t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%03zu-%llums", n, static_cast<unsigned long long>(t / kTicksPerMs));
  return buf;
}

namespace {
constexpr int kSheetMargin = 12, kLabelGap = 4;
int label_band() { return kLabelGap + label_line_height() + kLabelGap; }
int cell_width(int glass_w, int scale) { return std::max(glass_w * scale, label_width("000  000000 ms")); }
int fitting(int room, int step) { return std::max(1, (room - kSheetMargin) / step); }
}  // namespace

SheetLayout sheet_layout(int glass_w, int glass_h, std::size_t n, int max_scale) {
  SheetLayout l;
  for (int s = std::max(1, max_scale); s >= 1; --s) {
    l.scale = s;
    l.cell_w = cell_width(glass_w, s);
    l.cell_h = glass_h * s;
    l.cols = fitting(kSheetMaxWidth, l.cell_w + kSheetMargin);
    const int rows = fitting(kSheetMaxHeight, l.cell_h + label_band() + kSheetMargin);
    l.capacity = std::min<std::size_t>(kScreensPerSheet, static_cast<std::size_t>(l.cols) * static_cast<std::size_t>(rows));
    if (l.capacity >= kMinScreensPerSheet) break;
  }
  n = std::max<std::size_t>(n, 1);  // the pager hands over at most `capacity`
  l.cols = std::min(l.cols, static_cast<int>(n));
  l.rows = static_cast<int>((n + static_cast<std::size_t>(l.cols) - 1) / static_cast<std::size_t>(l.cols));
  l.width = kSheetMargin + l.cols * (l.cell_w + kSheetMargin);
  l.height = kSheetMargin + l.rows * (l.cell_h + label_band() + kSheetMargin);
  return l;
}

namespace {
constexpr Rgb kBackground{40, 40, 44}, kText{230, 230, 230};

// Rows of background from the sheet's height to `height` (the sheet being
// copies of one background row: a copy per row is a block move; filling
// pixel by pixel was most of the composing).
void grow_sheet(Image& sheet, int width, int height) {
  if (sheet.height >= height) return;
  sheet.width = width;
  const std::vector<Rgb> background(static_cast<std::size_t>(width), kBackground);
  for (int y = sheet.height; y < height; ++y) sheet.pixels.insert(sheet.pixels.end(), background.begin(), background.end());
  sheet.height = height;
}

int sheet_height(const SheetLayout& l, std::size_t screens) {
  const std::size_t cols = static_cast<std::size_t>(l.cols);
  const int rows = static_cast<int>((screens + cols - 1) / cols);
  return kSheetMargin + rows * (l.cell_h + label_band() + kSheetMargin);
}

// Screen `i` of a sheet laid out as `l`, with its label beneath.
void draw_cell(Image& sheet, const SheetLayout& l, std::size_t i, const Image& img, std::size_t index, Ticks t) {
  const int cx = kSheetMargin + static_cast<int>(i % static_cast<std::size_t>(l.cols)) * (l.cell_w + kSheetMargin);
  const int cy = kSheetMargin + static_cast<int>(i / static_cast<std::size_t>(l.cols)) * (l.cell_h + label_band() + kSheetMargin);
  const int w = std::min(img.width, l.cell_w / l.scale), h = std::min(img.height, l.cell_h / l.scale);
  if (l.scale == 1) {
    for (int y = 0; y < h; ++y) std::copy_n(&img.at(0, y), w, &sheet.at(cx, cy + y));
  } else {
    // Each glass row scaled once, then copied to the sheet's rows it covers.
    std::vector<Rgb> row(static_cast<std::size_t>(w * l.scale));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) std::fill_n(row.begin() + x * l.scale, l.scale, img.at(x, y));
      for (int dy = 0; dy < l.scale; ++dy) std::copy(row.begin(), row.end(), &sheet.at(cx, cy + y * l.scale + dy));
    }
  }
  char label[48];
  std::snprintf(label, sizeof label, "%03zu  %llu ms", index, static_cast<unsigned long long>(t / kTicksPerMs));
  draw_label(sheet, cx, cy + l.cell_h + kLabelGap, label, kText);
}
}  // namespace

Image storyboard(const std::vector<Screen>& screens, int max_scale, std::size_t first_index) {
  if (screens.empty()) return Image(1, 1, kBackground);
  int glass_w = 0, glass_h = 0;
  for (const Screen& s : screens) {
    glass_w = std::max(glass_w, s.image.width);
    glass_h = std::max(glass_h, s.image.height);
  }
  const SheetLayout l = sheet_layout(glass_w, glass_h, screens.size(), max_scale);
  Image sheet;
  sheet.pixels.reserve(static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.height));
  grow_sheet(sheet, l.width, l.height);
  for (std::size_t i = 0; i < screens.size(); ++i) draw_cell(sheet, l, i, screens[i].image, first_index + i, screens[i].t);
  return sheet;
}

// The sheet being drawn, at the width of a full one, as tall as its rows
// of cells so far.
struct StoryboardPager::Canvas {
  SheetLayout full;
  Image sheet;
};

StoryboardPager::StoryboardPager(int max_scale, Sink sink, Post post)
    : scale_(max_scale), sink_(std::move(sink)), post_(std::move(post)), canvas_(std::make_shared<Canvas>()) {}

void StoryboardPager::run(Task task) {
  if (post_) {
    post_(std::move(task));
  } else {
    task();
  }
}

void StoryboardPager::add(const Screen& screen) {
  if (capacity_ == 0) {
    glass_w_ = screen.image.width;
    glass_h_ = screen.image.height;
    capacity_ = sheet_layout(glass_w_, glass_h_, 1, scale_).capacity;
    canvas_->full = sheet_layout(glass_w_, glass_h_, capacity_, scale_);
  }
  const std::size_t i = on_sheet_++, index = first_index_ + i;
  run([canvas = canvas_, i, index, screen] {
    Canvas& c = *canvas;
    if (c.sheet.pixels.empty())
      c.sheet.pixels.reserve(static_cast<std::size_t>(c.full.width) * static_cast<std::size_t>(c.full.height));
    grow_sheet(c.sheet, c.full.width, sheet_height(c.full, i + 1));
    draw_cell(c.sheet, c.full, i, screen.image, index, screen.t);
    return std::string();
  });
  if (on_sheet_ >= capacity_) emit();
}

void StoryboardPager::finish() {
  if (on_sheet_ != 0 || sheets_ == 0) emit();
}

void StoryboardPager::emit() {
  const std::size_t n = on_sheet_;
  Writer write = sink_ ? sink_(sheets_) : Writer();
  const SheetLayout l = sheet_layout(glass_w_, glass_h_, n, scale_);
  run([canvas = canvas_, n, l, write = std::move(write)] {
    Canvas& c = *canvas;
    Image sheet = std::move(c.sheet);
    c.sheet = Image();
    if (n == 0) {
      sheet = Image(1, 1, kBackground);
    } else if (sheet.width != l.width) {
      // Fewer screens than a row holds: the sheet is the full one's left part.
      Image cut;
      cut.width = l.width;
      cut.height = l.height;
      cut.pixels.reserve(static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.height));
      for (int y = 0; y < l.height; ++y) cut.pixels.insert(cut.pixels.end(), &sheet.at(0, y), &sheet.at(0, y) + l.width);
      sheet = std::move(cut);
    }
    return write ? write(sheet) : std::string();
  });
  ++sheets_;
  first_index_ += n;
  on_sheet_ = 0;
}

std::string storyboard_name(std::size_t sheet) {
  return sheet == 0 ? "storyboard.png" : "storyboard-" + std::to_string(sheet + 1) + ".png";
}

}  // namespace vboard
