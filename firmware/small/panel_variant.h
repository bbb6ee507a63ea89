// What tells the small ST7735S modules apart, one constexpr record per
// module: geometry, where the glass sits in the controller's memory, reset
// timing, pixel framing and the init table. The build names the module with
// one definition, DISPLAY_VARIANT_<PROGRAM> (the same convention as the other
// display families); Lcd_Driver.cpp plays the record it selects.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "display/st7735s.h"
#include "display_init.h"

namespace small {

// One step of an init table: a command byte, its parameter bytes (each
// sent as its own data frame) and a wait after the last byte.
using display::InitStep;
namespace st7735s = display::st7735s;

struct PanelProfile {
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t column_offset;  // controller column of visible column 0
  std::uint8_t row_offset;     // controller row of visible row 0
  // The 128x128 module's Lcd_SetRegion takes visible coordinates and adds
  // the offsets itself; on the 128x160 module the callers add them.
  bool region_adds_offsets;
  // The 128x128 module sends both bytes of a pixel in one chip-select
  // period; the 128x160 module sends each byte as its own data frame.
  bool pixel_in_one_frame;
  std::uint16_t reset_low_ms;
  std::uint16_t reset_release_ms;
  const InitStep* init;
  std::size_t init_steps;
  std::uint8_t hz16_records;  // Chinese glyph records searched in the module's hz16 table
};

// clang-format off
inline constexpr InitStep kMiniInit[] = {
    {st7735s::kSlpOut, 0, {}, 120},  // the charge pumps need their time
    {st7735s::kFrmCtr1, 3, {0x01, 0x2C, 0x2D}, 0},
    {st7735s::kFrmCtr2, 3, {0x01, 0x2C, 0x2D}, 0},
    {st7735s::kFrmCtr3, 6, {0x01, 0x2C, 0x2D, 0x01, 0x2C, 0x2D}, 0},
    {st7735s::kInvCtr, 1, {0x07}, 0},
    {st7735s::kPwCtr1, 3, {0xA2, 0x02, 0x84}, 0},
    {st7735s::kPwCtr2, 1, {0xC5}, 0},
    {st7735s::kPwCtr3, 2, {0x0A, 0x00}, 0},
    {st7735s::kPwCtr4, 2, {0x8A, 0x2A}, 0},
    {st7735s::kPwCtr5, 2, {0x8A, 0xEE}, 0},
    {st7735s::kVmCtr1, 1, {0x0E}, 0},
    {st7735s::kMadctl, 1, {st7735s::madctl::kMY | st7735s::madctl::kMX | st7735s::madctl::kBGR}, 0},  // rows and columns reversed, BGR panel
    {st7735s::kGmCtrP1, 16, {0x0F, 0x1A, 0x0F, 0x18, 0x2F, 0x28, 0x20, 0x22, 0x1F, 0x1B, 0x23, 0x37, 0x00, 0x07, 0x02, 0x10}, 0},
    {st7735s::kGmCtrN1, 16, {0x0F, 0x1B, 0x0F, 0x17, 0x33, 0x2C, 0x29, 0x2E, 0x30, 0x30, 0x39, 0x3F, 0x00, 0x07, 0x03, 0x10}, 0},
    {st7735s::kCaset, 4, {0x00, 0x00, 0x00, 0x7F}, 0},
    {st7735s::kRaset, 4, {0x00, 0x00, 0x00, 0x9F}, 0},
    {st7735s::kTestF0, 1, {0x01}, 0},
    {st7735s::kTestF6, 1, {0x00}, 0},
    {st7735s::kColmod, 1, {st7735s::colmod::k16Bit}, 0},
    {st7735s::kDispOn, 0, {}, 0},
};

inline constexpr InitStep kSlimInit[] = {
    {st7735s::kSlpOut, 0, {}, 200},
    {st7735s::kFrmCtr1, 3, {0x05, 0x3C, 0x3C}, 0},
    {st7735s::kFrmCtr2, 3, {0x05, 0x3C, 0x3C}, 0},
    {st7735s::kFrmCtr3, 6, {0x05, 0x3C, 0x3C, 0x05, 0x3C, 0x3C}, 0},
    {st7735s::kInvCtr, 1, {0x03}, 0},
    {st7735s::kPwCtr1, 3, {0x28, 0x08, 0x04}, 0},
    {st7735s::kPwCtr2, 1, {0xC0}, 0},
    {st7735s::kPwCtr3, 2, {0x0D, 0x00}, 0},
    {st7735s::kPwCtr4, 2, {0x8D, 0x2A}, 0},
    {st7735s::kPwCtr5, 2, {0x8D, 0xEE}, 0},
    {st7735s::kVmCtr1, 1, {0x1A}, 0},
    {st7735s::kMadctl, 1, {st7735s::madctl::kMY | st7735s::madctl::kMX}, 0},  // rows and columns reversed, RGB panel
    {st7735s::kGmCtrP1, 16, {0x04, 0x22, 0x07, 0x0A, 0x2E, 0x30, 0x25, 0x2A, 0x28, 0x26, 0x2E, 0x3A, 0x00, 0x01, 0x03, 0x13}, 0},
    {st7735s::kGmCtrN1, 16, {0x04, 0x16, 0x06, 0x0D, 0x2D, 0x26, 0x23, 0x27, 0x27, 0x25, 0x2D, 0x3B, 0x00, 0x01, 0x04, 0x13}, 0},
    {st7735s::kColmod, 1, {st7735s::colmod::k16Bit}, 0},
    {st7735s::kDispOn, 0, {}, 0},
};
// clang-format on
static_assert(display::well_formed(kMiniInit) && display::well_formed(kSlimInit));

static_assert(std::size(kMiniInit) == 20, "128x128 init: 20 command steps after the reset");
static_assert(std::size(kSlimInit) == 16, "128x160 init: 16 command steps after the reset (LCD_SetParam follows)");

consteval bool counts_fit(const InitStep* steps, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (steps[i].count > steps[i].params.size()) return false;
  return true;
}
static_assert(counts_fit(kMiniInit, std::size(kMiniInit)) && counts_fit(kSlimInit, std::size(kSlimInit)));

inline constexpr PanelProfile kMiniPanel{128, 128, 2, 3, true, true, 300, 100, kMiniInit, std::size(kMiniInit), 50};  // hz16: 52 stored
inline constexpr PanelProfile kSlimPanel{128, 160, 2, 1, false, false, 100, 100, kSlimInit, std::size(kSlimInit), 58};  // hz16: 61 stored

#if defined(DISPLAY_VARIANT_SLIMPANEL)
inline constexpr const PanelProfile& kVariant = kSlimPanel;
#elif defined(DISPLAY_VARIANT_MINIPANEL)
inline constexpr const PanelProfile& kVariant = kMiniPanel;
#else
#error "build the small-panel sources with DISPLAY_VARIANT_MINIPANEL or DISPLAY_VARIANT_SLIMPANEL defined"
#endif

}  // namespace small

// The fixed API's names for the selected module's sizes.
#define X_MAX_PIXEL (small::kVariant.width)
#define Y_MAX_PIXEL (small::kVariant.height)
#define hz16_num (small::kVariant.hz16_records)
