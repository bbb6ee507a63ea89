#include "oled_glass.h"

namespace vboard::oled {

bool OledGlass::powered() const {
  if (!controller_.display_on()) return false;
  if (controller_.kind() == ControllerKind::Ssd1306)
    return !layout_.needs_charge_pump || controller_.charge_pump_on();
  return controller_.dc_dc_on() || !layout_.needs_charge_pump;
}

int OledGlass::ram_row(int y) const {
  // Glass row y is wired to COM(63 - y). The scan drives COM0..COM(mux-1),
  // in reverse order after C8. Start line and offset both shift the rows the
  // scan visits; only 0 for both is exercised by the programs.
  const int com = 63 - y;
  const int mux = controller_.multiplex();
  if (com >= mux) return -1;
  const int scan = controller_.com_reversed() ? mux - 1 - com : com;
  return (scan + controller_.display_offset() + controller_.start_line()) % OledController::kRows;
}

std::uint8_t OledGlass::byte_at(int x, int page) const {
  const int segment = layout_.left_segment - x;
  if (controller_.kind() == ControllerKind::Ssd1306) return controller_.cell(page, segment);
  // SH1106: with the remap, column c drives segment 131 - c.
  const int column = controller_.segment_remap() ? OledController::kMaxColumns - 1 - segment : segment;
  return controller_.cell(page, column);
}

bool OledGlass::lit(int x, int y) const {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight || !powered()) return false;
  const int row = ram_row(y);
  if (row < 0) return false;
  if (controller_.entire_display_on()) return true;  // A5 lights every pixel, whatever memory holds
  const bool set = (byte_at(x, row / 8) >> (row % 8)) & 1;
  return set != controller_.inverted();
}

void OledGlass::render(Image& out) const {
  out = Image(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (lit(x, y)) out.at(x, y) = layout_.lit;
}

}  // namespace vboard::oled
