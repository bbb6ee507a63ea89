// How a drawing column x becomes the controller's column address. This is
// the only thing the two OLED modules differ in: the build picks one of the
// two records (OLED_MEMORY_COLUMNS = 132 or 128, see oled.cpp) and every
// routine of the driver goes through it.
#pragma once

#include <cstdint>

struct OledColumnAddressing {
  std::uint8_t first_column;  // memory column under glass column 0
  std::uint8_t low_nibble_or; // bits forced into the low-nibble command
};

// 132-column controller: the glass shows memory columns 2..129.
inline constexpr OledColumnAddressing kOled132Columns{2, 0x00};
// 128-column controller, addressed with bit 0 of the column always set:
// an even column x lands on x + 1.
inline constexpr OledColumnAddressing kOled128Columns{0, 0x01};

struct OledPosBytes {
  std::uint8_t page, column_high, column_low;
};

// The three commands that place the write pointer, in the order they are sent.
constexpr OledPosBytes oled_pos_bytes(const OledColumnAddressing& a, std::uint8_t x, std::uint8_t y) {
  const auto column = static_cast<std::uint8_t>(x + a.first_column);
  return {static_cast<std::uint8_t>(0xB0 + y), static_cast<std::uint8_t>(0x10 | ((column >> 4) & 0x0F)),
          static_cast<std::uint8_t>((column & 0x0F) | a.low_nibble_or)};
}
