// The bit-banged link and the window/point/clear operations shared by both
// small modules; what differs between them is read from small::kVariant.
#include "Lcd_Driver.h"

#include <cstdint>

#include "clock_data_link.h"
#include "delay.h"
#include "display/st7735s.h"

using small::kVariant;
namespace cmd = display::st7735s;

namespace {

// The pixel goes high byte first, either as one frame of two bytes or as
// two frames of one byte, as the module's profile says.
void write_pixel(u16 color) {
  if constexpr (kVariant.pixel_in_one_frame) {
    LCD_CS_CLR;
    LCD_RS_SET;
    SPI_WriteData(static_cast<u8>(color >> 8));
    SPI_WriteData(static_cast<u8>(color & 0xFF));
    LCD_CS_SET;
  } else {
    Lcd_WriteData(static_cast<u8>(color >> 8));
    Lcd_WriteData(static_cast<u8>(color & 0xFF));
  }
}

// Serial timing. The ST7735S needs a write cycle of at least 66 ns (about
// 15 MHz); its high and low times are not known apart, so each phase gets
// half, plus a margin of 5 % against the rounding of the clock edges at
// the pins. SDA takes the next bit in the same port write that drops SCL:
// it is held for the whole high phase after the rising edge that sampled
// it, and set up for the whole low phase before the next one. The cycles
// come from the clock the tree runs at now, worked out for each byte: the
// link is used only after the clock set-up, but it stays right at any clock.
constexpr std::uint32_t kWriteCycleNs = 66;
constexpr std::uint32_t kMarginPercent = 5;

std::uint32_t phase_cycles() { return chip::cycles_for_ns(kWriteCycleNs / 2, SystemCoreClock, kMarginPercent); }

chip::ClockDataLink<small::kPinScl, small::kPinSda> g_link;

// Callers of the 128x160 module's Lcd_SetRegion pass controller addresses;
// these give the offset each caller has to add there (zero on the module
// whose Lcd_SetRegion adds it).
constexpr u16 kCallerColumnOffset = kVariant.region_adds_offsets ? 0 : kVariant.column_offset;
constexpr u16 kCallerRowOffset = kVariant.region_adds_offsets ? 0 : kVariant.row_offset;

}  // namespace

