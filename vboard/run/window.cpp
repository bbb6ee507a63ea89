#include "window.h"

#include "loadable.h"

namespace vboard {
namespace {

Rgb theme_colour(OledTheme t, Rgb own) {
  switch (t) {
    case OledTheme::Blue: return {0x3C, 0xA8, 0xFF};
    case OledTheme::Yellow: return {0xFF, 0xD6, 0x1E};
    default: return own;
  }
}

}  // namespace

int window_scale(const Glass& glass, const WatchOptions& o) {
  if (o.scale > 0) return o.scale;
  return glass.readable_scale() > 1 ? glass.readable_scale() : 2;
}

Image window_glass_picture(const Image& glass, bool monochrome, const WatchOptions& o, int scale) {
  Image out(glass.width * scale, glass.height * scale);
  const bool grid = o.grid && scale >= 3;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      Rgb c = glass.at(x / scale, y / scale);
      if (monochrome && (c.r | c.g | c.b) != 0) c = theme_colour(o.theme, c);
      if (grid && (x % scale == scale - 1 || y % scale == scale - 1))
        c = {static_cast<std::uint8_t>(c.r / 2), static_cast<std::uint8_t>(c.g / 2), static_cast<std::uint8_t>(c.b / 2)};
      out.at(x, y) = c;
    }
  return out;
}

using OpenWindow = std::unique_ptr<LiveWindow>(Board&, const Glass&, const WatchOptions&, const std::string&,
                                             const std::string&, std::string&);

std::unique_ptr<LiveWindow> LiveWindow::open(Board& board, const Glass& glass, const WatchOptions& options,
                                             const std::string& title, const std::string& save_dir,
                                             std::string& error) {
  auto* open_window = reinterpret_cast<OpenWindow*>(loadable_symbol("vboard_window.so", "vboard_open_window", error));
  if (!open_window) return nullptr;
  return open_window(board, glass, options, title, save_dir, error);
}

}  // namespace vboard
