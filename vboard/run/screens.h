// Screen capture: a picture of the glass each time the display link has
// been quiet for 50 ms of virtual time after activity, and the storyboard
// of all pictures of a run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vboard/outputs.h"
#include "vboard/virtual_board.h"

namespace vboard {

inline constexpr Ticks kQuietTime = 50 * kTicksPerMs;

struct Screen {
  Ticks t;
  Image image;
};

// Each new picture goes to the sink as it is captured; only the last one is
// kept (to tell whether the next differs), so memory does not grow with
// the length of the run.
class ScreenCapture {
 public:
  using Sink = std::function<void(const Screen&, std::size_t index)>;
  explicit ScreenCapture(Board& board) : board_(board) {}
  void set_glass(const Glass* glass) { glass_ = glass; }
  const Glass* glass() const { return glass_; }
  void set_sink(Sink sink) { sink_ = std::move(sink); }
  void activity(Ticks t);
  // End of the run: the last picture, if it changed since the last capture.
  void finish();
  std::size_t count() const { return count_; }
  // The board powered on again (a debugger's reset), `epoch` after the
  // run's start: pictures carry the run's time, and the first one after
  // it is taken whatever the last one before it showed.
  void power_on(Ticks epoch);

 private:
  void check();
  void capture(Ticks t);
  void keep(Ticks t, Image img);

  Board& board_;
  const Glass* glass_ = nullptr;
  Sink sink_;
  Ticks last_activity_ = 0;
  Ticks epoch_ = 0;
  bool active_ = false;  // activity since the last capture
  bool timer_armed_ = false;
  bool have_last_ = false;
  bool take_next_ = false;  // the first picture after a power-on reset
  Screen last_{};
  std::size_t count_ = 0;
};

// Draws text of digits, letters m, s, x, '-', '.', ':' and spaces in a
// built-in 3x5 font at the given pixel scale.
void draw_text(Image& img, int x, int y, const std::string& text, Rgb colour, int scale);
int text_width(const std::string& text, int scale);

// Screens on one sheet, each labelled "NNN  <t>ms" beneath, numbered from
// first_index.
Image storyboard(const std::vector<Screen>& screens, int scale, std::size_t first_index = 0);

// The storyboard in sheets of a fixed number of screens: a sheet is drawn
// and handed on as soon as it is full, so at most one sheet's screens are
// held. Sheet 0 is storyboard.png, sheet n storyboard-<n+1>.png.
inline constexpr std::size_t kScreensPerSheet = 32;
class StoryboardPager {
 public:
  using Sink = std::function<void(std::size_t sheet, const Image&)>;
  StoryboardPager(int scale, Sink sink) : scale_(scale), sink_(std::move(sink)) {}
  void add(const Screen& screen);
  // The last, partly filled sheet (an empty sheet for a run without screens).
  void finish();
  std::size_t sheets() const { return sheets_; }

 private:
  void emit();
  int scale_;
  Sink sink_;
  std::vector<Screen> page_;
  std::size_t first_index_ = 0;
  std::size_t sheets_ = 0;
};
std::string storyboard_name(std::size_t sheet);

// File name of screen n: "NNN-<t_ms>ms".
std::string screen_name(std::size_t n, Ticks t);

}  // namespace vboard
