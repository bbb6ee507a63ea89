// The mono OLEDs' controllers (the 128-column SSD1306 and the 132-column
// SH1106): command bytes. Many commands carry their argument in their low
// bits (a page, a nibble of the column, a start line); those are given as
// the base byte and a function that builds the byte.
#pragma once

#include <cstdint>

namespace display::mono_oled {

// Both controllers.
inline constexpr std::uint8_t kColumnLow = 0x00;   // | low nibble of the column
inline constexpr std::uint8_t kColumnHigh = 0x10;  // | high nibble of the column
inline constexpr std::uint8_t kStartLine = 0x40;   // | line 0..63
inline constexpr std::uint8_t kContrast = 0x81;    // one parameter
inline constexpr std::uint8_t kSegmentNormal = 0xA0;
inline constexpr std::uint8_t kSegmentRemap = 0xA1;  // column 0 at the other end of the segments
inline constexpr std::uint8_t kShowMemory = 0xA4;
inline constexpr std::uint8_t kEntireOn = 0xA5;
inline constexpr std::uint8_t kNormal = 0xA6;
inline constexpr std::uint8_t kInverse = 0xA7;
inline constexpr std::uint8_t kMultiplex = 0xA8;  // one parameter: rows - 1
inline constexpr std::uint8_t kDisplayOff = 0xAE;
inline constexpr std::uint8_t kDisplayOn = 0xAF;
inline constexpr std::uint8_t kPage = 0xB0;        // | page 0..7
inline constexpr std::uint8_t kComNormal = 0xC0;
inline constexpr std::uint8_t kComReversed = 0xC8;  // COM scan from the last row
inline constexpr std::uint8_t kComReversedBit = 0x08;
inline constexpr std::uint8_t kDisplayOffset = 0xD3;  // one parameter each from here
inline constexpr std::uint8_t kClockDivide = 0xD5;
inline constexpr std::uint8_t kPrecharge = 0xD9;
inline constexpr std::uint8_t kComPins = 0xDA;
inline constexpr std::uint8_t kVcomDeselect = 0xDB;
inline constexpr std::uint8_t kNop = 0xE3;

// The 128-column controller only.
inline constexpr std::uint8_t kMemoryMode = 0x20;  // one parameter: 0 horizontal, 1 vertical, 2 page
inline constexpr std::uint8_t kColumnRange = 0x21;  // two parameters
inline constexpr std::uint8_t kPageRange = 0x22;    // two parameters
inline constexpr std::uint8_t kScrollRight = 0x26;  // six parameters
inline constexpr std::uint8_t kScrollLeft = 0x27;
inline constexpr std::uint8_t kScrollVerticalRight = 0x29;  // five parameters
inline constexpr std::uint8_t kScrollVerticalLeft = 0x2A;
inline constexpr std::uint8_t kScrollOff = 0x2E;
inline constexpr std::uint8_t kScrollOn = 0x2F;
inline constexpr std::uint8_t kChargePump = 0x8D;  // one parameter; 14h: on while the display is
inline constexpr std::uint8_t kVerticalScrollArea = 0xA3;  // two parameters
inline constexpr std::uint8_t kPageAddressing = 0x02;  // kMemoryMode's parameter
inline constexpr std::uint8_t kChargePumpOn = 0x14;

// The 132-column controller only.
inline constexpr std::uint8_t kPumpVoltage = 0x30;  // | 0..3
inline constexpr std::uint8_t kDcDc = 0xAD;         // one parameter: 8Ah off, 8Bh on
inline constexpr std::uint8_t kReadModifyWrite = 0xE0;
inline constexpr std::uint8_t kEnd = 0xEE;

constexpr std::uint8_t page(std::uint8_t p) { return static_cast<std::uint8_t>(kPage + p); }
constexpr std::uint8_t column_low(std::uint8_t column) { return static_cast<std::uint8_t>(kColumnLow | (column & 0x0F)); }
constexpr std::uint8_t column_high(std::uint8_t column) {
  return static_cast<std::uint8_t>(kColumnHigh | ((column >> 4) & 0x0F));
}

}  // namespace display::mono_oled
