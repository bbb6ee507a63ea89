// What tells the mono OLED modules apart, one constexpr record per module:
// how a drawing column x becomes the controller's column address, and how
// fast the controller's serial interface may be clocked. The build names
// the module with one definition, DISPLAY_VARIANT_<PROGRAM> (the same
// convention as the other display families). Every routine that places the
// write pointer at a drawing column goes through oled_pos_bytes; OLED_Clear
// alone sends first_column itself, low nibble first and without
// low_nibble_or, because it starts each page at the first column the glass
// shows rather than at a drawing column.
#pragma once

#include <cstdint>

#include "display/mono_oled.h"

struct OledColumnAddressing {
  std::uint8_t first_column;  // memory column under glass column 0
  std::uint8_t low_nibble_or; // bits forced into the low-nibble command
};

struct OledPosBytes {
  std::uint8_t page, column_high, column_low;
};

// The three commands that place the write pointer, in the order they are sent.
constexpr OledPosBytes oled_pos_bytes(const OledColumnAddressing& a, std::uint8_t x, std::uint8_t y) {
  const auto column = static_cast<std::uint8_t>(x + a.first_column);
  namespace cmd = display::mono_oled;
  return {cmd::page(y), cmd::column_high(column), static_cast<std::uint8_t>(cmd::column_low(column) | a.low_nibble_or)};
}

struct OledVariant {
  OledColumnAddressing columns;
  std::uint32_t min_clock_cycle_ns;  // the shortest serial clock cycle the controller takes
};

namespace oled {

// 132-column controller: the glass shows memory columns 2..129. Only a
// 2 MHz clock limit, quoted from its datasheet by a widely used driver, is
// known (not read at the source), and nothing about its high and low times
// apart.
inline constexpr OledVariant kMonoLarge{{2, 0x00}, 500};

// 128-column controller, addressed with bit 0 of the column always set (an
// even column x lands on x + 1). From its datasheet's 4-wire serial timing:
// a cycle of 100 ns, high and low at least 20 ns each, data set-up 15 ns.
inline constexpr OledVariant kMonoSmall{{0, 0x01}, 100};

#if defined(DISPLAY_VARIANT_MONOLARGE)
inline constexpr const OledVariant& kVariant = kMonoLarge;
#elif defined(DISPLAY_VARIANT_MONOSMALL)
inline constexpr const OledVariant& kVariant = kMonoSmall;
#else
#error "build the OLED sources with DISPLAY_VARIANT_MONOLARGE or DISPLAY_VARIANT_MONOSMALL defined"
#endif

}  // namespace oled
