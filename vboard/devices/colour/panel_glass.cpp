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
  for (int y = 0; y < layout_.height; ++y) {
    for (int x = 0; x < layout_.width; ++x) {
      const std::uint16_t v = controller_.pixel(x, y);
      unsigned r5 = v >> 11, g6 = (v >> 5) & 0x3F, b5 = v & 0x1F;
      if (complement) {
        r5 = 31 - r5;
        g6 = 63 - g6;
        b5 = 31 - b5;
      }
      if (bgr) std::swap(r5, b5);
      out.at(x, y) = Rgb{static_cast<std::uint8_t>(r5 << 3 | r5 >> 2), static_cast<std::uint8_t>(g6 << 2 | g6 >> 4),
                         static_cast<std::uint8_t>(b5 << 3 | b5 >> 2)};
    }
  }
}

}  // namespace vboard::colour
