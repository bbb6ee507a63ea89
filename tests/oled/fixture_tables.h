// The test glyph tables (fixture_tables.cpp) and views of them.
#pragma once

#include <cstdint>
#include <vector>

namespace oled_test {
constexpr unsigned char kHzkUnusedMarker = 0xEE;
std::vector<std::uint8_t> glyph_upper(std::uint8_t c);  // the 8 bytes of the upper page
std::vector<std::uint8_t> glyph_lower(std::uint8_t c);
}  // namespace oled_test
