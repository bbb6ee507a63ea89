// ST7789V (the colour panels' controller): command bytes and register bits.
#pragma once

#include <cstdint>

#include "display/dcs.h"

namespace display::st7789v {

using namespace display::dcs;  // the shared system commands, MADCTL and COLMOD

// Panel-function commands.
inline constexpr std::uint8_t kRamctrl = 0xB0;
inline constexpr std::uint8_t kPorctrl = 0xB2;  // porch
inline constexpr std::uint8_t kGctrl = 0xB7;    // gate voltages
inline constexpr std::uint8_t kVcoms = 0xBB;
inline constexpr std::uint8_t kLcmctrl = 0xC0;
inline constexpr std::uint8_t kVdvVrhEn = 0xC2;  // VDV/VRH from the commands, not from NVM
inline constexpr std::uint8_t kVrhs = 0xC3;
inline constexpr std::uint8_t kVdvs = 0xC4;
inline constexpr std::uint8_t kVcmOfset = 0xC5;
inline constexpr std::uint8_t kFrctrl2 = 0xC6;  // frame rate in normal mode
inline constexpr std::uint8_t kPwctrl1 = 0xD0;
inline constexpr std::uint8_t kPvGamCtrl = 0xE0;  // positive gamma, 14 bytes
inline constexpr std::uint8_t kNvGamCtrl = 0xE1;  // negative gamma, 14 bytes

// LCMCTRL bits: each flips the matching MADCTL bit or INVON.
namespace lcmctrl {
inline constexpr std::uint8_t kXMY = 0x40;
inline constexpr std::uint8_t kXBGR = 0x20;
inline constexpr std::uint8_t kXINV = 0x10;
inline constexpr std::uint8_t kXMX = 0x08;
inline constexpr std::uint8_t kXMH = 0x04;
inline constexpr std::uint8_t kXMV = 0x02;
inline constexpr std::uint8_t kXGS = 0x01;
inline constexpr std::uint8_t kReset = kXBGR | kXMX | kXMH;  // 2Ch
}  // namespace lcmctrl

}  // namespace display::st7789v
