// Common set-up of the driver tests: a fresh chip-layer stand-in and an
// initialised panel, with the recorded frames cleared, built once per glass.
#pragma once

#include <gtest/gtest.h>

#include "fake_chip.h"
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
    fake_chip::board().restart();
    fake_chip::board().record_events = false;  // these tests read the frames, not the pins
    lcddev = {};
    BACK_COLOR = WHITE;
    LCD_Init();
    fake_chip::board().clear_frames();
  }
  // Every exchange is one byte with the bus's 1000 ms time-out.
  void TearDown() override { EXPECT_EQ(fake_chip::board().unexpected_exchanges, 0u); }
  // The link's frames and waits.
  std::vector<fake_chip::Frame>& events() { return fake_chip::board().frames; }
  std::vector<std::string> frames() { return fake_chip::frames_as_text(events()); }
  wire::Picture picture() {
    wire::Picture p(kGlassW, kGlassH);
    p.apply(events());
    return p;
  }
};
