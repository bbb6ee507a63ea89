// ST7789V (the colour panels' controller): command bytes and register bits.
#pragma once

#include <cstdint>

namespace display::st7789v {

// System commands.
inline constexpr std::uint8_t kNop = 0x00;
inline constexpr std::uint8_t kSwReset = 0x01;
inline constexpr std::uint8_t kSlpIn = 0x10;
inline constexpr std::uint8_t kSlpOut = 0x11;
inline constexpr std::uint8_t kPtlOn = 0x12;
inline constexpr std::uint8_t kNorOn = 0x13;
inline constexpr std::uint8_t kInvOff = 0x20;
inline constexpr std::uint8_t kInvOn = 0x21;
inline constexpr std::uint8_t kDispOff = 0x28;
inline constexpr std::uint8_t kDispOn = 0x29;
inline constexpr std::uint8_t kCaset = 0x2A;  // column start and end, two bytes each, high first
inline constexpr std::uint8_t kRaset = 0x2B;  // row start and end
inline constexpr std::uint8_t kRamwr = 0x2C;  // memory write: pixel data until the next command
inline constexpr std::uint8_t kMadctl = 0x36;
inline constexpr std::uint8_t kIdmOff = 0x38;
inline constexpr std::uint8_t kIdmOn = 0x39;
inline constexpr std::uint8_t kColmod = 0x3A;

// Panel-function commands.
inline constexpr std::uint8_t kRamctrl = 0xB0;
inline constexpr std::uint8_t kPorctrl = 0xB2;   // porch
inline constexpr std::uint8_t kGctrl = 0xB7;     // gate voltages
inline constexpr std::uint8_t kVcoms = 0xBB;
inline constexpr std::uint8_t kLcmctrl = 0xC0;
inline constexpr std::uint8_t kVdvVrhEn = 0xC2;  // VDV/VRH from the commands, not from NVM
inline constexpr std::uint8_t kVrhs = 0xC3;
inline constexpr std::uint8_t kVdvs = 0xC4;
inline constexpr std::uint8_t kVcmOfset = 0xC5;
inline constexpr std::uint8_t kFrctrl2 = 0xC6;   // frame rate in normal mode
inline constexpr std::uint8_t kPwctrl1 = 0xD0;
inline constexpr std::uint8_t kPvGamCtrl = 0xE0;  // positive gamma, 14 bytes
inline constexpr std::uint8_t kNvGamCtrl = 0xE1;  // negative gamma, 14 bytes

// MADCTL bits: how the address counters map to memory, and the colour order.
namespace madctl {
inline constexpr std::uint8_t kMY = 0x80;   // rows from the far end
inline constexpr std::uint8_t kMX = 0x40;   // columns from the far end
inline constexpr std::uint8_t kMV = 0x20;   // row and column counters exchanged
inline constexpr std::uint8_t kML = 0x10;   // refresh bottom to top
inline constexpr std::uint8_t kBGR = 0x08;  // blue first
inline constexpr std::uint8_t kMH = 0x04;   // refresh right to left
}  // namespace madctl

// COLMOD: the interface's pixel format in the low three bits.
namespace colmod {
inline constexpr std::uint8_t kFormatMask = 0x07;
inline constexpr std::uint8_t k12Bit = 0x03;
inline constexpr std::uint8_t k16Bit = 0x05;
inline constexpr std::uint8_t k18Bit = 0x06;
}  // namespace colmod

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
