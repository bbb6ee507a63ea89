// The serial font ROM beside the colour panels: its two read commands, each
// followed by a 24-bit address, most significant byte first.
#pragma once

#include <cstdint>

namespace display::font_rom {

inline constexpr std::uint8_t kRead = 0x03;
inline constexpr std::uint8_t kFastRead = 0x0B;  // one dummy byte after the address

}  // namespace display::font_rom
