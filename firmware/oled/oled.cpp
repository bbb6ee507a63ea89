// OLED driver: the bit-banged link, page addressing, text, numbers, glyphs
// and bitmaps. Both modules compile this file; they differ only in the
// record the build selects (oled_variant.h).
#include "oled.h"

#include <cstddef>
#include <cstdint>

#include "clock_data_link.h"
#include "delay.h"
#include "display/mono_oled.h"
#include "display_init.h"
#include "oled_variant.h"
#include "oledfont.h"

namespace {

constexpr OledColumnAddressing kColumns = oled::kVariant.columns;

constexpr std::size_t kFirstGlyphCode = 0x20;
constexpr std::size_t kLastGlyphCode = 0x7E;
constexpr std::size_t kGlyphBytes = 16;
static_assert(sizeof(F8X16) == (kLastGlyphCode - kFirstGlyphCode + 1) * kGlyphBytes);

constexpr std::size_t kChineseGlyphs = 6;
constexpr std::size_t kChineseHalfBytes = 16;  // one page of a 16-column glyph
static_assert(sizeof(Hzk) / sizeof(Hzk[0]) == 2 * kChineseGlyphs);
static_assert(sizeof(Hzk[0]) >= kChineseHalfBytes);

// A full-screen bitmap: 8 pages of 128 columns. No bitmap of the show is
// larger, so a call asking for more stops reading there.
constexpr std::size_t kBitmapBytes = 1024;

constexpr std::size_t kCellColumns = 8;

// The start-up commands, in the order the controller gets them. Their
// parameters go with DC low too, as these controllers take them.
namespace cmd = display::mono_oled;
constexpr display::InitStep kInitSequence[] = {
    {cmd::kDisplayOff, 0, {}, 0},
    {cmd::column_low(0), 0, {}, 0},
    {cmd::column_high(0), 0, {}, 0},
    {cmd::kStartLine, 0, {}, 0},  // line 0
    {cmd::kContrast, 1, {0xCF}, 0},
    {cmd::kSegmentRemap, 0, {}, 0},  // column 0 on the left of the glass
    {cmd::kComReversed, 0, {}, 0},   // page 0 bit 0 on the top row
    {cmd::kNormal, 0, {}, 0},
    {cmd::kMultiplex, 1, {0x3F}, 0},  // 64 rows
    {cmd::kDisplayOffset, 1, {0x00}, 0},
    {cmd::kClockDivide, 1, {0x80}, 0},  // divide ratio and oscillator frequency
    {cmd::kPrecharge, 1, {0xF1}, 0},
    {cmd::kComPins, 1, {0x12}, 0},  // the COM pin configuration of a 64-row glass
    {cmd::kVcomDeselect, 1, {0x40}, 0},
    {cmd::kMemoryMode, 1, {cmd::kPageAddressing}, 0},
    {cmd::kChargePump, 1, {cmd::kChargePumpOn}, 0},  // needed before the display is switched on
    {cmd::kShowMemory, 0, {}, 0},
    {cmd::kNormal, 0, {}, 0},
    {cmd::kDisplayOn, 0, {}, 0},
    {cmd::kDisplayOn, 0, {}, 0},  // sent a second time
};
static_assert(display::well_formed(kInitSequence) && display::wire_bytes(kInitSequence) == 29);

// Serial timing, from the controller's minimum clock cycle (the module's
// record in oled_variant.h): half of it high, half low, plus a margin of
// 5 % against the rounding of the edges at the pins. The data line takes
// the next bit in the same port write that drops the clock, so it is set up
// for the whole low phase before the rising edge that samples it and held
// for the whole high phase after; the 128-column controller's 20 ns high
// and low and 15 ns set-up and hold are met with room to spare. The cycles
// come from the clock the tree runs at now, worked out for each byte: the
// link is used only after the clock set-up, but it stays right at any clock.
constexpr std::uint32_t kMarginPercent = 5;

std::uint32_t phase_cycles() {
  return chip::cycles_for_ns(oled::kVariant.min_clock_cycle_ns / 2, SystemCoreClock, kMarginPercent);
}

chip::ClockDataLink<oled::kPinClk, oled::kPinDin> g_link;

void write_data(u8 byte) { OLED_WR_Byte(byte, OLED_DATA); }

void write_blank(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) write_data(0x00);
}

}  // namespace

