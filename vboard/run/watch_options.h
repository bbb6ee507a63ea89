// The options for watching a run: the live window, the recording, the
// progress line. None of them changes what the run writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vboard {

enum class OledTheme { White, Blue, Yellow };

struct WatchOptions {
  bool window = false;
  int scale = 0;       // 0: the glass's own (2x colour panels, 4x small panels and OLEDs)
  double speed = 1;    // virtual seconds per wall second; 0: as fast as possible
  bool grid = false;
  OledTheme theme = OledTheme::White;
  bool theme_given = false;  // a colour glass refuses it
  bool console = false;  // the live console's text in a pane below the glass (with --console)
  std::vector<double> save_at_ms;  // virtual times at which the window saves its glass
  std::string record_file;
  bool window_only_given = false;  // an option that means something only with --window
};

// Stores the value of one of these options (by its name); returns an error
// text, empty if the value is good. The command line's table of options
// has a row for each.
std::string apply_watch_option(std::string_view name, WatchOptions& o, const std::string& value);
// Window options without --window.
std::string check_watch_options(const WatchOptions& o);

}  // namespace vboard
