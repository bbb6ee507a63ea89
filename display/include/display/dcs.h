// The command set both colour controllers (ST7789V, ST7735S) share: the
// system commands below 40h and the bits of MADCTL and COLMOD. Each
// controller's header adds its own panel-function commands.
#pragma once

#include <cstdint>

namespace display::dcs {

// System commands.
inline constexpr std::uint8_t kNop = 0x00;
inline constexpr std::uint8_t kSwReset = 0x01;
inline constexpr std::uint8_t kRddId = 0x04;
inline constexpr std::uint8_t kRddSt = 0x09;
inline constexpr std::uint8_t kRddPm = 0x0A;
inline constexpr std::uint8_t kRddMadctl = 0x0B;
inline constexpr std::uint8_t kRddColmod = 0x0C;
inline constexpr std::uint8_t kRddIm = 0x0D;
inline constexpr std::uint8_t kRddSm = 0x0E;
inline constexpr std::uint8_t kRddSdr = 0x0F;
inline constexpr std::uint8_t kSlpIn = 0x10;
inline constexpr std::uint8_t kSlpOut = 0x11;
inline constexpr std::uint8_t kPtlOn = 0x12;
inline constexpr std::uint8_t kNorOn = 0x13;
inline constexpr std::uint8_t kInvOff = 0x20;
inline constexpr std::uint8_t kInvOn = 0x21;
inline constexpr std::uint8_t kGamSet = 0x26;
inline constexpr std::uint8_t kDispOff = 0x28;
inline constexpr std::uint8_t kDispOn = 0x29;
inline constexpr std::uint8_t kCaset = 0x2A;  // column start and end, two bytes each, high first
inline constexpr std::uint8_t kRaset = 0x2B;  // row start and end
inline constexpr std::uint8_t kRamwr = 0x2C;  // memory write: pixel data until the next command
inline constexpr std::uint8_t kRgbSet = 0x2D;
inline constexpr std::uint8_t kRamrd = 0x2E;
inline constexpr std::uint8_t kPtlar = 0x30;
inline constexpr std::uint8_t kScrlar = 0x33;
inline constexpr std::uint8_t kTeOff = 0x34;
inline constexpr std::uint8_t kTeOn = 0x35;
inline constexpr std::uint8_t kMadctl = 0x36;
inline constexpr std::uint8_t kVscsad = 0x37;
inline constexpr std::uint8_t kIdmOff = 0x38;
inline constexpr std::uint8_t kIdmOn = 0x39;
inline constexpr std::uint8_t kColmod = 0x3A;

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

}  // namespace display::dcs
