#include "panel_glass.h"

namespace vboard::colour {

void PanelGlass::render(Image& out) const {
  // Into the buffer `out` has (the screen check renders every 50 ms of a
  // quiet link), every pixel written.
  out.width = layout_.width;
  out.height = layout_.height;
  if (controller_.sleeping() || !controller_.display_on()) {
    out.pixels.assign(static_cast<std::size_t>(layout_.width) * layout_.height, layout_.blank);
    return;
  }
  out.pixels.resize(static_cast<std::size_t>(layout_.width) * layout_.height);
  const bool complement = controller_.inverted_output() != layout_.panel_inverts;
  const bool bgr = controller_.bgr();
  // Each field's 8-bit level, complemented as the glass shows it, once per
  // picture rather than per pixel: 5 bits for red and blue, 6 for green.
  std::uint8_t level5[32], level6[64];
  for (unsigned v = 0; v < 32; ++v) {
    const unsigned f = complement ? 31 - v : v;
    level5[v] = static_cast<std::uint8_t>(f << 3 | f >> 2);
  }
  for (unsigned v = 0; v < 64; ++v) {
    const unsigned f = complement ? 63 - v : v;
    level6[v] = static_cast<std::uint8_t>(f << 2 | f >> 4);
  }
  for (int y = 0; y < layout_.height; ++y) {
    for (int x = 0; x < layout_.width; ++x) {
      const std::uint16_t v = controller_.pixel(x, y);
      const std::uint8_t high = level5[v >> 11], green = level6[(v >> 5) & 0x3F], low = level5[v & 0x1F];
      out.at(x, y) = bgr ? Rgb{low, green, high} : Rgb{high, green, low};
    }
  }
}

}  // namespace vboard::colour
