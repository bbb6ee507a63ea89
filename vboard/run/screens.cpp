#include "screens.h"

#include <algorithm>
#include <cstdio>

#include "png_file.h"

namespace vboard {

void ScreenCapture::activity(Ticks t) {
  last_activity_ = t;
  active_ = true;
  if (!timer_armed_) {
    timer_armed_ = true;
    board_.schedule(t + kQuietTime, [this] { check(); });
  }
}

void ScreenCapture::check() {
  timer_armed_ = false;
  const Ticks due = last_activity_ + kQuietTime;
  if (board_.now() < due) {
    timer_armed_ = true;
    board_.schedule(due, [this] { check(); });
    return;
  }
  if (active_) capture(board_.now());
}

void ScreenCapture::capture(Ticks t) {
  active_ = false;
  if (!glass_) return;
  Image img;
  glass_->render(img);
  if (!take_next_ && have_last_ && last_.image.pixels == img.pixels && last_.image.width == img.width)
    return;  // nothing a viewer would see changed
  take_next_ = false;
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
  Image img;
  glass_->render(img);
  if (!have_last_ || last_.image.pixels != img.pixels) keep(board_.now(), std::move(img));
  active_ = false;
}

std::string screen_name(std::size_t n, Ticks t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%03zu-%llums", n, static_cast<unsigned long long>(t / kTicksPerMs));
  return buf;
}

namespace {
struct Glyph {
  char c;
  const char* rows[5];
};
constexpr Glyph kFont[] = {
    {'0', {"111", "101", "101", "101", "111"}}, {'1', {"010", "110", "010", "010", "111"}},
    {'2', {"111", "001", "111", "100", "111"}}, {'3', {"111", "001", "111", "001", "111"}},
    {'4', {"101", "101", "111", "001", "001"}}, {'5', {"111", "100", "111", "001", "111"}},
    {'6', {"111", "100", "111", "101", "111"}}, {'7', {"111", "001", "001", "001", "001"}},
    {'8', {"111", "101", "111", "101", "111"}}, {'9', {"111", "101", "111", "001", "111"}},
    {'m', {"00000", "11110", "10101", "10101", "10101"}}, {'s', {"011", "100", "010", "001", "110"}},
    {'x', {"000", "101", "010", "010", "101"}}, {'-', {"000", "000", "111", "000", "000"}},
    {'.', {"0", "0", "0", "0", "1"}}, {':', {"0", "1", "0", "1", "0"}}, {' ', {"00", "00", "00", "00", "00"}},
};
const Glyph* glyph(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}
int glyph_width(const Glyph& g) { return static_cast<int>(std::char_traits<char>::length(g.rows[0])); }
}  // namespace

int text_width(const std::string& text, int scale) {
  int w = 0;
  for (char c : text)
    if (const Glyph* g = glyph(c)) w += (glyph_width(*g) + 1) * scale;
  return w;
}

void draw_text(Image& img, int x, int y, const std::string& text, Rgb colour, int scale) {
  for (char c : text) {
    const Glyph* g = glyph(c);
    if (!g) continue;
    const int w = glyph_width(*g);
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < w; ++col) {
        if (g->rows[row][col] != '1') continue;
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx) {
            const int px = x + col * scale + dx, py = y + row * scale + dy;
            if (px >= 0 && py >= 0 && px < img.width && py < img.height) img.at(px, py) = colour;
          }
      }
    x += (w + 1) * scale;
  }
}

Image storyboard(const std::vector<Screen>& screens, int scale, std::size_t first_index) {
  constexpr int kMargin = 12, kLabelScale = 2, kLabel = 5 * kLabelScale + 8;
  constexpr Rgb kBackground{40, 40, 44}, kText{230, 230, 230};
  if (screens.empty()) return Image(1, 1, kBackground);
  int cell_w = 0, cell_h = 0;
  for (const Screen& s : screens) {
    cell_w = std::max(cell_w, s.image.width * scale);
    cell_h = std::max(cell_h, s.image.height * scale);
  }
  cell_w = std::max(cell_w, text_width("000  000000ms", kLabelScale));
  const int cols = std::clamp(1600 / (cell_w + kMargin), 1, static_cast<int>(screens.size()));
  const int rows = (static_cast<int>(screens.size()) + cols - 1) / cols;
  Image sheet(kMargin + cols * (cell_w + kMargin), kMargin + rows * (cell_h + kLabel + kMargin), kBackground);
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const int cx = kMargin + static_cast<int>(i % cols) * (cell_w + kMargin);
    const int cy = kMargin + static_cast<int>(i / cols) * (cell_h + kLabel + kMargin);
    const Image& img = screens[i].image;
    for (int y = 0; y < img.height * scale; ++y)
      for (int x = 0; x < img.width * scale; ++x) sheet.at(cx + x, cy + y) = img.at(x / scale, y / scale);
    char label[48];
    std::snprintf(label, sizeof label, "%03zu  %llums", first_index + i,
                  static_cast<unsigned long long>(screens[i].t / kTicksPerMs));
    draw_text(sheet, cx, cy + cell_h + 6, label, kText, kLabelScale);
  }
  return sheet;
}

void StoryboardPager::add(const Screen& screen) {
  page_.push_back(screen);
  if (page_.size() == kScreensPerSheet) emit();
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
