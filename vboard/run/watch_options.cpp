#include "watch_options.h"

#include <sstream>

#include "options.h"

namespace vboard {

std::string apply_watch_option(std::string_view name, WatchOptions& o, const std::string& v) {
  if (name == "--window") return o.window = true, "";
  if (name == "--grid") return o.grid = o.window_only_given = true, "";
  if (name == "--scale") {
    const auto n = parse_decimal(v);
    if (!n || *n < 1 || *n > 16 || *n != static_cast<int>(*n)) return "N must be a whole number, 1 <= N <= 16";
    o.scale = static_cast<int>(*n);
    o.window_only_given = true;
    return "";
  }
  if (name == "--speed") {
    const auto n = parse_decimal(v);
    if (!n || *n > 1e6) return "X must be a decimal number, 0 <= X <= 1000000";
    o.speed = *n;
    o.window_only_given = true;
    return "";
  }
  if (name == "--theme") {
    o.window_only_given = o.theme_given = true;
    if (v == "white") o.theme = OledTheme::White;
    else if (v == "blue") o.theme = OledTheme::Blue;
    else if (v == "yellow") o.theme = OledTheme::Yellow;
    else return "must be white, blue or yellow";
    return "";
  }
  if (name == "--window-save-at") {
    o.window_only_given = true;
    std::stringstream ss(v);
    for (std::string item; std::getline(ss, item, ',');) {
      const auto n = parse_decimal(item);
      if (!n || *n > kMaxWindowMs) return "must be decimal milliseconds separated by commas";
      o.save_at_ms.push_back(*n);
    }
    return o.save_at_ms.empty() ? "must name at least one time" : "";
  }
  if (name == "--record") {
    if (v.empty()) return "FILE must not be empty";
    // The recording is an animated WebP; any other name would mislead.
    if (v.size() <= 5 || !v.ends_with(".webp")) return "FILE must end in .webp (the recording is an animated WebP)";
    o.record_file = v;
    return "";
  }
  return "not a watch option";
}

std::string check_watch_options(const WatchOptions& o) {
  if (o.window_only_given && !o.window) return "--scale, --speed, --grid, --theme and --window-save-at need --window";
  return {};
}

}  // namespace vboard
