// One line on standard error while a long run goes on (when standard error
// is a terminal): virtual time reached, the target, the speed.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "vboard/virtual_board.h"

namespace vboard {

class ProgressLine {
 public:
  // `target` describes the end of the run ("22.6 s", "pass 1 of 3"); `status`
  // is asked for the part that moves (the passes done).
  ProgressLine(Board& board, std::string program, std::function<std::string()> status);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  void start();
  // Clears the line (if one was shown).
  void finish();
  // The text of the line at virtual time `virt` after `wall` seconds.
  static std::string text(const std::string& program, double virt, double wall, const std::string& status);

 private:
  void tick();

  Board& board_;
  std::string program_;
  std::function<std::string()> status_;
  std::chrono::steady_clock::time_point t0_, last_;
  std::chrono::steady_clock::duration quiet_start_{};
  bool shown_ = false;
  bool finished_ = false;
};

// Whether the progress line is wanted: standard error is a terminal.
bool progress_wanted();

}  // namespace vboard