extern "C" {

void LCD_GPIO_Init(void) {
  RCC_EnableAHB4(RCC_AHB4ENR_GPIOBEN);
  GPIO_InitTypeDef init{};
  init.Pin = small::kPinBlk.mask | small::kPinRs.mask | small::kPinCs.mask | small::kPinScl.mask | small::kPinRst.mask |
             small::kPinSda.mask;
  init.Mode = GPIO_MODE_OUTPUT_PP;
  init.Pull = GPIO_PULLUP;
  init.Speed = GPIO_SPEED_FREQ_VERY_HIGH;
  static_assert(small::kPinBlk.port == small::kPinScl.port && small::kPinRs.port == small::kPinScl.port &&
                small::kPinCs.port == small::kPinScl.port && small::kPinRst.port == small::kPinScl.port);
  HAL_GPIO_Init(small::kPinScl.gpio(), &init);
  LCD_BLK_SET;
  LCD_RS_SET;
  LCD_CS_SET;
  LCD_SCL_SET;
  LCD_RST_Set;
  LCD_SDA_SET;
  // The backlight is blinked off once before it stays on.
  LCD_BLK_SET;
  LCD_BLK_CLR;
  LCD_BLK_SET;
}

// Most significant bit first; SDA changes as SCL falls and the controller
// samples it on the rising edge. Interrupts stay masked for the byte (under
// a microsecond at 400 MHz), so that none can come between a counter read
// and the pin write it times: the 1 ms tick and the console's receive
// interrupt are only taken that much later.
void SPI_WriteData(u8 Data) { g_link.send(Data, phase_cycles()); }

void Lcd_WriteIndex(u8 Index) {
  LCD_CS_CLR;
  LCD_RS_CLR;
  SPI_WriteData(Index);
  LCD_CS_SET;
}

void Lcd_WriteData(u8 Data) {
  LCD_CS_CLR;
  LCD_RS_SET;
  SPI_WriteData(Data);
  LCD_CS_SET;
}

void Lcd_Reset(void) {
  LCD_RST_Clr;
  delay_ms(kVariant.reset_low_ms);
  LCD_RST_Set;
  delay_ms(kVariant.reset_release_ms);
}

void Lcd_Init(void) {
  LCD_GPIO_Init();
  Lcd_Reset();
  display::play(
      kVariant.init, kVariant.init_steps, [](u8 command) { Lcd_WriteIndex(command); },
      [](u8 parameter) { Lcd_WriteData(parameter); }, [](u16 ms) { delay_ms(ms); });
#if defined(DISPLAY_VARIANT_SLIMPANEL)
  LCD_SetParam();
#endif
}

// The high address bytes are always 0: both modules fit in 8-bit addresses,
// and anything beyond wraps into the low byte.
void Lcd_SetRegion(u16 x_start, u16 y_start, u16 x_end, u16 y_end) {
  if constexpr (kVariant.region_adds_offsets) {
    x_start += kVariant.column_offset;
    x_end += kVariant.column_offset;
    y_start += kVariant.row_offset;
    y_end += kVariant.row_offset;
  }
  Lcd_WriteIndex(cmd::kCaset);
  Lcd_WriteData(0x00);
  Lcd_WriteData(static_cast<u8>(x_start));
  Lcd_WriteData(0x00);
  Lcd_WriteData(static_cast<u8>(x_end));
  Lcd_WriteIndex(cmd::kRaset);
  Lcd_WriteData(0x00);
  Lcd_WriteData(static_cast<u8>(y_start));
  Lcd_WriteData(0x00);
  Lcd_WriteData(static_cast<u8>(y_end));
  Lcd_WriteIndex(cmd::kRamwr);
}

void Lcd_SetXY(u16 x, u16 y) {
  const u16 c = static_cast<u16>(x + kCallerColumnOffset);
  const u16 r = static_cast<u16>(y + kCallerRowOffset);
  Lcd_SetRegion(c, r, c, r);
}

// A 2x2 window with one pixel written into it: only (x, y) changes.
void Gui_DrawPoint(u16 x, u16 y, u16 Data) {
  const u16 c = static_cast<u16>(x + kCallerColumnOffset);
  const u16 r = static_cast<u16>(y + kCallerRowOffset);
  Lcd_SetRegion(c, r, static_cast<u16>(c + 1), static_cast<u16>(r + 1));
  write_pixel(Data);
}

void Lcd_Clear(u16 Color) {
  Lcd_SetRegion(kCallerColumnOffset, kCallerRowOffset, static_cast<u16>(kCallerColumnOffset + X_MAX_PIXEL - 1),
                static_cast<u16>(kCallerRowOffset + Y_MAX_PIXEL - 1));
  Lcd_WriteIndex(cmd::kRamwr);
  for (u16 y = 0; y < Y_MAX_PIXEL; ++y)
    for (u16 x = 0; x < X_MAX_PIXEL; ++x) write_pixel(Color);
}

#if defined(DISPLAY_VARIANT_SLIMPANEL)

_lcd_dev lcddev;

void Lcd_WriteReg(u8 Index, u8 Data) {
  Lcd_WriteIndex(Index);
  Lcd_WriteData(Data);
}

void LCD_SetParam(void) {
  lcddev.width = X_MAX_PIXEL;
  lcddev.height = Y_MAX_PIXEL;
  lcddev.wramcmd = cmd::kRamwr;
  lcddev.setxcmd = cmd::kCaset;
  lcddev.setycmd = cmd::kRaset;
  lcddev.dir = 0;
  Lcd_WriteReg(cmd::kMadctl, cmd::madctl::kMY | cmd::madctl::kMX);
}

#else

void LCD_WriteData_16Bit(u16 Data) { write_pixel(Data); }

#endif

}  // extern "C"
