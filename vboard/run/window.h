// The live window: the glass as the controller model drives it, at the
// largest integer scale the window's size allows, with the status LED
// beside it and optionally the console's output below; the title tells the
// virtual time, the speed and a pause. It is driven by the board's virtual time (a timer on the
// board's event queue), never by the firmware, and paced to the wall clock.
#pragma once

#include <memory>
#include <string>

#include "vboard/outputs.h"
#include "vboard/virtual_board.h"
#include "watch_options.h"

namespace vboard {

// The glass as the window shows it: the theme applied to a monochrome glass,
// scaled, with the optional pixel grid.
Image window_glass_picture(const Image& glass, bool monochrome, const WatchOptions& o, int scale);
int window_scale(const Glass& glass, const WatchOptions& o);

class LiveWindow {
 public:
  // Opens the window; null with `error` set when no display can be had.
  static std::unique_ptr<LiveWindow> open(Board& board, const Glass& glass, const WatchOptions& options,
                                          const std::string& title, const std::string& save_dir, std::string& error);
  virtual ~LiveWindow() = default;
  // Schedules the first frame (and the requested saves) on the board.
  virtual void start() = 0;
  // The run ended: the last picture is shown once more.
  virtual void finish() = 0;
  // A new screen was captured at this moment (a step with `n` ends here).
  virtual void screen_captured() = 0;
  // The user closed the window or pressed q: the run was ended by it.
  virtual bool closed_by_user() const = 0;
  // Files the window saved (space-separated for the summary).
  virtual std::string saved() const = 0;
};

}  // namespace vboard
