// The run's side of a debugging session (DebugHost): the wall clock that
// stands still while the debugger holds the target, the power-on reset of
// the board, its models and the glass, and the glass and the trace on
// request.
#include <unistd.h>

#include <cstdio>

#include "png_file.h"
#include "session.h"

namespace vboard {

void Session::wire(WireModule wire) {
  wire_ = wire;
  module_ = wire_(board_, *this);
}

void Session::debugger_holds(bool holding) {
  const auto now = std::chrono::steady_clock::now();
  if (holding == held_since_.has_value()) return;
  if (holding) {
    held_since_ = now;
    // Nothing runs: the backstop for firmware that stops virtual time has
    // nothing to catch.
    alarm(0);
    return;
  }
  // Only running time counts toward --max-wall-seconds.
  const auto held = now - *held_since_;
  held_since_.reset();
  held_ += held;
  if (wall_deadline_ != std::chrono::steady_clock::time_point::max()) wall_deadline_ += held;
  if (!options_.watch.window) {
    const double left = std::chrono::duration<double>(wall_deadline_ - now).count();
    alarm(static_cast<unsigned>(std::max(0.0, left) + kWallGraceSeconds) + 1);
  }
}

std::string Session::power_on_reset(const std::string& why) {
  if (window_) return "not with --window: the window shows the glass it was opened with";
  if (!wire_) return "the module cannot be wired again";
  // What the glass showed last is a screen of the run before the reset.
  screens_.finish();
  const Ticks at = board_.now();
  char line[240];
  std::snprintf(line, sizeof line,
                "debugger: %s at %.3f s of the run, after %zu screens; the board's clock and the run's limits "
                "start from 0 there",
                why.c_str(), static_cast<double>(epoch_ + at) / static_cast<double>(kTicksPerSecond),
                screens_.count());
  resets_.push_back(line);
  if (vcd_) {
    board_.observe_spi2_wire(nullptr);
    vcd_->finish(at);
  }
  epoch_ += at;
  if (trace_) shifted_trace_.set(trace_.get(), epoch_);
  // The models go with the old board, and the summary lines they gave; the
  // module is built again on the new board and gives its own.
  summaries_.clear();
  module_.reset();
  screens_.set_glass(nullptr);
  board_.power_on_reset();
  module_ = wire_(board_, *this);
  screens_.power_on(epoch_);
  led_.power_on(epoch_);
  attach_to_board();
  if (progress_) progress_->start();
  return {};
}

std::string Session::write_screen(const std::string& file) {
  const Glass* glass = screens_.glass();
  if (!glass) return "this program has no glass (its show is led.csv / led.png)";
  Image image;
  glass->render(image);
  std::string error;
  if (!write_png(file, image, &error)) return error;
  return {};
}

std::string Session::set_trace(bool on) {
  if (!trace_) return "no --trace file on this run";
  trace_off_ = !on;
  if (!on) trace_->flush_all();
  return on ? "frames go to " + options_.trace_file + " from now" : "off until trace on";
}

}  // namespace vboard
