// ST7735S (the small colour modules' controller): command bytes and register
// bits.
#pragma once

#include <cstdint>

#include "display/dcs.h"

namespace display::st7735s {

using namespace display::dcs;  // the shared system commands, MADCTL and COLMOD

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

}  // namespace display::st7735s