extern "C" {

// Interrupts stay masked for the eight bits (under a microsecond at 400 MHz
// on the 128-column controller, about 4.5 us on the 132-column one), so that
// none can come between a counter read and the pin write it times: the 1 ms
// tick and the console's receive interrupt are only taken that much later.
void OLED_WR_Byte(u8 dat, u8 cmd) {
  const std::uint32_t phase = phase_cycles();
  if (cmd)
    OLED_DC_Set();
  else
    OLED_DC_Clr();
  OLED_CS_Clr();
  g_link.send(dat, phase);
  OLED_CS_Set();
  OLED_DC_Set();
}

void OLED_Set_Pos(unsigned char x, unsigned char y) {
  const OledPosBytes pos = oled_pos_bytes(kColumns, x, y);
  OLED_WR_Byte(pos.page, OLED_CMD);
  OLED_WR_Byte(pos.column_high, OLED_CMD);
  OLED_WR_Byte(pos.column_low, OLED_CMD);
}

void OLED_Clear(void) {
  for (u8 page = 0; page < 8; ++page) {
    OLED_WR_Byte(cmd::page(page), OLED_CMD);
    OLED_WR_Byte(cmd::column_low(kColumns.first_column), OLED_CMD);
    OLED_WR_Byte(cmd::column_high(kColumns.first_column), OLED_CMD);
    write_blank(Max_Column);
  }
}

void OLED_Init(void) {
  RCC_EnableAHB4(RCC_AHB4ENR_GPIOBEN);
  GPIO_InitTypeDef pins{};
  pins.Pin = oled::kPinDc.mask | oled::kPinCs.mask | oled::kPinClk.mask | oled::kPinRst.mask | oled::kPinDin.mask;
  pins.Mode = GPIO_MODE_OUTPUT_PP;
  pins.Pull = GPIO_PULLUP;
  pins.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
  static_assert(oled::kPinDc.port == oled::kPinClk.port && oled::kPinCs.port == oled::kPinClk.port &&
                oled::kPinRst.port == oled::kPinClk.port);
  HAL_GPIO_Init(oled::kPinClk.gpio(), &pins);

  OLED_DC_Set();
  OLED_CS_Set();
  OLED_SCLK_Set();
  OLED_RST_Set();
  OLED_SDIN_Set();
  OLED_RST_Set();

  delay_ms(100);
  OLED_RST_Clr();
  delay_ms(200);
  OLED_RST_Set();

  const auto send_command = [](u8 byte) { OLED_WR_Byte(byte, OLED_CMD); };
  display::play(kInitSequence, std::size(kInitSequence), send_command, send_command, [](u16 ms) { delay_ms(ms); });

  OLED_Clear();
  OLED_Set_Pos(0, 0);
}

void OLED_ShowChar(u8 x, u8 y, u8 chr) {
  if (x > Max_Column - 1) {
    x = 0;
    y = static_cast<u8>(y + 2);
  }
  // Codes without a glyph (control codes, 0x7F and above) draw a blank cell.
  const bool has_glyph = chr >= kFirstGlyphCode && chr <= kLastGlyphCode;
  const u8* glyph = has_glyph ? &F8X16[(chr - kFirstGlyphCode) * kGlyphBytes] : nullptr;

  OLED_Set_Pos(x, y);
  for (std::size_t i = 0; i < kCellColumns; ++i) write_data(glyph ? glyph[i] : 0x00);
  OLED_Set_Pos(x, static_cast<u8>(y + 1));
  for (std::size_t i = 0; i < kCellColumns; ++i) write_data(glyph ? glyph[kCellColumns + i] : 0x00);
}

void OLED_ShowString(u8 x, u8 y, const u8* chr) {
  for (; *chr != 0; ++chr) {
    OLED_ShowChar(x, y, *chr);
    x = static_cast<u8>(x + kCellColumns);
    if (x > 120) {
      x = 0;
      y = static_cast<u8>(y + 2);
    }
  }
}

u32 oled_pow(u8 m, u8 n) {
  u32 result = 1;
  while (n--) result *= m;
  return result;
}

void OLED_ShowNum(u8 x, u8 y, u32 num, u8 len, u8 size) {
  bool enshow = false;
  for (u8 t = 0; t < len; ++t) {
    // From the 33rd digit from the right on, 10^n wraps to 0 in 32 bits; the
    // Cortex-M7 divides by zero to 0 (DIV_0_TRP stays clear), and the host
    // build gives the same, so such a digit is a 0 on both.
    const u32 divisor = oled_pow(10, static_cast<u8>(len - t - 1));
    const u32 digit = (divisor == 0 ? 0 : num / divisor) % 10;
    const auto cell_x = static_cast<u8>(x + (size / 2) * t);
    if (!enshow && t < len - 1) {
      if (digit == 0) {
        OLED_ShowChar(cell_x, y, ' ');
        continue;
      }
      enshow = true;
    }
    OLED_ShowChar(cell_x, y, static_cast<u8>('0' + digit));
  }
}

void OLED_ShowCHinese(u8 x, u8 y, u8 no) {
  // A glyph number past the table draws a blank 16x16 cell.
  const bool in_table = no < kChineseGlyphs;
  OLED_Set_Pos(x, y);
  for (std::size_t i = 0; i < kChineseHalfBytes; ++i) write_data(in_table ? Hzk[2 * no][i] : 0x00);
  OLED_Set_Pos(x, static_cast<u8>(y + 1));
  for (std::size_t i = 0; i < kChineseHalfBytes; ++i) write_data(in_table ? Hzk[2 * no + 1][i] : 0x00);
}

void OLED_DrawBMP(unsigned char x0, unsigned char y0, unsigned char x1, unsigned char y1, unsigned char BMP[]) {
  std::size_t j = 0;
  for (unsigned char y = y0; y < y1; ++y) {
    OLED_Set_Pos(x0, y);
    for (unsigned char x = x0; x < x1; ++x) {
      write_data(j < kBitmapBytes ? BMP[j] : 0x00);
      ++j;
    }
  }
}

}  // extern "C"
