// The glass of a colour module: which part of the ST7789V's memory it
// shows and how the panel turns the stored values into light.
#pragma once

#include "st7789v.h"
#include "vboard/outputs.h"

namespace vboard::colour {

struct GlassLayout {
  int width;   // physical memory columns shown, from column 0
  int height;  // physical memory rows shown, from row 0
  // IPS glass is normally black: it shows the sent values while the
  // controller inverts (INVON), and their complement otherwise.
  bool panel_inverts;
  Rgb blank;  // what the glass shows asleep or with the display off
};

inline constexpr GlassLayout kTallGlass{240, 320, true, {0, 0, 0}};
inline constexpr GlassLayout kSquareGlass{240, 240, true, {0, 0, 0}};  // memory rows 0..239 in orientation 0

class PanelGlass : public Glass {
 public:
  PanelGlass(const St7789v& controller, GlassLayout layout) : controller_(controller), layout_(layout) {}
  int width() const override { return layout_.width; }
  int height() const override { return layout_.height; }
  void render(Image& out) const override;

 private:
  const St7789v& controller_;
  GlassLayout layout_;
};

}  // namespace vboard::colour
