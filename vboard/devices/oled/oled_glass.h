// The 128x64 glass of a mono OLED module: which controller segment and COM
// line each glass pixel sits on, and whether the panel is lit at all.
//
// Both modules wire their highest visible segment to the left edge and COM63
// to the top edge, so that the usual start-up (A1 segment remap + C8 COM scan
// reversed) shows memory column 0 (after the module's offset) and page 0 bit
// 0 at the top-left. A program that sends A0/C0 instead sees the picture
// turned by 180 degrees, as on a real module.
#pragma once

#include "oled_controller.h"
#include "vboard/outputs.h"

namespace vboard::oled {

struct GlassLayout {
  int left_segment;         // segment under glass column 0 (127 SSD1306, 129 SH1106)
  bool needs_charge_pump;   // the module has no external panel supply
  Rgb lit;                  // colour of a lit pixel; unlit pixels are black
};

inline constexpr GlassLayout kSsd1306Module{127, true, {0xE8, 0xF4, 0xFF}};
inline constexpr GlassLayout kSh1106Module{129, false, {0xE8, 0xF4, 0xFF}};

class OledGlass final : public Glass {
 public:
  static constexpr int kWidth = 128;
  static constexpr int kHeight = 64;

  OledGlass(const OledController& controller, GlassLayout layout) : controller_(controller), layout_(layout) {}

  int width() const override { return kWidth; }
  int height() const override { return kHeight; }
  int readable_scale() const override { return 4; }
  bool monochrome() const override { return true; }
  void render(Image& out) const override;

  // Whether glass pixel (x, y) is lit now.
  bool lit(int x, int y) const;
  bool powered() const;

 private:
  // RAM row shown on glass row y, or -1 when that COM line is not driven.
  int ram_row(int y) const;
  std::uint8_t byte_at(int x, int page) const;

  const OledController& controller_;
  GlassLayout layout_;
};

}  // namespace vboard::oled
