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

Image storyboard(const std::vector<Screen>& screens, int max_scale, std::size_t first_index) {
  constexpr Rgb kBackground{40, 40, 44}, kText{230, 230, 230};
  if (screens.empty()) return Image(1, 1, kBackground);
  int glass_w = 0, glass_h = 0;
  for (const Screen& s : screens) {
    glass_w = std::max(glass_w, s.image.width);
    glass_h = std::max(glass_h, s.image.height);
  }
  const SheetLayout l = sheet_layout(glass_w, glass_h, screens.size(), max_scale);
  // The sheet made of copies of one background row (a copy per row is a
  // block move; filling pixel by pixel was most of the composing), then
  // the screens' rows copied over it.
  Image sheet;
  sheet.width = l.width;
  sheet.height = l.height;
  const std::vector<Rgb> background(static_cast<std::size_t>(l.width), kBackground);
  sheet.pixels.reserve(background.size() * static_cast<std::size_t>(l.height));
  for (int y = 0; y < l.height; ++y) sheet.pixels.insert(sheet.pixels.end(), background.begin(), background.end());
  std::vector<Rgb> row;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const int cx = kSheetMargin + static_cast<int>(i % static_cast<std::size_t>(l.cols)) * (l.cell_w + kSheetMargin);
    const int cy = kSheetMargin + static_cast<int>(i / static_cast<std::size_t>(l.cols)) * (l.cell_h + label_band() + kSheetMargin);
    const Image& img = screens[i].image;
    if (l.scale == 1) {
      for (int y = 0; y < img.height; ++y) std::copy_n(&img.at(0, y), img.width, &sheet.at(cx, cy + y));
    } else {
      // Each glass row scaled once, then copied to the sheet's rows it covers.
      row.resize(static_cast<std::size_t>(img.width * l.scale));
      for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x)
          std::fill_n(row.begin() + x * l.scale, l.scale, img.at(x, y));
        for (int dy = 0; dy < l.scale; ++dy) std::copy(row.begin(), row.end(), &sheet.at(cx, cy + y * l.scale + dy));
      }
    }
    char label[48];
    std::snprintf(label, sizeof label, "%03zu  %llu ms", first_index + i,
                  static_cast<unsigned long long>(screens[i].t / kTicksPerMs));
    draw_label(sheet, cx, cy + l.cell_h + kLabelGap, label, kText);
  }
  return sheet;
}

void StoryboardPager::add(const Screen& screen) {
  if (capacity_ == 0) capacity_ = sheet_layout(screen.image.width, screen.image.height, 1, scale_).capacity;
  page_.push_back(screen);
  if (page_.size() >= capacity_) emit();
}

void StoryboardPager::finish() {
  if (!page_.empty() || sheets_ == 0) emit();
}

void StoryboardPager::emit() {
  if (sink_) sink_(sheets_, storyboard(page_, scale_, first_index_));
  ++sheets_;
  first_index_ += page_.size();
  page_.clear();
}

std::string storyboard_name(std::size_t sheet) {
  return sheet == 0 ? "storyboard.png" : "storyboard-" + std::to_string(sheet + 1) + ".png";
}

}  // namespace vboard
