// Screen capture: a picture of the glass each time the display link has
// been quiet for 50 ms of virtual time after activity, and the storyboard
// of all pictures of a run.
#pragma once

#include <functional>
#include <memory>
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
  Image scratch_;  // each look at the glass renders here: no new picture unless it changed
  std::size_t count_ = 0;
};

// How a sheet of the storyboard is laid out: the screens at `scale` in
// cells of cols x rows, each with its label beneath, within
// kSheetMaxWidth x kSheetMaxHeight pixels. Every sheet of a run has the
// same scale and columns; the last one may have fewer rows.
inline constexpr int kSheetMaxWidth = 1600, kSheetMaxHeight = 2400;
inline constexpr std::size_t kScreensPerSheet = 32;
// A sheet shrinks its screens (down to 1:1) rather than hold fewer than this.
inline constexpr std::size_t kMinScreensPerSheet = 24;
struct SheetLayout {
  int scale = 1, cols = 1, rows = 1;
  int cell_w = 0, cell_h = 0;
  int width = 0, height = 0;
  std::size_t capacity = 1;  // screens on a full sheet
};
// The layout of a sheet of n screens of w x h: the largest scale up to
// `max_scale` at which a full sheet holds kMinScreensPerSheet (or as many as
// fit at 1:1), at most kScreensPerSheet.
SheetLayout sheet_layout(int glass_w, int glass_h, std::size_t n, int max_scale);

// Screens on one sheet, each labelled "NNN  <t> ms" beneath, numbered from
// first_index.
Image storyboard(const std::vector<Screen>& screens, int max_scale, std::size_t first_index = 0);

// The storyboard in sheets, each screen drawn onto its sheet as it comes
// (the sheet of storyboard(), built a screen at a time), so that the end of
// a run only hands on the last sheet. The drawing runs in the tasks handed
// to `post`, in order (in a run, on the picture writer's thread; without
// `post`, at once). A sheet is done as soon as it holds as many screens as
// fit on it, or at finish: `sink` is told its number then, on the caller's
// thread, and gives what writes it, which a task then runs with the sheet.
// Sheet 0 is storyboard.png, sheet n storyboard-<n+1>.png.
class StoryboardPager {
 public:
  using Task = std::function<std::string()>;  // what failed, or nothing
  using Post = std::function<void(Task)>;
  using Writer = std::function<std::string(const Image& sheet)>;
  using Sink = std::function<Writer(std::size_t sheet)>;
  StoryboardPager(int max_scale, Sink sink, Post post = {});
  void add(const Screen& screen);
  // The last, partly filled sheet (an empty sheet for a run without screens).
  void finish();
  std::size_t sheets() const { return sheets_; }

 private:
  struct Canvas;
  void emit();
  void run(Task task);
  int scale_;
  Sink sink_;
  Post post_;
  std::shared_ptr<Canvas> canvas_;  // touched only by the tasks
  int glass_w_ = 0, glass_h_ = 0;   // the first screen's: every sheet's cells
  std::size_t capacity_ = 0;        // screens a sheet holds
  std::size_t on_sheet_ = 0;        // screens on the sheet being drawn
  std::size_t first_index_ = 0;
  std::size_t sheets_ = 0;
};
std::string storyboard_name(std::size_t sheet);

// File name of screen n: "NNN-<t_ms>ms".
std::string screen_name(std::size_t n, Ticks t);

}  // namespace vboard
