// ST7735S (the small colour modules' controller): command bytes and register bits.
#pragma once

#include <cstdint>

namespace display::st7735s {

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
inline constexpr std::uint8_t kCaset = 0x2A;  // XS high, XS low, XE high, XE low
inline constexpr std::uint8_t kRaset = 0x2B;  // YS high, YS low, YE high, YE low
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

// Panel-function commands.
inline constexpr std::uint8_t kFrmCtr1 = 0xB1;  // frame rate, normal mode
inline constexpr std::uint8_t kFrmCtr2 = 0xB2;  // idle mode
inline constexpr std::uint8_t kFrmCtr3 = 0xB3;  // partial mode
inline constexpr std::uint8_t kInvCtr = 0xB4;
inline constexpr std::uint8_t kDisSet5 = 0xB6;
inline constexpr std::uint8_t kPwCtr1 = 0xC0;
inline constexpr std::uint8_t kPwCtr2 = 0xC1;
inline constexpr std::uint8_t kPwCtr3 = 0xC2;
inline constexpr std::uint8_t kPwCtr4 = 0xC3;
inline constexpr std::uint8_t kPwCtr5 = 0xC4;
inline constexpr std::uint8_t kVmCtr1 = 0xC5;
inline constexpr std::uint8_t kVmOfCtr = 0xC7;
inline constexpr std::uint8_t kWrId2 = 0xD1;
inline constexpr std::uint8_t kWrId3 = 0xD2;
inline constexpr std::uint8_t kNvFCtr1 = 0xD9;
inline constexpr std::uint8_t kRdId1 = 0xDA;
inline constexpr std::uint8_t kRdId2 = 0xDB;
inline constexpr std::uint8_t kRdId3 = 0xDC;
inline constexpr std::uint8_t kNvFCtr2 = 0xDE;
inline constexpr std::uint8_t kNvFCtr3 = 0xDF;
inline constexpr std::uint8_t kGmCtrP1 = 0xE0;  // positive gamma, 16 bytes
inline constexpr std::uint8_t kGmCtrN1 = 0xE1;  // negative gamma, 16 bytes
inline constexpr std::uint8_t kGcv = 0xFC;
// Not in the command tables: module init tables send F0h 01h and F6h 00h,
// which take their one parameter and change nothing anyone can see.
inline constexpr std::uint8_t kTestF0 = 0xF0;
inline constexpr std::uint8_t kTestF6 = 0xF6;

// MADCTL bits.
namespace madctl {
inline constexpr std::uint8_t kMY = 0x80;
inline constexpr std::uint8_t kMX = 0x40;
inline constexpr std::uint8_t kMV = 0x20;
inline constexpr std::uint8_t kML = 0x10;
inline constexpr std::uint8_t kBGR = 0x08;
inline constexpr std::uint8_t kMH = 0x04;
}  // namespace madctl

// COLMOD: the interface's pixel format in the low three bits.
namespace colmod {
inline constexpr std::uint8_t kFormatMask = 0x07;
inline constexpr std::uint8_t k12Bit = 0x03;
inline constexpr std::uint8_t k16Bit = 0x05;
inline constexpr std::uint8_t k18Bit = 0x06;
}  // namespace colmod

}  // namespace display::st7735s
