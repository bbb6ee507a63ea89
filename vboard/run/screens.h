// Screen capture: a picture of the glass each time the display link has
// been quiet for 50 ms of virtual time after activity, and the storyboard
// of all pictures of a run.
#pragma once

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

class ScreenCapture {
 public:
  explicit ScreenCapture(Board& board) : board_(board) {}
  void set_glass(const Glass* glass) { glass_ = glass; }
  const Glass* glass() const { return glass_; }
  void activity(Ticks t);
  // End of the run: the last picture, if it changed since the last capture.
  void finish();
  const std::vector<Screen>& screens() const { return screens_; }

 private:
  void check();
  void capture(Ticks t);

  Board& board_;
  const Glass* glass_ = nullptr;
  Ticks last_activity_ = 0;
  bool active_ = false;  // activity since the last capture
  bool timer_armed_ = false;
  std::vector<Screen> screens_;
};

// Draws text of digits, letters m, s, x, '-', '.', ':' and spaces in a
// built-in 3x5 font at the given pixel scale.
void draw_text(Image& img, int x, int y, const std::string& text, Rgb colour, int scale);
int text_width(const std::string& text, int scale);

// All screens on one sheet, each labelled "NNN  <t>ms" beneath.
Image storyboard(const std::vector<Screen>& screens, int scale);

// File name of screen n: "NNN-<t_ms>ms".
std::string screen_name(std::size_t n, Ticks t);

}  // namespace vboard
