// Common set-up of the driver tests: a fresh fake board and an initialised
// panel, with the recorded events cleared, built once per glass.
#pragma once

#include <gtest/gtest.h>

#include "fake_board.h"
#include "lcd.h"
#include "wire_decode.h"

#if defined(DISPLAY_VARIANT_TALLPANEL)
inline constexpr int kGlassW = 240, kGlassH = 320;
#else
inline constexpr int kGlassW = 240, kGlassH = 240;
#endif

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    lcddev = {};
    BACK_COLOR = WHITE;
    LCD_Init();
    fake::board().clear_events();
  }
  std::vector<fake::Event>& events() { return fake::board().events; }
  std::vector<std::string> frames() { return fake::frames_as_text(events()); }
  wire::Picture picture() {
    wire::Picture p(kGlassW, kGlassH);
    p.apply(events());
    return p;
  }
};
